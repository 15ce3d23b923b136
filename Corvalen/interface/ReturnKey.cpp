/*
 * Decides whether a key event is a plain Return and which focused widget, if any, Return presses.
 */
#include "interface/ReturnKey.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QRadioButton>

namespace Corvalen {

bool isReturnKey(const QKeyEvent& event) {
    // The keypad modifier is masked out so that keypad Enter counts; Ctrl+Return and Shift+Return
    // do not.
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QAbstractButton* pressedByReturn(QWidget* focus) {
    auto* button = qobject_cast<QAbstractButton*>(focus);
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return nullptr;
    // A disabled button gives null, as any non-button does.
    return button->isEnabled() ? button : nullptr;
}

} // namespace Corvalen
