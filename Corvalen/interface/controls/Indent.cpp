#include "interface/controls/Indent.h"

#include <QtCore/QEvent>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

Indent::Indent(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setSpacing(8);
    indent();
}

void Indent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) indent();
}

void Indent::indent() {
    // Layout margins are not mirrored: the leading edge is the right one right to left.
    if (layoutDirection() == Qt::RightToLeft)
        column_->setContentsMargins(0, 0, points, 0);
    else
        column_->setContentsMargins(points, 0, 0, 0);
}

void Indent::add(QWidget* view) {
    column_->addWidget(view);
}

} // namespace Corvalen
