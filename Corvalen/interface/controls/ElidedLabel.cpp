/*
 * Keeps the whole text in `full_` and shows a copy elided at the end to fit the contents width.
 * The copy is recomputed on each text change, resize and font change. The size hint gives the full
 * width, while the minimum allows the label to shrink to 40 pixels.
 */
#include "interface/controls/ElidedLabel.h"

#include "interface/PlainText.h"

#include <QtCore/QEvent>

namespace Corvalen {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setProperty("fullText", text);
    setPlainToolTip(this, text);
    elide();
    // The size hint depends on `full_`, so the layout must be told that it changed.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(full_) + m.left() + m.right() + 2, metrics.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize hint = sizeHint();
    hint.setWidth(std::min(hint.width(), 40));
    return hint;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font changes text widths, so the cut point can move even without a resize.
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
    const int room = contentsRect().width();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0));
    // Before the first layout the whole text stands, so size hints and tests see it.
    const QString wanted = room > 0 ? shown : full_;
    if (text() != wanted) setText(wanted);
}

} // namespace Corvalen
