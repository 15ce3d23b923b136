#include "interface/controls/Panel.h"

#include "interface/PlainText.h"
#include "interface/Style.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

Panel::Panel(const QString& title, const QString& /*id: attached to nothing*/, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    title_ = plainLabel(title, this);
    applyTextStyle(title_, TextStyle::headline);
    markHeading(title_);
    title_->setAccessibleName(title);
    outer->addWidget(title_);

    box_ = new QFrame(this);
    box_->setFrameShape(QFrame::StyledPanel);
    box_->setFrameShadow(QFrame::Sunken);
    outer->addWidget(box_);

    content_ = new QVBoxLayout(box_);
    // The box's own padding, plus 2 points above and below the content.
    content_->setContentsMargins(8, 8 + 2, 8, 8 + 2);
    content_->setSpacing(8);
    content_->setAlignment(Qt::AlignTop);
}

void Panel::add(QWidget* view) {
    // No alignment: views that can grow take the width, fixed ones stay at the leading edge.
    content_->addWidget(view);
}

} // namespace Corvalen
