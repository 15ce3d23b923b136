#pragma once
// The open dialogs behind Add Files…, Add Folder… and Output Folder…, with their messages.
#include <QtCore/QString>

#include <filesystem>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace Corvalen {

enum class OpenPanel { files, folders, outputFolder };

// The dialog, set up but not shown; the caller owns it.
QFileDialog* makeOpenPanel(OpenPanel kind, QWidget* parent);
// Runs the dialog modally: the chosen paths, or none when it was cancelled.
std::optional<std::vector<std::filesystem::path>> runOpenPanel(QFileDialog& dialog);
// Makes, runs and drops the dialog.
std::optional<std::vector<std::filesystem::path>> chooseWithOpenPanel(OpenPanel kind, QWidget* parent);

} // namespace Corvalen
