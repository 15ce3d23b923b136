#pragma once
// Windows that lie wholly on the screen: sized within the screen's available area (without panels
// and docks) and opened over the main window, also when the window manager places the main window
// only after a secondary window was shown.
#include <QtCore/QRect>
#include <QtCore/QSize>

class QWidget;

namespace Corvalen {

// Room kept for the window manager's frame, which is not known before a window is first shown.
inline constexpr QSize frameAllowance{16, 48};

// The free area of the widget's screen; empty without a screen.
QRect availableArea(const QWidget& widget);
// The wanted size, no larger than the available area leaves room for with its frame.
QSize fittedSize(QSize wanted, QRect available);
// Where a window's frame of `frame` size goes: centred over the owner's frame, then moved (and cut)
// into the available area.
QRect placedOver(QSize frame, QRect owner, QRect available);

// Fixes the window's size to what its content needs at `width`, or wider where a line of it does
// not fit there, and as high as its content then needs; never larger than the screen's free area
// (narrowed to it, as high as its wrapped texts need at the narrower width).
void fixSizeToContent(QWidget& window, int width);

// Moves the secondary window over its owner's window (its parent's), wholly on the owner's screen.
// Before the owner has been placed by the window manager this waits for that and places it then.
void placeOverOwner(QWidget& window);

} // namespace Corvalen
