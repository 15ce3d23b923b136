#pragma once
// The application's own windows in the main window's frame: the help sheet, the introduction, the
// settings window and the menus, all given to `CorvalenApp`.
#include "interface/screen/CorvalenApp.h"
#include "interface/shell/SoftwareUpdate.h"

namespace Corvalen {

// `app` is read when the Settings command runs, so it may be set after the parts are made.
CorvalenApp::Parts shellParts(UpdaterController& updates, CorvalenApp* const& app);

// Shows the settings window (made once) and brings it to the front.
void showSettingsWindow(CorvalenApp& app);

} // namespace Corvalen
