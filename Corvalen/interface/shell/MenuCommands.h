#pragma once
// The main window's menus: Corvalen (About, Check for Updates…, Settings…, Quit), File (Add Files…,
// Add Folder…, Show Output Folder), Tools (Home and the six tools) and Help (the selected tool's
// help, the online pages and the support mail). Every command acts on the model or opens a link.
#include <functional>

class QMainWindow;

namespace Corvalen {

class AppModel;

// What the commands do outside the model.
struct CommandActions {
    std::function<void()> showAbout;
    std::function<void()> checkForUpdates;
    std::function<void()> showSettings;
    std::function<void()> quit; // none: `quitCommand`
};

void installCommands(QMainWindow& window, AppModel& model, CommandActions actions);

// The commands that need no window.
void showOutputFolder(const AppModel& model);
void helpForSelection(AppModel& model);
void contactSupport();

} // namespace Corvalen
