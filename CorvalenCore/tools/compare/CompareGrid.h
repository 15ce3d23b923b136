#pragma once
// A worksheet read whole for Compare, in a compact form: per cell its column, format, value
// (a number, a shared-string index or a text of the grid's own) and formula, per row the slice
// of cells it owns. Compare holds two of these at a time, so a cell costs 24 bytes here.
#include "package/FunctionRef.h"
#include "workbook/NumFmt.h"
#include "workbook/SharedStrings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

class SourceWorkbook;
struct SheetRef;

// A cell's value as compared; texts point into the grid or its shared strings.
struct CompareValue {
    enum class Kind : std::uint8_t { number, text, boolean, error, empty };
    Kind kind = Kind::empty;
    double number = 0;
    bool boolean = false;
    std::string_view text;
};

struct CompareCell {
    enum class Store : std::uint8_t { empty, number, sharedString, text, boolean, error };

    std::int32_t col = 0;
    std::int32_t style = 0;
    Store store = Store::empty;
    bool plainNumber = false; // stored without a type, or as "n": its format may make it a date
    std::uint32_t formula = 0; // 1-based position in the grid's formulas, 0 for none
    union {
        double number;
        std::uint64_t index; // shared-string index, own text position, or Boolean 0/1
    };

    CompareCell() : number(0) {}
};

static_assert(sizeof(CompareCell) == 24, "Compare holds two whole sheets: a cell must stay small");

struct CompareGrid {
    using CancelTest = FunctionRef<bool()>;

    std::string name;
    std::vector<CompareCell> cells;
    std::vector<std::int32_t> rows;        // row numbers holding cells, ascending
    std::vector<std::uint32_t> rowStarts;  // first cell of each row; one more entry closes the last
    std::int64_t maxRow = 0;
    std::int64_t maxCol = 0;
    std::optional<std::int64_t> truncatedAtRow;
    std::shared_ptr<const SharedStringList> sst;

    // Reads the whole sheet, or its first maxRows rows holding cells when maxRows is given.
    // Throws tooLarge past maxCells, corrupt for damaged XML, cancelled, and the errors of the
    // part and shared-string readers.
    static CompareGrid load(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t maxCells,
                            std::optional<std::int64_t> maxRows, CancelTest cancel = {});

    std::span<const CompareCell> rowCells(std::size_t rowPosition) const {
        return std::span<const CompareCell>(cells).subspan(rowStarts[rowPosition],
                                                           rowStarts[rowPosition + 1] - rowStarts[rowPosition]);
    }
    // The position of the row in `rows`.
    std::optional<std::size_t> rowIndex(std::int64_t row) const;
    // The cell at the column of a row's cells, or null.
    static const CompareCell* cellAt(std::span<const CompareCell> row, std::int64_t col);

    CompareValue value(const CompareCell& cell) const;
    std::string_view formula(const CompareCell& cell) const;
    // What a user is shown: dates, times and durations by the cell format's date kind.
    std::string text(const CompareCell& cell, std::span<const NumFmt::DateKind> dateKinds, bool date1904) const;

    // Text owned by the grid: own texts and formulas, one buffer with offsets.
    std::string textBytes;
    struct Span {
        std::uint64_t offset;
        std::uint64_t size;
    };
    std::vector<Span> texts;
    std::vector<Span> formulas;
    std::string_view ownText(std::uint64_t position) const {
        return std::string_view(textBytes).substr(texts[position].offset, texts[position].size);
    }
};

} // namespace Corvalen
