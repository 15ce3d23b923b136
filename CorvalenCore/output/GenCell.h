#pragma once

#include <cstdint>
#include <string_view>

namespace Corvalen {

// One cell of a generated row. A row is a list of them, its first element in column A. The text
// is borrowed: it must stay valid until the row callback that receives the cell returns, so a
// producer can hand over its own field buffers without a copy per cell.
struct GenCell {
    enum class Kind : std::uint8_t { text, number, blank };

    Kind kind = Kind::blank;
    std::string_view text;
    double number = 0;
    std::int32_t style = 0; // output cell-format index

    static GenCell ofText(std::string_view text, std::int32_t style = 0) { return {Kind::text, text, 0, style}; }
    static GenCell ofNumber(double value, std::int32_t style = 0) { return {Kind::number, {}, value, style}; }
    static GenCell blank() { return {}; }

    friend bool operator==(const GenCell&, const GenCell&) = default;
};

// The counters of one generated sheet, updated in place row by row.
struct GenCounters {
    std::int64_t rowsWritten = 0;   // the number of the last row written
    std::int64_t rowsDropped = 0;   // rows past row 1,048,576
    std::int64_t cellsDropped = 0;  // cells past column 16,384, blanks included
    std::int64_t highestColumn = 1; // highest column of any cell within the limits, blanks included
    std::int64_t textsCut = 0;      // texts cut to the cell limit

    friend bool operator==(const GenCounters&, const GenCounters&) = default;
};

} // namespace Corvalen
