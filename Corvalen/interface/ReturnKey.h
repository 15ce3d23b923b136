#pragma once
// Return in the main window, as in a dialog of the desktop: a focused button takes it and is
// pressed; elsewhere the screen's default button is.

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace Corvalen {

// Return, or Enter on the keypad, without other modifiers.
bool isReturnKey(const QKeyEvent& event);

// The button that Return presses when it has the focus: a push, tool or card button, enabled; not
// a check box or radio button, whose key is Space. Null for any other widget.
QAbstractButton* pressedByReturn(QWidget* focus);

} // namespace Corvalen
