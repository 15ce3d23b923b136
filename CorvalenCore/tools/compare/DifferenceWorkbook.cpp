/*
 * Builds the difference workbook in a fixed order. The Summary and Differences sheets are
 * generated from the CompareResult first; then the second workbook is bound and each compared
 * sheet is copied in pair order. Before any copy, one FormulaContext is assembled from the pairs
 * and handed to the binding. Tables, defined names and every streamed sheet therefore see the same
 * unavailable sheets, dropped tables and renames. The Highlighter, set as a copy hook, looks up
 * each copied cell in its pair's highlights and derives the cell's new format with the fill of its
 * difference kind.
 */
#include "tools/compare/DifferenceWorkbook.h"

#include "base/CorvalenError.h"
#include "output/SheetCopy.h"
#include "platform/UnicodeText.h"

#include <array>
#include <map>
#include <set>

namespace Corvalen::DifferenceWorkbook {

namespace {

// Column widths of the two generated sheets, one entry per column; the Differences sheet's eight
// entries match its eight header cells and differencesColumns.
constexpr std::array<double, 8> summaryWidths = {34, 16, 16, 14, 12, 12, 16, 16};
constexpr std::array<double, 8> differencesWidths = {22, 10, 24, 16, 34, 34, 34, 34};
constexpr std::int64_t differencesColumns = 8;

// Derives a format from format index `base`, adding a fill when one is given and bold when asked;
// every caller in this file passes 0 as base.
std::int32_t derivedFormat(OutputWorkbook& output, std::int64_t base, std::optional<std::string_view> fill, bool bold) {
    return static_cast<std::int32_t>(output.styles().derivedXf(base, std::nullopt, fill, bold, false));
}

void writeSummary(OutputWorkbook& output, const CompareResult& result, std::int32_t bold) {
    // The legend cells get the same fills the Highlighter puts on copied cells, since both come
    // from fillColour; removed has no fill, so it gets a sentence instead of a coloured legend
    // cell.
    const std::int32_t legendValue = derivedFormat(output, 0, fillColour(CellDifference::Kind::valueChanged), false);
    const std::int32_t legendFormula = derivedFormat(output, 0, fillColour(CellDifference::Kind::formulaChanged), false);
    const std::int32_t legendType = derivedFormat(output, 0, fillColour(CellDifference::Kind::typeChanged), false);
    const std::int32_t legendAdded = derivedFormat(output, 0, fillColour(CellDifference::Kind::added), false);
    const std::string name = output.uniqueSheetName("Summary");
    // addGeneratedSheet calls this lambda and takes each span passed to `row` as one sheet row, in
    // the order written.
    auto rows = [&](OutputWorkbook::RowCallback row) {
        // The initializer list lives for the whole call of `one`, so the span over it stays valid
        // while `row` reads it.
        auto one = [&](std::initializer_list<GenCell> cells) { row(std::span<const GenCell>(cells.begin(), cells.size())); };
        // An empty span writes a blank separator row.
        auto empty = [&] { row(std::span<const GenCell>()); };
        one({GenCell::ofText("Comparison", bold)});
        one({GenCell::ofText("First file"), GenCell::ofText(result.fileA)});
        one({GenCell::ofText("Second file"), GenCell::ofText(result.fileB)});
        one({GenCell::ofText("Differences"), GenCell::ofNumber(static_cast<double>(result.differenceCount()))});
        empty();
        one({GenCell::ofText("Sheet", bold), GenCell::ofText("Value changes", bold),
             GenCell::ofText("Formula changes", bold), GenCell::ofText("Type changes", bold),
             GenCell::ofText("Added", bold), GenCell::ofText("Removed", bold),
             GenCell::ofText("Rows only in first", bold), GenCell::ofText("Rows only in second", bold)});
        for (const SheetComparison& sheet : result.sheets) {
            // Names that sameText counts as equal give one label; otherwise both appear, as "Q1 /
            // Quarter 1".
            const std::string label =
                UnicodeText::sameText(sheet.nameA, sheet.nameB) ? sheet.nameA : sheet.nameA + " / " + sheet.nameB;
            auto number = [](std::int64_t n) { return GenCell::ofNumber(static_cast<double>(n)); };
            one({GenCell::ofText(label), number(sheet.valueChanged), number(sheet.formulaChanged),
                 number(sheet.typeChanged), number(sheet.added), number(sheet.removed), number(sheet.rowsOnlyInA),
                 number(sheet.rowsOnlyInB)});
        }
        empty();
        for (const std::string& sheet : result.onlyInA) {
            const std::string text = "Sheet only in the first file: " + sheet;
            one({GenCell::ofText(text)});
        }
        for (const std::string& sheet : result.onlyInB) {
            const std::string text = "Sheet only in the second file: " + sheet;
            one({GenCell::ofText(text)});
        }
        empty();
        one({GenCell::ofText("Colours in the copy of the second file", bold)});
        one({GenCell::ofText("Value changed", legendValue)});
        one({GenCell::ofText("Formula changed", legendFormula)});
        one({GenCell::ofText("Type changed (same text, number versus text)", legendType)});
        one({GenCell::ofText("Added", legendAdded)});
        one({GenCell::ofText("Removed cells and rows are listed on the Differences sheet.")});
        // The result's notes follow the legend, one row each.
        for (const ReportNote& note : result.notes) one({GenCell::ofText(note.message)});
    };
    // The third argument is the number of frozen rows; the Summary freezes none because it has no
    // single header row.
    output.addGeneratedSheet(name, summaryWidths, 0, 0, rows);
}

void writeDifferences(OutputWorkbook& output, const CompareResult& result, std::int32_t bold) {
    const std::string name = output.uniqueSheetName("Differences");
    auto rows = [&](OutputWorkbook::RowCallback row) {
        const std::array<GenCell, 8> header = {
            GenCell::ofText("Sheet", bold),      GenCell::ofText("Cell", bold),
            GenCell::ofText("Row key", bold),    GenCell::ofText("Change", bold),
            GenCell::ofText("Old value", bold),  GenCell::ofText("New value", bold),
            GenCell::ofText("Old formula", bold), GenCell::ofText("New formula", bold)};
        // The header row comes first; the 1 passed to addGeneratedSheet below freezes it.
        row(header);
        // One row per difference, in the result's order; the Change column holds rawValue of the
        // difference's kind.
        for (const CellDifference& difference : result.differences) {
            const std::array<GenCell, 8> cells = {
                GenCell::ofText(difference.sheet),      GenCell::ofText(difference.cell),
                GenCell::ofText(difference.rowKey),     GenCell::ofText(rawValue(difference.kind)),
                GenCell::ofText(difference.oldValue),   GenCell::ofText(difference.newValue),
                GenCell::ofText(difference.oldFormula), GenCell::ofText(difference.newFormula)};
            row(cells);
        }
    };
    output.addGeneratedSheet(name, differencesWidths, 1, differencesColumns, rows);
}

// Fills a copied cell by the kind of its difference; the rest of its format stays as it was.
struct Highlighter {
    OutputWorkbook& output;
    const CompareHighlights& highlights;
    // Returns true for every cell, highlighted or not. Cells without a highlight, and removed
    // ones, which fillColour gives no fill, return before styleS is touched.
    bool operator()(Cell& cell) const {
        const std::optional<CellDifference::Kind> kind = highlights.find(cell.row(), cell.col());
        if (!kind) return true;
        const std::optional<std::string_view> fill = fillColour(*kind);
        if (!fill) return true;
        cell.styleS = static_cast<std::int32_t>(output.styles().derivedXf(cell.styleS, std::nullopt, fill, false, false));
        return true;
    }
};

} // namespace

// Each highlighted kind maps to its own fill text. `removed` falls out of the switch to none,
// since the copy comes from the second file, where removed cells are absent.
std::optional<std::string_view> fillColour(CellDifference::Kind kind) {
    switch (kind) {
    case CellDifference::Kind::valueChanged: return "FFFFEB9C";
    case CellDifference::Kind::formulaChanged: return "FFF8CBAD";
    case CellDifference::Kind::typeChanged: return "FFDDEBF7";
    case CellDifference::Kind::added: return "FFC6EFCE";
    case CellDifference::Kind::removed: break;
    }
    return std::nullopt;
}

void write(OutputWorkbook& output, const std::shared_ptr<SourceWorkbook>& second, const CompareOutcome& outcome,
           const RunControl& control) {
    const CompareResult& result = outcome.result;
    // One bold format is derived once and shared by both generated sheets.
    const std::int32_t bold = derivedFormat(output, 0, std::nullopt, true);
    writeSummary(output, result, bold);
    // The generated sheets are added before any copy, so uniqueSheetName has already taken their
    // names when the copies' names are chosen below.
    writeDifferences(output, result, bold);

    const std::unique_ptr<SourceBinding> binding = output.bind(second);
    // Sheets of the second workbook that are not copied are unavailable to the copies' formulas;
    // a sheet compared in several pairs is copied once per pair, and formulas refer to its first copy.
    FormulaContext context;
    context.dropExternal = true;
    std::set<std::string> comparedKeys;
    std::vector<SheetRef> comparedSheets;
    // comparedKeys removes case-insensitive duplicates, so a sheet of the second file used in
    // several pairs appears once in comparedSheets and its tables are copied once.
    for (const SheetPair& pair : outcome.pairs) {
        if (comparedKeys.insert(UnicodeText::caseInsensitiveKey(pair.second.name)).second)
            comparedSheets.push_back(pair.second);
    }
    std::vector<SheetRef> droppedSheets;
    // Every other sheet, of any kind, becomes unavailable to formulas; only the worksheets among
    // them are asked for their tables, which are then marked as dropped.
    for (const SheetRef& sheet : second->sheets()) {
        const std::string key = UnicodeText::caseInsensitiveKey(sheet.name);
        if (comparedKeys.count(key)) continue;
        context.unavailable.insert(key);
        if (sheet.kind == SheetRef::Kind::worksheet) droppedSheets.push_back(sheet);
    }
    for (const std::string& table : second->tableNames(droppedSheets)) context.droppedTables.insert(table);
    std::vector<std::string> outputNames;
    std::set<std::int64_t> named;
    // Output names are picked per pair, so a sheet in two pairs gets two distinct names. A rename
    // is recorded only for the first pair of each sheet index, and only when uniqueSheetName
    // changed the name.
    for (const SheetPair& pair : outcome.pairs) {
        outputNames.push_back(output.uniqueSheetName(pair.second.name));
        if (named.insert(pair.second.index).second && outputNames.back() != pair.second.name)
            context.renames[UnicodeText::caseInsensitiveKey(pair.second.name)] = outputNames.back();
    }
    // The context must be in the binding before tables, defined names and sheets are copied, since
    // all three are copied through this binding.
    binding->formulaCtx = std::move(context);
    output.copyTables(*binding, comparedSheets);
    output.copyDefinedNamesForCompare(*binding, outcome.pairs);

    // Maps a source sheet index to the output position of its first copy. try_emplace keeps the
    // first entry, and the position is the sheet count just before that copy is added.
    std::map<std::int64_t, std::int64_t> positions;
    for (std::size_t i = 0; i < outcome.pairs.size(); ++i) {
        // Cancellation is checked before each pair's copy starts.
        if (control.isCancelled()) throw CorvalenError::cancelled();
        const SheetRef& sheet = outcome.pairs[i].second;
        positions.try_emplace(sheet.index, static_cast<std::int64_t>(output.sheets().size()));
        const Highlighter highlighter{output, outcome.highlights[i]};
        CopyOptions options;
        // For pairs without differences the hook stays unset, so their cells are copied without a
        // lookup per cell.
        if (!outcome.highlights[i].empty()) options.hook = highlighter;
        const SheetCopyJob job = output.copySheet(*binding, sheet, outputNames[i], options);
        SheetTransformStats stats;
        // The sheet is streamed straight into its zip entry; stats are filled during streaming and
        // handed to finishSheet afterwards.
        output.zip().addEntry(job.part, [&](ZipSink& sink) {
            streamTransformedSheet(sink, job.cfg, second->package(), job.sheet, output, stats);
        });
        output.finishSheet(job, stats);
    }
    // Runs once all copies exist, when positions holds every copied sheet.
    output.renameConflictingNames(*binding, positions);

    // Both notes depend only on what the second workbook contains, not on which sheets were
    // compared.
    if (second->hasVBA())
        output.note(ReportNote::Severity::dropped, std::nullopt,
                    "Macros were not copied because the result is an .xlsx file. Keep the original .xlsm if you "
                    "still need them.");
    if (second->hasPivotCaches())
        output.note(ReportNote::Severity::dropped, std::nullopt,
                    "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate the "
                    "pivot in Excel from the data.");
}

} // namespace Corvalen::DifferenceWorkbook
