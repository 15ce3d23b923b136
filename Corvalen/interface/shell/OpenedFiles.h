#pragma once
// Files handed over by a later start: they join those of the command line, waiting for the main
// window like them, and the window comes to the front.
#include <filesystem>
#include <vector>

class QWidget;

namespace Corvalen {

void takeForwardedFiles(QWidget* mainWindow, std::vector<std::filesystem::path> paths);

} // namespace Corvalen
