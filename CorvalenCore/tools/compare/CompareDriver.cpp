/*
 * Pairs the sheets of two workbooks, either by given names or by case-insensitive name. For each
 * pair it loads both sheets as grids, pairs their rows and compares the paired rows, gathering
 * counts, listed differences and highlights into one outcome. A CompareHighlights is filled with
 * add, sorted once by seal and only then searched by find, which depends on that order. Date kinds
 * per style are computed once per workbook and shared by every pair. Notes about sampling, date
 * systems and a cut list are added after all pairs.
 */
#include "tools/compare/CompareDriver.h"

#include "base/CorvalenError.h"
#include "platform/Region.h"
#include "platform/UnicodeText.h"
#include "workbook/StyleBook.h"

#include <algorithm>

namespace Corvalen {

// Entries are position << 3 | kind, so sorting orders them by row, then column, then kind; find's
// binary search needs this order, so seal must run after the last add and before any find.
void CompareHighlights::seal() { std::sort(entries_.begin(), entries_.end()); }

std::optional<CellDifference::Kind> CompareHighlights::find(std::int64_t row, std::int64_t col) const {
    // A column of 2^20 or more would spill into the row's bits of the position, and a row or
    // column below 1 is no cell, so these return nothing before any search.
    if (entries_.empty() || row < 1 || col < 1 || col >= (std::int64_t{1} << 20)) return std::nullopt;
    // The key carries kind 0, the lowest, so lower_bound lands on this position's first entry if
    // there is one; e.g. row 2, column 3 gives position 2,097,155 and key 16,777,240, and an entry
    // 16,777,241 matches because both shift down to 2,097,155.
    const std::uint64_t key = static_cast<std::uint64_t>(position(row, col)) << 3;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), key);
    if (found == entries_.end() || (*found >> 3) != (key >> 3)) return std::nullopt;
    // A cell added with several kinds yields the lowest of them, since that entry sorts first.
    return static_cast<CellDifference::Kind>(*found & 7);
}

namespace CompareDriver {

namespace {

// Linear search that returns the first sheet whose name sameText finds equal to name.
std::optional<SheetRef> worksheetNamed(const std::vector<SheetRef>& sheets, const std::string& name) {
    for (const SheetRef& sheet : sheets)
        if (UnicodeText::sameText(sheet.name, name)) return sheet;
    return std::nullopt;
}

} // namespace

SheetPairing pairSheets(const SourceWorkbook& a, const SourceWorkbook& b, const CompareOptions& options) {
    SheetPairing pairing;
    const std::vector<SheetRef> sheetsA = a.worksheets();
    const std::vector<SheetRef> sheetsB = b.worksheets();
    // Given pairs are used as they stand and in their order, and they leave onlyInA and onlyInB
    // empty; one name missing on either side throws invalidOptions for the whole request.
    if (options.pairs) {
        for (const auto& [nameA, nameB] : *options.pairs) {
            const std::optional<SheetRef> first = worksheetNamed(sheetsA, nameA);
            const std::optional<SheetRef> second = worksheetNamed(sheetsB, nameB);
            if (!first || !second)
                throw CorvalenError::invalidOptions("The sheet " + nameA + " or " + nameB + " does not exist.");
            pairing.pairs.emplace_back(*first, *second);
        }
        return pairing;
    }
    std::vector<std::string> keysB;
    keysB.reserve(sheetsB.size());
    // The second workbook's keys are computed once, so each first-workbook sheet costs one scan of
    // strings.
    for (const SheetRef& sheet : sheetsB) keysB.push_back(UnicodeText::caseInsensitiveKey(sheet.name));
    std::vector<bool> taken(sheetsB.size(), false);
    for (const SheetRef& sheet : sheetsA) {
        const std::string key = UnicodeText::caseInsensitiveKey(sheet.name);
        // The first second-workbook sheet with an equal key is paired; taken records which
        // second-workbook sheets found a partner, for the onlyInB list below.
        const auto found = std::find(keysB.begin(), keysB.end(), key);
        if (found == keysB.end()) {
            pairing.onlyInA.push_back(sheet.name);
            continue;
        }
        const auto position = static_cast<std::size_t>(found - keysB.begin());
        taken[position] = true;
        pairing.pairs.emplace_back(sheet, sheetsB[position]);
    }
    // Unpaired second-workbook sheets are listed in their workbook order.
    for (std::size_t i = 0; i < sheetsB.size(); ++i)
        if (!taken[i]) pairing.onlyInB.push_back(sheetsB[i].name);
    return pairing;
}

CompareOutcome compareWorkbooks(const SourceWorkbook& a, const SourceWorkbook& b, const CompareOptions& options,
                                const RunControl& control, std::optional<std::int64_t> rowLimit) {
    CompareOutcome outcome;
    CompareResult& result = outcome.result;
    result.fileA = a.fileName();
    result.fileB = b.fileName();
    SheetPairing pairing = pairSheets(a, b, options);
    result.onlyInA = std::move(pairing.onlyInA);
    result.onlyInB = std::move(pairing.onlyInB);
    // With no pair there is nothing to compare, so the call throws instead of returning an empty
    // result; this also covers an empty list of given pairs.
    if (pairing.pairs.empty())
        throw CorvalenError::invalidOptions(
            "The two workbooks have no sheet name in common. Choose the sheets to compare.");

    const CompareValues::Rules rules = CompareValues::Rules::of(options);
    auto cancel = [&control] { return control.isCancelled(); };
    const std::vector<NumFmt::DateKind> kindsA = a.styles()->dateKinds(cancel);
    const std::vector<NumFmt::DateKind> kindsB = b.styles()->dateKinds(cancel);
    // A 1904-system serial plus 1,462 is the 1900-system serial of the same day, so a 1904 first
    // file is shifted up and a 1900 first file beside a 1904 second file is shifted down.
    const double dateShift = a.date1904() == b.date1904() ? 0 : a.date1904() ? 1462 : -1462;
    const std::size_t pairCount = pairing.pairs.size();
    for (std::size_t i = 0; i < pairCount; ++i) {
        const auto& [sheetA, sheetB] = pairing.pairs[i];
        if (control.isCancelled()) throw CorvalenError::cancelled();
        // Progress is reported before each pair, from 0 toward 1; e.g. with 4 pairs it reports 0,
        // 0.25, 0.5 and 0.75.
        control.progress(static_cast<double>(i) / static_cast<double>(pairCount), sheetA.name);
        // A sheet with more than cellLimit cells throws tooLarge, which ends the whole comparison.
        const CompareGrid gridA = CompareGrid::load(a, sheetA, cellLimit, rowLimit, cancel);
        const CompareGrid gridB = CompareGrid::load(b, sheetB, cellLimit, rowLimit, cancel);
        // Either side being cut marks the result as a sample of rowLimit rows; the matching note
        // is added once, after the loop.
        if (gridA.truncatedAtRow || gridB.truncatedAtRow) result.sampledRows = rowLimit;

        SheetComparison counts;
        counts.nameA = sheetA.name;
        counts.nameB = sheetB.name;
        RowPairing rows = pairRows(gridA, gridB, options, rules, control);
        counts.rowsOnlyInA = rows.rowsOnlyInA;
        counts.rowsOnlyInB = rows.rowsOnlyInB;
        counts.duplicateKeys = rows.duplicateKeys;
        CompareHighlights highlights;
        const PairSetting setting{options, rules, kindsA, kindsB, a.date1904(), b.date1904(), dateShift};
        // Counts and highlights belong to this pair alone, while listed differences go into the
        // result that every pair shares.
        compareSheetPair(gridA, gridB, setting, rows.pairs, counts, result, highlights, control);
        result.sheets.push_back(counts);
        outcome.highlights.push_back(std::move(highlights));
        // The duplicate-key note is filed under the first file and that pair's first sheet.
        if (counts.duplicateKeys > 0)
            result.notes.push_back({ReportNote::Severity::warning, result.fileA, sheetA.name,
                                    std::to_string(counts.duplicateKeys) +
                                        " row(s) share a key with an earlier row; duplicates were matched in order."});
    }
    // The pairs are moved out only after the loop, because the loop reads them through references.
    outcome.pairs = std::move(pairing.pairs);

    if (result.sampledRows)
        result.notes.push_back(
            {ReportNote::Severity::info, "Preview", std::nullopt,
             "Based on the first " + Region::groupedInteger(*result.sampledRows) +
                 " rows of each sheet. Rows past that point are not compared here, so with key columns a row can "
                 "show as missing only because it lies beyond the sample; the run compares every row."});
    if (dateShift != 0)
        result.notes.push_back({ReportNote::Severity::warning, result.fileB, std::nullopt,
                                "The two files use different date systems (1900 and 1904). Dates in the first file "
                                "were moved by 1,462 days before comparing, so equal dates show as equal."});
    // Only the listed differences are capped, so this note is added once, whichever pair passed
    // the limit.
    if (result.truncated)
        result.notes.push_back({ReportNote::Severity::warning, result.fileB, std::nullopt,
                                "More than " + std::to_string(compareListedDifferenceLimit) +
                                    " differences: the list was cut. The highlights in the copy are complete."});
    return outcome;
}

} // namespace CompareDriver

} // namespace Corvalen
