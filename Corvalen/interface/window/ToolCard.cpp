/*
 * Draws a tool's card as one clickable button, painting a rounded outline itself and laying the
 * symbol, title and description labels inside. The labels let mouse events through, so a press
 * anywhere on the card reaches the button. The minimum height and all three size answers are
 * raised to cardMinimumHeight, so the layout cannot shrink a card below it.
 */
#include "interface/window/ToolCard.h"

#include "interface/window/WindowLooks.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

// The one floor shared by the minimum height, both size hints and heightForWidth.
static constexpr int cardMinimumHeight = 112;

ToolCard::ToolCard(Tool tool, QWidget* parent) : QAbstractButton(parent), tool_(tool) {
    setObjectName(QStringLiteral("home.card.") + QString::fromLatin1(rawValue(tool).data()));
    setAccessibleName(toolTitleText(tool));
    setAccessibleDescription(toolCardDescription(tool));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A layout short of room squeezes below the size hint; a card never gets lower than this.
    setMinimumHeight(cardMinimumHeight);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(6);
    auto* symbol = styledLabel(QString(), TextStyle::title2, Tone::accent, this);
    setLabelSymbol(symbol, toolSymbolName(tool), TextStyle::title2, Tone::accent);
    auto* title = styledLabel(toolTitleText(tool), TextStyle::headline, Tone::primary, this);
    title->setObjectName(objectName() + QStringLiteral(".title"));
    auto* description = styledLabel(toolCardDescription(tool), TextStyle::callout, Tone::secondary, this);
    description->setObjectName(objectName() + QStringLiteral(".description"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {symbol, title, description}) {
        // Without this the labels would take the clicks and the card would not see them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    stack->addStretch(1);
}

// The layout's width is kept and only the height is raised: a layout hint 90 high becomes 112.
QSize ToolCard::sizeHint() const {
    QSize hint = layout()->sizeHint();
    return {hint.width(), std::max(hint.height(), cardMinimumHeight)};
}

QSize ToolCard::minimumSizeHint() const {
    const QSize hint = layout()->minimumSize();
    return {hint.width(), std::max(hint.height(), cardMinimumHeight)};
}

// Asks the layout how tall it needs to be at this width, since the word-wrapped description grows
// as the card narrows, and never answers below the floor.
int ToolCard::heightForWidth(int width) const { return std::max(layout()->totalHeightForWidth(width), cardMinimumHeight); }

void ToolCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Inset by half a pixel so the one-pixel stroke lies inside the widget rather than being
    // clipped at its edges.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, palette().color(QPalette::Base));
    QColor edge = toneColor(Tone::secondary);
    edge.setAlphaF(0.25f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(card);
    // The focus ring is drawn over the plain edge, two pixels wide in the accent colour, so
    // keyboard focus shows on the card itself.
    if (hasFocus()) {
        painter.setPen(QPen(toneColor(Tone::accent), 2));
        painter.drawPath(card);
    }
}

} // namespace Corvalen
