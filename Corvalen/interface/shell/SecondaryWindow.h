#pragma once
// Settings and About: windows of their own that belong to the main window. They stay above it
// (transient for it), open over it wholly on the screen and close on Esc and Ctrl+W; the
// application's own shortcuts (Quit, Settings…, the help) work in them as in the main window.
class QWidget;

namespace Corvalen {

// Makes `window` a window of `mainWindow` with the keys above (once); its flags otherwise stay.
void belongToMainWindow(QWidget& window, QWidget& mainWindow);
// Places the window over the main window when it is not showing yet, then shows it in front.
void bringToFront(QWidget& window);

} // namespace Corvalen
