/*
 * Builds the column lists for the column pickers and suggests a key column for Compare.
 * headerColumns opens the workbook, chooses the sheet, takes header texts from detectHeader and
 * widens the list to the sheet's declared dimension. compareColumns lists both files' columns and
 * keeps those whose trimmed, case-insensitive header is a key word at the same index on both
 * sides. It then loads each sheet at most once through KeySide to check that the column's values
 * below the header rows are present and unique. headerColumns and compareColumns catch every
 * exception and answer with an empty result.
 */
#include "tools/copying/HeaderColumns.h"

#include "platform/UnicodeText.h"
#include "sheet/SheetGrid.h"
#include "tools/copying/ChosenWorksheet.h"
#include "tools/copying/HeaderDetection.h"
#include "workbook/A1.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace Corvalen {

namespace {

// At most this many columns are listed per side when looking for a key column.
constexpr std::int64_t columnListLimit = 500;
// Passed as the cell limit to SheetGrid::load when a side is loaded for the key check.
constexpr std::int64_t keyColumnCellLimit = 10'000'000;
// Compared with keyOf of a header, so a header matches only when its trimmed, case-insensitive key
// equals one of these exactly.
constexpr std::array<std::string_view, 7> keyWords{"id", "key", "number", "reference", "ref", "email", "e-mail"};

// Tabs and the space separators (Zs); line breaks are not blank here.
bool isBlank(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The scalar starting at `at` and its length; a broken sequence counts as one byte that is not blank.
std::pair<char32_t, std::size_t> scalarAt(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    // Length from the lead byte: 0xC0 to 0xDF gives 2, 0xE0 to 0xEF gives 3, 0xF0 and up gives 4;
    // a lone continuation byte (0x80 to 0xBF) gives 1.
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // ASCII is its own scalar; a stray byte, or a sequence cut off by the end of the string,
    // becomes U+FFFD, which isBlank rejects, so trimming stops there.
    if (length == 1 || at + length > s.size()) return {b < 0x80 ? b : 0xFFFD, 1};
    // 0x7F >> length keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for
    // 4. For C3 A9 that gives (3 << 6) | 0x29 = 0xE9.
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    return {c, length};
}

// Strips blanks from both ends, one scalar at a time, and leaves inner blanks and any line breaks.
std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty()) {
        const auto [c, length] = scalarAt(s, 0);
        if (!isBlank(c)) break;
        s.remove_prefix(length);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const auto [c, length] = scalarAt(s, start);
        // When the lead byte's length does not reach exactly to the end, the tail is broken, and
        // trimming stops rather than cutting part of it.
        if (start + length != s.size() || !isBlank(c)) break;
        s.remove_suffix(length);
    }
    return s;
}

// The comparable form of a header or a value; an empty result means no value.
std::string keyOf(std::string_view text) { return UnicodeText::caseInsensitiveKey(trimmedBlanks(text)); }

// One side of a comparison, its sheet loaded on the first candidate and kept for the others (a
// second load would read the same cells).
struct KeySide {
    const std::filesystem::path& file;
    const std::optional<std::string>& sheetName;
    std::optional<std::optional<SheetGrid>> grid; // outer: tried; inner: loaded

    // Loads the chosen sheet on the first call, and later calls reuse that result, a failed one
    // included, which gives null. A negative maxRows is passed as 0. The referenced path and name
    // must outlive the side.
    const SheetGrid* load(std::int64_t maxRows, const RunControl& control) {
        if (!grid) {
            // Marks the side as tried before loading, so a throw or a missing sheet is not
            // retried.
            grid.emplace();
            try {
                const std::shared_ptr<SourceWorkbook> workbook = SourceWorkbook::open(file);
                if (const std::optional<SheetRef> sheet = chosenWorksheet(*workbook, sheetName))
                    grid->emplace(SheetGrid::load(*workbook, *sheet, keyColumnCellLimit,
                                                  std::max<std::int64_t>(maxRows, 0), false, control.isCancelled));
            } catch (...) {
                grid->reset(); // an unreadable sheet passes every candidate over
            }
        }
        return *grid ? &**grid : nullptr;
    }
};

// Whether every data row of the sheet holds a value in `column`, none twice.
bool holdsUniqueValues(const SheetGrid* grid, std::int64_t column, std::int64_t headerRows) {
    // A side that could not be loaded never confirms a key.
    if (!grid) return false;
    std::unordered_set<std::string> seen;
    for (const std::int64_t row : grid->rows) {
        // Rows 1 to headerRows are header rows and are skipped; only data rows count.
        if (row <= headerRows) continue;
        const std::string key = keyOf(grid->value(row, column).text());
        // The first empty key or repeated key fails the whole column.
        if (key.empty() || !seen.insert(key).second) return false;
    }
    // A sheet without data rows gives false.
    return !seen.empty();
}

} // namespace

std::string ColumnInfo::letters() const { return A1::columnLetters(index); }

std::string ColumnInfo::label() const { return header.empty() ? "Column " + letters() : letters() + ": " + header; }

std::optional<std::string> scanSheetDimension(const SourceWorkbook& workbook, const SheetRef& sheet) {
    return WorkbookInspection::scanDimension(workbook.package(), sheet.part);
}

std::vector<ColumnInfo> headerColumns(const std::filesystem::path& file, const std::optional<std::string>& sheetName,
                                      std::int64_t headerRow, std::int64_t limit, const RunControl& control) {
    try {
        if (control.isCancelled()) return {};
        const std::shared_ptr<SourceWorkbook> workbook = SourceWorkbook::open(file);
        const std::optional<SheetRef> sheet = chosenWorksheet(*workbook, sheetName);
        if (!sheet) return {};
        std::map<std::int64_t, std::string> headers;
        if (headerRow > 0) {
            try {
                if (auto info = detectHeader(*workbook, *sheet, headerRow, control.isCancelled)) headers = std::move(info->cells);
            } catch (...) {
                headers.clear(); // an unreadable header row lists the columns without texts
            }
        }
        // Starts from the highest header column with text; headers at columns 1 and 4 with
        // dimension A1:F20 give last 6.
        std::int64_t last = headers.empty() ? 0 : headers.rbegin()->first;
        if (const auto ref = scanSheetDimension(*workbook, *sheet))
            if (const auto range = A1::parseRange(*ref)) last = std::max(last, range->c2);
        // Clamped to limit: with limit 500 and dimension A1:ZZ10 (702 columns), only columns 1 to
        // 500 are listed.
        const std::int64_t count = std::min(last, limit);
        std::vector<ColumnInfo> columns;
        // No header texts and no readable dimension give an empty list.
        if (count <= 0) return columns;
        columns.reserve(static_cast<std::size_t>(count));
        for (std::int64_t index = 1; index <= count; ++index) {
            const auto it = headers.find(index);
            // A column without header text gets an empty header, which label() shows as "Column
            // X".
            columns.push_back({index, it == headers.end() ? std::string() : it->second});
        }
        return columns;
    } catch (...) {
        return {};
    }
}

std::optional<std::int64_t> compareColumns(const std::filesystem::path& fileA, const std::filesystem::path& fileB,
                                           const std::optional<std::string>& sheetA,
                                           const std::optional<std::string>& sheetB, std::int64_t headerRows,
                                           std::int64_t maxRows, const RunControl& control) {
    try {
        // Without header rows there are no header texts to compare, so there is no suggestion.
        if (headerRows <= 0) return std::nullopt;
        const std::vector<ColumnInfo> columnsA = headerColumns(fileA, sheetA, headerRows, columnListLimit, control);
        const std::vector<ColumnInfo> columnsB = headerColumns(fileB, sheetB, headerRows, columnListLimit, control);
        // Both sides start untried; a sheet is loaded only once a candidate column reaches the
        // uniqueness check.
        KeySide sideA{fileA, sheetA, {}};
        KeySide sideB{fileB, sheetB, {}};
        for (const ColumnInfo& a : columnsA) {
            const std::string key = keyOf(a.header);
            if (std::find(keyWords.begin(), keyWords.end(), key) == keyWords.end()) continue;
            // Pairs columns by index, not by header text, so the same key word in a different
            // column does not match.
            const auto b = std::find_if(columnsB.begin(), columnsB.end(),
                                        [&](const ColumnInfo& c) { return c.index == a.index; });
            if (b == columnsB.end() || keyOf(b->header) != key) continue;
            // Side A is checked first, and && loads side B only when A's column passes; the first
            // column passing both is returned.
            if (holdsUniqueValues(sideA.load(maxRows, control), a.index, headerRows) &&
                holdsUniqueValues(sideB.load(maxRows, control), a.index, headerRows))
                return a.index;
        }
    } catch (...) {
        // never fails: no suggestion
    }
    return std::nullopt;
}

} // namespace Corvalen
