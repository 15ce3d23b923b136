/*
 * Splits each input workbook into one .xlsx file per visible worksheet, all inside one output run.
 * splitSheets hands runWithOutputs a closure that walks the inputs in order. For each input,
 * splitInput opens it, skips it when it cannot be read or has no visible worksheet, and calls
 * writeSheet for each visible sheet. writeSheet builds a fresh OutputWorkbook in a temporary
 * place, binds the source with a formula context in which every other sheet is unavailable, copies
 * the sheet whole and commits it. SplitState carries the run control, the output run and the count
 * of files written, and that count decides at the end whether the run failed.
 */
#include "output/OutputRun.h"
#include "platform/FileIO.h"
#include "platform/UnicodeText.h"
#include "tools/merge/MergeNaming.h"
#include "tools/merge/MergeOptions.h"
#include "tools/merge/WholeSheetCopy.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"

#include <map>
#include <memory>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;
using UnicodeText::caseInsensitiveKey;

// One per run, shared by every input; written counts committed sheet files and stays 0 only when
// every input was skipped.
struct SplitState {
    const RunControl& control;
    OutputRun& out;
    std::int64_t written = 0;
};

// Only the one sheet travels: references to every other sheet, its tables and other workbooks
// give way to their stored values.
FormulaContext splitContext(const SourceWorkbook& source, const SheetRef& kept) {
    // Sheets are compared by index, not name, so only the kept sheet itself stays available. Every
    // other sheet, worksheet or not, becomes unavailable by its case-insensitive key, and only the
    // other worksheets are gathered for their tables.
    FormulaContext context;
    context.dropExternal = true;
    std::vector<SheetRef> otherWorksheets;
    for (const SheetRef& sheet : source.sheets()) {
        if (sheet.index == kept.index) continue;
        context.unavailable.insert(caseInsensitiveKey(sheet.name));
        if (sheet.kind == SheetRef::Kind::worksheet) otherWorksheets.push_back(sheet);
    }
    // Sheets the input lists without a part: their cells are not in the result either.
    for (const SkippedSheet& skipped : source.skippedSheets())
        if (caseInsensitiveKey(skipped.name) != caseInsensitiveKey(kept.name))
            context.unavailable.insert(caseInsensitiveKey(skipped.name));
    // Tables on the other worksheets are listed as dropped, so structured references to them give
    // way too.
    for (const std::string& table : source.tableNames(otherWorksheets))
        context.droppedTables.insert(caseInsensitiveKey(table));
    return context;
}

// With two hidden sheets A and B this gives "2 hidden sheets were not written as files: A, B.";
// with one it gives "1 hidden sheet was not written as a file: A.".
std::string hiddenSheetsNote(const std::vector<SheetRef>& hidden) {
    const std::size_t h = hidden.size();
    std::string message = std::to_string(h) + " hidden sheet" + (h == 1 ? " was" : "s were") + " not written as " +
                          (h == 1 ? "a file" : "files") + ": ";
    for (std::size_t k = 0; k < h; ++k) message += (k == 0 ? "" : ", ") + hidden[k].name;
    return message + ".";
}

// fraction is the share of the whole run done before this sheet. Cancellation is checked before
// any temporary file exists, so a cancel leaves nothing to discard.
void writeSheet(SplitState& run, const std::shared_ptr<SourceWorkbook>& source, const SheetRef& sheet,
                const std::string& fileName, double fraction) {
    const RunControl& control = run.control;
    if (control.isCancelled()) throw CorvalenError::cancelled();
    control.progress(fraction, fileName + " - " + sheet.name);

    const FileCalls::FilePlace temp = run.out.temporaryURL();
    // The output takes the source's styles, date system and theme (none when unreadable), and it
    // polls the same cancel check while writing.
    std::unique_ptr<OutputWorkbook> output =
        OutputWorkbook::init(temp, *source->styles(), source->date1904(), sourceThemeBytes(*source));
    output->setCancelled(control.isCancelled);
    bool committed = false;
    try {
        const std::unique_ptr<SourceBinding> binding = output->bind(source);
        binding->formulaCtx = splitContext(*source, sheet);
        // When the output had to change the name, the kept sheet's own references are rewritten to
        // the new name through renames.
        const std::string outName = output->uniqueSheetName(sheet.name);
        if (outName != sheet.name) binding->formulaCtx.renames[caseInsensitiveKey(sheet.name)] = outName;
        // Defined names are copied before the sheet; clashing names are renamed after it, with the
        // source sheet's index paired with 0.
        output->copyDefinedNamesForSplit(*binding, sheet);
        copyWholeSheet(*output, *binding, sheet, outName);
        output->renameConflictingNames(*binding, {{sheet.index, 0}});
        if (source->hasVBA())
            output->note(Severity::dropped, std::nullopt,
                         "Macros were not copied because each result is an .xlsx file. Keep the original .xlsm if "
                         "you still need them.");
        // The general pivot note is added only when no note about a particular pivot table ("Pivot
        // table '...") was already given.
        if (source->hasPivotCaches() &&
            std::none_of(output->notes().begin(), output->notes().end(),
                         [](const ReportNote& note) { return note.message.starts_with("Pivot table '"); }))
            output->note(Severity::dropped, std::nullopt,
                         "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate "
                         "the pivot in Excel from the data.");
        output->finish();
        // Set before commit, so the catch below leaves cleanup of a failed commit to the commit
        // itself.
        committed = true; // the commit removes the temporary file itself when it fails
        run.out.commit(temp, MergeNaming::sheetFileBase(source->url(), sheet.name), "xlsx",
                       "sheet " + sheet.name + " of " + fileName);
    } catch (...) {
        // Any failure before the commit discards the half-written zip; the rethrow ends the whole
        // run, a cancel included.
        if (!committed) output->zip().discard();
        throw;
    }
    OperationReport& report = run.out.report;
    // A note that several sheets raise reaches the run report once.
    for (const ReportNote& note : output->notes())
        if (!ReportNote::isListed(report.notes, note)) report.notes.push_back(note);
    report.count("sheets", 1);
    ++run.written;
}

// i is this input's position and n the number of inputs; both only scale progress.
void splitInput(SplitState& run, const std::filesystem::path& url, std::size_t i, std::size_t n) {
    if (run.control.isCancelled()) throw CorvalenError::cancelled();
    OperationReport& report = run.out.report;
    const std::string fileName = FileIO::displayName(url);
    std::shared_ptr<SourceWorkbook> source;
    // Only a CorvalenError from opening turns into a skipped input with its reason; other
    // exceptions propagate.
    try {
        source = SourceWorkbook::open(url);
    } catch (const CorvalenError& error) {
        report.skippedInputs.push_back({fileName, error.reasonAbout(fileName)});
        return;
    }
    const std::vector<SheetRef> worksheets = source->worksheets();
    if (worksheets.empty()) {
        report.skippedInputs.push_back({fileName, {"it has no worksheets"}});
        return;
    }
    std::vector<SheetRef> visible;
    std::vector<SheetRef> hidden;
    // Only the state "visible" counts as visible; any other state is treated as hidden.
    for (const SheetRef& sheet : worksheets) (sheet.state == "visible" ? visible : hidden).push_back(sheet);
    if (visible.empty()) {
        report.skippedInputs.push_back({fileName, {"all its sheets are hidden"}});
        return;
    }
    if (!hidden.empty()) report.notes.push_back(ReportNote{Severity::info, fileName, std::nullopt, hiddenSheetsNote(hidden)});
    // Progress example: input i=1 of n=4 with 2 visible sheets gives (0/2+1)/4 = 0.25 for the
    // first sheet and (1/2+1)/4 = 0.375 for the second.
    const double m = static_cast<double>(visible.size());
    for (std::size_t j = 0; j < visible.size(); ++j)
        writeSheet(run, source, visible[j], fileName,
                   (static_cast<double>(j) / m + static_cast<double>(i)) / static_cast<double>(n));
    // Counted only after all of its visible sheets were written; an exception from writeSheet
    // leaves this input uncounted.
    report.count("files", 1);
}

} // namespace

OperationReport splitSheets(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                            const RunControl& control) {
    // Rejected before any output folder work starts.
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook to split.");
    return runWithOutputs(folder, "Split into one file per sheet", control, [&](OutputRun& out) {
        SplitState run{control, out};
        for (std::size_t i = 0; i < inputs.size(); ++i) splitInput(run, inputs[i], i, inputs.size());
        OperationReport& report = out.report;
        // written is 0 only when every input was skipped, since each input that is not skipped
        // writes a file or throws; the error lists the skipped inputs.
        if (run.written == 0) {
            throw CorvalenError::invalidOptions(
                withSkippedInputs("None of the files could be read:", report.skippedInputs, SkippedListing::brackets));
        }
        // A cancel that arrives after the last write still fails the run.
        if (control.isCancelled()) throw CorvalenError::cancelled();
        // The "files" count is read with a fallback of 0 in case it was never set.
        const auto files = report.stats.find("files");
        report.summary = "Wrote " + std::to_string(run.written) + " file(s) from " +
                         std::to_string(files == report.stats.end() ? 0 : files->second) + " workbook(s).";
    });
}

} // namespace Corvalen
