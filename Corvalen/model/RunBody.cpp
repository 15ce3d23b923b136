/*
 * Turns a run snapshot into one engine call off the main thread and folds every way it can end
 * into a RunOutcome. performRun opens the journal scope, checkedRun checks the output folder, and
 * callEngine picks the engine entry from the tool and its mode. Each step throws CorvalenError to
 * stop, and performRun sorts the throws by kind.
 */
#include "model/RunBody.h"

#include "model/OutputFolderCheck.h"
#include "output/RunJournal.h"

namespace Corvalen {
namespace {

// Ends the run's journal on every way out of the body.
struct JournalScope {
    // Begins in the constructor and ends in the destructor, so a throw from the folder check or
    // the engine still ends the journal before performRun's handlers run.
    explicit JournalScope(const std::filesystem::path& folder) { RunJournal::begin(folder); }
    ~JournalScope() { RunJournal::end(); }
    // Copies are deleted because a copy's destructor would call RunJournal::end a second time.
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;
};

// Turns an empty engine entry into an unsupported error instead of calling it. It returns the same
// reference so that the call can follow inline.
template <class Call> const Call& available(const Call& call) {
    if (!call) throw CorvalenError::unsupported("This tool cannot run in this build of Corvalen.");
    return call;
}

OperationReport callEngine(const RunSnapshot& s, const EngineCalls& engine, const RunControl& control) {
    const auto& in = s.inputs;
    const auto& out = s.outputFolder;
    switch (s.tool) {
    case Tool::merge:
        if (s.merge.mode == MergeMode::workbook)
            return available(engine.mergeWorkbooks)(in, out, workbookOptions(s.merge), control);
        return available(engine.stack)(in, out, stackOptions(s.merge), control);
    case Tool::split:
        // rowsOptions gives options only for a by-column split that has a column, or for
        // every-N-rows. None means either per sheet or a missing column, and the mode check below
        // tells the two apart.
        if (const auto options = rowsOptions(s.split)) return available(engine.splitRows)(in, out, *options, control);
        // A split by column without a column must not quietly become a split per sheet.
        if (s.split.mode == SplitMode::byColumn)
            throw CorvalenError::invalidOptions("Choose the column to split by.");
        return available(engine.splitSheets)(in, out, control);
    case Tool::compare:
        // Only the first two inputs are compared; extra inputs are not rejected here.
        if (in.size() < 2) throw CorvalenError::invalidOptions("Compare needs two workbooks. Add one more.");
        return available(engine.compare)(in[0], in[1], out, compareOptions(s.compare), control);
    case Tool::clean:
        // Clean, Find and Replace, and XLSX-to-CSV also take the sheet names of all inputs from
        // the snapshot.
        return available(engine.cleanWorkbooks)(in, out, cleanOptions(s.clean, s.allSheetNames), control);
    case Tool::findReplace:
        return available(engine.findReplace)(in, out, findOptions(s.find, s.allSheetNames), control);
    case Tool::convert:
        if (s.convert.mode == ConvertMode::csvToXlsx)
            return available(engine.convertCSVToXLSX)(in, out, csvToXlsxOptions(s.convert), control);
        return available(engine.convertXLSXToCSV)(in, out, xlsxToCsvOptions(s.convert, s.allSheetNames), control);
    }
    // Reached only by a Tool value outside the listed cases, which falls through the switch.
    throw CorvalenError::unsupported("This tool cannot run in this build of Corvalen.");
}

OperationReport checkedRun(const RunSnapshot& s, const EngineCalls& engine, const RunControl& control,
                           const CaseSensitivity& caseSensitive) {
    // The check runs before callEngine, so a folder problem reaches the user as an invalid-options
    // error and no engine entry is called.
    if (auto problem = outputFolderProblem(s.outputFolder, s.inputs, caseSensitive))
        throw CorvalenError::invalidOptions(*problem);
    return callEngine(s, engine, control);
}

} // namespace

RunOutcome performRun(const RunSnapshot& snapshot, const EngineCalls& engine, const RunControl& control,
                      const CaseSensitivity& caseSensitive) {
    RunOutcome outcome;
    try {
        // Opened inside the outer try so that a throw from RunJournal::begin is also caught and
        // never leaves performRun.
        JournalScope journal(snapshot.journalDirectory);
        try {
            outcome.report = checkedRun(snapshot, engine, control, caseSensitive);
        } catch (const CorvalenError& error) {
            // A cancel is not an error. It sets only the flag and leaves both report and errorText
            // empty.
            if (error.kind() == CorvalenError::Kind::cancelled)
                outcome.cancelled = true;
            else
                outcome.errorText = error.description();
        } catch (const std::exception& error) {
            outcome.errorText = error.what();
        }
    } catch (...) {
        // Nothing but an error of no known kind gets here.
        outcome = RunOutcome{};
        outcome.errorText = "The run stopped because of an unexpected error.";
    }
    return outcome;
}

} // namespace Corvalen
