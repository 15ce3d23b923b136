#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// One cell position, 1-based. Ordered row first, then column.
struct CellAddr {
    std::int64_t row = 0;
    std::int64_t col = 0;

    // Column letters followed by the decimal row, such as C7.
    std::string description() const;

    friend bool operator==(const CellAddr&, const CellAddr&) = default;
    friend auto operator<=>(const CellAddr& a, const CellAddr& b) {
        if (auto c = a.row <=> b.row; c != 0) return c;
        return a.col <=> b.col;
    }
};

// A rectangle of cells, 1-based, with r1 <= r2 and c1 <= c2 when built by the
// constructor or a parser of A1.
struct CellRange {
    std::int64_t r1 = 0;
    std::int64_t c1 = 0;
    std::int64_t r2 = 0;
    std::int64_t c2 = 0;

    CellRange() = default;
    // Two corners in any order; the range is normalized.
    CellRange(std::int64_t rowA, std::int64_t colA, std::int64_t rowB, std::int64_t colB);

    bool contains(std::int64_t row, std::int64_t col) const {
        return r1 <= row && row <= r2 && c1 <= col && col <= c2;
    }

    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// A1 notation: parsing and formatting of cell references, ranges and range lists.
// Nothing here throws; malformed text gives an absent result.
namespace A1 {

inline constexpr std::int64_t maxColumns = 16384; // XFD
inline constexpr std::int64_t maxRows = 1048576;

inline bool isInGrid(std::int64_t row, std::int64_t col) {
    return row >= 1 && row <= maxRows && col >= 1 && col <= maxColumns;
}

// One part of a reference read at a position: an optional '$' and the run of ASCII letters (a
// column, either case) or digits (a row) after it. Past the sheet's last column or row the value
// stops one beyond it, so no run overflows; the run is read to its end all the same.
struct ReferencePart {
    std::int64_t value = 0;
    std::size_t end = 0;    // the position after the run
    std::size_t length = 0; // letters or digits in the run, '$' not counted
    bool absolute = false;

    bool isColumn() const { return length > 0 && value <= maxColumns; }
    bool isRow() const { return length > 0 && value >= 1 && value <= maxRows; }
};

inline ReferencePart readColumnPart(std::string_view text, std::size_t pos) {
    ReferencePart part;
    part.absolute = pos < text.size() && text[pos] == '$';
    std::size_t k = pos + (part.absolute ? 1 : 0);
    const std::size_t first = k;
    for (; k < text.size(); ++k) {
        const unsigned char b = static_cast<unsigned char>(text[k]) | 0x20; // folds upper case into lower
        if (b < 'a' || b > 'z') break;
        if (part.value <= maxColumns) part.value = part.value * 26 + (b - 'a' + 1);
    }
    part.value = part.value > maxColumns ? maxColumns + 1 : part.value;
    part.length = k - first;
    part.end = k;
    return part;
}

inline ReferencePart readRowPart(std::string_view text, std::size_t pos) {
    ReferencePart part;
    part.absolute = pos < text.size() && text[pos] == '$';
    std::size_t k = pos + (part.absolute ? 1 : 0);
    const std::size_t first = k;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
        if (part.value <= maxRows) part.value = part.value * 10 + (text[k] - '0');
    part.value = part.value > maxRows ? maxRows + 1 : part.value;
    part.length = k - first;
    part.end = k;
    return part;
}

// Where the text of a cell reference puts the cell.
enum class CellPlace : std::uint8_t {
    inGrid,      // a cell of the sheet
    outsideGrid, // a reference in form, but past XFD, in row 0 or past row 1,048,576
    malformed,   // no reference at all
};

struct CellRead {
    CellPlace place = CellPlace::malformed;
    // The cell; outside the grid a column or row past the limit is one beyond it.
    CellAddr at;
};

// Bijective base 26: 1 is A, 27 is AA, 16384 is XFD. Below 1 counts as 1; no upper limit.
std::string columnLetters(std::int64_t column);
void appendColumnLetters(std::string& out, std::int64_t column);

// The column of at most three letters (either case), 1 to 16384, or absent.
std::optional<std::int64_t> columnNumber(std::string_view letters);

// A cell reference such as B2, $B$2 or b2; no trimming, no sheet name, no whole rows or columns.
std::optional<CellAddr> parseCell(std::string_view text);
// The same grammar, telling a reference past the sheet's limits from text that is no reference.
CellRead readCell(std::string_view text);

// One cell, or two cells joined by ':' in any corner order; the result is normalized.
std::optional<CellRange> parseRange(std::string_view text);

// A space-separated list (the sqref form); pieces that do not parse are left out.
std::vector<CellRange> parseRangeList(std::string_view text);

// B2 for a single cell, else B2:D9; the range is written as it stands, never with '$'.
std::string formatRange(const CellRange& range);

// The formatted ranges joined by one space.
std::string formatRangeList(const std::vector<CellRange>& ranges);

} // namespace A1

namespace detail {
inline std::size_t hashMix(std::size_t seed, std::int64_t value) {
    return seed ^ (std::hash<std::int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
} // namespace detail

} // namespace Corvalen

template <>
struct std::hash<Corvalen::CellAddr> {
    std::size_t operator()(const Corvalen::CellAddr& a) const noexcept {
        std::size_t h = Corvalen::detail::hashMix(0, a.row);
        return Corvalen::detail::hashMix(h, a.col);
    }
};

template <>
struct std::hash<Corvalen::CellRange> {
    std::size_t operator()(const Corvalen::CellRange& r) const noexcept {
        std::size_t h = Corvalen::detail::hashMix(0, r.r1);
        h = Corvalen::detail::hashMix(h, r.c1);
        h = Corvalen::detail::hashMix(h, r.r2);
        return Corvalen::detail::hashMix(h, r.c2);
    }
};
