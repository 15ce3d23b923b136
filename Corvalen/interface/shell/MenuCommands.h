#pragma once
// The main window's menus where a Linux desktop keeps them: File (Add Files…, Add Folder…, Show
// Output Folder, Quit), Edit (Settings…), Tools (Home and the six tools) and Help (the selected
// tool's help, the online pages, the support mail, Check for Updates… and About). Every command
// acts on the model or opens a link.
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

// Quit, Settings… and the help answer their shortcuts in every window of the application.
void installCommands(QMainWindow& window, AppModel& model, CommandActions actions);

// The commands that need no window.
void showOutputFolder(const AppModel& model);
void helpForSelection(AppModel& model);
void contactSupport();

} // namespace Corvalen
