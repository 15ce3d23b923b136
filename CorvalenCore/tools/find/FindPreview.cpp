/*
 * Builds the preview of a Find and Replace. One replacer is compiled for all inputs, and each
 * workbook gets its own copy with its name sets. Each selected worksheet is streamed through
 * SheetGrid::parsePart with a fresh evaluator. The callbacks stop after rowsPerSheet rows,
 * evaluate each cell once, and either list a hit or count the outcome in a SheetTally. Sheet notes
 * follow each sheet; notes about the regex budget and row sampling come after all inputs.
 * Cancellation returns whatever has been gathered.
 */
#include "tools/find/FindOptions.h"

#include "base/CorvalenError.h"
#include "package/Cell.h"
#include "platform/FileIO.h"
#include "platform/Region.h"
#include "sheet/SheetGrid.h"
#include "tools/find/FindEvaluator.h"
#include "tools/find/FindHooks.h"
#include "tools/find/FindNotes.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/SourceWorkbook.h"

namespace Corvalen {

namespace {

using Kind = FindEvaluator::Outcome::Kind;

// The outcomes of one sheet that its notes report.
struct SheetTally {
    std::int64_t refused = 0;
    // Holds at most three references; appendSheetNotes uses only the first.
    std::vector<std::string> refusedFirst;
    std::int64_t protectedNames = 0;
    std::int64_t tableText = 0;
    std::int64_t tooLong = 0;
    std::string tooLongFirst;
    std::int64_t slow = 0;
    std::string slowFirst;
};

// The quoted count comes from the evaluator's quotedKeys, a set of cell keys, not from the tally.
// The slow note treats notTested as part of t.slow: with t.slow 7 and notTested 2 it reports 5
// timed-out cells and 2 untested.
void appendSheetNotes(FindPreview& preview, const std::string& file, const std::string& sheet, const SheetTally& t,
                      const FindEvaluator& evaluator) {
    auto& notes = preview.notes;
    // refused > 0 means refusedFirst is not empty, since the first refusal is always pushed, so
    // front() is valid.
    if (t.refused > 0) notes.push_back(FindNotes::refusedNote(file, sheet, t.refused, t.refusedFirst.front()));
    if (t.protectedNames > 0) notes.push_back(FindNotes::protectedNameNote(file, sheet, t.protectedNames));
    if (!evaluator.quotedKeys.empty()) {
        notes.push_back(FindNotes::quotedNote(file, sheet, static_cast<std::int64_t>(evaluator.quotedKeys.size()),
                                              evaluator.quotedFirst.value_or("")));
    }
    if (t.tableText > 0) notes.push_back(FindNotes::tableTextNote(file, sheet, t.tableText));
    if (t.tooLong > 0) notes.push_back(FindNotes::tooLongNote(file, sheet, t.tooLong, t.tooLongFirst));
    if (t.slow > 0) {
        notes.push_back(FindNotes::slowCellsNote(file, sheet, t.slow - evaluator.notTested, t.slowFirst,
                                                 evaluator.notTested));
    }
}

} // namespace

FindPreview previewFind(const std::vector<std::filesystem::path>& inputs, const FindOptions& options,
                        std::int64_t maxListed, std::int64_t rowsPerSheet, const RunControl& control) {
    TextReplacer compiled(options);
    // Lets a running regular expression see cancellation. The budget is read after the loop over
    // all inputs to decide the budget notes.
    compiled.budget->isCancelled = control.isCancelled;
    FindPreview preview;
    for (const auto& input : inputs) {
        if (control.isCancelled()) return preview;
        const std::string file = FileIO::displayName(input);
        std::shared_ptr<SourceWorkbook> workbook;
        try {
            workbook = SourceWorkbook::open(input);
        } catch (const std::exception&) {
            // A file that cannot be opened becomes a warning note, and the preview moves on to the
            // next input.
            preview.notes.push_back({ReportNote::Severity::warning, file, std::nullopt, "This file could not be read."});
            continue;
        }
        const TextReplacer replacer = FindEvaluator::workbookReplacer(compiled, *workbook);
        bool fileHit = false;
        for (const SheetRef& sheet : selectedWorksheets(*workbook, options.sheets)) {
            if (control.isCancelled()) return preview;
            SheetTally tally;
            // The evaluator is built inside the try so its errors become sheet notes. It is held
            // by pointer so it stays usable after the try when the sheet notes are added.
            std::unique_ptr<FindEvaluator> evaluator;
            std::int64_t rows = 0;
            bool rowLimit = false;
            try {
                auto strings = workbook->sharedStringTable();
                evaluator = std::make_unique<FindEvaluator>(replacer, options, std::move(strings),
                                                            InPlaceRewriter::readTables(*workbook, sheet));
                auto rowStart = [&](std::int64_t, bool) {
                    // The row after the limit sets rowLimit and ends the sheet. With rowsPerSheet
                    // 1000, the 1001st row throws, so exactly 1000 rows are read.
                    if (++rows > rowsPerSheet) {
                        rowLimit = true;
                        throw StopScan{};
                    }
                    return true;
                };
                auto cell = [&](Cell& c) {
                    auto outcome = evaluator->evaluate(c);
                    switch (outcome.kind) {
                    case Kind::hit:
                        fileHit = true;
                        ++preview.totalMatches;
                        preview.occurrences += outcome.hit.occurrences;
                        // Every hit counts toward the totals, but only the first maxListed are
                        // listed; isTruncated reports the difference.
                        if (static_cast<std::int64_t>(preview.matches.size()) < maxListed) {
                            preview.matches.push_back({file, sheet.name, FindEvaluator::reference(c.row(), c.col()),
                                                       outcome.hit.formula, std::move(outcome.hit.before),
                                                       std::move(outcome.hit.after)});
                        }
                        break;
                    case Kind::refused:
                        ++tally.refused;
                        if (tally.refusedFirst.size() < 3) tally.refusedFirst.push_back(std::move(outcome.reference));
                        break;
                    case Kind::protectedName: ++tally.protectedNames; break;
                    case Kind::tableText: ++tally.tableText; break;
                    case Kind::tooLong:
                        // The post-increment test is true only for the first too-long cell, so
                        // only that reference is kept.
                        if (tally.tooLong++ == 0) tally.tooLongFirst = std::move(outcome.reference);
                        break;
                    case Kind::slow:
                        if (tally.slow++ == 0) tally.slowFirst = std::move(outcome.reference);
                        break;
                    case Kind::none: break;
                    }
                };
                auto master = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
                    evaluator->storeMaster(si, row, col, text);
                };
                SheetPartCallbacks callbacks;
                callbacks.rowStart = rowStart;
                callbacks.cell = cell;
                // Shared-formula masters matter only when formulas are searched, so the hook is
                // registered only then.
                if (options.inFormulas) callbacks.sharedMaster = master;
                // StopScan is caught here so the row limit ends the sheet normally. Other errors
                // reach the outer handlers.
                try {
                    SheetGrid::parsePart(*workbook, sheet, control.isCancelled, callbacks);
                } catch (const StopScan&) {
                }
            } catch (const CorvalenError& error) {
                // Cancellation ends the whole preview. Any other error leaves a sheet note, and
                // the continue skips appendSheetNotes, so that sheet's partial tally is dropped.
                if (error.kind() == CorvalenError::Kind::cancelled) return preview;
                preview.notes.push_back({ReportNote::Severity::warning, file, sheet.name, "This sheet could not be read."});
                continue;
            } catch (const std::exception&) {
                preview.notes.push_back({ReportNote::Severity::warning, file, sheet.name, "This sheet could not be read."});
                continue;
            }
            // Set to the limit if any sheet reached it; the note after the loop then reports the
            // sampling.
            if (rowLimit) preview.sampledRows = rowsPerSheet;
            appendSheetNotes(preview, file, sheet.name, tally, *evaluator);
        }
        // A file counts once, however many of its cells matched.
        if (fileHit) ++preview.filesWithMatches;
    }
    const RegexBudget& budget = *compiled.budget;
    // A spent budget means the run would be refused, so the preview warns that nothing would
    // change and gives the number of timeouts.
    if (budget.isSpent()) {
        preview.notes.push_back({ReportNote::Severity::warning, "Preview", std::nullopt,
                                 "Running this would be refused: the pattern needed more than its time in " +
                                     std::to_string(budget.timeouts) +
                                     " cells, so nothing would be changed. Make the pattern simpler."});
    }
    if (!budget.hidden.empty())
        preview.notes.push_back(FindNotes::slowNote("Preview", static_cast<std::int64_t>(budget.hidden.size())));
    // Region::groupedInteger formats the row count, such as 1000, for display in the note.
    if (preview.sampledRows) {
        preview.notes.push_back({ReportNote::Severity::info, "Preview", std::nullopt,
                                 "Based on the first " + Region::groupedInteger(*preview.sampledRows) +
                                     " rows of each sheet; the run replaces in every row."});
    }
    return preview;
}

} // namespace Corvalen
