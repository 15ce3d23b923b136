/*
 * Wraps text with QTextLayout at word boundaries, or anywhere when a word is too wide, through one
 * routine, forEachLine. That routine serves wrappedTextHeight for measuring, WrappingText for a
 * single painted block and WrappingLines for a long list of blocks. forEachLine places the lines
 * of each newline-separated paragraph one below another. It hands each finished paragraph layout,
 * with the running bottom, to a visitor that either measures or draws it. WrappingLines caches the
 * tops of its lines for the last width asked, so repeated height queries and paints at one width
 * share one measuring pass.
 */
#include "interface/previews/WrappingText.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

namespace Corvalen {
namespace {

constexpr int narrowest = 40;
constexpr int widest = 480;

// Measuring and painting both take their option from here, so a measured height always matches
// what is drawn.
QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out paragraph by paragraph; `line` is called with each line's layout, its top and
// its text layout until it answers false.
template <class Visit>
void forEachLine(const QString& text, const QFont& font, int width, int maximumLines, Visit visit) {
    qreal top = 0;
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        bool more = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A limit above zero counts lines over all paragraphs together; clearing more makes
            // the walk end after this paragraph's visit.
            if (maximumLines > 0 && lines == maximumLines) {
                more = false;
                break;
            }
            // A width below 1 is raised to 1, so a collapsed widget still breaks the text into
            // very narrow lines.
            line.setLineWidth(std::max(width, 1));
            // The top carries over from paragraph to paragraph, so every layout holds its own
            // vertical offset and is drawn at (0, 0).
            line.setPosition(QPointF(0, top));
            top += line.height();
            ++lines;
        }
        layout.endLayout();
        // The visitor gets the bottom reached so far; its false answer or the line limit ends the
        // walk.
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
    // Rounded up, so a layout 47.2 pixels tall reports 48 and the last line is not clipped.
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
    // Never below one line spacing, so an empty text still reserves a line.
    return std::max(fontMetrics().lineSpacing(), wrappedTextHeight(text_, font(), width, maximumLines_));
}

QSize WrappingText::sizeHint() const {
    // As wide as the longest paragraph, but never wider than a column of the window.
    int natural = 0;
    for (const QString& paragraph : text_.split(QLatin1Char('\n')))
        natural = std::max(natural, fontMetrics().horizontalAdvance(paragraph));
    // Two pixels of slack over the natural width; example: 30 becomes 40, 900 becomes 480.
    const int width = std::clamp(natural + 2, narrowest, widest);
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const { return {narrowest, fontMetrics().lineSpacing()}; }

void WrappingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // maximumLines_ cuts the painting at the same line where heightForWidth stops counting.
    forEachLine(text_, font(), width(), maximumLines_, [&](const QTextLayout& layout, qreal) {
        layout.draw(&painter, QPointF(0, 0));
        return true;
    });
}

void WrappingText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font changes the measured heights, so the layout asks again.
    if (event->type() == QEvent::FontChange) updateGeometry();
}

WrappingLines::WrappingLines(std::vector<Line> lines, int spacing, QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString WrappingLines::text() const {
    QStringList texts;
    for (const Line& line : lines_) texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

// The list of lines never changes after construction, so the width is the only cache key;
// topsWidth_ starts at -1, so the first call always measures.
const std::vector<int>& WrappingLines::tops(int width) const {
    if (width == topsWidth_) return tops_;
    // One entry more than there are lines: the last holds the total height.
    tops_.assign(lines_.size() + 1, 0);
    int y = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        tops_[i] = y;
        // Each line takes at least its font's line spacing, with spacing_ only between lines.
        // Example: two one-line texts of spacing 17 with spacing 6 give tops 0 and 23 and a total
        // of 40.
        y += std::max(QFontMetrics(lines_[i].font).lineSpacing(),
                      wrappedTextHeight(lines_[i].text, lines_[i].font, width)) +
             (i + 1 < lines_.size() ? spacing_ : 0);
    }
    tops_[lines_.size()] = y;
    topsWidth_ = width;
    return tops_;
}

int WrappingLines::heightForWidth(int width) const { return tops(width).back(); }

// The hint is taken at the widest width, so its height is the list's height at 480 pixels.
QSize WrappingLines::sizeHint() const { return {widest, heightForWidth(widest)}; }

QSize WrappingLines::minimumSizeHint() const { return {narrowest, 0}; }

void WrappingLines::paintEvent(QPaintEvent* event) {
    const std::vector<int>& top = tops(width());
    const QRect area = event->rect();
    // The first line that ends below the top of the area.
    auto first = std::upper_bound(top.begin(), top.end() - 1, area.top());
    QPainter painter(this);
    for (auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, first - top.begin() - 1));
         i < lines_.size() && top[i] <= area.bottom(); ++i) {
        painter.setPen(lines_[i].color);
        painter.setFont(lines_[i].font);
        // Each line carries its own font and colour, so the pen and font are set per line; 0
        // leaves the line count unlimited.
        forEachLine(lines_[i].text, lines_[i].font, width(), 0, [&](const QTextLayout& layout, qreal) {
            layout.draw(&painter, QPointF(0, top[i]));
            return true;
        });
    }
}

} // namespace Corvalen
