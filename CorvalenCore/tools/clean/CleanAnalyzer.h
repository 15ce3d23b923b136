#pragma once
// The Clean analysis: one worksheet in memory to the plan of what Clean changes on it, and the
// small cell helpers its steps share.
#include "package/Cell.h"
#include "package/CellValue.h"
#include "package/FunctionRef.h"
#include "sheet/SheetGrid.h"
#include "text/TextParsing.h"
#include "tools/clean/CleanOptions.h"
#include "tools/clean/CleanPlan.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Corvalen::CleanAnalyzer {

using CancelTest = FunctionRef<bool()>;

// Every character is an ASCII digit (the empty text too).
bool isAsciiDigits(std::string_view text);
// Holds a dollar, euro, pound or yen sign.
bool hasCurrencySymbol(std::string_view text);
// An inline string with formatting runs, or a shared string whose item is rich.
bool isRichText(const Cell& cell, const SheetGrid& grid);
// The cell format at `index` is the built-in Text format (numFmtId 49); answers are cached.
bool isTextFormat(std::int64_t index, std::unordered_map<std::int64_t, bool>& cache, const StyleBook& styles);
// A header cell or a totals-label cell of one of the tables.
bool isTableHeaderOrLabel(std::int64_t row, std::int64_t col, const std::vector<TableRange>& tables);
// In the sheet's header rows, or a table header or totals-label cell. Inline: the steps ask for
// every cell they would change.
inline bool isLeftAlone(std::int64_t row, std::int64_t col, const CleanOptions& options,
                        const std::vector<TableRange>& tables) {
    return row <= options.headerRows || (!tables.empty() && isTableHeaderOrLabel(row, col, tables));
}
// Every column each table spans, table after table, repeats kept.
std::vector<std::int64_t> tableColumns(const std::vector<TableRange>& tables);

// The planned edit's value, else the grid cell's typed value, else empty.
CellValue currentValue(std::int64_t row, std::int64_t col, const EditMap& edits, const SheetGrid& grid);
// The current values of the listed columns of a row, written as text.
std::vector<std::string> rowTexts(std::span<const std::int64_t> columns, const EditMap& edits,
                                  const SheetGrid& grid, std::int64_t row);
// A formula, or a value other than empty after the planned edit, in one of the row's cells.
bool rowHasContent(std::span<const Cell> cells, const EditMap& edits, const SheetGrid& grid, std::int64_t row);

void planEdit(const Cell& cell, CellValue value, std::optional<std::string> numFmt, EditMap& edits);
// A fill of a cell that may be missing; keeps a number format planned before.
void planFill(std::int64_t row, std::int64_t col, CellValue value, std::optional<std::int64_t> styleFrom,
              const SheetGrid& grid, CleanPlan& plan);
// Throws cancelled when `isCancelled` says so.
void throwIfCancelled(CancelTest isCancelled);
// Counts a step; every 4,096th asks `isCancelled` and throws cancelled on true. Inline: every cell
// of every step passes here.
inline void pollCancel(std::int64_t& counter, CancelTest isCancelled) {
    if ((++counter & 4095) == 0) throwIfCancelled(isCancelled);
}

std::vector<TextParsing::ColumnEvidence> dotColumns(const std::map<std::int64_t, TextParsing::ColumnEvidence>& evidence);
std::vector<TextParsing::ColumnEvidence> commaColumns(const std::map<std::int64_t, TextParsing::ColumnEvidence>& evidence);

// Membership tests of the row-removal steps.
inline bool inNeither(std::int64_t x, const std::set<std::int64_t>& first, const std::set<std::int64_t>& second) {
    return !first.contains(x) && !second.contains(x);
}
inline bool onlyInSecond(std::int64_t x, const std::set<std::int64_t>& first, const std::set<std::int64_t>& second) {
    return !first.contains(x) && second.contains(x);
}

// The duplicate-search key of a row's key texts (lower-cased by the caller when asked).
RowHash rowHash(std::span<const std::string> texts);

// The same key, fed one key text at a time.
class RowHasher {
public:
    void add(std::string_view text);
    // add() of the text with its ASCII letters lowered, when the text is all ASCII; false, and
    // nothing added, for any other text.
    bool addLoweredASCII(std::string_view text);
    RowHash key() const { return RowHash{a_, b_}; }

private:
    std::uint64_t a_ = 0xcbf29ce484222325ULL;
    std::uint64_t b_ = 0x9e3779b97f4a7c15ULL;
};

// The rows met so far in the duplicate search, by key. A row repeats an earlier one only when the
// key texts match (keys that match without them merely collide, and both rows are kept). One slot
// per row of an open-addressing table: 32 bits of the key (rows whose bits match have their key
// texts compared) and the row.
class SeenRows {
public:
    using TextsOf = FunctionRef<std::vector<std::string>(std::int64_t row)>;
    explicit SeenRows(std::size_t expectedRows = 0);
    // True when an earlier row has this key and the same key texts (`textsOf` gives a row's, and is
    // asked only when keys match); otherwise the row is remembered.
    bool repeats(std::int64_t row, const RowHash& key, TextsOf textsOf);

private:
    static std::uint32_t fingerprint(std::uint64_t a);
    void resize(std::size_t slots);
    std::size_t home(std::uint32_t fingerprint) const;

    std::vector<std::uint32_t> keys_;
    std::vector<std::uint32_t> rows_; // the row + 1; 0 marks a free slot
    std::size_t count_ = 0;
};

// The plan of one worksheet. Throws only cancelled, and tooLarge when merged-range fills would
// take the sheet past the cell budget.
CleanPlan analyze(const SheetGrid& grid, const SourceWorkbook& workbook, const std::string& file,
                  const CleanOptions& options, const std::vector<TableRange>& tables, std::size_t sampleLimit,
                  CancelTest isCancelled);

} // namespace Corvalen::CleanAnalyzer
