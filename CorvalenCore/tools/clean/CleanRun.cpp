/*
 * Runs Clean for real inside runWithOutputs. Each input is opened and given an InPlaceRewriter
 * that writes to a temporary place. Every selected worksheet is loaded in full, analysed and, when
 * it changes something, turned into a SheetPlan. The rewriter then writes all of a file's plans
 * together, and the temporary file is committed as "<stem> (cleaned)" with the xlsx or xlsm
 * extension. Per-file counts are summed into the report and into the output's description. Corrupt
 * files and files with nothing to change are listed as skipped. Any other error discards the
 * temporary zip and ends the run.
 */
#include "tools/clean/CleanOptions.h"

#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "output/OutputRun.h"
#include "sheet/SheetGrid.h"
#include "tools/clean/CleanAnalyzer.h"
#include "tools/clean/CleanEdits.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/SourceWorkbook.h"

#include <memory>

namespace Corvalen {

namespace {

// Removed rows or columns are ascending, as CleanPlan keeps them. With none removed, the map sends
// each index to itself.
AxisMap removalMap(const std::vector<std::int64_t>& removed) {
    return removed.empty() ? AxisMap::identity() : AxisMap::deleted(removed);
}

// The rewrite of one sheet from its plan; the hook shares the plan's edits with its copies.
SheetPlan sheetPlan(CleanPlan& plan, const CleanOptions& options, const std::vector<NumFmt::DateKind>& dateKinds,
                    std::vector<TableRange> tables, SharedMasters masters, InPlaceRewriter& rewriter) {
    // The hook is copied wherever the rewriter stores it. Held through a shared pointer, every
    // copy reads and updates one state, which holds the sheet's edits.
    auto state = std::make_shared<CleanAnalyzer::CleanHookState>(plan.reformatDates, options, dateKinds,
                                                                 std::move(tables), rewriter.merger);
    SheetPlan sheet;
    sheet.grid = GridMap{removalMap(plan.removedRows), removalMap(plan.removedCols)};
    // The masters the sheet's load met spare the rewrite a pass to find them.
    if (!sheet.grid.isIdentity()) sheet.sharedMasters = std::move(masters);
    // Takes the plan while it still holds its edits and missing cells, so it must come before the
    // edits are moved into the hook state on the next line.
    sheet.extraCells = CleanAnalyzer::extraCells(plan, state->formats);
    state->edits = std::move(plan.edits);
    // The missing cells have already become extra cells above, so their list is released.
    plan.missing = {};
    sheet.hook = [state](Cell& cell) { return CleanAnalyzer::cleanHook(*state, cell); };
    sheet.dropMerges = plan.unmerge;
    sheet.unfilledCells = plan.unfilledCells;
    sheet.rewrite = true;
    sheet.expandShared = false;
    return sheet;
}

// Builds the output's description from the keys in the map's sorted order. For example, {"trim":
// 3, "date": 2} gives "date 2, trim 3", and no counts gives "copied".
std::string description(const CleanCounts& counts) {
    if (counts.empty()) return "copied";
    std::string text;
    for (const auto& [key, n] : counts) {
        if (!text.empty()) text += ", ";
        text += key + " " + std::to_string(n);
    }
    return text;
}

// Skips a note only when the report already listed it before this call, so identical notes within
// `notes` itself are all added.
void addNotes(OperationReport& report, const std::vector<ReportNote>& notes) {
    const std::vector<ReportNote> before = report.notes;
    for (const ReportNote& note : notes)
        if (!ReportNote::isListed(before, note)) report.notes.push_back(note);
}

} // namespace

OperationReport cleanWorkbooks(const std::vector<std::filesystem::path>& inputs,
                               const std::filesystem::path& outputFolder, const CleanOptions& options,
                               const RunControl& control) {
    // An empty input list is refused before any output work begins.
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook to clean.");
    auto cancelled = [&] { return control.isCancelled && control.isCancelled(); };
    return runWithOutputs(outputFolder, "Clean in batch", control, [&](OutputRun& out) {
        OperationReport& report = out.report;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (cancelled()) throw CorvalenError::cancelled();
            const std::string file = inputs[i].filename().string();
            // Reports the fraction done before file i. With three files this gives 0, 1/3 and 2/3.
            control.progress(static_cast<double>(i) / static_cast<double>(inputs.size()), file);

            std::shared_ptr<SourceWorkbook> workbook;
            try {
                workbook = SourceWorkbook::open(inputs[i]);
            } catch (const CorvalenError& e) {
                // Only a CorvalenError from opening skips the file; any other exception type
                // leaves the callback and ends the run.
                report.skippedInputs.push_back({file, e.reasonAbout(file)});
                continue;
            }
            const FileCalls::FilePlace temp = out.temporaryURL();
            std::unique_ptr<InPlaceRewriter> rewriter;
            try {
                rewriter = std::make_unique<InPlaceRewriter>(workbook, temp);
            } catch (const CorvalenError& e) {
                // Only a corrupt package is skipped; any other failure to set up the rewriter ends
                // the whole run.
                if (e.kind() != CorvalenError::Kind::corrupt) throw;
                report.skippedInputs.push_back({file, e.reasonAbout(file)});
                continue;
            }
            rewriter->cancelled = control.isCancelled;

            CleanCounts counts;
            try {
                SheetPlans plans;
                // Read once per workbook and shared by every sheet's hook state.
                const std::vector<NumFmt::DateKind> dateKinds = workbook->styles()->dateKinds(cancelled);
                for (const SheetRef& sheet : selectedWorksheets(*workbook, options.sheets)) {
                    if (cancelled()) throw CorvalenError::cancelled();
                    std::vector<TableRange> tables;
                    SharedMasters masters;
                    CleanPlan plan;
                    {
                        // The grid lives only in this block, so each sheet's cells are freed
                        // before the next sheet loads; only its shared masters are moved out.
                        SheetGrid grid = SheetGrid::load(*workbook, sheet, CorvalenLimits::maxCells, 0, true, cancelled);
                        tables = InPlaceRewriter::readTables(*workbook, sheet);
                        plan = CleanAnalyzer::analyze(grid, *workbook, file, options, tables, 40, cancelled);
                        masters = std::move(grid.sharedMasters);
                    }
                    // Counts are added even for a sheet that writes nothing, so its findings still
                    // reach the file's totals.
                    for (const auto& [key, n] : plan.counts) counts[key] += n;
                    rewriter->notes.insert(rewriter->notes.end(), plan.notes.begin(), plan.notes.end());
                    // A sheet with nothing to write gets no SheetPlan. Its removal lists are then
                    // empty, so no removal counts are lost.
                    if (!plan.changesSomething()) continue;
                    if (!plan.removedRows.empty())
                        counts["rowsRemoved"] += static_cast<std::int64_t>(plan.removedRows.size());
                    if (!plan.removedCols.empty())
                        counts["columnsRemoved"] += static_cast<std::int64_t>(plan.removedCols.size());
                    plans.emplace(sheet.name,
                                  sheetPlan(plan, options, dateKinds, std::move(tables), std::move(masters), *rewriter));
                }
                // When no sheet changes, the temporary output is dropped and the file is listed as
                // skipped, but the notes the analysis made still reach the report.
                if (plans.empty()) {
                    rewriter->zip.discard();
                    addNotes(report, rewriter->notes);
                    report.skippedInputs.push_back({file, {"nothing to change with these options"}});
                    continue;
                }
                rewriter->formulasChanged = true;
                rewriter->run(std::move(plans));
            } catch (const CorvalenError& e) {
                // The partial temporary output is dropped before the error is judged, so no
                // half-written file is left for a skipped or failed input.
                rewriter->zip.discard();
                if (e.kind() != CorvalenError::Kind::corrupt) throw;
                report.skippedInputs.push_back({file, e.reasonAbout(file)});
                continue;
            } catch (...) {
                // Any other exception also drops the temporary output before ending the run.
                rewriter->zip.discard();
                throw;
            }

            const bool macros = workbook->hasVBA();
            // A workbook with VBA or one marked macro-enabled keeps the xlsm extension; anything
            // else is written as xlsx.
            const std::string extension = macros || workbook->isMacroEnabled() ? "xlsm" : "xlsx";
            if (macros)
                rewriter->note(NoteSeverity::warning, std::nullopt,
                               "Macros were kept unchanged. A macro that refers to cells, rows or text by position "
                               "may behave differently after rows, columns or text changed.");
            // The commit happens before this file's notes and counts reach the report, so a commit
            // that throws leaves the report without them.
            out.commit(temp, inputs[i].stem().string() + " (cleaned)", extension, description(counts));
            addNotes(report, rewriter->notes);
            for (const auto& [key, n] : counts) report.count(key, n);
            report.count("files", 1);
        }
        // A cancellation after the last file still fails the whole run rather than returning the
        // outputs made so far.
        if (cancelled()) throw CorvalenError::cancelled();
        // With no outputs, the run fails only when nothing was skipped either. When every file was
        // skipped, the report returns without a summary.
        if (!report.outputs.empty()) report.summary = "Cleaned " + std::to_string(report.outputs.size()) + " file(s).";
        else if (report.skippedInputs.empty()) throw CorvalenError::invalidOptions("No files were cleaned.");
    });
}

} // namespace Corvalen
