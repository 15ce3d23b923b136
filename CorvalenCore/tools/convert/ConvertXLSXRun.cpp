/*
 * Converts each input workbook's chosen worksheets into one CSV or TSV file per sheet inside an
 * output run. convertXLSXToCSV builds a Run that holds the output run, its report, the options,
 * the control and the requested sheet names as text keys. runAll passes each input to
 * convertWorkbook, which opens it and picks its sheets, and writeSheet streams each sheet's XML
 * through a SheetCSVWriter into its own temporary file before committing it. An input that cannot
 * be opened or has no worksheets is recorded as skipped, and the run fails only when no output was
 * written at all. Progress is spread evenly over the files and over the chosen sheets within each
 * file.
 */
#include "output/OutputRun.h"
#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "platform/UnicodeText.h"
#include "text/CSVEncoding.h"
#include "tools/convert/Convert.h"
#include "tools/convert/SheetCSVWriter.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <unistd.h>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;

// A failed write or close carries the system's reason in the engine's one error type.
[[noreturn]] void throwErrno(int error) { throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(error)); }

// The temporary file of one sheet, closed on every way out. A failed run removes it unless it was
// committed.
class SheetTemporaryFile {
public:
    // Creates the file exclusively; throws cannotWrite naming the folder.
    SheetTemporaryFile(FileCalls::FilePlace path, const std::filesystem::path& folder) : path_(std::move(path)) {
        // createExclusive returns an errno value, zero on success, and refuses a path that already
        // exists rather than overwriting it.
        if (const int error = FileCalls::createExclusive(path_, 0666, fd_))
            throw CorvalenError::cannotWrite("\"" + FileIO::displayName(folder) + "\" refused a new file because " +
                                             CorvalenError::reasonForErrno(error));
    }
    // Copying is deleted so that one descriptor can never be owned, and closed, by two objects.
    SheetTemporaryFile(const SheetTemporaryFile&) = delete;
    SheetTemporaryFile& operator=(const SheetTemporaryFile&) = delete;

    // writeFully reports failure as an errno value, which throwErrno turns into cannotWrite.
    void write(std::string_view bytes) {
        if (const int error = FileIO::writeFully(fd_.get(), bytes.data(), bytes.size())) throwErrno(error);
    }
    // Closes the finished file, ready for the commit.
    void close() {
        // release takes the descriptor out of fd_ before closing it, so it is not closed a second
        // time on destruction; a failing close, which can report an earlier write's failure, still
        // throws.
        if (::close(fd_.release()) != 0) throwErrno(errno);
    }
    const FileCalls::FilePlace& path() const { return path_; }

private:
    FileCalls::FilePlace path_;
    FileIO::UniqueFd fd_;
};

// The count picks the wording: 1 gives "1 text cell starts ... in front of it", 3 gives "3 text
// cells start ... in front of them". The off case leaves the switch and gets the last message,
// which says the cells were left as they are.
std::string guardNoteText(CSVFormulaGuard guard, std::int64_t count) {
    const std::string opening = count == 1 ? "1 text cell starts" : std::to_string(count) + " text cells start";
    const std::string pronoun = count == 1 ? "it" : "them";
    switch (guard) {
    case CSVFormulaGuard::quote:
        return opening + " with = + - or @ and could run as a formula when the CSV is opened in Excel. Corvalen put a ' in front of " +
               pronoun + ". You can change this under Options.";
    case CSVFormulaGuard::tab:
        return opening +
               " with = + - or @ and could run as a formula when the CSV is opened in Excel. Corvalen put a tab character in front of " +
               pronoun + ". You can change this under Options.";
    case CSVFormulaGuard::off: break;
    }
    return opening + " with = + - or @ and may run as a formula when the CSV is opened in Excel. They were written as they are, "
                     "because protection is switched off.";
}

// The per-call state shared by runAll, convertWorkbook and writeSheet. It holds only references,
// so it must not outlive the arguments of convertXLSXToCSV.
struct Run {
    Run(OutputRun& out, const XLSXToCSVOptions& options, const RunControl& control)
        : out(out), report(out.report), options(options), control(control) {}
    OutputRun& out;
    OperationReport& report;
    const XLSXToCSVOptions& options;
    const RunControl& control;
    // Empty (nullopt) when no sheets were named, in which case no sheet is filtered by name.
    std::optional<std::set<std::string>> chosen; // text keys of options.sheets
};

void writeSheet(Run& run, SourceWorkbook& workbook, const std::vector<NumFmt::DateKind>& dateKinds,
                const SheetRef& sheet, const std::string& base, double fraction) {
    const XLSXToCSVOptions& options = run.options;
    // Cancellation is checked before each sheet, not only once per workbook.
    if (run.control.isCancelled()) throw CorvalenError::cancelled();
    const std::string fileName = FileIO::displayName(workbook.url());
    run.control.progress(fraction, fileName + " - " + sheet.name);

    SheetTemporaryFile temp(run.out.temporaryURL(), run.out.folder());
    // Encoding the empty string gives only the encoding's leading mark, if it has one; it is
    // written once here, at the start of the file.
    if (const std::string mark = CSV::encode("", options.encoding).bytes; !mark.empty()) temp.write(mark);

    auto sink = [&temp](std::string_view bytes) { temp.write(bytes); };
    SheetCSVWriter::Setup setup;
    setup.sharedStrings = &workbook.sharedStrings();
    setup.dateKinds = dateKinds;
    setup.date1904 = workbook.date1904();
    setup.delimiter = options.delimiter;
    // Without an explicit choice, a semicolon delimiter implies decimal commas and any other
    // delimiter decimal points.
    setup.decimalComma = options.decimalComma.value_or(options.delimiter == ';');
    setup.guard = options.formulaGuard;
    setup.lineEnding = options.lineEnding;
    // The mark has already been written above, so the chunks are encoded as plain UTF-8 to keep it
    // from appearing again.
    setup.chunkEncoding = options.encoding == TextEncoding::utf8BOM ? TextEncoding::utf8 : options.encoding;
    setup.fileName = fileName;
    setup.sheetName = sheet.name;
    SheetCSVWriter writer(std::move(setup), sink);

    XMLPushParser parser(fileName + ": " + sheet.part, writer);
    parser.fastCells = true;
    workbook.package().parsePart(sheet.part, run.control.isCancelled, parser);
    // The order matters: the whole part is parsed, finish is called, flush(true) forces out the
    // tail that is still under the flush threshold, and the file is closed before it is committed.
    parser.finish();
    writer.flush(true);
    temp.close();

    // rowsWritten counts the blank lines written ahead of content rows as well as the rows with
    // content.
    run.out.commit(temp.path(), base, sheetCSVExtension(options.delimiter),
                   std::to_string(writer.rowsWritten()) + " row(s) from sheet " + sheet.name);

    // Notes are added only after a successful commit, so a sheet that throws leaves no notes
    // behind.
    const auto note = [&](Severity severity, std::string message) {
        run.report.note(ReportNote{severity, fileName, sheet.name, std::move(message)});
    };
    if (writer.charactersReplaced() > 0)
        note(Severity::converted, std::to_string(writer.charactersReplaced()) + " character(s) are not in " +
                                      std::string(displayName(options.encoding)) + " and were written as ?.");
    if (writer.formulasWithoutResult() > 0)
        note(Severity::warning, std::to_string(writer.formulasWithoutResult()) +
                                    " formula(s) have no stored result (the file was never calculated) and were written "
                                    "empty. Open and save the file in Excel first.");
    if (writer.guardedTextCells() > 0) note(Severity::warning, guardNoteText(options.formulaGuard, writer.guardedTextCells()));
    if (writer.mergedCellsSeen())
        note(Severity::info,
             "Merged cells are written as their top-left value; the other cells of a merged range are empty.");
    run.report.count("sheets", 1);
}

void convertWorkbook(Run& run, const std::filesystem::path& input, std::size_t i, std::size_t n) {
    if (run.control.isCancelled()) throw CorvalenError::cancelled();
    std::shared_ptr<SourceWorkbook> workbook;
    try {
        workbook = SourceWorkbook::open(input);
    } catch (const CorvalenError& error) {
        const std::string file = FileIO::displayName(input);
        run.report.skippedInputs.push_back({file, error.reasonAbout(file)});
        return;
    }
    workbook->sharedStrings();
    const std::vector<NumFmt::DateKind> dateKinds = workbook->styles()->dateKinds();

    const std::vector<SheetRef> worksheets = workbook->worksheets();
    if (worksheets.empty()) {
        run.report.skippedInputs.push_back({FileIO::displayName(input), {"it has no worksheets"}});
        return;
    }
    std::vector<SheetRef> chosen;
    for (const SheetRef& sheet : worksheets) {
        // Any state other than "visible" counts as hidden.
        if (!run.options.includeHiddenSheets && sheet.state != "visible") continue;
        if (run.chosen && !run.chosen->contains(UnicodeText::textKey(sheet.name))) continue;
        chosen.push_back(sheet);
    }
    // The max keeps the divisor at least 1; with no chosen sheets the loop below does not run.
    const double m = static_cast<double>(std::max<std::size_t>(chosen.size(), 1));
    for (std::size_t j = 0; j < chosen.size(); ++j) {
        // With n = 2 files, i = 1 and 4 chosen sheets, sheet j = 2 reports (2/4 + 1) / 2 = 0.75.
        const double fraction = (static_cast<double>(j) / m + static_cast<double>(i)) / static_cast<double>(n);
        // The full worksheet count is passed, not the chosen count, so a workbook with several
        // sheets always gets the sheet suffix even when only one sheet is converted.
        const std::string base = sheetCSVBase(input, chosen[j].name, worksheets.size(), run.options.sheets.has_value());
        writeSheet(run, *workbook, dateKinds, chosen[j], base, fraction);
    }
    // A workbook is counted even when none of its sheets was chosen and nothing was written for
    // it.
    run.report.count("files", 1);
}

void runAll(Run& run, const std::vector<std::filesystem::path>& inputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) convertWorkbook(run, inputs[i], i, inputs.size());
    // The run fails when every input was skipped or every sheet was filtered out; the message
    // lists the skipped inputs.
    if (run.report.outputs.empty()) {
        throw CorvalenError::invalidOptions(
            withSkippedInputs("Nothing was converted.", run.report.skippedInputs, SkippedListing::brackets));
    }
    run.report.summary = "Wrote " + std::to_string(run.report.outputs.size()) + " CSV file(s).";
}

} // namespace

// For "Sales.xlsx" with sheet "Q1": three worksheets give "Sales - Q1", and one worksheet with no
// sheet list gives "Sales". stem drops only the last extension.
std::string sheetCSVBase(const std::filesystem::path& workbook, const std::string& sheet, std::size_t worksheets,
                         bool sheetsChosen) {
    std::string base = workbook.filename().stem().string();
    if (worksheets > 1 || sheetsChosen) base += " - " + sheet;
    return base;
}

std::string sheetCSVExtension(std::uint8_t delimiter) { return delimiter == '\t' ? "tsv" : "csv"; }

OperationReport convertXLSXToCSV(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                                 const XLSXToCSVOptions& options, const RunControl& control) {
    // An empty input list is rejected before any output run starts.
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook.");
    return runWithOutputs(folder, "XLSX to CSV", control, [&](OutputRun& out) {
        Run run{out, options, control};
        // The requested names are keyed with the same textKey that convertWorkbook applies to
        // sheet names, so the two compare equal.
        if (options.sheets) {
            run.chosen.emplace();
            for (const std::string& name : *options.sheets) run.chosen->insert(UnicodeText::textKey(name));
        }
        runAll(run, inputs);
    });
}

} // namespace Corvalen
