/*
 * Builds the model's services for the running application: the user's standard defaults, the
 * default journal folder, and open panels for choosing files, folders and one output folder.
 */
#include "AppServices.h"

#include "interface/OpenPanels.h"

#include <QtWidgets/QApplication>

namespace Corvalen {

ModelServices applicationServices(QWidget* const* window) {
    ModelServices services;
    services.defaults = UserDefaults::standard();
    services.journalDirectory = defaultJournalDirectory();
    services.chooseFiles = [window] { return chooseWithOpenPanel(OpenPanel::files, *window); };
    services.chooseFolders = [window] { return chooseWithOpenPanel(OpenPanel::folders, *window); };
    // The panel's parent is read through `window` at each call, so `main` can set the window after
    // the model exists.
    services.chooseOutputFolder = [window]() -> std::optional<std::filesystem::path> {
        const auto chosen = chooseWithOpenPanel(OpenPanel::outputFolder, *window);
        // A cancelled or empty choice gives no folder; otherwise the first chosen path is used.
        if (!chosen || chosen->empty()) return std::nullopt;
        return chosen->front();
    };
    return services;
}

} // namespace Corvalen
