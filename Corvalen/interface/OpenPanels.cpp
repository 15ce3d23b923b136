/*
 * Builds and runs Qt's own file dialogs for adding files, adding folders or choosing an output
 * folder. makeOpenPanel only sets up a dialog that the caller owns. runOpenPanel runs it modally
 * and turns the selection into paths encoded as the file system stores names. chooseWithOpenPanel
 * does both and deletes the dialog.
 */
#include "interface/OpenPanels.h"

#include "model/AddNotice.h"

#include <QtCore/QFile>
#include <QtWidgets/QFileDialog>

#include <memory>

namespace Corvalen {

namespace {

// The file-name codec gives the on-disk bytes, also for names that are not valid UTF-8.
std::filesystem::path localPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

QFileDialog* makeOpenPanel(OpenPanel kind, QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    // Our own dialog: the desktop's may show neither the message nor the prompt.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    switch (kind) {
    case OpenPanel::files:
        // No name filter: every file can be picked, and the walk's notice says what it ignored.
        dialog->setWindowTitle(QString::fromUtf8(chooseFilesMessage));
        // ExistingFiles allows several files at once, each of which must exist.
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case OpenPanel::folders:
        dialog->setWindowTitle(QString::fromUtf8(chooseFoldersMessage));
        // Directory mode returns one folder; with ShowDirsOnly the list hides files.
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case OpenPanel::outputFolder:
        dialog->setWindowTitle(QStringLiteral("Choose where the new files are saved. Your originals are never changed."));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        // The accept button reads Choose instead of the dialog's default label.
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        break;
    }
    return dialog;
}

std::optional<std::vector<std::filesystem::path>> runOpenPanel(QFileDialog& dialog) {
    // Cancel or closing the dialog gives nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with nothing selected is treated as cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    for (const QString& path : chosen) paths.push_back(localPath(path));
    return paths;
}

std::optional<std::vector<std::filesystem::path>> chooseWithOpenPanel(OpenPanel kind, QWidget* parent) {
    // unique_ptr deletes the dialog on return; otherwise it would live on as a child of parent.
    const std::unique_ptr<QFileDialog> dialog(makeOpenPanel(kind, parent));
    return runOpenPanel(*dialog);
}

} // namespace Corvalen
