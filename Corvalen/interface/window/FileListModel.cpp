/*
 * Presents the application model's files for one tool as a list model: each row indexes the
 * model's file list, and every role is worked out in data from the model's inspections, Excel set
 * and convert mode. A change of files resets the model; a change of inspections, open-in-Excel or
 * convert reports every row changed. For Compare it also keeps the first two usable files so their
 * rows carry the A and B badges.
 */
#include "interface/window/FileListModel.h"

#include "interface/window/FileRowTexts.h"
#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"

namespace Corvalen {

FileListModel::FileListModel(AppModel& model, Tool tool, QObject* parent)
    : QAbstractListModel(parent), model_(model), tool_(tool) {
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        if (field == F::files) filesChanged();
        else if (field == F::inspections || field == F::openInExcel || field == F::convert) rowsChanged();
    });
    filesChanged();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_.files().size());
}

const std::filesystem::path& FileListModel::url(int row) const { return model_.files()[std::size_t(row)]; }

void FileListModel::filesChanged() {
    beginResetModel();
    endResetModel();
    // The reset makes views reload; rowsChanged also works out the A and B files again for the new
    // list.
    rowsChanged();
}

void FileListModel::rowsChanged() {
    first_.reset();
    second_.reset();
    if (tool_ == Tool::compare) {
        // first_ is the first entry usableFiles returns and second_ the second; with fewer than
        // two, the others stay empty.
        const auto usable = usableFiles(FileListView{model_.files(), model_.inspections(), tool_, model_.convert().mode});
        if (!usable.empty()) first_ = usable[0];
        if (usable.size() > 1) second_ = usable[1];
    }
    // Nothing is emitted for an empty list, where no valid index exists.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range rows give an invalid value.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& file = url(index.row());
    const QString name = displayName(file);
    const auto usable = [&] {
        return acceptsExtension(file, tool_, model_.convert().mode) && !inspectionFailed(file, model_.inspections());
    };
    const auto inspection = [&]() -> const WorkbookInspection* {
        const auto found = model_.inspections().find(file);
        return found == model_.inspections().end() ? nullptr : &found->second;
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return name;
    case Qt::ToolTipRole: {
        const auto* seen = inspection();
        // Qt may read a tooltip as rich text, so the error is escaped here; the status role below
        // returns it unescaped.
        if (seen && seen->error) return QString::fromStdString(seen->error->description()).toHtmlEscaped();
        return {};
    }
    case identifierRole: return QStringLiteral("files.row.") + name;
    case removeIdentifierRole: return QStringLiteral("files.remove.") + name;
    case usableRole: return usable();
    case statusRole: {
        const auto* seen = inspection();
        if (seen && seen->error) return QString::fromStdString(seen->error->description());
        // Unless it has an error, an .xls file shows the legacy-format line, and the tone below
        // makes it red.
        if (lowerExtension(file) == "xls") return legacyFormatText();
        if (seen && usable()) return inspectionSummary(*seen);
        return {};
    }
    case statusToneRole: {
        const auto* seen = inspection();
        return (seen && seen->error) || lowerExtension(file) == "xls" ? QStringLiteral("red")
                                                                      : QStringLiteral("secondary");
    }
    case statusLinesRole: {
        const auto* seen = inspection();
        // Errors get up to three lines so longer descriptions can show.
        return seen && seen->error ? 3 : 1;
    }
    case excelRole:
        if (model_.openInExcel().count(file)) return openInExcelText();
        return {};
    case folderRole: return displayName(file.parent_path());
    case badgeRole:
        // Badges stay empty for tools other than Compare, since first_ and second_ are set only
        // there.
        if (first_ && *first_ == file) return QStringLiteral("A");
        if (second_ && *second_ == file) return QStringLiteral("B");
        return {};
    default: return {};
    }
}

} // namespace Corvalen
