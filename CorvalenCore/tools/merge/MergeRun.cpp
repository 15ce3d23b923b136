/*
 * Merges the chosen worksheets of several workbooks into one new .xlsx. mergeWorkbooks runs inside
 * runWithOutputs and calls mergeInput once per input, then finishMerge. The output workbook is
 * created lazily from the first readable input. Every sheet's output name is fixed before copying,
 * so formulas can follow renames and fall back to stored values for anything left behind.
 * MergeState carries the output, counters and commit flag across these calls; cancellation is
 * checked per input and per sheet, and an uncommitted output is discarded on any exception.
 */
#include "output/OutputRun.h"
#include "platform/FileIO.h"
#include "platform/UnicodeText.h"
#include "tools/merge/MergeNaming.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/WholeSheetCopy.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;
using UnicodeText::caseInsensitiveKey;

// Run state shared by every input: the temporary place the output is written to, the lazily
// created output and the sheet and file counts for the report.
struct MergeState {
    const MergeWorkbookOptions& options;
    const RunControl& control;
    OutputRun& out;
    FileCalls::FilePlace temp;
    std::unique_ptr<OutputWorkbook> output;
    std::int64_t sheetTotal = 0;
    std::int64_t fileCount = 0;
    bool committed = false; // the package is no longer ours to discard
};

void createOutput(MergeState& run, const SourceWorkbook& source) {
    // The output takes its theme, styles and 1904 date setting from the source that creates it.
    std::optional<std::string> theme = sourceThemeBytes(source);
    try {
        run.output = OutputWorkbook::init(run.temp, *source.styles(), source.date1904(), std::move(theme));
    } catch (...) {
        // Any failure of initialisation is reported as an unwritable output.
        throw CorvalenError::cannotWrite("the output file could not be created");
    }
    run.output->setCancelled(run.control.isCancelled);
}

// References to renamed sheets follow them; references to sheets, tables and workbooks that stay
// behind give way to their stored values.
// `outNames` holds the output name of every taken sheet by its index.
FormulaContext mergeContext(const SourceWorkbook& source, const std::vector<SheetRef>& taken,
                            const std::map<std::int64_t, std::string>& outNames) {
    FormulaContext context;
    context.dropExternal = true;
    std::vector<SheetRef> leftWorksheets;
    std::set<std::string> takenKeys;
    for (const SheetRef& sheet : taken) takenKeys.insert(caseInsensitiveKey(sheet.name));
    for (const SheetRef& sheet : source.sheets()) {
        const std::string key = caseInsensitiveKey(sheet.name);
        context.sourceSheetOrder.push_back(key);
        // Sheets without an output name become unavailable to formulas; worksheets among them are
        // kept aside so their tables can be dropped.
        if (!outNames.contains(sheet.index)) {
            context.unavailable.insert(key);
            if (sheet.kind == SheetRef::Kind::worksheet) leftWorksheets.push_back(sheet);
        }
    }
    // A sheet the input lists without a part cannot be copied either; formulas reading it keep
    // their stored values rather than point at a sheet the result does not have.
    for (const SkippedSheet& skipped : source.skippedSheets()) {
        std::string key = caseInsensitiveKey(skipped.name);
        // A skipped sheet's name stays available when a taken sheet has the same name ignoring
        // case.
        if (!takenKeys.contains(key)) context.unavailable.insert(std::move(key));
    }
    // A reference names the first sheet of its name, so a later namesake does not redirect it.
    std::set<std::string> renamed;
    for (const SheetRef& sheet : taken) {
        std::string key = caseInsensitiveKey(sheet.name);
        // Only the first taken sheet of a name records a rename, and a name kept unchanged records
        // none.
        if (!renamed.insert(key).second) continue;
        const std::string& outName = outNames.at(sheet.index);
        if (outName != sheet.name) context.renames[std::move(key)] = outName;
    }
    // Tables on left-behind worksheets are named so references to them are replaced by values.
    for (const std::string& table : source.tableNames(leftWorksheets)) context.droppedTables.insert(caseInsensitiveKey(table));
    return context;
}

// A note starting "Pivot table '" for this file already reports the pivot loss, so the general
// pivot note is not added twice.
bool hasPivotNoteOf(const OutputWorkbook& output, const std::string& fileName) {
    return std::any_of(output.notes().begin(), output.notes().end(), [&](const ReportNote& note) {
        return note.file == fileName && note.message.starts_with("Pivot table '");
    });
}

void mergeInput(MergeState& run, const std::filesystem::path& url, std::size_t i, std::size_t n) {
    const RunControl& control = run.control;
    if (control.isCancelled()) throw CorvalenError::cancelled();
    const std::string fileName = FileIO::displayName(url);
    // Progress is the share of inputs started: the third of four inputs reports 2 / 4, 0.5.
    control.progress(static_cast<double>(i) / static_cast<double>(n), fileName);

    std::shared_ptr<SourceWorkbook> source;
    try {
        source = SourceWorkbook::open(url);
    } catch (const CorvalenError& error) {
        // An unreadable input is recorded and skipped; the merge goes on with the rest.
        run.out.report.skippedInputs.push_back({fileName, error.reasonAbout(fileName)});
        return;
    }
    // Only the first readable input creates the output, so later inputs are copied into its styles
    // and date system.
    if (!run.output) createOutput(run, *source);
    OutputWorkbook& output = *run.output;
    const std::unique_ptr<SourceBinding> binding = output.bind(source);

    std::vector<SheetRef> taken;
    for (const SheetRef& sheet : source->worksheets())
        if (MergeNaming::isTaken(run.options, fileName, sheet.name, true, sheet.state)) taken.push_back(sheet);

    for (const SheetRef& sheet : source->sheets())
        if (sheet.kind != SheetRef::Kind::worksheet)
            output.note(Severity::dropped, sheet.name, "Skipped: this tab is not a worksheet (chart sheet or dialog sheet).");
    for (const SkippedSheet& skipped : source->skippedSheets())
        output.note(Severity::dropped, skipped.name, "Skipped: " + skipped.why + ".");

    // Every output name is known before the first sheet streams, so references can follow them.
    const std::string stem = MergeNaming::fileStem(url);
    std::map<std::int64_t, std::string> outNames; // by sheet index: two sheets may share a name
    for (const SheetRef& sheet : taken)
        outNames.emplace(sheet.index, output.uniqueSheetName(MergeNaming::proposedName(run.options.naming, stem,
                                                                                        sheet.name, taken.size())));
    // The context needs every output name, so it is built only after all names are chosen.
    binding->formulaCtx = mergeContext(*source, taken, outNames);

    // Tables and defined names are copied before any sheet streams; defined names are kept only
    // for taken sheets by index.
    output.copyTables(*binding, taken);
    output.copyDefinedNames(*binding, [&taken](std::int64_t index) {
        return std::any_of(taken.begin(), taken.end(), [index](const SheetRef& s) { return s.index == index; });
    });

    std::map<std::int64_t, std::int64_t> positions;
    for (const SheetRef& sheet : taken) {
        if (control.isCancelled()) throw CorvalenError::cancelled();
        // The position is the output's sheet count before the copy, the index the new sheet takes:
        // with three sheets already written it is 3.
        positions[sheet.index] = static_cast<std::int64_t>(output.sheets().size());
        copyWholeSheet(output, *binding, sheet, outNames.at(sheet.index));
        ++run.sheetTotal;
    }
    // With all sheets in place, conflicting defined names are renamed using the recorded
    // positions.
    output.renameConflictingNames(*binding, positions);

    if (source->hasPivotCaches() && !hasPivotNoteOf(output, fileName))
        output.note(Severity::dropped, std::nullopt,
                    "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate the "
                    "pivot in Excel from the merged data.");
    if (source->hasVBA())
        output.note(Severity::dropped, std::nullopt,
                    "Macros were not copied because the result is an .xlsx file. Keep the original .xlsm if you "
                    "still need them.");
    // The wording follows the count: one link "was" replaced, three links "were".
    if (const std::size_t k = source->externalLinkParts().size(); k > 0)
        output.note(Severity::converted, std::nullopt,
                    std::to_string(k) + " link" + (k == 1 ? "" : "s") + " to other workbooks " +
                        (k == 1 ? "was" : "were") +
                        " replaced by the last saved values. The numbers are the same today but will no longer update.");
    ++run.fileCount;
}

void finishMerge(MergeState& run) {
    OperationReport& report = run.out.report;
    // Nothing copied leaves nothing to commit; the output is discarded and the error says whether
    // no sheet was chosen or inputs were skipped.
    if (run.sheetTotal == 0) {
        if (run.output) {
            run.output->zip().discard();
            run.output.reset();
        }
        if (report.skippedInputs.empty()) throw CorvalenError::invalidOptions("No worksheets were selected.");
        throw CorvalenError::invalidOptions(
            withSkippedInputs("None of the files could be read:", report.skippedInputs, SkippedListing::brackets));
    }
    OutputWorkbook& output = *run.output;
    output.finish();
    const std::string counted = countedNoun(run.sheetTotal, "sheet") + " from " + countedNoun(run.fileCount, "file");
    run.committed = true; // the commit removes the temporary file itself when it fails
    const std::filesystem::path final = run.out.commit(run.temp, run.options.outputName, "xlsx", counted);
    // Notes and counts are filled in only after the commit has returned.
    for (const ReportNote& note : output.notes()) report.notes.push_back(note);
    report.count("sheets", run.sheetTotal);
    report.count("files", run.fileCount);
    report.summary = "Merged " + counted + " into " + FileIO::displayName(final) + ".";
    run.control.progress(1.0, "Done");
}

} // namespace

OperationReport mergeWorkbooks(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                               const MergeWorkbookOptions& options, const RunControl& control) {
    // An empty input list is rejected before any output is set up.
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook to merge.");
    return runWithOutputs(folder, "Merge into one workbook", control, [&](OutputRun& out) {
        // The output stays null until the first readable input creates it.
        MergeState run{options, control, out, out.temporaryURL(), nullptr};
        try {
            for (std::size_t i = 0; i < inputs.size(); ++i) mergeInput(run, inputs[i], i, inputs.size());
            finishMerge(run);
        } catch (...) {
            // Once committed, the commit owns the file, so only an uncommitted package is
            // discarded before rethrowing.
            if (run.output && !run.committed) run.output->zip().discard();
            throw;
        }
    });
}

} // namespace Corvalen
