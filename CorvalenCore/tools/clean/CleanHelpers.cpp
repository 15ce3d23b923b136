/*
 * Implements the cell helpers the Clean steps share, and the machinery of the duplicate-row
 * search. The value helpers read a cell through the plan's edits first and the grid second, so
 * later steps see changes planned earlier. RowHasher folds each key text into two 64-bit running
 * hashes, and rowHash feeds a row's texts through it. SeenRows keeps a 32-bit fingerprint of each
 * key with its row in an open-addressing table, and compares the real key texts before it reports
 * a repeat. plainNumber parses a number cell's stored text directly where 15 digits suffice.
 */
#include "tools/clean/CleanAnalyzer.h"

#include "base/CorvalenError.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

namespace Corvalen::CleanAnalyzer {

bool isAsciiDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasCurrencySymbol(std::string_view text) {
    // One pass over the bytes: "$", or the UTF-8 of the euro (E2 82 AC), pound (C2 A3) or yen (C2 A5).
    const std::size_t n = text.size();
    // A lead byte is checked against its following bytes only when they fit inside the text, so a
    // sequence cut off at the end never matches.
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '$') return true;
        if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x82 &&
            static_cast<unsigned char>(text[i + 2]) == 0xAC)
            return true;
        if (c == 0xC2 && i + 1 < n &&
            (static_cast<unsigned char>(text[i + 1]) == 0xA3 || static_cast<unsigned char>(text[i + 1]) == 0xA5))
            return true;
    }
    return false;
}

bool isRichText(const Cell& cell, const SheetGrid& grid) {
    if (cell.tcode == Cell::typeInlineString) {
        if (!cell.ext || !cell.ext->inlineRaw) return false;
        const std::string& raw = *cell.ext->inlineRaw;
        // Formatting runs appear as an r element, with or without attributes, in the raw inline
        // text.
        return raw.find("<r>") != std::string::npos || raw.find("<r ") != std::string::npos;
    }
    // A list without rich items answers for every cell, which spares reading the index.
    if (cell.tcode != Cell::typeShared || !grid.sst || grid.sst->allPlain()) return false;
    // An index outside the list gives no value, and so false.
    const auto index = cell.sharedStringIndex(grid.sst->size());
    return index && (*grid.sst)[*index].isRich;
}

bool isTextFormat(std::int64_t index, std::unordered_map<std::int64_t, bool>& cache, const StyleBook& styles) {
    // Each format index is looked up once. An out-of-range index, or a format that cannot be read,
    // is cached as false too.
    if (const auto found = cache.find(index); found != cache.end()) return found->second;
    bool text = false;
    if (index >= 0 && index < styles.cellXfCount())
        if (const auto xf = styles.xf(index)) text = xf->attr("numFmtId") == "49";
    cache.emplace(index, text);
    return text;
}

bool isTableHeaderOrLabel(std::int64_t row, std::int64_t col, const std::vector<TableRange>& tables) {
    // A header cell lies in the table's first headerRows rows and within its columns. A totals
    // label lies on the last row, in one of the listed label columns. For ref rows 2 to 10 with
    // headerRows 1, only row 2 is a header row.
    for (const TableRange& t : tables) {
        if (t.headerRows > 0 && t.ref.r1 <= row && row < t.ref.r1 + t.headerRows && t.ref.c1 <= col &&
            col <= t.ref.c2)
            return true;
        if (t.totalsRows > 0 && row == t.ref.r2 && t.totalsLabelCols.contains(col)) return true;
    }
    return false;
}

std::vector<std::int64_t> tableColumns(const std::vector<TableRange>& tables) {
    std::vector<std::int64_t> columns;
    for (const TableRange& t : tables)
        for (std::int64_t c = t.ref.c1; c <= t.ref.c2; ++c) columns.push_back(c);
    return columns;
}

CellValue currentValue(std::int64_t row, std::int64_t col, const EditMap& edits, const SheetGrid& grid) {
    const Cell* cell = grid.cell(row, col);
    // A grid cell is found by the cell itself and a missing one by its key. An edit wins over the
    // grid, so a planned fill of a missing cell is seen too.
    if (const auto i = cell ? edits.find(*cell) : edits.find(cellKey(row, col))) return edits.valueAt(*i);
    return cell ? grid.valueOfCell(*cell) : CellValue::empty();
}

std::vector<std::string> rowTexts(std::span<const std::int64_t> columns, const EditMap& edits,
                                  const SheetGrid& grid, std::int64_t row) {
    std::vector<std::string> texts;
    texts.reserve(columns.size());
    for (const std::int64_t col : columns) texts.push_back(currentValue(row, col, edits, grid).text());
    return texts;
}

bool rowHasContent(std::span<const Cell> cells, const EditMap& edits, const SheetGrid& grid, std::int64_t row) {
    for (const Cell& cell : cells) {
        // A formula counts as content whatever its value. Otherwise a planned edit decides, and
        // the grid value counts only when the cell has no edit, so a cell planned to be emptied
        // counts as empty.
        if (cell.formula()) return true;
        if (const auto i = edits.find(cell)) {
            if (!edits.valueIsEmpty(*i)) return true;
        } else if (!grid.valueOfCell(cell).isEmpty()) {
            return true;
        }
    }
    return false;
}

void planEdit(const Cell& cell, CellValue value, std::optional<std::string> numFmt, EditMap& edits) {
    edits.set(cell, Edit{std::move(value), std::move(numFmt), std::nullopt});
}

void planFill(std::int64_t row, std::int64_t col, CellValue value, std::optional<std::int64_t> styleFrom,
              const SheetGrid& grid, CleanPlan& plan) {
    const CellKey key = cellKey(row, col);
    const Cell* cell = grid.cell(row, col);
    // A missing cell is listed when its first edit is made.
    if (!cell && !plan.edits.contains(key)) plan.missing.push_back(key);
    plan.edits.setKeepingFormat(cell, key, value, styleFrom);
}

std::optional<double> plainNumber(const Cell& cell) {
    // Only an untyped or number cell with stored text and no extension is parsed. Any other cell
    // gives no value.
    if ((cell.tcode != Cell::typeNone && cell.tcode != Cell::typeNumber) || !cell.v || cell.ext) return std::nullopt;
    const std::string_view text = cell.v.view();
    const bool negative = !text.empty() && text.front() == '-';
    std::size_t i = negative ? 1 : 0;
    // digits marks where the digits start, which is after a minus sign when there is one.
    const std::size_t digits = i;
    // The digits as one integer while they are few enough to hold exactly.
    std::uint64_t mantissa = 0;
    std::size_t read = 0;
    auto take = [&](char c) {
        // take counts every digit but folds only the first 15 into the mantissa. read then tells
        // whether the mantissa holds all of them.
        if (++read <= 15) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    };
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') take(text[i++]);
    // The text needs 1 to 15 integer digits, so "-" and ".5" give no value.
    if (i == digits || i - digits > 15) return std::nullopt;
    std::size_t decimalCount = 0;
    if (i < text.size()) {
        if (text[i] != '.') return std::nullopt;
        const std::size_t decimals = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') take(text[i++]);
        // A dot must be followed by 1 to 15 digits that end the text, so "3.", "1e5" and "1.2x"
        // give no value.
        if (i == decimals || i != text.size() || i - decimals > 15) return std::nullopt;
        decimalCount = i - decimals;
    }
    // Fifteen digits are exact in a double, and so is the power of ten: one correctly rounded
    // division gives what the reader gives.
    if (read <= 15) {
        // For example, "-12.34" gives mantissa 1234 and decimalCount 2, so 1234 / 100 = 12.34,
        // which is then negated. With 10 integer and 8 decimal digits, 18 in all, parsing goes to
        // from_chars instead.
        const double magnitude = static_cast<double>(mantissa) / TextParsing::exactPowersOfTen[decimalCount];
        return negative ? -magnitude : magnitude;
    }
    // Correctly rounded, as the cell's own reader is.
    double x = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), x);
    // from_chars must consume the whole text.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return x;
}

void throwIfCancelled(CancelTest isCancelled) {
    // An empty test never cancels.
    if (isCancelled && isCancelled()) throw CorvalenError::cancelled();
}

std::vector<TextParsing::ColumnEvidence> dotColumns(const std::map<std::int64_t, TextParsing::ColumnEvidence>& evidence) {
    std::vector<TextParsing::ColumnEvidence> found;
    // A column qualifies only with strong dot evidence and no strong comma evidence. commaColumns
    // is the mirror of this, so a column with both kinds of evidence is in neither list.
    for (const auto& [col, e] : evidence)
        if (e.strongDot > 0 && e.strongComma == 0) found.push_back(e);
    return found;
}

std::vector<TextParsing::ColumnEvidence> commaColumns(const std::map<std::int64_t, TextParsing::ColumnEvidence>& evidence) {
    std::vector<TextParsing::ColumnEvidence> found;
    for (const auto& [col, e] : evidence)
        if (e.strongComma > 0 && e.strongDot == 0) found.push_back(e);
    return found;
}

namespace {

// Hashes the text's bytes, each passed through `byte` first, then the end mark; false, and the
// state untouched, as soon as `byte` refuses one (answers a value above 0xFF).
template <class Byte>
bool hashText(std::string_view text, std::uint64_t& a_, std::uint64_t& b_, Byte byte) {
    constexpr std::uint64_t P = 0x100000001b3ULL;
    constexpr std::uint64_t K = 0xff51afd7ed558ccdULL;
    // The work is done on copies, so a refused byte leaves the caller's state untouched.
    std::uint64_t a = a_, b = b_;
    for (const char c : text) {
        const unsigned x = byte(static_cast<unsigned char>(c));
        if (x > 0xFF) return false;
        // a is updated by xor and then multiply. b is updated by add, multiply-add and shift-xor.
        // The result is two differently mixed 64-bit hashes of the same bytes.
        a = (a ^ x) * P;
        b = (b + x) * K + K;
        b ^= b >> 29;
    }
    // The mark 31 is folded in after each text's bytes, so where one text ends enters the hash.
    a = (a ^ 31U) * P;
    b = (b + 31U) * K;
    b ^= b >> 29;
    a_ = a, b_ = b;
    return true;
}

} // namespace

void RowHasher::add(std::string_view text) {
    hashText(text, a_, b_, [](unsigned x) { return x; });
}

bool RowHasher::addLoweredASCII(std::string_view text) {
    return hashText(text, a_, b_, [](unsigned x) {
        // A byte of 0x80 or more is refused with 0x100, so the text leaves the hash unchanged and
        // false is returned.
        if (x >= 0x80) return 0x100U;
        return x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x;
    });
}

RowHash rowHash(std::span<const std::string> texts) {
    RowHasher hasher;
    for (const std::string& text : texts) hasher.add(text);
    return hasher.key();
}

// The table starts with half again the expected rows, and never fewer than 16 slots. 1,000
// expected rows give 1,500 slots, and the table grows only on the 1,001st row.
SeenRows::SeenRows(std::size_t expectedRows) { resize(std::max<std::size_t>(16, expectedRows + expectedRows / 2)); }

std::uint32_t SeenRows::fingerprint(std::uint64_t a) {
    // The key is already a hash; mixed once more, its high half stands for it in a slot.
    return static_cast<std::uint32_t>((a * 0x9e3779b97f4a7c15ULL) >> 32);
}

std::size_t SeenRows::home(std::uint32_t fingerprint) const {
    // Scales the fingerprint to the table size by a multiply and a shift. With 1,500 slots,
    // fingerprint 0x80000000 lands at slot 750.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(fingerprint) * keys_.size()) >> 32);
}

void SeenRows::resize(std::size_t slots) {
    // Swaps in empty tables of the new size, then reinserts each taken slot by linear probing that
    // wraps at the end. count_ is left unchanged.
    std::vector<std::uint32_t> keys = std::exchange(keys_, std::vector<std::uint32_t>(slots, 0));
    std::vector<std::uint32_t> rows = std::exchange(rows_, std::vector<std::uint32_t>(slots, 0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == 0) continue;
        std::size_t s = home(keys[i]);
        while (rows_[s] != 0) s = s + 1 == rows_.size() ? 0 : s + 1;
        keys_[s] = keys[i];
        rows_[s] = rows[i];
    }
}

bool SeenRows::repeats(std::int64_t row, const RowHash& key, TextsOf textsOf) {
    // Only the a half of the key is fingerprinted.
    const std::uint32_t print = fingerprint(key.a);
    std::size_t s = home(print);
    std::optional<std::vector<std::string>> texts;
    // Probes linearly from the home slot until it reaches a free slot. Each slot with the same
    // fingerprint has its row's texts compared with this row's, and this row's texts are fetched
    // once, on the first match.
    for (; rows_[s] != 0; s = s + 1 == rows_.size() ? 0 : s + 1) {
        if (keys_[s] != print) continue;
        if (!texts) texts = textsOf(row);
        if (textsOf(static_cast<std::int64_t>(rows_[s]) - 1) == *texts) return true;
    }
    // The new row goes in the free slot that ended the probe. Rows are stored plus one, so row 0
    // is not taken for a free slot. The two-thirds limit keeps a free slot for every probe to stop
    // on.
    keys_[s] = print;
    rows_[s] = static_cast<std::uint32_t>(row + 1);
    // At most two thirds full, so that probing runs stay short.
    if (++count_ * 3 > rows_.size() * 2) resize(rows_.size() * 2);
    return false;
}

} // namespace Corvalen::CleanAnalyzer
