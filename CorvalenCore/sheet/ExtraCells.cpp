/*
 * Keeps entries_ sorted by row and then column, with at most one entry per place. add appends in
 * the ordered case and otherwise goes through slot, which binary-searches and inserts or
 * overwrites. find hands back one row as a span over its contiguous entries, together with its
 * starting position.
 */
#include "sheet/ExtraCells.h"

#include <algorithm>
#include <stdexcept>

namespace Corvalen {

namespace {

// Strict row-major order: an entry at the same row and column is not before.
bool before(const ExtraCells::Entry& e, std::int64_t row, std::int64_t col) {
    return e.row < row || (e.row == row && e.col < col);
}

} // namespace

const Cell& ExtraCells::Row::at(std::int64_t col) const {
    // Columns within a row are unique, so the first match is the only one.
    for (const Entry& e : entries_)
        if (e.col == col) return e.cell;
    throw std::out_of_range("no extra cell in this column");
}

Cell& ExtraCells::slot(std::int64_t row, std::int64_t col) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair{row, col},
                               [](const Entry& e, const std::pair<std::int64_t, std::int64_t>& k) {
                                   return before(e, k.first, k.second);
                               });
    // A missing place is inserted empty at its sorted position, shifting the later entries; an
    // existing one is returned to be overwritten.
    if (it == entries_.end() || it->row != row || it->col != col) it = entries_.insert(it, Entry{row, col, Cell()});
    return it->cell;
}

void ExtraCells::add(std::int64_t row, std::int64_t col, Cell cell) {
    // Appending requires the new place to be strictly after the last one; a repeat of the last
    // place or any earlier place goes through slot instead.
    if (entries_.empty() || before(entries_.back(), row, col)) entries_.push_back(Entry{row, col, std::move(cell)});
    else slot(row, col) = std::move(cell);
}

std::optional<ExtraCells::Row> ExtraCells::find(std::int64_t row) const {
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), row,
                                        [](const Entry& e, std::int64_t r) { return e.row < r; });
    if (first == entries_.end() || first->row != row) return std::nullopt;
    auto last = first;
    while (last != entries_.end() && last->row == row) ++last;
    const auto at = static_cast<std::size_t>(first - entries_.begin());
    // The returned Row views entries_ directly, so any later add or write through a RowWriter can
    // invalidate it.
    return Row(std::span<const Entry>(entries_).subspan(at, static_cast<std::size_t>(last - first)), at);
}

ExtraCells::Row ExtraCells::at(std::int64_t row) const {
    if (auto found = find(row)) return *found;
    throw std::out_of_range("no extra cells in this row");
}

} // namespace Corvalen
