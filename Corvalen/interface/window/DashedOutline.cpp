/*
 * Paints a dashed rounded rectangle in the tertiary colour, antialiased and inset by half the line
 * width so the whole stroke falls inside the widget.
 */
#include "interface/window/DashedOutline.h"

#include "interface/window/WindowLooks.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace Corvalen {

DashedOutline::DashedOutline(qreal radius, qreal lineWidth, qreal dash, QWidget* parent)
    : QWidget(parent), radius_(radius), lineWidth_(lineWidth), dash_(dash) {}

void DashedOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tertiaryColor(this), lineWidth_);
    // A pen's dash pattern counts in line widths.
    pen.setDashPattern({dash_ / lineWidth_, dash_ / lineWidth_});
    painter.setPen(pen);
    const qreal inset = lineWidth_ / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
    painter.drawPath(outline);
}

} // namespace Corvalen
