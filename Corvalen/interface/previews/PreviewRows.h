#pragma once
// The rows of a preview list as plain values, and the list model that hands them to the view. The
// view paints only the rows in sight, so a list of any length costs the same to show.
#include <QtCore/QAbstractListModel>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace Corvalen {

struct PreviewRow {
    // entry: title and detail; change, match, difference: location, kind or badge, before and after;
    // card: one text file of the Convert preview.
    enum class Shape { entry, change, match, difference, card };
    Shape shape = Shape::entry;
    QString title; // entry: title; change, match, difference: location; card: file name
    bool bold = false;
    QString detail; // entry: detail; change, difference: kind; card: caption or error text
    QString before; // change: quoted before or "(empty)"; match: before; difference: old value or "(empty)"
    QString after;
    bool inFormula = false; // match: the "formula" badge
    bool failed = false;    // card: `detail` is an error, in red
    QStringList lines;      // card: the previewed text rows
};

// Roles beyond Qt::DisplayRole, which holds the row's texts joined by " | " (images left out).
enum PreviewRowRole { previewRowShapeRole = Qt::UserRole + 1 };

class PreviewRowsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PreviewRowsModel(std::vector<PreviewRow> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const PreviewRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }

private:
    std::vector<PreviewRow> rows_;
};

// The texts a row shows, in order, as read aloud and by tests.
QString rowText(const PreviewRow& row);

} // namespace Corvalen
