#pragma once
// A flat button draws no frame, and with it no sign of the keyboard's focus: Tab would land on it
// unseen, and Space would press a button the user cannot see chosen.

class QPushButton;

namespace Corvalen {

// Makes the flat button draw its frame while it holds a focus that did not come from the mouse.
void showKeyboardFocus(QPushButton& flatButton);

} // namespace Corvalen
