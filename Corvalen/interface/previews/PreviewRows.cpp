/*
 * Holds preview rows in a flat list model and turns each row into one text for the display and
 * accessibility roles. The delegate in PreviewList paints from the rows themselves, read through
 * row(), not from this text.
 */
#include "interface/previews/PreviewRows.h"

namespace Corvalen {

PreviewRowsModel::PreviewRowsModel(std::vector<PreviewRow> rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)) {}

int PreviewRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PreviewRowsModel::data(const QModelIndex& index, int role) const {
    // An index past the end gives an empty QVariant instead of reading beyond the vector.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PreviewRow& r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return rowText(r);
    if (role == previewRowShapeRole) return static_cast<int>(r.shape);
    return {};
}

// Empty texts are still joined, so each part keeps its place. An entry titled "a.xlsx" with detail
// "Sheet1" reads "a.xlsx | Sheet1", and a card adds each of its text lines as its own part.
QString rowText(const PreviewRow& row) {
    QStringList parts;
    switch (row.shape) {
    case PreviewRow::Shape::entry: parts << row.title << row.detail; break;
    case PreviewRow::Shape::change:
    case PreviewRow::Shape::difference: parts << row.title << row.detail << row.before << row.after; break;
    case PreviewRow::Shape::match:
        parts << row.title;
        if (row.inFormula) parts << QStringLiteral("formula");
        parts << row.before << row.after;
        break;
    case PreviewRow::Shape::card: parts << row.title << row.detail << row.lines; break;
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace Corvalen
