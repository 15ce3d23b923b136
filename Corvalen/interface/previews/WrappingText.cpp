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

// The height of the text laid out the way the widget lays it out, in lines of at most `width`.
int textHeight(const QString& text, const QFont& font, int width, int maximumLines) {
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal height = 0;
    int lines = 0;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            if (maximumLines > 0 && lines == maximumLines) break;
            height += line.height();
            ++lines;
        }
        layout.endLayout();
        if (maximumLines > 0 && lines == maximumLines) break;
    }
    return static_cast<int>(std::ceil(height));
}

} // namespace

WrappingText::WrappingText(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setPlainText(text);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setSelectable(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingText::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void WrappingText::setMaximumLines(int lines) {
    maximumLines_ = lines;
    updateGeometry();
}

int WrappingText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right() - 2 * frameWidth();
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    return std::max(lineHeight, textHeight(text(), font(), inner, maximumLines_)) + margins.top() + margins.bottom() +
           2 * frameWidth() + 1;
}

QSize WrappingText::sizeHint() const {
    // As wide as the text's longest paragraph, but never wider than a column of the window.
    int natural = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        natural = std::max(natural, QFontMetrics(font()).horizontalAdvance(paragraph));
    const int width = std::clamp(natural + 4, narrowest, 480);
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const { return {narrowest, QFontMetrics(font()).lineSpacing()}; }

void WrappingText::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The height follows the width, so the text is never scrolled.
    const int wanted = heightForWidth(width());
    if (wanted != height()) updateGeometry();
    verticalScrollBar()->setValue(0);
}

void WrappingText::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

void WrappingText::wheelEvent(QWheelEvent* event) { event->ignore(); }

} // namespace Corvalen
