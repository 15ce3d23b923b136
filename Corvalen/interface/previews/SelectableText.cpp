/*
 * A read-only plain-text editor whose height follows its width, so it reads like a label but stays
 * selectable by mouse and keyboard. heightForWidth measures the text with wrappedTextHeight, so
 * lines break exactly as in the painted previews. resizeEvent asks the layout again whenever the
 * height no longer matches the width. Scroll bars, frame, margins and background are all switched
 * off.
 */
#include "interface/previews/SelectableText.h"

#include "interface/previews/WrappingText.h"

#include <QtGui/QTextLayout>
#include <QtGui/QWheelEvent>
#include <QtGui/QTextOption>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace Corvalen {
namespace {

constexpr int narrowest = 40;

} // namespace

SelectableText::SelectableText(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setPlainText(text);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The document, contents and viewport margins are all zeroed, so the width heightForWidth
    // measures against is the text's own width.
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SelectableText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // The contents margins and the frame come off both sides; with NoFrame and zero margins as set
    // in the constructor, inner equals width.
    const int inner = width - margins.left() - margins.right() - 2 * frameWidth();
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    // One line spacing is the floor, so an empty text still takes one line.
    return std::max(lineHeight, wrappedTextHeight(text(), font(), inner)) + margins.top() + margins.bottom() +
           2 * frameWidth() + 1;
}

QSize SelectableText::sizeHint() const {
    // As wide as the text's longest paragraph, but never wider than a column of the window.
    int natural = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        natural = std::max(natural, QFontMetrics(font()).horizontalAdvance(paragraph));
    // Example: a 600-pixel paragraph gives 604, clamped to 480; an empty text gives 4, raised to
    // 40.
    const int width = std::clamp(natural + 4, narrowest, 480);
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const { return {narrowest, QFontMetrics(font()).lineSpacing()}; }

void SelectableText::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The height follows the width, so the text is never scrolled.
    const int wanted = heightForWidth(width());
    // updateGeometry makes the parent layout call heightForWidth again; it is only asked for when
    // the height is off, so a matching height starts no further layout pass.
    if (wanted != height()) updateGeometry();
    // Held at the top, so the first line stays in view even while the height lags behind a new
    // width.
    verticalScrollBar()->setValue(0);
}

void SelectableText::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A new font changes every line's height, so the size hints are asked for again.
    if (event->type() == QEvent::FontChange) updateGeometry();
}

// Ignoring the event lets Qt pass it on to the parent widget.
void SelectableText::wheelEvent(QWheelEvent* event) { event->ignore(); }

} // namespace Corvalen
