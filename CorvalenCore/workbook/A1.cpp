/*
 * Reads and writes A1 notation: column letters in bijective base 26, cell references, ranges and
 * space-separated range lists. The parsers build on readColumnPart and readRowPart, while
 * CellRange's constructor normalizes corners, so a parsed range always has r1 <= r2 and c1 <= c2.
 * Nothing throws; bad text gives an absent result or is skipped.
 */
#include "workbook/A1.h"

#include <algorithm>

namespace Corvalen {

// Corners (5, 4) and (2, 1) give r1 2, c1 1, r2 5, c2 4.
CellRange::CellRange(std::int64_t rowA, std::int64_t colA, std::int64_t rowB, std::int64_t colB)
    : r1(std::min(rowA, rowB)), c1(std::min(colA, colB)), r2(std::max(rowA, rowB)), c2(std::max(colA, colB)) {}

std::string CellAddr::description() const {
    return A1::columnLetters(col) + std::to_string(row);
}

namespace A1 {

namespace {

void appendRangeText(std::string& out, const CellRange& range) {
    appendColumnLetters(out, range.c1);
    out += std::to_string(range.r1);
    // A one-cell range has no colon: B2:B2 is written B2.
    if (range.r1 != range.r2 || range.c1 != range.c2) {
        out += ':';
        appendColumnLetters(out, range.c2);
        out += std::to_string(range.r2);
    }
}

} // namespace

// Letters are filled from the end of the array. 28 gives (27 % 26) = 1, B, then n = 1 gives A, so
// AB. The largest uint64 needs 14 letters, within the 16 slots.
void appendColumnLetters(std::string& out, std::int64_t column) {
    // Unsigned arithmetic: no overflow for any input.
    std::uint64_t n = column < 2 ? 1 : static_cast<std::uint64_t>(column);
    char letters[16];
    std::size_t k = sizeof letters;
    do {
        letters[--k] = static_cast<char>('A' + (n - 1) % 26);
        n = (n - 1) / 26;
    } while (n != 0);
    out.append(letters + k, sizeof letters - k);
}

std::string columnLetters(std::int64_t column) {
    std::string out;
    appendColumnLetters(out, column);
    return out;
}

std::optional<std::int64_t> columnNumber(std::string_view letters) {
    const ReferencePart part = readColumnPart(letters, 0);
    // Rejects a '$', trailing text, no letters, and runs past XFD, which readColumnPart caps at
    // 16385; so AAAA is absent.
    if (part.absolute || part.end != letters.size() || !part.isColumn()) return std::nullopt;
    return part.value;
}

// No letters, no digits or trailing text is malformed; A0 and XFE1 are outside the grid, the
// latter with column 16385; 1A is malformed.
CellRead readCell(std::string_view text) {
    const ReferencePart column = readColumnPart(text, 0);
    if (column.length == 0) return {};
    const ReferencePart row = readRowPart(text, column.end);
    if (row.length == 0 || row.end != text.size()) return {};
    const CellAddr at{row.value, column.value};
    return {column.isColumn() && row.isRow() ? CellPlace::inGrid : CellPlace::outsideGrid, at};
}

std::optional<CellAddr> parseCell(std::string_view text) {
    const CellRead read = readCell(text);
    if (read.place != CellPlace::inGrid) return std::nullopt;
    return read.at;
}

std::optional<CellRange> parseRange(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const auto cell = parseCell(text);
        if (!cell) return std::nullopt;
        return CellRange(cell->row, cell->col, cell->row, cell->col);
    }
    const std::string_view second = text.substr(colon + 1);
    // A second colon makes the text no range: A1:B2:C3 is absent. D9:B2 gives r1 2, c1 2, r2 9, c2
    // 4.
    if (second.find(':') != std::string_view::npos) return std::nullopt;
    const auto a = parseCell(text.substr(0, colon));
    if (!a) return std::nullopt;
    const auto b = parseCell(second);
    if (!b) return std::nullopt;
    return CellRange(a->row, a->col, b->row, b->col);
}

std::vector<CellRange> parseRangeList(std::string_view text) {
    std::vector<CellRange> ranges;
    std::size_t i = 0;
    // Runs of spaces are skipped and pieces that fail are dropped: "A1  ZZZZ9 B2:C3" gives two
    // ranges.
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        if (const auto range = parseRange(text.substr(i, end - i))) ranges.push_back(*range);
        i = end;
    }
    return ranges;
}

std::string formatRange(const CellRange& range) {
    std::string out;
    appendRangeText(out, range);
    return out;
}

std::string formatRangeList(const std::vector<CellRange>& ranges) {
    std::string out;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (k > 0) out += ' ';
        appendRangeText(out, ranges[k]);
    }
    return out;
}

} // namespace A1
} // namespace Corvalen
