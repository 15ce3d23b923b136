/*
 * Hands the paths of a later start to AppLinks, then restores a visible main window from minimized
 * and raises and activates it.
 */
#include "interface/shell/OpenedFiles.h"

#include "interface/screen/AppLinks.h"

#include <QtWidgets/QWidget>

namespace Corvalen {

void takeForwardedFiles(QWidget* mainWindow, std::vector<std::filesystem::path> paths) {
    if (!paths.empty()) AppLinks::deliverOpenedURLs(std::move(paths));
    if (!mainWindow || !mainWindow->isVisible()) return;
    if (mainWindow->isMinimized()) mainWindow->showNormal();
    mainWindow->raise();
    mainWindow->activateWindow();
}

} // namespace Corvalen
