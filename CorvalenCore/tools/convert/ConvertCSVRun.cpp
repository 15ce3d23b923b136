/*
 * Converts each delimited input into a workbook, one per file or all into a shared one, reading
 * each file's text twice. A first CSVReader pass gathers type evidence, the record count and
 * column widths. From these, each column gets a number plan, and the record count decides how many
 * sheets the file needs. A second reader then runs once through the text while addGeneratedSheet
 * fills the sheets in turn. RunState carries the options, the open workbook and the report from
 * file to file; runAll commits the shared workbook after the last file and fails when nothing was
 * written.
 */
#include "base/Sentences.h"
#include "output/OutputRun.h"
#include "output/SheetNames.h"
#include "platform/FileIO.h"
#include "platform/UnicodeText.h"
#include "workbook/A1.h"
#include "text/CSV.h"
#include "tools/convert/Convert.h"
#include "tools/convert/ConvertedSheets.h"
#include <algorithm>
#include <optional>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;

// Files of at most this much UTF-8 text cannot fill more than one sheet.
inline constexpr std::size_t countingThresholdBytes = 1'048'576;

// `shared` is created by the first converted file when oneWorkbook is on, and runAll commits it.
// `current` lives within one convertFile call and is reset after its commit.
struct RunState {
    const CSVToXLSXOptions& options;
    const RunControl& control;
    OutputRun& out;
    OperationReport& report;
    std::optional<ConvertedWorkbook> shared;
    std::optional<ConvertedWorkbook> current; // the per-file workbook being built
};

// True when the text holds only spaces, tabs, line breaks, delimiters and quotes, so "" and
// ",,,\r\n" both count as empty.
bool isEmptyText(std::string_view text, std::uint8_t delimiter) {
    return std::all_of(text.begin(), text.end(), [delimiter](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == delimiter || b == '"';
    });
}

// Notes already listed in the report are skipped, so a note repeated by several files' workbooks
// appears once.
void appendWorkbookNotes(OperationReport& report, const OutputWorkbook& workbook) {
    for (const ReportNote& note : workbook.notes())
        if (!ReportNote::isListed(report.notes, note)) report.notes.push_back(note);
}

// Names the k-th sheet after the first (k from 0), so k=1 gives "<base> 2". Whole graphemes are
// trimmed from the end until the name is under 32 UTF-16 units, so no character is split. If the
// base is trimmed away entirely, only the suffix is left.
std::string laterSheetStem(const std::string& base, std::int64_t k) {
    const std::string suffix = " " + std::to_string(k + 1);
    std::string stem = sanitizedSheetName(base);
    while (!stem.empty() && UnicodeText::utf16Length(stem + suffix) >= 32)
        stem.resize(UnicodeText::graphemePrefixBytes(stem, UnicodeText::graphemeCount(stem) - 1));
    return stem + suffix;
}

void convertFile(RunState& run, const std::filesystem::path& input, std::size_t i, std::size_t n) {
    const CSVToXLSXOptions& options = run.options;
    const RunControl& control = run.control;
    if (control.isCancelled()) throw CorvalenError::cancelled();
    const std::string fileName = FileIO::displayName(input);
    control.progress(static_cast<double>(i) / static_cast<double>(n), fileName);

    CSV::LoadedFile loaded;
    try {
        loaded = CSV::loadFile(input, options.encoding, options.delimiter);
    } catch (const CorvalenError& error) {
        // A file that cannot be loaded is reported as skipped, and the run goes on with the next
        // one.
        run.report.skippedInputs.push_back({fileName, error.reasonAbout(fileName)});
        return;
    }
    const std::string_view text = loaded.text;
    const std::uint8_t delimiter = loaded.dialect.delimiter;

    // One pass gathers the type evidence and the record count and measures the widths on the way;
    // without inference, only a file that may need more than one sheet is read to its end.
    EvidencePass evidence;
    WidthPass widthPass;
    bool widthsDone = false;
    std::int64_t counted = 0;
    const bool readToEnd = options.inferTypes || text.size() > countingThresholdBytes;
    try {
        CSVReader records(text, delimiter, CSV::maxFieldBytes, control.isCancelled);
        if (loaded.validUTF8) records.trustUTF8();
        CSVRecord record;
        while (records.next(record)) {
            // `counted` skips leading records with no non-empty field; from the first non-empty
            // record on, every record counts, blank ones included.
            if (options.inferTypes)
                gatherColumnEvidence(record, evidence);
            else if (counted > 0 || record.hasNonEmptyField())
                ++counted;
            if (widthsDone) continue;
            try {
                measureColumnWidths(record, widthPass, options.autoFilter, options.inferTypes);
            } catch (const Enough&) {
                widthsDone = true;
                if (!readToEnd) throw;
            }
        }
    } catch (const Enough&) {
    }

    // A column counts towards a mark only when its strong evidence is for that mark alone; columns
    // with both or neither count for none.
    std::int64_t dotColumns = 0, commaColumns = 0;
    for (const auto& e : evidence.evidence) {
        dotColumns += e.strongDot > 0 && e.strongComma == 0;
        commaColumns += e.strongComma > 0 && e.strongDot == 0;
    }
    std::optional<TextParsing::Decimal> chosen;
    // An explicit decimalComma option becomes the chosen mark for every column; without it,
    // `chosen` stays empty.
    if (options.decimalComma) chosen = *options.decimalComma ? TextParsing::Decimal::comma : TextParsing::Decimal::dot;
    std::vector<TextParsing::ColumnPlan> plans;
    std::vector<TextParsing::Decimal> marks;
    std::vector<TextParsing::NumberRules> rules;
    for (std::size_t p = 0; p < evidence.evidence.size(); ++p) {
        // The label ("Column A", "Column B", …) is passed to planColumn with the column's
        // evidence.
        const std::string label = "Column " + A1::columnLetters(static_cast<std::int64_t>(p) + 1);
        plans.push_back(TextParsing::planColumn(evidence.evidence[p], dotColumns, commaColumns, chosen,
                                                options.longDigitsAsNumbers, label));
        marks.push_back(plans.back().mark);
        rules.push_back(plans.back().rules);
    }

    std::vector<double> widths;
    widths.reserve(widthPass.raw.size());
    for (const double raw : widthPass.raw) widths.push_back(columnWidth(raw));

    // The skip happens before any workbook is made, so an empty file creates none and cannot start
    // the shared workbook.
    if (isEmptyText(text, delimiter)) {
        run.report.skippedInputs.push_back(
            {fileName, Sentences::aboutItsFile(fileName, " is empty: there is nothing in it to convert")});
        return;
    }

    OutputWorkbook* workbook = nullptr;
    if (options.oneWorkbook) {
        // Only the first file that gets this far creates the shared workbook, so skipped files
        // alone never create it.
        if (!run.shared) run.shared = newConvertedWorkbook(run.out.temporaryURL(), control);
        workbook = run.shared->workbook.get();
    } else {
        run.current = newConvertedWorkbook(run.out.temporaryURL(), control);
        workbook = run.current->workbook.get();
    }
    workbook->setCurrentFile(fileName);
    ConvertedFormats formats = convertedFormats(*workbook);

    // The first record is the header. For example, 5 records give 4 data rows and one sheet, and 0
    // or 1 record still give one sheet. 2·dataRowsPerSheet + 1 data rows give 3 sheets.
    const std::int64_t count = options.inferTypes ? evidence.count : counted;
    const std::int64_t dataRows = std::max<std::int64_t>(count - 1, 0);
    const std::int64_t sheetCount = dataRows == 0 ? 1 : (dataRows + dataRowsPerSheet - 1) / dataRowsPerSheet;

    // The output file keeps the input's name as it is; texts inside the workbook must be UTF-8.
    const std::string stem = input.filename().stem().string();
    const std::string base = UnicodeText::repairUTF8(stem);
    std::string firstSheet;
    std::int64_t converted = 0, textsCut = 0, recordCount = 0;
    // One reader runs through the file: each sheet goes on where the previous one stopped.
    CSVReader reader(text, delimiter, CSV::maxFieldBytes, control.isCancelled);
    if (loaded.validUTF8) reader.trustUTF8();
    std::size_t headerAt = 0;
    for (std::int64_t k = 0; k < sheetCount; ++k) {
        // The first sheet keeps the file's name and later ones take laterSheetStem;
        // uniqueSheetName resolves clashes with sheets already in a shared workbook.
        const std::string name = workbook->uniqueSheetName(k == 0 ? base : laterSheetStem(base, k));
        if (k == 0) firstSheet = name;
        ConvertedRows state;
        // Sheet k covers data rows from k·dataRowsPerSheet to (k+1)·dataRowsPerSheet, counted from
        // 0.
        state.start = k * dataRowsPerSheet;
        state.end = (k + 1) * dataRowsPerSheet;
        state.fileName = fileName;
        state.options = &options;
        state.formats = &formats;
        state.marks = &marks;
        state.rules = &rules;
        // `converted` points at one counter shared by every sheet of the file.
        state.converted = &converted;
        state.workbook = workbook;
        state.stageAhead = true;
        state.headerAt = headerAt;
        const auto counts = workbook->addGeneratedSheet(
            name, widths, options.freezeHeader ? 1 : 0, options.autoFilter ? A1::maxRows : 0,
            [&](OutputWorkbook::RowCallback row) {
                generateConvertedRows(reader, text, delimiter, state, row);
            });
        // The header position left by the rows generator is carried into the next sheet's state.
        headerAt = state.headerAt;
        textsCut += counts.textsCut;
        // recordCount takes the value from the last sheet's state; the report and the dialect text
        // use it as the file's row count.
        recordCount = state.count;
        if (k >= 1)
            workbook->note(Severity::info, name,
                           "Continues " + firstSheet +
                               ": Excel holds 1,048,576 rows per sheet, so this file runs over " +
                               std::to_string(sheetCount) + " sheets. The header row is repeated on each.");
    }

    // Plan notes, the cut-text note and the encoding note are all attached to the first sheet.
    for (const auto& plan : plans)
        if (plan.note) workbook->note(plan.note->severity, firstSheet, plan.note->text);
    if (textsCut > 0)
        workbook->note(Severity::warning, firstSheet,
                       countedNoun(textsCut, "cell") + " held more than Excel's limit of 32,767 characters per cell and " +
                           (textsCut == 1 ? "was" : "were") +
                           " cut. The rest of that text is not in the workbook; it is still in the CSV file.");
    if (loaded.dialect.encoding == TextEncoding::windows1252)
        workbook->note(Severity::info, firstSheet, "The file was read as Windows-1252 text (it is not valid UTF-8).");

    run.report.count("rows", recordCount);
    run.report.count("files", 1);

    const std::string dialectText = std::to_string(recordCount) + " row(s), " +
                                    std::string(CSV::delimiterName(delimiter)) + "-separated, " +
                                    std::string(displayName(loaded.dialect.encoding));
    // In one workbook, a file adds only an info note to the report, without the converted-values
    // count; committing happens once, in runAll.
    if (options.oneWorkbook) {
        run.report.notes.push_back(ReportNote{Severity::info, fileName, firstSheet, dialectText});
        return;
    }
    std::string description = dialectText;
    if (converted > 0) description += ", " + std::to_string(converted) + " value(s) became numbers or dates";
    // finish completes the workbook at run.current->url before commit takes that file as an output
    // named after the input's stem.
    workbook->finish();
    run.out.commit(run.current->url, stem, "xlsx", description);
    appendWorkbookNotes(run.report, *workbook);
    run.current.reset();
}

void runAll(RunState& run, const std::vector<std::filesystem::path>& inputs) {
    for (std::size_t i = 0; i < inputs.size(); ++i) convertFile(run, inputs[i], i, inputs.size());
    // If every file was skipped, `shared` was never made and nothing is committed here.
    if (run.options.oneWorkbook && run.shared) {
        OutputWorkbook& workbook = *run.shared->workbook;
        const std::string description = countedNoun(static_cast<std::int64_t>(workbook.sheets().size()), "sheet");
        workbook.finish();
        run.out.commit(run.shared->url, run.options.outputName, "xlsx", description);
        appendWorkbookNotes(run.report, workbook);
        run.shared.reset();
    }
    // A run that committed nothing throws, listing the skipped files with their reasons.
    if (run.report.outputs.empty()) {
        throw CorvalenError::invalidOptions(
            withSkippedInputs("None of the files could be read:", run.report.skippedInputs, SkippedListing::brackets));
    }
    run.report.summary = "Wrote " + std::to_string(run.report.outputs.size()) + " workbook(s).";
}

} // namespace

OperationReport convertCSVToXLSX(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                                 const CSVToXLSXOptions& options, const RunControl& control) {
    // Empty input is refused before any output run starts.
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one CSV file.");
    return runWithOutputs(folder, "CSV to XLSX", control, [&](OutputRun& out) {
        RunState run{options, control, out, out.report, {}, {}};
        runAll(run, inputs);
    });
}

} // namespace Corvalen
