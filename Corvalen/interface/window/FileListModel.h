#pragma once
// The rows of the file list, read from the application model on demand: one row per added file, in
// the model's order. Nothing is copied per row, so thousands of files cost nothing until drawn.
#include "model/Tool.h"

#include <QtCore/QAbstractListModel>

#include <filesystem>
#include <optional>

namespace Corvalen {

class AppModel;

class FileListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        identifierRole = Qt::UserRole + 1, // "files.row.<name>"
        removeIdentifierRole,              // "files.remove.<name>"
        usableRole,                        // bool
        statusRole,                        // the status line, or an invalid value for none
        statusToneRole,                    // "red" or "secondary"
        statusLinesRole,                   // at most this many lines: 3 for an error, else 1
        excelRole,                         // the open-in-Excel line, or an invalid value
        folderRole,                        // the name of the folder holding the file
        badgeRole,                         // "A", "B", or an invalid value
    };

    FileListModel(AppModel& model, Tool tool, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::filesystem::path& url(int row) const;

private:
    void filesChanged();
    void rowsChanged();

    AppModel& model_;
    Tool tool_;
    // The first two usable files, which Compare marks A and B.
    std::optional<std::filesystem::path> first_;
    std::optional<std::filesystem::path> second_;
};

} // namespace Corvalen
