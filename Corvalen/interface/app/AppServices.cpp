#include "AppServices.h"

#include "interface/PlainText.h"

#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace Corvalen {

namespace {

std::filesystem::path localPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

ModelServices applicationServices(QWidget* const* window) {
    ModelServices services;
    services.defaults = UserDefaults::standard();
    services.journalDirectory = defaultJournalDirectory();
    services.chooseFiles = [window]() -> std::optional<std::vector<std::filesystem::path>> {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            *window, QStringLiteral("Add Files"), QString(),
            QStringLiteral("Spreadsheets (*.xlsx *.xlsm *.csv *.tsv *.txt *.xls);;All files (*)"));
        if (chosen.isEmpty()) return std::nullopt;
        std::vector<std::filesystem::path> paths;
        for (const QString& path : chosen) paths.push_back(localPath(path));
        return paths;
    };
    services.chooseFolders = [window]() -> std::optional<std::vector<std::filesystem::path>> {
        const QString chosen = QFileDialog::getExistingDirectory(*window, QStringLiteral("Add Folder"));
        if (chosen.isEmpty()) return std::nullopt;
        return std::vector<std::filesystem::path>{localPath(chosen)};
    };
    services.chooseOutputFolder = [window]() -> std::optional<std::filesystem::path> {
        const QString chosen = QFileDialog::getExistingDirectory(*window, QStringLiteral("Choose Output Folder"));
        if (chosen.isEmpty()) return std::nullopt;
        return localPath(chosen);
    };
    return services;
}

} // namespace Corvalen
