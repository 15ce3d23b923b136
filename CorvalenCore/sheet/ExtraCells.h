#pragma once
// Cells a rewrite adds to source rows, held flat in row and then column order: a fill down can add
// one cell to most rows of a large sheet, where a tree node per row and per cell would cost more
// than the cell.
#include "package/Cell.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Corvalen {

class ExtraCells {
public:
    struct Entry {
        std::int64_t row = 0;
        std::int64_t col = 0;
        Cell cell;
    };

    // The cells of one row, by column.
    class Row {
    public:
        Row() = default;
        Row(std::span<const Entry> entries, std::size_t first) : entries_(entries), first_(first) {}
        const Entry* begin() const { return entries_.data(); }
        const Entry* end() const { return entries_.data() + entries_.size(); }
        std::size_t size() const { return entries_.size(); }
        // Throws std::out_of_range when the row holds no cell in the column.
        const Cell& at(std::int64_t col) const;
        // The position of the row's first cell among all of them.
        std::size_t first() const { return first_; }

    private:
        std::span<const Entry> entries_;
        std::size_t first_ = 0;
    };

    // A row to write cells into; a cell missing at a column is made empty first.
    class RowWriter {
    public:
        RowWriter(ExtraCells& cells, std::int64_t row) : cells_(cells), row_(row) {}
        Cell& operator[](std::int64_t col) { return cells_.slot(row_, col); }

    private:
        ExtraCells& cells_;
        std::int64_t row_;
    };

    bool empty() const { return entries_.empty(); }
    // Cells, not rows.
    std::size_t size() const { return entries_.size(); }
    void reserve(std::size_t n) { entries_.reserve(n); }
    const std::vector<Entry>& entries() const { return entries_; }

    // Adds a cell; cheapest when it comes after every cell held, as in row and column order.
    void add(std::int64_t row, std::int64_t col, Cell cell);
    RowWriter operator[](std::int64_t row) { return RowWriter(*this, row); }
    // The row's cells, or absent when it has none.
    std::optional<Row> find(std::int64_t row) const;
    // Throws std::out_of_range when the row has no cells.
    Row at(std::int64_t row) const;
    // Calls `visit(Row)` for each row with cells, in row order.
    template <class Visit>
    void forEachRow(Visit&& visit) const {
        std::size_t i = 0;
        while (i < entries_.size()) {
            std::size_t j = i + 1;
            while (j < entries_.size() && entries_[j].row == entries_[i].row) ++j;
            visit(Row(std::span<const Entry>(entries_).subspan(i, j - i), i));
            i = j;
        }
    }

private:
    Cell& slot(std::int64_t row, std::int64_t col);

    std::vector<Entry> entries_;
};

} // namespace Corvalen
