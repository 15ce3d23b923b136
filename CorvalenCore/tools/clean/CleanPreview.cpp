/*
 * Builds the Clean preview. For each input it opens the workbook, loads each selected worksheet up
 * to the row limit, analyses it, and folds the plan's samples, counts and notes into one
 * CleanPreview. A file that will not open becomes a warning. A failing sheet becomes a warning or
 * is skipped. Cancellation is checked before each sheet and also passed into the load and the
 * analysis; it unwinds through Stop, so whatever was gathered is returned as it stands. When any
 * sheet was cut at the row limit, a closing note states the limit.
 */
#include "tools/clean/CleanOptions.h"

#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "platform/Region.h"
#include "sheet/SheetGrid.h"
#include "tools/clean/CleanAnalyzer.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/SourceWorkbook.h"

#include <memory>

namespace Corvalen {

namespace {

// Thrown only to leave both loops at once on cancellation; it carries nothing and is caught around
// the whole loop.
struct Stop {};

} // namespace

CleanPreview previewClean(const std::vector<std::filesystem::path>& inputs, const CleanOptions& options,
                          std::int64_t rowsPerSheet, const RunControl& control) {
    CleanPreview preview;
    bool cut = false;
    // An empty callback means the run is never cancelled.
    auto cancelled = [&] { return control.isCancelled && control.isCancelled(); };
    try {
        for (const std::filesystem::path& input : inputs) {
            const std::string file = input.filename().string();
            std::shared_ptr<SourceWorkbook> workbook;
            try {
                workbook = SourceWorkbook::open(input);
            } catch (...) {
                // Any failure to open, of any type, is reported once per file with no sheet name,
                // and the file's sheets are not visited.
                preview.notes.push_back(ReportNote{NoteSeverity::warning, file, std::nullopt, "This file could not be read."});
                continue;
            }
            for (const SheetRef& sheet : selectedWorksheets(*workbook, options.sheets)) {
                if (cancelled()) throw Stop{};
                CleanPlan plan;
                try {
                    const SheetGrid grid = SheetGrid::load(*workbook, sheet, CorvalenLimits::maxCells,
                                                           std::max<std::int64_t>(rowsPerSheet, 0), false, cancelled);
                    if (grid.truncatedAtRow) cut = true;
                    const std::vector<TableRange> tables = InPlaceRewriter::readTables(*workbook, sheet);
                    // Each sheet keeps at most 40 samples, while the preview as a whole keeps at
                    // most cleanPreviewChangeLimit.
                    plan = CleanAnalyzer::analyze(grid, *workbook, file, options, tables, 40, cancelled);
                } catch (const CorvalenError& e) {
                    // A cancellation raised inside the load or the analysis ends the preview
                    // instead of becoming a warning about the sheet.
                    if (e.kind() == CorvalenError::Kind::cancelled) throw Stop{};
                    preview.notes.push_back(ReportNote{NoteSeverity::warning, file, sheet.name, e.description()});
                    continue;
                } catch (const std::exception&) {
                    // Other exceptions skip the sheet with no note, so it adds no counts and no
                    // per-sheet entry.
                    continue;
                }
                for (CleanChange& change : plan.samples) {
                    // The cap is over all sheets together: once 200 changes are held, later sheets
                    // still add their counts and notes but no samples.
                    if (preview.changes.size() >= cleanPreviewChangeLimit) break;
                    preview.changes.push_back(std::move(change));
                }
                // Totals are summed by key: a sheet with "trim" 3 and another with "trim" 2 give
                // "trim" 5.
                for (const auto& [key, n] : plan.counts) preview.counts[key] += n;
                preview.notes.insert(preview.notes.end(), plan.notes.begin(), plan.notes.end());
                // Removed rows are already counted once as empty rows or duplicates, so the totals get
                // no second key for them.
                preview.perSheet.push_back(CleanSheetCounts{file, sheet.name, std::move(plan.counts)});
            }
        }
    } catch (const Stop&) {
        // A cancelled preview returns without the sampling note or sampledRows, even if a sheet
        // was already cut.
        return preview;
    }
    if (cut) {
        // The note and sampledRows use rowsPerSheet as given, not the clamped value handed to the
        // load.
        preview.notes.push_back(ReportNote{NoteSeverity::info, "Preview", std::nullopt,
                                           "Based on the first " + Region::groupedInteger(rowsPerSheet) +
                                               " rows of each sheet; the run cleans every row."});
        preview.sampledRows = rowsPerSheet;
    }
    return preview;
}

} // namespace Corvalen
