#include "workbook/A1.h"

#include <algorithm>

namespace Corvalen {

CellRange::CellRange(std::int64_t rowA, std::int64_t colA, std::int64_t rowB, std::int64_t colB)
    : r1(std::min(rowA, rowB)), c1(std::min(colA, colB)), r2(std::max(rowA, rowB)), c2(std::max(colA, colB)) {}

std::string CellAddr::description() const {
    return A1::columnLetters(col) + std::to_string(row);
}

namespace A1 {

namespace {

bool isLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

void appendRangeText(std::string& out, const CellRange& range) {
    out += columnLetters(range.c1);
    out += std::to_string(range.r1);
    if (range.r1 != range.r2 || range.c1 != range.c2) {
        out += ':';
        out += columnLetters(range.c2);
        out += std::to_string(range.r2);
    }
}

} // namespace

std::string columnLetters(std::int64_t column) {
    // Unsigned arithmetic: no overflow for any input.
    std::uint64_t n = column < 2 ? 1 : static_cast<std::uint64_t>(column);
    char letters[16];
    int count = 0;
    while (n != 0) {
        const std::uint64_t d = (n - 1) % 26;
        letters[count++] = static_cast<char>('A' + d);
        n = (n - 1) / 26;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    while (count > 0) out += letters[--count];
    return out;
}

std::optional<std::int64_t> columnNumber(std::string_view letters) {
    if (letters.empty() || letters.size() > 3) return std::nullopt;
    std::int64_t value = 0;
    for (unsigned char b : letters) {
        std::int64_t digit;
        if (b >= 'A' && b <= 'Z') digit = b - 64;
        else if (b >= 'a' && b <= 'z') digit = b - 96;
        else return std::nullopt;
        value = value * 26 + digit;
    }
    if (value > maxColumns) return std::nullopt;
    return value;
}

std::optional<CellAddr> parseCell(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == '$') ++i;
    if (i >= n) return std::nullopt;
    const std::size_t lettersStart = i;
    while (i < n && isLetter(static_cast<unsigned char>(text[i]))) ++i;
    if (i == lettersStart || i == n) return std::nullopt;
    const auto column = columnNumber(text.substr(lettersStart, i - lettersStart));
    if (!column) return std::nullopt;
    if (text[i] == '$') ++i;
    const std::size_t digitsStart = i;
    std::int64_t row = 0;
    while (i < n && isDigit(static_cast<unsigned char>(text[i]))) {
        row = row * 10 + (text[i] - '0');
        if (row > maxRows) return std::nullopt;
        ++i;
    }
    if (i == digitsStart || i != n || row < 1) return std::nullopt;
    return CellAddr{row, *column};
}

std::optional<CellRange> parseRange(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        const auto cell = parseCell(text);
        if (!cell) return std::nullopt;
        return CellRange(cell->row, cell->col, cell->row, cell->col);
    }
    const std::string_view second = text.substr(colon + 1);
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
