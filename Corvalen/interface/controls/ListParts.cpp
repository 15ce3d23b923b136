/*
 * Helpers that create and name a list section's header widgets and its scroll area; fitList then
 * makes the area's height follow the stack it puts inside.
 */
#include "interface/controls/ListParts.h"

#include "interface/PlainText.h"
#include "interface/Style.h"
#include "interface/controls/Stack.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <algorithm>

namespace Corvalen {

QLabel* secondaryLabel(const QString& identifier, QWidget* parent) {
    QLabel* label = plainLabel(QString(), parent);
    label->setObjectName(identifier);
    applyTone(label, Tone::secondary);
    return label;
}

QPushButton* listButton(const QString& title, const QString& identifier, QWidget* parent) {
    auto* button = new QPushButton(mnemonicFree(title), parent);
    button->setObjectName(identifier);
    // The button does not become the default when it takes focus, so Return does not press it.
    button->setAutoDefault(false);
    return button;
}

QScrollArea* cappedList(const QString& identifier, QWidget* parent) {
    auto* list = new QScrollArea(parent);
    list->setObjectName(identifier);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setFrameShape(QFrame::NoFrame);
    return list;
}

void fitList(QScrollArea* list, Stack* stack, int maxHeight) {
    list->setWidget(stack);
    // The stack is polished first so that its size hint reflects the style.
    stack->ensurePolished();
    const int content = stack->isLazy() ? stack->minimumHeight() : stack->sizeHint().height();
    const int frame = 2 * list->frameWidth();
    // The height is clamped to between 0 and maxHeight, and a negative maxHeight counts as 0.
    // Content 300 with a cap of 200 gives 200, and the list scrolls.
    list->setFixedHeight(std::clamp(content + frame, 0, std::max(maxHeight, 0)));
}

} // namespace Corvalen
