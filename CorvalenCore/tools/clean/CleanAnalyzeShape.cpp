/*
 * Plans the shape changes of a sheet clean: unmerging, repeating merged text, filling down chosen
 * columns, and removing duplicate rows, empty rows and empty columns. Each step reads cells
 * through the plan's edits, so it sees what earlier steps changed, and adds its fills, counts,
 * samples and notes to the shared AnalysisState. rowsAndColumnsStep keeps one per-row flag vector
 * that both the duplicate and the empty-row passes write, lists the flagged rows, and then skips
 * their cells when it looks for empty columns. countUnfilledMergeCells reads the merges that
 * mergesStep recorded and the emptyRowsRemoved flag, so it has to run after both steps.
 */
#include "tools/clean/CleanSteps.h"

#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <span>
#include <set>

namespace Corvalen::CleanAnalyzer {

namespace {

// Keeps the columns in 1..A1::maxColumns in their given order, duplicates included, and drops any
// other value.
std::vector<std::int64_t> validColumns(const std::vector<std::int64_t>& columns) {
    std::vector<std::int64_t> valid;
    for (const std::int64_t c : columns)
        if (c >= 1 && c <= A1::maxColumns) valid.push_back(c);
    return valid;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

// The text in lower case: itself when nothing changes, else written into `buffer`.
std::string_view lowered(std::string_view text, std::string& buffer) {
    bool ascii = true, upper = false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        else if (c >= 'A' && c <= 'Z') upper = true;
    }
    // A byte of 0x80 or more sends the whole text through UnicodeText::lowercased; only pure ASCII
    // takes the A-Z loop below.
    if (!ascii) {
        buffer = UnicodeText::lowercased(text);
        return buffer;
    }
    // The view then aliases the caller's text; otherwise it aliases buffer and is valid only until
    // the next call with the same buffer.
    if (!upper) return text;
    buffer.assign(text);
    for (char& c : buffer)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return buffer;
}

} // namespace

void mergesStep(AnalysisState& s) {
    const SheetGrid& grid = s.grid;
    std::int64_t oneRow = 0;
    for (const CellRange& range : grid.merges) {
        s.poll();
        const Cell* topLeft = grid.cell(range.r1, range.c1);
        // Read through the plan's edits, so a top-left text that an earlier step trimmed or
        // converted is repeated in its new form.
        const CellValue v = currentValue(range.r1, range.c1, s.plan.edits, grid);
        s.count("unmerged");
        // One-row merges are counted for the note but never recorded in repeatedMerges, so
        // countUnfilledMergeCells does not count their cells.
        if (range.r1 == range.r2) {
            ++oneRow;
            continue;
        }
        // An empty top-left leaves nothing to repeat, but the merge is still unmerged and counted.
        if (v.isEmpty()) continue;
        const std::optional<std::int64_t> style =
            topLeft ? std::optional<std::int64_t>(topLeft->style()) : std::nullopt;
        // Only rows the sheet holds are filled, and created cells count against the cell budget, so
        // a huge merged range cannot make the plan grow without bound. The other rows are counted
        // once the rows to remove are known.
        s.repeatedMerges.push_back(range);
        const auto first = std::lower_bound(grid.rows.begin(), grid.rows.end(), range.r1);
        // Example: A1:C3 with rows 1 and 3 held fills B1, C1, A3, B3 and C3; row 2 is left to
        // countUnfilledMergeCells.
        for (auto it = first; it != grid.rows.end() && *it <= range.r2; ++it) {
            const std::int64_t row = *it;
            for (std::int64_t col = range.c1; col <= range.c2; ++col) {
                if (row == range.r1 && col == range.c1) continue;
                s.poll();
                planFill(row, col, v, style, grid, s.plan);
                // Checked after every fill, so the error comes at the first cell that crosses the
                // limit.
                if (static_cast<std::int64_t>(grid.cells.size() + s.plan.missing.size()) > CorvalenLimits::maxCells)
                    throw CorvalenError::tooLarge("The sheet " + grid.name + " has more than " +
                                                  std::to_string(CorvalenLimits::maxCells) +
                                                  " cells; it is too large for this operation. Split it into "
                                                  "smaller sheets or files first.");
            }
        }
    }
    if (oneRow > 0)
        s.note(NoteSeverity::info, std::to_string(oneRow) + " merged range" + (oneRow == 1 ? "" : "s") +
                                       " that stretched across one row " + (oneRow == 1 ? "was" : "were") +
                                       " unmerged without repeating the text into the cells beside " +
                                       (oneRow == 1 ? "it" : "them") + ".");
    // Set for any merge, including empty and one-row merges that planned no fill.
    s.plan.unmerge = !grid.merges.empty();
}

void fillDownStep(AnalysisState& s) {
    const SheetGrid& grid = s.grid;
    // Starts just below the headers; a header count of zero or less still starts at row 1.
    const std::int64_t firstRow = std::max<std::int64_t>(s.options.headerRows + 1, 1);
    const std::int64_t lastRow = std::max(firstRow, grid.maxRow);
    // Only rows the grid holds are filled, and a row it does not hold has no value to carry (a
    // fill never creates cells in such rows), so those rows are passed over.
    const auto first = std::lower_bound(grid.rows.begin(), grid.rows.end(), firstRow);
    std::int64_t filled = 0;
    CellValue scratch;
    for (const std::int64_t col : validColumns(s.options.fillDownColumns)) {
        // The carried value is taken from its row only once a fill needs it.
        std::int64_t carriedRow = 0;
        const Cell* carriedCell = nullptr;
        std::optional<CellValue> carried;
        // The cells a fill may create are the column's missing ones: their indexes are sized once.
        const auto begin = static_cast<std::size_t>(first - grid.rows.begin());
        auto end = begin;
        std::size_t absent = 0;
        // Counts the column's cells that are missing from held rows in range, the most a fill can
        // create, so the reservations are made once.
        for (; end < grid.rows.size() && grid.rows[end] <= lastRow; ++end)
            absent += cellInRow(cellsAtRowIndex(grid, end), col) ? 0 : 1;
        s.plan.missing.reserve(s.plan.missing.size() + absent);
        s.plan.edits.reserveKeyed(absent);
        for (std::size_t index = begin; index < end; ++index) {
            const std::int64_t row = grid.rows[index];
            s.poll();
            const Cell* cell = cellInRow(cellsAtRowIndex(grid, index), col);
            // A cell absent from the grid can still carry an edit, found by its key.
            const auto edit = cell ? s.plan.edits.find(*cell) : s.plan.edits.find(cellKey(row, col));
            const CellValue::Kind kind = edit ? s.plan.edits.kindAt(*edit)
                                       : cell ? s.ownView(*cell, scratch).kind
                                              : CellValue::Kind::empty;
            // Any non-empty value, edited or own, becomes the new carrier and drops the cached
            // value.
            if (kind != CellValue::Kind::empty) {
                carriedRow = row;
                carriedCell = cell;
                carried.reset();
            } else if (carriedRow != 0) {
                // Read once per carrier and reused for every row it fills.
                if (!carried) carried = currentValue(carriedRow, col, s.plan.edits, grid);
                planFill(row, col, *carried, carriedCell ? std::optional<std::int64_t>(carriedCell->style()) : std::nullopt,
                         grid, s.plan);
                ++filled;
                if (s.sampling()) s.sample(address(row, col), "fill", "", carried->text());
            }
        }
    }
    if (filled > 0) s.count("filled", filled);
}

void rowsAndColumnsStep(AnalysisState& s) {
    const SheetGrid& grid = s.grid;
    const CleanOptions& options = s.options;
    // When none of the three removals is asked for, this step plans nothing and leaves
    // emptyRowsRemoved unset.
    if (!options.removeDuplicates && !options.removeEmptyRows && !options.removeEmptyColumns) return;
    // Returns before any row is flagged, so this step adds nothing to removedRows or removedCols.
    if (s.workbook.hasPivotCaches()) {
        s.note(NoteSeverity::warning,
               "No rows or columns were removed (duplicates, empty rows, empty columns): this workbook has pivot "
               "tables, and a removed row would leave them pointing at the wrong cells. Remove them in Excel, or "
               "clean without those steps.");
        return;
    }

    // Indexed by row number, with slot 0 unused; the duplicate pass fills it and the empty-row
    // pass skips what it marked.
    std::vector<char> removed(static_cast<std::size_t>(grid.maxRow) + 1, 0);

    if (options.removeDuplicates && options.headerRows < grid.maxRow) {
        std::vector<std::int64_t> keyColumns = validColumns(options.duplicateColumns);
        // An empty list makes every column from 1 to maxCol part of the key. A list whose columns
        // are all out of range leaves no key, so every row reads as all-empty and none is removed.
        if (options.duplicateColumns.empty())
            for (std::int64_t c = 1; c <= std::max<std::int64_t>(1, grid.maxCol); ++c) keyColumns.push_back(c);
        // Non-decreasing order is enough for the one-pass sweep, which walks each row's cells by
        // ascending column.
        const bool ascending = std::is_sorted(keyColumns.begin(), keyColumns.end());
        CellValue scratch;
        Cell::NumberTextBuffer numberBuffer;
        std::string lowerBuffer;
        // Hands each key text of a row, as it stands, to `visit`: the row's cells are swept once when
        // the key columns ascend. The callers lower-case it unless case counts.
        auto forEachKeyText = [&](std::int64_t row, std::span<const Cell> cells, auto&& visit) {
            std::size_t next = 0;
            // Where the row's cells start in the grid, so that a cell's edit is found by its position.
            const std::size_t base = cells.empty() ? 0 : static_cast<std::size_t>(cells.data() - grid.cells.data());
            for (const std::int64_t col : keyColumns) {
                const Cell* cell = nullptr;
                if (ascending) {
                    while (next < cells.size() && cells[next].col() < col) ++next;
                    if (next < cells.size() && cells[next].col() == col) cell = &cells[next];
                } else {
                    cell = grid.cell(row, col);
                }
                AnalysisState::View v;
                EditMap::ValueView edit;
                bool edited = false;
                if (!s.plan.edits.empty()) {
                    if (cell) edited = s.plan.edits.viewOf(*cell, ascending ? base + next : 0, edit);
                    else if (const auto i = s.plan.edits.find(cellKey(row, col))) {
                        edit = s.plan.edits.viewAt(*i);
                        edited = true;
                    }
                }
                if (edited)
                    v = AnalysisState::View{edit.kind, edit.text, edit.number};
                else if (cell)
                    v = s.ownView(*cell, scratch);
                std::string_view text;
                switch (v.kind) {
                // The view points into numberBuffer and holds only until the next number is
                // written, so visit uses it at once.
                case CellValue::Kind::number: text = Cell::writeNumberText(v.number, numberBuffer); break;
                // A boolean TRUE and the text "TRUE" give the same key, and so does "true" when
                // case does not count.
                case CellValue::Kind::boolean: text = v.number != 0 ? "TRUE" : "FALSE"; break;
                case CellValue::Kind::string:
                case CellValue::Kind::error: text = v.text; break;
                case CellValue::Kind::empty: break;
                }
                visit(text);
            }
        };
        auto keyText = [&](std::string_view text) {
            return options.caseSensitiveDuplicates ? text : lowered(text, lowerBuffer);
        };
        auto keyTexts = [&](std::int64_t row) {
            std::vector<std::string> texts;
            texts.reserve(keyColumns.size());
            forEachKeyText(row, grid.cellsInRow(row), [&](std::string_view text) { texts.emplace_back(keyText(text)); });
            return texts;
        };
        SeenRows seen(grid.rows.size());
        std::int64_t duplicates = 0;
        for (std::size_t index = 0; index < grid.rows.size(); ++index) {
            const std::int64_t row = grid.rows[index];
            // Header rows are never duplicates, but the empty-row pass below does not spare them.
            if (row <= options.headerRows) continue;
            s.poll();
            RowHasher hasher;
            bool allEmpty = true;
            forEachKeyText(row, cellsAtRowIndex(grid, index), [&](std::string_view text) {
                // Most key texts are ASCII, lowered as they are hashed without a copy.
                if (options.caseSensitiveDuplicates || !hasher.addLoweredASCII(text)) {
                    text = keyText(text);
                    hasher.add(text);
                }
                allEmpty = allEmpty && text.empty();
            });
            // A row whose key texts are all empty is never a duplicate; the empty-row pass decides
            // it.
            if (allEmpty || !seen.repeats(row, hasher.key(), keyTexts)) continue;
            removed[static_cast<std::size_t>(row)] = 1;
            ++duplicates;
            if (s.sampling())
                s.sample("row " + std::to_string(row), "duplicate",
                         joined(rowTexts(keyColumns, s.plan.edits, grid, row), " | "), "removed");
        }
        if (duplicates > 0) s.count("duplicates", duplicates);
    }

    if (options.removeEmptyRows) {
        // Set even when no row turns out empty; countUnfilledMergeCells takes it to mean that
        // every row up to maxRow that the grid does not hold is removed.
        s.emptyRowsRemoved = true;
        std::int64_t emptyRows = 0;
        std::size_t index = 0; // of the first row the grid holds from `row` on
        // Every row number up to maxRow is tried, held or not; a row the grid does not hold has no
        // cells and is always removed.
        for (std::int64_t row = 1; row <= grid.maxRow; ++row) {
            while (index < grid.rows.size() && grid.rows[index] < row) ++index;
            // Rows already flagged as duplicates are skipped so they are not counted twice.
            if (removed[static_cast<std::size_t>(row)]) continue;
            s.poll();
            const bool held = index < grid.rows.size() && grid.rows[index] == row;
            if (held && rowHasContent(cellsAtRowIndex(grid, index), s.plan.edits, grid, row)) continue;
            removed[static_cast<std::size_t>(row)] = 1;
            ++emptyRows;
        }
        if (emptyRows > 0) {
            s.count("emptyRows", emptyRows);
            s.sample("rows", "empty rows", "", std::to_string(emptyRows) + " removed");
        }
    }

    // Listed in ascending row order.
    for (std::int64_t row = 1; row <= grid.maxRow; ++row)
        if (removed[static_cast<std::size_t>(row)]) s.plan.removedRows.push_back(row);

    if (options.removeEmptyColumns && grid.maxCol > 0) {
        std::vector<char> content(static_cast<std::size_t>(grid.maxCol) + 1, 0);
        auto isRemovedRow = [&](std::int64_t row) {
            return row >= 1 && row <= grid.maxRow && removed[static_cast<std::size_t>(row)];
        };
        // Once every column has content the rest is not looked at: most sheets fill them early.
        std::int64_t bare = grid.maxCol;
        for (const Cell& cell : grid.cells) {
            if (bare == 0) break;
            s.poll();
            // Cells in removed rows give no content, so a column whose only values sit in
            // duplicate or empty rows is removed too.
            if (isRemovedRow(cell.row()) || content[static_cast<std::size_t>(cell.col())]) continue;
            if (cell.formula() || !s.current(cell).isEmpty()) {
                content[static_cast<std::size_t>(cell.col())] = 1;
                // Column 0 has a slot but is not among the maxCol columns counted in bare.
                if (cell.col() >= 1) --bare;
            }
        }
        // Edits can add content where the grid has no cell, such as fills in missing cells, so
        // they are walked until no column is left bare.
        for (EditMap::Walk edit = s.plan.edits.walk(); bare > 0 && edit.valid(); edit.advance()) {
            s.poll();
            const CellKey key = edit.key();
            const std::int64_t col = keyColumn(key);
            // Columns beyond maxCol are skipped before content is indexed, since it has only
            // maxCol + 1 slots.
            if (col > grid.maxCol || content[static_cast<std::size_t>(col)] || isRemovedRow(keyRow(key)) ||
                s.plan.edits.valueIsEmpty(edit.index()))
                continue;
            content[static_cast<std::size_t>(col)] = 1;
            if (col >= 1) --bare;
        }
        std::vector<char> inTable(static_cast<std::size_t>(grid.maxCol) + 1, 0);
        for (const std::int64_t col : tableColumns(s.tables))
            if (col >= 1 && col <= grid.maxCol) inTable[static_cast<std::size_t>(col)] = 1;
        bool keptForTable = false;
        for (std::int64_t col = 1; col <= grid.maxCol; ++col) {
            if (content[static_cast<std::size_t>(col)]) continue;
            // An empty column inside a table is kept, and this only raises the note.
            if (inTable[static_cast<std::size_t>(col)]) keptForTable = true;
            else s.plan.removedCols.push_back(col);
        }
        if (keptForTable)
            s.note(NoteSeverity::info, "Empty columns inside a table were kept, because Excel tables need their columns.");
        if (!s.plan.removedCols.empty())
            s.count("emptyColumns", static_cast<std::int64_t>(s.plan.removedCols.size()));
    }
}

// The cells of repeated merged ranges in rows the sheet does not have: they stay empty, unless
// the empty-row step removes their row (it removes every such row up to the sheet's last).
void countUnfilledMergeCells(AnalysisState& s) {
    const std::vector<std::int64_t>& rows = s.grid.rows;
    for (const CellRange& range : s.repeatedMerges) {
        // With empty rows removed, every row not held up to maxRow is gone, so only rows past
        // maxRow can remain as unfilled cells.
        const std::int64_t first = s.emptyRowsRemoved ? std::max(range.r1, s.grid.maxRow + 1) : range.r1;
        if (first > range.r2) continue;
        const auto held = std::upper_bound(rows.begin(), rows.end(), range.r2) -
                          std::lower_bound(rows.begin(), rows.end(), first);
        // Example: A1:B10, rows 1 and 3 held, maxRow 5. With empty rows removed, first is 6 and no
        // held row remains, giving 5 × 2 = 10 cells; without, first is 1 with two held rows,
        // giving 8 × 2 = 16.
        s.plan.unfilledCells += (range.r2 - first + 1 - held) * (range.c2 - range.c1 + 1);
    }
}

} // namespace Corvalen::CleanAnalyzer
