#pragma once
// The mouse wheel over a control that would change with it (a pop-up, a spin box, a slider, a tab
// bar) scrolls the page around the control unless the control has the keyboard focus, as GNOME and
// KDE applications behave; and the wheel never gives a widget the focus. One filter on the
// application serves every such widget, made now or later.

class QWidget;

namespace Corvalen {

// Installs the filter on the running application; a second call changes nothing.
void guardWheelEverywhere();

// Whether the widget changes its value under the wheel (scroll bars only scroll).
bool takesWheelAsInput(const QWidget& widget);

} // namespace Corvalen
