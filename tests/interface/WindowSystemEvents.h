#pragma once
// Input delivered as the window system delivers it: to the window, which finds the widget under
// the pointer, and marked spontaneous, so Qt hands an ignored event on to the parents and gives the
// focus by the widgets' focus policies, as it does for a real mouse.
#include <QtCore/QPoint>

class QWidget;

namespace Corvalen::Testing {

// Turns the wheel by `notches` over the point of the widget (its centre by default); a positive
// count turns it away from the user, which scrolls up.
void turnWheel(QWidget* over, int notches, QPoint at = QPoint(-1, -1));

} // namespace Corvalen::Testing
