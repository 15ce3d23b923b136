#include "AppServices.h"

#include "interface/PlainText.h"

#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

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
    services.confirmStopAndQuit = [window] {
        QMessageBox box(*window);
        box.setTextFormat(Qt::PlainText);
        box.setIcon(QMessageBox::Warning);
        box.setText(QStringLiteral("Stop the run and quit?"));
        box.setInformativeText(QStringLiteral(
            "Corvalen is still working. If you quit now, the run is stopped and the files it has already written "
            "are removed. If it cannot stop within 10 seconds, they are removed the next time Corvalen opens."));
        QPushButton* keep = box.addButton(QStringLiteral("Keep Running"), QMessageBox::RejectRole);
        QPushButton* stop = box.addButton(QStringLiteral("Stop and Quit"), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        box.exec();
        return box.clickedButton() == stop;
    };
    return services;
}

} // namespace Corvalen
