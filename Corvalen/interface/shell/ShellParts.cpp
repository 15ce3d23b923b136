/*
 * Fills CorvalenApp::Parts with factories for the help sheet, the onboarding dialog and the
 * settings content. It also adds a commands hook that installs the menu commands on the main
 * window and routes its close button to an ordinary quit. The hooks keep pointers to the updater
 * controller and to the caller's app pointer, so both must outlive the parts.
 */
#include "interface/shell/ShellParts.h"

#include "interface/shell/AboutPanel.h"
#include "interface/shell/HelpSheet.h"
#include "interface/shell/MenuCommands.h"
#include "interface/shell/OnboardingView.h"
#include "interface/shell/QuitCoordinator.h"
#include "interface/shell/SecondaryWindow.h"
#include "interface/shell/SettingsView.h"
#include "interface/window/MainWindow.h"

#include <QtWidgets/QMainWindow>

namespace Corvalen {

// Does nothing when the app has no settings window. Otherwise it ties that window to the main
// window, once for the keys, and brings it to the front.
void showSettingsWindow(CorvalenApp& app) {
    QWidget* settings = app.settingsWindow();
    if (!settings) return;
    belongToMainWindow(*settings, app.mainWindow());
    bringToFront(*settings);
}

CorvalenApp::Parts shellParts(UpdaterController& updates, CorvalenApp* const& app) {
    CorvalenApp::Parts parts;
    parts.content.helpSheet = [](Tool tool, QWidget* parent) -> QDialog* { return new HelpSheet(tool, parent); };
    parts.content.onboarding = [](std::function<void()> finish, QWidget* parent) -> QDialog* {
        return new OnboardingView(std::move(finish), parent);
    };
    UpdaterController* controller = &updates;
    parts.settingsContent = [controller](AppModel& model) -> QWidget* {
        return new SettingsView(model, controller->updater(), [controller] { controller->checkForUpdates(); });
    };
    // Points at the caller's pointer, so the app can be set after the parts are built; Settings…
    // does nothing while that pointer is still null.
    CorvalenApp* const* appLink = &app;
    parts.commands = [controller, appLink](QMainWindow& window, AppModel& model) {
        QMainWindow* w = &window;
        CommandActions actions;
        actions.showAbout = [w] { showAboutPanel(w); };
        actions.checkForUpdates = [controller] { controller->checkForUpdates(); };
        actions.showSettings = [appLink] {
            if (*appLink) showSettingsWindow(**appLink);
        };
        installCommands(window, model, std::move(actions));
        routeCloseToQuit(window);
    };
    return parts;
}

} // namespace Corvalen
