/*
 * Pairs the rows of two sheet grids before their cells are compared. Without key columns, rows are
 * paired by row number. With key columns, header rows are paired by number and body rows by their
 * key cells' text. Key texts are built per row, adjusted by the case and whitespace rules, and
 * made canonical. The second sheet's body rows are then indexed per key, and the first sheet's
 * rows claim partners from that index in order. Each RowPair carries two row numbers and two
 * positions in the grids' row lists; a row number of 0 or a position of -1 marks a missing side.
 */
#include "tools/compare/CompareDriver.h"

#include "base/CorvalenError.h"
#include "package/Cell.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace Corvalen::CompareDriver {

namespace {

// Keeps key parts apart so that ("ab", "c") and ("a", "bc") give different keys; shownRowKey turns
// it into " | " for display.
constexpr char keySeparator = '\x1F';
// Cancellation is checked once per this many rows indexed or paired, keeping the check off the
// per-row cost.
constexpr std::size_t pairingPollRows = 4'096;

// Merges the row lists of both grids: a pair for every row number either holds, up to `lastRow`.
void pairByPosition(const CompareGrid& a, const CompareGrid& b, std::int64_t lastRow, std::vector<RowPair>& out) {
    // A merge of two row-number lists, which must be ascending, emitting rows in ascending order.
    std::size_t i = 0, j = 0;
    const std::size_t na = a.rows.size(), nb = b.rows.size();
    while (i < na || j < nb) {
        RowPair pair;
        // A row only in the first grid keeps its own number as rowB with position -1. The pair is
        // then still compared cell by cell against an empty row, so its cells count as removed
        // rather than as a row only in A. For example, A rows {1,2,5} and B rows {1,3} give the
        // pairs 1/1, 2 (A only), 3 (B only) and 5 (A only).
        if (j >= nb || (i < na && a.rows[i] < b.rows[j])) {
            // The lists are ascending, so once the smaller current row passes `lastRow`, every
            // later row of both grids does too.
            if (a.rows[i] > lastRow) break;
            pair = {a.rows[i], a.rows[i], static_cast<std::int32_t>(i), -1};
            ++i;
        } else if (i >= na || b.rows[j] < a.rows[i]) {
            if (b.rows[j] > lastRow) break;
            pair = {b.rows[j], b.rows[j], -1, static_cast<std::int32_t>(j)};
            ++j;
        } else {
            // Equal row numbers: one pair with both positions.
            if (a.rows[i] > lastRow) break;
            pair = {a.rows[i], b.rows[j], static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
            ++i;
            ++j;
        }
        out.push_back(pair);
    }
}

// Appends a key cell's text: a number as stored (no date formatting), TRUE or FALSE, a text or
// error as it is, nothing for an empty cell.
void appendKeyCellText(const CompareGrid& grid, const CompareCell* cell, std::string& out) {
    // A missing cell adds nothing, so it keys the same as an empty cell.
    if (!cell) return;
    const CompareValue value = grid.value(*cell);
    switch (value.kind) {
    case CompareValue::Kind::number: {
        Cell::NumberTextBuffer digits;
        out += Cell::writeNumberText(value.number, digits);
        break;
    }
    case CompareValue::Kind::text:
    case CompareValue::Kind::error: out += value.text; break;
    case CompareValue::Kind::boolean: out += value.boolean ? "TRUE" : "FALSE"; break;
    case CompareValue::Kind::empty: break;
    }
}

// The key under which rows meet: canonically equivalent key texts are one key.
std::string canonicalKey(std::string keyText) {
    // Text already in canonical key form is returned as is, saving a conversion for each row.
    if (UnicodeText::isTextKey(keyText)) return keyText;
    return UnicodeText::textKey(keyText);
}

} // namespace

// The internal key is turned into display form: parts "North" and "7" become "North | 7".
std::string shownRowKey(std::string_view keyText) {
    std::string shown;
    shown.reserve(keyText.size());
    for (char c : keyText) {
        if (c == keySeparator) shown += " | ";
        else shown += c;
    }
    return shown;
}

std::string rowKeyText(const CompareGrid& grid, std::int32_t rowPosition, const std::vector<std::int64_t>& keyColumns,
                       const CompareValues::Rules& rules) {
    // Position -1 gives an empty row, so every part is empty and a two-column key is just one
    // separator.
    const std::span<const CompareCell> row =
        rowPosition >= 0 ? grid.rowCells(static_cast<std::size_t>(rowPosition)) : std::span<const CompareCell>();
    // With neither rule set, the text is appended directly, avoiding the copy through `part`.
    const bool asStored = !rules.ignoreCase && !rules.ignoreWhitespace;
    std::string key;
    std::string part;
    for (std::size_t k = 0; k < keyColumns.size(); ++k) {
        if (k > 0) key += keySeparator;
        const CompareCell* cell = CompareGrid::cellAt(row, keyColumns[k]);
        if (asStored) {
            appendKeyCellText(grid, cell, key);
            continue;
        }
        part.clear();
        appendKeyCellText(grid, cell, part);
        // Each part is adjusted on its own, before joining, so the separator is never altered by
        // the rules.
        key += CompareValues::keyPart(part, rules);
    }
    return key;
}

RowPairing pairRows(const CompareGrid& a, const CompareGrid& b, const CompareOptions& options,
                    const CompareValues::Rules& rules, const RunControl& control) {
    RowPairing pairing;
    if (options.keyColumns.empty()) {
        // No key columns: every row of both grids is paired by number, with no upper limit that an
        // int32 row could exceed.
        pairByPosition(a, b, std::numeric_limits<std::int32_t>::max(), pairing.pairs);
        return pairing;
    }
    // A negative header count is treated as no header rows.
    const std::int64_t headerRows = std::max<std::int64_t>(options.headerRows, 0);
    // Header rows are paired by number, capped at the taller sheet's last row; these pairs come
    // first in the output.
    pairByPosition(a, b, std::min(headerRows, std::max(a.maxRow, b.maxRow)), pairing.pairs);

    // Per key: the second sheet's rows in order (a list threaded through `next`), the next one to
    // pair, and how often the first sheet has shown the key so far.
    struct KeyRows {
        std::int32_t head = -1;
        std::int32_t tail = -1;
        std::int32_t cursor = -1;
        std::int64_t seenInA = 0;
    };
    std::unordered_map<std::string, KeyRows> keys;
    keys.reserve(b.rows.size() + a.rows.size() / 4);
    // `next` and `matched` are indexed by position in the second grid's row list, never by row
    // number.
    std::vector<std::int32_t> next(b.rows.size(), -1);
    std::vector<bool> matched(b.rows.size(), false);
    std::size_t polled = 0;
    auto poll = [&] {
        if (++polled % pairingPollRows == 0 && control.isCancelled()) throw CorvalenError::cancelled();
    };
    // Returns the position of the first row numbered above `headerRows`; upper_bound relies on
    // `rows` being ascending.
    const auto firstBody = [headerRows](const CompareGrid& grid) {
        return static_cast<std::size_t>(
            std::upper_bound(grid.rows.begin(), grid.rows.end(), headerRows) - grid.rows.begin());
    };
    // The index is built in ascending row order, so repeated keys pair first-with-first in both
    // sheets.
    for (std::size_t j = firstBody(b); j < b.rows.size(); ++j) {
        poll();
        const auto position = static_cast<std::int32_t>(j);
        KeyRows& entry = keys[canonicalKey(rowKeyText(b, position, options.keyColumns, rules))];
        // The first row of the second sheet with this key starts the list and becomes the key's
        // next partner.
        if (entry.tail < 0) {
            entry.head = entry.cursor = position;
        } else {
            next[static_cast<std::size_t>(entry.tail)] = position;
        }
        entry.tail = position;
    }
    // Each first-sheet row takes the key's next unclaimed partner. For example, key X on B rows 5
    // and 9 and on A rows 4, 6 and 8 gives A4 with B5 and A6 with B9. A8 is left alone, so
    // rowsOnlyInA is 1 and duplicateKeys is 2. Only repeats on the first side are counted as
    // duplicates.
    for (std::size_t i = firstBody(a); i < a.rows.size(); ++i) {
        poll();
        const auto position = static_cast<std::int32_t>(i);
        KeyRows& entry = keys[canonicalKey(rowKeyText(a, position, options.keyColumns, rules))];
        if (entry.seenInA++ > 0) ++pairing.duplicateKeys;
        if (entry.cursor >= 0) {
            const auto partner = static_cast<std::size_t>(entry.cursor);
            pairing.pairs.push_back({a.rows[i], b.rows[partner], position, entry.cursor});
            matched[partner] = true;
            entry.cursor = next[partner];
        } else {
            // A rowB of 0 marks the row as unpaired, and compareSheetPair then lists it as
            // removed.
            pairing.pairs.push_back({a.rows[i], 0, position, -1});
            ++pairing.rowsOnlyInA;
        }
    }
    // Unclaimed second-sheet rows come last, in their own order, so the pair list is not sorted by
    // row number.
    for (std::size_t j = firstBody(b); j < b.rows.size(); ++j) {
        if (matched[j]) continue;
        pairing.pairs.push_back({0, b.rows[j], -1, static_cast<std::int32_t>(j)});
        ++pairing.rowsOnlyInB;
    }
    return pairing;
}

} // namespace Corvalen::CompareDriver
