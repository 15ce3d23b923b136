#include "interface/screen/ElidedLine.h"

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
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

QSize ElidedLine::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLine::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace Corvalen
