/*
 * Runs bulk find and replace over a list of workbooks and writes a changed copy of each workbook
 * that had a match. findReplace compiles one TextReplacer, gives its regex budget the cancel poll,
 * and passes each input to FindRun::input inside runWithOutputs. Each input goes through two
 * passes. The first parses every selected sheet with a FindEvaluator to decide which sheets match.
 * The second uses an InPlaceRewriter to rewrite only those sheets into a temporary file, which is
 * then committed as the output. Counters filled during the rewrite become per-sheet report notes,
 * and slowTotal, shared across inputs, decides the final summary.
 */
#include "tools/find/FindOptions.h"

#include "base/CorvalenError.h"
#include "output/OutputRun.h"
#include "package/Cell.h"
#include "package/FunctionRef.h"
#include "platform/FileIO.h"
#include "sheet/SheetGrid.h"
#include "tools/find/FindEvaluator.h"
#include "tools/find/FindHooks.h"
#include "tools/find/FindNotes.h"
#include "tools/inplace/InPlaceRewriter.h"
#include "workbook/SourceWorkbook.h"

#include <map>
#include <memory>

namespace Corvalen {

namespace {

// One matching sheet: its evaluator and the tallies of its rewrite.
struct PlannedSheet {
    // The rewrite hook captures this same evaluator and counter, so after the run the tallies it
    // filled are read back through this entry.
    std::shared_ptr<FindEvaluator> evaluator;
    std::shared_ptr<Counter> counter;
};

// The state of the run across its inputs.
struct FindRun {
    const FindOptions& options;
    const RunControl& control;
    const TextReplacer& compiled;
    OutputRun& out;
    // Counts cells that were not searched because the pattern ran out of time, summed over every
    // input and the hidden texts. A nonzero total turns an empty run's summary into a warning
    // instead of "No file contained the text."
    std::int64_t slowTotal = 0;

    void input(const std::filesystem::path& url);
    void sheetNotes(InPlaceRewriter& rewriter, const std::string& sheet, const Counter& c);
    std::string summary() const;
};

// The notes of a sheet's tallies, in their order.
void counterNotes(const std::string& file, const std::string& sheet, const Counter& c,
                  FunctionRef<void(const ReportNote&)> add) {
    // The refused note quotes the first entry of refused, so the counter is expected to hold one
    // whenever refusedCount is positive.
    if (c.refusedCount > 0) add(FindNotes::refusedNote(file, sheet, c.refusedCount, c.refused.front()));
    if (c.protectedCount > 0) add(FindNotes::protectedNameNote(file, sheet, c.protectedCount));
    if (c.quoted > 0) add(FindNotes::quotedNote(file, sheet, c.quoted, c.quotedFirst));
    if (c.tableText > 0) add(FindNotes::tableTextNote(file, sheet, c.tableText));
    if (c.tooLong > 0) add(FindNotes::tooLongNote(file, sheet, c.tooLong, c.tooLongFirst));
    if (c.slow > 0) add(FindNotes::slowCellsNote(file, sheet, c.slow, c.slowFirst, 0));
}

// Notes of a rewritten sheet go to the rewriter, whose notes are copied into the report only after
// the output is committed.
void FindRun::sheetNotes(InPlaceRewriter& rewriter, const std::string& sheet, const Counter& c) {
    auto add = [&](const ReportNote& note) { rewriter.note(note.severity, note.sheet, note.message); };
    counterNotes(rewriter.src->fileName(), sheet, c, add);
}

// Notes of a sheet that was not rewritten go straight into the caller's list, which input reports
// before the second pass starts.
void leftAloneNotes(std::vector<ReportNote>& notes, const std::string& file, const std::string& sheet,
                    const Counter& c) {
    auto add = [&](const ReportNote& note) { notes.push_back(note); };
    counterNotes(file, sheet, c, add);
}

// Handles one workbook. A file that cannot be opened, whose shared strings cannot be read, that
// has no matching sheet, or that turns out corrupt while being rewritten is recorded as a skipped
// input, and the method returns. Cancellation, a spent regex budget and other errors propagate to
// the caller.
void FindRun::input(const std::filesystem::path& url) {
    OperationReport& report = out.report;
    const std::string file = FileIO::displayName(url);
    std::shared_ptr<SourceWorkbook> workbook;
    try {
        workbook = SourceWorkbook::open(url);
    } catch (const CorvalenError& error) {
        report.skippedInputs.push_back({file, error.reasonAbout(file)});
        return;
    }
    // Both passes and the table hook use this per-workbook replacer built from the compiled one.
    const TextReplacer replacer = FindEvaluator::workbookReplacer(compiled, *workbook);
    std::shared_ptr<const SharedStringList> strings;
    try {
        strings = workbook->sharedStringTable();
    } catch (const CorvalenError& error) {
        report.skippedInputs.push_back({file, error.reasonAbout(file)});
        return;
    }
    const auto sheets = selectedWorksheets(*workbook, options.sheets);
    // The budget belongs to compiled and lives for the whole run, so its time-outs and hidden
    // texts accumulate across inputs.
    const RegexBudget& budget = *compiled.budget;

    // First pass: which sheets match.
    SheetPlans plans;
    // Keyed by sheet name, so counters are looked up by name after the rewrite, and begin() is the
    // planned sheet whose name sorts first.
    std::map<std::string, PlannedSheet> planned;
    std::vector<ReportNote> slowNotes;
    std::vector<ReportNote> quotedNotes;
    std::vector<ReportNote> leftNotes;
    for (const SheetRef& sheet : sheets) {
        if (control.isCancelled()) throw CorvalenError::cancelled();
        auto evaluator = std::make_shared<FindEvaluator>(replacer, options, strings,
                                                         InPlaceRewriter::readTables(*workbook, sheet));
        ScanFlags flags;
        // What a sheet without a match left alone is reported too: "no matches" alone would
        // hide formulas and table headers that held the text.
        Counter leftAlone;
        // A hit ends the scan early through StopScan unless formulas are searched. In that case
        // the scan must go on to see whether any formula matches and to collect shared-formula
        // masters. Non-hits are tallied only until the first hit, because a matching sheet gets
        // its tallies from the rewrite instead.
        auto cell = [&](Cell& c) {
            auto outcome = evaluator->evaluate(c);
            if (outcome.kind != FindEvaluator::Outcome::Kind::hit) {
                if (!flags.found) FindHooks::tally(leftAlone, outcome);
                return;
            }
            flags.found = true;
            if (outcome.hit.formula) flags.formulaFound = true;
            if (!options.inFormulas) throw StopScan{};
        };
        // Masters are stored only when formulas are searched, and they are handed to the plan only
        // if a formula matched.
        auto master = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
            evaluator->storeMaster(si, row, col, text);
        };
        SheetPartCallbacks callbacks;
        callbacks.cell = cell;
        if (options.inFormulas) callbacks.sharedMaster = master;
        try {
            SheetGrid::parsePart(*workbook, sheet, control.isCancelled, callbacks);
        } catch (const StopScan&) {
        }
        // A spent budget aborts the whole run with an error naming this sheet instead of
        // continuing with cells untested.
        if (budget.isSpent()) throw FindNotes::slowSheetError(sheet.name, budget.timeouts);
        if (!flags.found) {
            if (!evaluator->quotedKeys.empty()) {
                quotedNotes.push_back(FindNotes::quotedNote(file, sheet.name,
                                                            static_cast<std::int64_t>(evaluator->quotedKeys.size()),
                                                            evaluator->quotedFirst.value_or("")));
            }
            if (!evaluator->slowCells.empty()) {
                slowNotes.push_back(FindNotes::slowCellsNote(file, sheet.name,
                                                             static_cast<std::int64_t>(evaluator->slowCells.size()),
                                                             evaluator->firstSlow.value_or(""), 0));
            }
            slowTotal += static_cast<std::int64_t>(evaluator->slowCells.size());
            // The notes just built from the evaluator already report this sheet's slow and quoted
            // cells, so those counts are cleared before the left-alone notes to avoid reporting
            // them twice.
            leftAlone.slow = 0;
            leftAlone.quoted = 0;
            leftAloneNotes(leftNotes, file, sheet.name, leftAlone);
            continue;
        }
        // Switches the evaluator to its second-pass mode for the hook, and seeds the counter with
        // the quoted keys found during the scan.
        evaluator->secondPass = true;
        auto counter = std::make_shared<Counter>();
        counter->quoted = static_cast<std::int64_t>(evaluator->quotedKeys.size());
        counter->quotedFirst = evaluator->quotedFirst.value_or("");
        SheetPlan plan;
        plan.hook = [evaluator, counter](Cell& c) { return FindHooks::rewriteCell(*evaluator, *counter, c); };
        plan.rewrite = true;
        plan.expandShared = flags.formulaFound;
        if (flags.formulaFound) plan.sharedMasters = evaluator->masters;
        plans.emplace(sheet.name, std::move(plan));
        planned.emplace(sheet.name, PlannedSheet{evaluator, counter});
    }
    // Notes of unchanged sheets are reported grouped by kind: every slow note first, then every
    // quoted note, then every left-alone note.
    for (auto& note : slowNotes) report.note(std::move(note));
    for (auto& note : quotedNotes) report.note(std::move(note));
    for (auto& note : leftNotes) report.note(std::move(note));
    if (plans.empty()) {
        std::string reason = "no matches";
        // When no sheet matched, a time-out wins over quoted text as the reason, since a time-out
        // means the text may still be present.
        if (!slowNotes.empty()) {
            reason = "no match was found, but the pattern took too long on some cells, so they were not searched";
        } else if (!quotedNotes.empty()) {
            reason = "the text is only inside quoted text of formulas, which is left alone";
        }
        report.skippedInputs.push_back({file, {std::move(reason)}});
        return;
    }

    // Second pass: the rewrite.
    const auto temp = out.temporaryURL();
    // Only a corrupt workbook is skipped here; any other failure to start the rewrite propagates.
    std::unique_ptr<InPlaceRewriter> rewriter;
    try {
        rewriter = std::make_unique<InPlaceRewriter>(workbook, temp);
    } catch (const CorvalenError& error) {
        if (error.kind() != CorvalenError::Kind::corrupt) throw;
        report.skippedInputs.push_back({file, error.reasonAbout(file)});
        return;
    }
    rewriter->cancelled = control.isCancelled;
    rewriter->formulasChanged = true;
    if (options.inFormulas) {
        rewriter->tableHook = [tableReplacer = replacer](std::string_view part) {
            return FindHooks::rewriteTablePart(tableReplacer, part);
        };
    }
    // Every failure discards the partly written archive before the input is either skipped (when
    // corrupt) or the error is rethrown.
    try {
        rewriter->run(std::move(plans));
    } catch (const CorvalenError& error) {
        rewriter->zip.discard();
        if (error.kind() != CorvalenError::Kind::corrupt) throw;
        report.skippedInputs.push_back({file, error.reasonAbout(file)});
        return;
    } catch (...) {
        rewriter->zip.discard();
        throw;
    }
    // The rewrite can also spend the budget. The error then names the first planned sheet by key
    // order, which is not necessarily the sheet that ran out.
    if (budget.isSpent()) throw FindNotes::slowSheetError(planned.begin()->first, budget.timeouts);

    std::int64_t count = 0;
    std::int64_t formulas = 0;
    std::int64_t rich = 0;
    // Totals follow the selected sheet order, so sheet notes come out in that order. Sheets
    // missing from planned were already reported in the first pass.
    for (const SheetRef& sheet : sheets) {
        const auto it = planned.find(sheet.name);
        if (it == planned.end()) continue;
        const Counter& c = *it->second.counter;
        count += c.count;
        formulas += c.formulas;
        rich += c.rich;
        sheetNotes(*rewriter, sheet.name, c);
        slowTotal += c.slow;
    }
    if (rich > 0) {
        rewriter->note(ReportNote::Severity::warning, std::nullopt,
                       std::to_string(rich) + " cell(s) with mixed text formatting lost that formatting in the replaced text.");
    }
    if (workbook->hasVBA()) {
        rewriter->note(ReportNote::Severity::warning, std::nullopt,
                       "Macros were kept unchanged. A macro that looks for cells or text by position or by value may "
                       "behave differently after this replacement.");
    }
    // The copy keeps the macro-enabled extension when the source has it and is named after the
    // input's stem: "Budget.xlsm" gives base "Budget (replaced)" with "xlsm".
    const std::string extension = workbook->isMacroEnabled() ? "xlsm" : "xlsx";
    std::string description = std::to_string(count) + " replacement(s)";
    if (formulas > 0) description += " (" + std::to_string(formulas) + " in formulas)";
    const std::string base = std::filesystem::path(file).stem().string() + " (replaced)";
    out.commit(temp, base, extension, std::move(description));
    // Rewriter notes and the counts reach the report only after a successful commit.
    for (auto& note : rewriter->notes) report.note(std::move(note));
    report.count("replacements", count);
    report.count("files", 1);
}

// Gives one of three outcomes. When an output was written, it states the replacement count (the
// stat defaults to 0). When no cell timed out, it says nothing was found. Otherwise it warns that
// absence is not proven. For example, slowTotal 1 gives "1 cell" and 3 gives "3 cells".
std::string FindRun::summary() const {
    const OperationReport& report = out.report;
    if (!report.outputs.empty()) {
        const auto replaced = report.stats.find("replacements");
        return "Replaced " + std::to_string(replaced == report.stats.end() ? 0 : replaced->second) +
               " occurrence(s) in " + std::to_string(report.outputs.size()) + " file(s).";
    }
    if (slowTotal == 0) return "No file contained the text.";
    return "Nothing was replaced: the pattern took too long in " + std::to_string(slowTotal) + " cell" +
           (slowTotal == 1 ? "" : "s") + " and they were not searched. This does not mean the text is absent.";
}

} // namespace

// Rejects an empty input list and an invalid pattern before any output work. The cancel poll is
// handed to the budget so a long regex test can stop mid-match.
OperationReport findReplace(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& outputFolder,
                            const FindOptions& options, const RunControl& control) {
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook.");
    TextReplacer compiled(options);
    compiled.budget->isCancelled = control.isCancelled;
    return runWithOutputs(outputFolder, "Bulk find and replace", control, [&](OutputRun& out) {
        FindRun run{options, control, compiled, out};
        const auto n = inputs.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (control.isCancelled()) throw CorvalenError::cancelled();
            // Progress is the fraction of inputs already done: with 4 inputs it reports 0, 0.25,
            // 0.5 and 0.75, each before starting that input.
            control.progress(static_cast<double>(i) / static_cast<double>(n), FileIO::displayName(inputs[i]));
            run.input(inputs[i]);
        }
        if (control.isCancelled()) throw CorvalenError::cancelled();
        const RegexBudget& budget = *compiled.budget;
        // Hidden texts are formula texts whose test timed out. They get one note for the whole run
        // and count toward slowTotal.
        if (!budget.hidden.empty()) {
            out.report.notes.push_back(FindNotes::slowNote("", static_cast<std::int64_t>(budget.hidden.size())));
            run.slowTotal += static_cast<std::int64_t>(budget.hidden.size());
        }
        out.report.summary = run.summary();
    });
}

} // namespace Corvalen
