#include "interface/screen/ElidedLine.h"

#include "interface/Style.h"

#include <QtGui/QPainter>

namespace Corvalen {

ElidedLine::ElidedLine(Qt::TextElideMode mode, QWidget* parent) : QFrame(parent), mode_(mode) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QString ElidedLine::shownText() const {
    // A line break in outside text would make a second line; show it as a space.
    QString line = text_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, mode_, contentsRect().width());
}

QSize ElidedLine::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text_) + 2, lineHeight(font())};
}

QSize ElidedLine::minimumSizeHint() const { return {0, lineHeight(font())}; }

void ElidedLine::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // On the baseline of a line centred in the frame, so nothing below it is cut.
    const QRect area = contentsRect();
    const int baseline = area.top() + (area.height() - lineHeight(font())) / 2 + fontMetrics().ascent();
    painter.drawText(QPoint(area.left(), baseline), shownText());
}

} // namespace Corvalen
