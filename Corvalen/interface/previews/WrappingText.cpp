#include "interface/previews/WrappingText.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

namespace Corvalen {
namespace {

constexpr int narrowest = 40;
constexpr int widest = 480;

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out paragraph by paragraph; `line` is called with each line's layout, its top and
// its text layout until it answers false.
template <class Visit> void forEachLine(const QString& text, const QFont& font, int width, int maximumLines, Visit visit) {
    qreal top = 0;
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        bool more = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (maximumLines > 0 && lines == maximumLines) {
                more = false;
                break;
            }
            line.setLineWidth(std::max(width, 1));
            line.setPosition(QPointF(0, top));
            top += line.height();
            ++lines;
        }
        layout.endLayout();
        if (!visit(layout, top) || !more) return;
    }
}

} // namespace

int wrappedTextHeight(const QString& text, const QFont& font, int width, int maximumLines) {
    qreal height = 0;
    forEachLine(text, font, width, maximumLines, [&](const QTextLayout&, qreal bottom) {
        height = bottom;
        return true;
    });
    return static_cast<int>(std::ceil(height));
}

WrappingText::WrappingText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingText::setMaximumLines(int lines) {
    maximumLines_ = lines;
    updateGeometry();
    update();
}

int WrappingText::heightForWidth(int width) const {
    return std::max(fontMetrics().lineSpacing(), wrappedTextHeight(text_, font(), width, maximumLines_));
}

QSize WrappingText::sizeHint() const {
    // As wide as the longest paragraph, but never wider than a column of the window.
    int natural = 0;
    for (const QString& paragraph : text_.split(QLatin1Char('\n')))
        natural = std::max(natural, fontMetrics().horizontalAdvance(paragraph));
    const int width = std::clamp(natural + 2, narrowest, widest);
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const { return {narrowest, fontMetrics().lineSpacing()}; }

void WrappingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    forEachLine(text_, font(), width(), maximumLines_, [&](const QTextLayout& layout, qreal) {
        layout.draw(&painter, QPointF(0, 0));
        return true;
    });
}

void WrappingText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

} // namespace Corvalen
