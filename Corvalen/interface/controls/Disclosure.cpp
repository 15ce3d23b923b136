/*
 * Opens and closes a collapsible section. The header button flips `setExpanded`, which builds
 * fresh content from the factory on opening and discards it on closing, so a non-null `content_`
 * is the open state.
 */
#include "interface/controls/Disclosure.h"

#include "interface/PlainText.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

Disclosure::Disclosure(const QString& label, const QString& identifier, std::function<QWidget*()> makeContent,
                       QWidget* parent)
    : QWidget(parent), make_(std::move(makeContent)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);

    header_ = new QToolButton(this);
    header_->setObjectName(identifier);
    header_->setAccessibleName(label);
    header_->setText(mnemonicFree(label));
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setAutoRaise(true);
    header_->setArrowType(Qt::RightArrow);
    column_->addWidget(header_);

    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

void Disclosure::setExpanded(bool expanded) {
    // A repeated call with the same state does nothing, so content is never built twice or deleted
    // when it is absent.
    if (expanded == isExpanded()) return;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (expanded) {
        content_ = make_();
        column_->addWidget(content_);
    } else {
        // Closing may come from inside the content's own signal: let it go afterwards.
        content_->hide();
        content_->deleteLater();
        // `content_` is cleared at once, so `isExpanded` reads false even before the deferred
        // deletion takes place.
        content_ = nullptr;
    }
}

} // namespace Corvalen
