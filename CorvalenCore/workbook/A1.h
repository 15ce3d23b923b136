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

// Bijective base 26: 1 is A, 27 is AA, 16384 is XFD. Below 1 counts as 1; no upper limit.
std::string columnLetters(std::int64_t column);

// The column of at most three letters (either case), 1 to 16384, or absent.
std::optional<std::int64_t> columnNumber(std::string_view letters);

// A cell reference such as B2, $B$2 or b2; no trimming, no sheet name, no whole rows or columns.
std::optional<CellAddr> parseCell(std::string_view text);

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
