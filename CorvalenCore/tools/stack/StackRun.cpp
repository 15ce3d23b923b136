/*
 * Runs the Stack tool in three stages. First it collects every input's sheets with their headers
 * and named columns. Then it checks the column and row limits. Then it copies each source into a
 * rows spool and writes the stacked workbook around it. At most one source workbook is open at a
 * time: HeldWorkbook carries it from the row check into the first copy. Collection scans only the
 * first rows of each sheet. When a copy meets what that scan missed it throws UnscannedContent,
 * and runStack restores the report and starts again with whole-sheet scans.
 */
#include "tools/stack/ColumnUnion.h"
#include "tools/stack/RowsSpool.h"
#include "tools/stack/StackOptions.h"
#include "tools/stack/StackRowCount.h"
#include "tools/stack/StackSheets.h"
#include "tools/stack/StackedSheetWriter.h"
#include "tools/stack/StackedSourceCopy.h"
#include "tools/stack/UnnamedColumns.h"

#include "base/CorvalenError.h"
#include "base/Sentences.h"
#include "output/OutputRun.h"
#include "platform/FileIO.h"
#include "platform/Region.h"
#include "platform/UnicodeText.h"
#include "workbook/A1.h"
#include "workbook/StyleText.h"

#include <algorithm>
#include <set>

namespace Corvalen {

namespace {

using Severity = ReportNote::Severity;

constexpr std::int64_t maxSheetRows = A1::maxRows;
constexpr std::int64_t maxSheetColumns = A1::maxColumns;

// Only ASCII capitals are lowered, so "CSV" and "Csv" both match "csv". A path with no extension
// gives an empty string and is tried as a workbook.
std::string lowerExtension(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension;
}

// Rows below each header that the first reading of a sheet looks at for unnamed columns and shared
// formulas. A sheet whose first rows show neither is read through only once, by its copy, which
// checks the rest: the scan of whole sheets was a quarter of a run's work (bench-stack).
constexpr std::int64_t firstRowsScanned = 1'000;

// Stage 1: the source sheets of every input, with their headers; text files and files that do
// not open are skipped. `wholeSheets` reads every sheet through for unnamed columns.
std::vector<StackSource> collectSources(const std::vector<std::filesystem::path>& inputs, const StackOptions& options,
                                        const RunControl& control, OperationReport& report, bool wholeSheets) {
    std::vector<StackSource> sources;
    auto cancelled = [&control] { return control.isCancelled(); };
    for (const std::filesystem::path& input : inputs) {
        // Cancellation is checked between inputs; within a sheet the scans use `cancelled`.
        if (control.isCancelled()) throw CorvalenError::cancelled();
        const std::string name = FileIO::displayName(input);
        const std::string extension = lowerExtension(input);
        // Text inputs are listed as skipped with advice, not notes, and never opened.
        if (extension == "csv" || extension == "tsv" || extension == "txt") {
            report.skippedInputs.push_back(
                {name, Sentences::aboutItsFile(name, " is a text file.",
                                               "Stack works on workbooks: convert it to .xlsx first (Convert tool, "
                                               "CSV to XLSX), then stack the results.")});
            continue;
        }
        std::shared_ptr<SourceWorkbook> workbook;
        try {
            workbook = SourceWorkbook::open(input);
        } catch (const CorvalenError& error) {
            report.skippedInputs.push_back({name, error.reasonAbout(name)});
            continue;
        }
        const std::string label = workbook->fileName();
        for (const SheetRef& sheet : stackSheets(*workbook, label, options)) {
            // No cancel callback is passed to detection here, unlike the naming calls below.
            std::optional<HeaderInfo> header = detectHeader(*workbook, sheet, options.headerRow);
            if (!header || header->cells.empty()) {
                report.note({Severity::dropped, label, sheet.name,
                             "This sheet was left out because no header row was found. Set the header row number "
                             "under Options and try again."});
                continue;
            }
            const HeaderInfo detected = *header;
            SheetScanFacts facts;
            // A cap of firstRowsScanned rows, or none at all when wholeSheets asks for full scans.
            const std::optional<std::int64_t> scanned = wholeSheets ? std::nullopt : std::optional(firstRowsScanned);
            std::vector<std::int64_t> named = nameUnnamedColumns(*header, *workbook, sheet, cancelled, scanned, &facts);
            // facts.wholeSheet tells whether the capped scan reached the sheet's end anyway. When
            // it did not, and the first rows showed unnamed columns or shared formulas, the sheet
            // is scanned again in full. The header is reset first because the first naming already
            // changed it.
            if (!facts.wholeSheet && (!named.empty() || facts.sharedFormulaSeen)) {
                // The rows further down may add to what the first ones show.
                *header = detected;
                named = nameUnnamedColumns(*header, *workbook, sheet, cancelled, std::nullopt, &facts);
            }
            if (!named.empty()) report.note({Severity::info, label, sheet.name, unnamedColumnsMessage(named, true)});
            // The sheet's facts travel with the source so its copy can tell what the collection
            // scan covered.
            sources.push_back({input, label, workbook, sheet, std::move(*header), std::move(named),
                               facts.sharedFormulaSeen, facts.wholeSheet});
        }
        // Only one workbook stays open: each holds its shared strings, which may be large.
        for (StackSource& source : sources) source.wb.reset();
    }
    return sources;
}

// The one workbook open after the sources are collected, and the input it came from.
struct HeldWorkbook {
    std::filesystem::path url;
    std::shared_ptr<SourceWorkbook> workbook;
};

// The workbook of a source, opened again only when the one held is another input's.
SourceWorkbook& reopened(const StackSource& source, HeldWorkbook& held) {
    // Sources are in input order, so the sources of one input reuse its workbook, and each input
    // opens once per pass over the sources.
    if (!held.workbook || held.url != source.url) {
        // The old workbook is released before the next one opens, so two are never held at once.
        held.workbook.reset();
        held.workbook = SourceWorkbook::open(source.url);
        held.url = source.url;
    }
    return *held.workbook;
}

void checkColumnLimit(std::int64_t unionWidth, std::int64_t sourceColumns) {
    // The source columns count against the same limit as the data columns, so a union that fits
    // alone can still fail once one or two source columns are added.
    if (unionWidth + sourceColumns <= maxSheetColumns) return;
    std::string message = "These sheets have " + std::to_string(unionWidth) + " different column headings";
    if (sourceColumns != 0)
        message += " (plus " + std::to_string(sourceColumns) + " source column" + (sourceColumns == 1 ? "" : "s") + ")";
    message += ", and Excel's limit is 16,384 columns. Check that the header row is the right one, or stack fewer sheets.";
    throw CorvalenError::tooLarge(message);
}

void checkRowLimit(const std::vector<StackSource>& sources, const RunControl& control,
                   HeldWorkbook& held) {
    auto cancelled = [&control] { return control.isCancelled(); };
    // The estimate trusts each sheet's dimension and counts row elements only where a sheet has
    // none.
    std::int64_t estimate = 0;
    for (const StackSource& source : sources) {
        SourceWorkbook& workbook = reopened(source, held);
        std::optional<std::int64_t> rows = dimensionDataRows(workbook, source.sheet, source.header.row);
        if (!rows) {
            if (control.isCancelled()) throw CorvalenError::cancelled();
            rows = countDataRows(workbook, source.sheet, source.header.row, cancelled);
        }
        estimate += *rows;
    }
    // The +1 is the output's header row. Only an estimate over the limit makes every sheet be
    // counted, since a dimension can claim more rows than the sheet holds; the run fails only on
    // the counted total.
    if (estimate + 1 <= maxSheetRows) return;
    std::int64_t total = 0;
    for (const StackSource& source : sources) {
        if (control.isCancelled()) throw CorvalenError::cancelled();
        total += countDataRows(reopened(source, held), source.sheet, source.header.row, cancelled);
    }
    if (total + 1 > maxSheetRows)
        throw CorvalenError::tooLarge("These sheets add up to " + Region::groupedIntegerOf(total, "en_US") +
                                      " data rows and Excel's limit is 1,048,576 rows in one sheet. Nothing was "
                                      "written. Stack the files in smaller groups, or use Split first.");
}

std::optional<std::string> themeBytes(const SourceWorkbook& workbook) {
    // A theme part that is missing or cannot be read leaves the output without the first source's
    // theme instead of failing the run.
    if (!workbook.themePart()) return std::nullopt;
    try {
        return workbook.package().partData(*workbook.themePart(), OutputWorkbook::wholePartCap);
    } catch (...) {
        return std::nullopt;
    }
}

// The source columns' widths join the first source's, ordered by their first column.
void addSourceColumnWidths(XElement& cols, std::int64_t firstColumn, std::int64_t count) {
    // Each source column gets its own col of width 24, and then every col is stable-sorted by min.
    // A col without a parsable min sorts first as 0, and cols with equal min keep their order.
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string column = std::to_string(firstColumn + i);
        cols.append(XElement("col", {{"min", column}, {"max", column}, {"width", "24"}, {"customWidth", "1"}}));
    }
    std::vector<XElement> children = cols.elements();
    std::vector<std::pair<std::int64_t, XElement>> keyed;
    for (const XElement& col : children) {
        const std::optional<std::string> min = col.attr("min");
        keyed.emplace_back(min ? StyleText::parseInteger(*min).value_or(0) : 0, col);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<XElement::Child> sorted;
    for (auto& [key, col] : keyed) sorted.emplace_back(col);
    cols.setChildNodes(sorted);
}

// The notes after the copy: what a stacked sheet never carries, missing columns, rows above headers.
void addClosingNotes(OutputWorkbook& output, const std::vector<StackSource>& sources, const ColumnUnion& columns) {
    output.note(Severity::info, std::nullopt,
                "Conditional formatting, data validation, tables, images, charts, comments and defined names are not "
                "carried into a stacked sheet; cell formats, formulas where they can follow, merged cells and column "
                "widths are.");
    auto rowsAboveNote = [&output](const StackSource& source) {
        // A header on row 4 gives "The 3 rows above the header ... were not copied"; a header on
        // row 1 gives no note.
        const std::int64_t above = source.header.row - 1;
        if (above < 1) return;
        output.note(Severity::dropped, source.sheet.name,
                    "The " + std::to_string(above) + " row" + (above == 1 ? "" : "s") +
                        " above the header (for example a title) " + (above == 1 ? "was" : "were") + " not copied.");
    };
    const std::size_t width = columns.names.size();
    // Unlike the preview, missing here means every union column this source does not reach,
    // including ones only later sources bring. The first source gets no missing-columns note, and
    // its rows-above note comes last.
    for (std::size_t i = 1; i < sources.size(); ++i) {
        const StackSource& source = sources[i];
        output.setCurrentFile(source.label);
        std::vector<char> reached(width + 1, 0);
        for (const auto& [column, position] : columns.perSource[i]) reached[static_cast<std::size_t>(position)] = 1;
        std::vector<std::string> missing;
        for (std::size_t p = 1; p <= width; ++p)
            if (!reached[p]) missing.push_back(columns.names[p - 1]);
        if (!missing.empty()) {
            std::string message = "Columns missing in " + source.label + ": ";
            // At most eight names are listed; a ninth or more shows as ", ...".
            for (std::size_t k = 0; k < missing.size() && k < 8; ++k) {
                if (k > 0) message += ", ";
                message += missing[k];
            }
            if (missing.size() > 8) message += ", ...";
            output.note(Severity::info, source.sheet.name, message);
        }
        rowsAboveNote(source);
    }
    // Notes go to the current file, so the first source's file is set again before its note.
    output.setCurrentFile(sources.front().label);
    rowsAboveNote(sources.front());
}

// Stages 2 and 3: the limits, the copies into the rows spool, the stacked workbook and its commit.
void stackSources(OutputRun& run, const std::vector<StackSource>& sources, const StackOptions& options,
                  const RunControl& control) {
    OperationReport& report = run.report;
    // With no sources the error wording depends on whether inputs were skipped: skipped inputs are
    // listed in it.
    if (sources.empty()) {
        if (report.skippedInputs.empty()) throw CorvalenError::invalidOptions("No sheet with a header row was found.");
        throw CorvalenError::invalidOptions(
            withSkippedInputs("Nothing could be stacked.", report.skippedInputs, SkippedListing::colon));
    }

    std::vector<HeaderInfo> headers;
    headers.reserve(sources.size());
    for (const StackSource& source : sources) headers.push_back(source.header);
    const ColumnUnion columns = unionColumns(headers);
    const auto unionWidth = static_cast<std::int64_t>(columns.keys.size());
    // k is the number of source columns, 0 to 2, for file name and sheet name.
    const std::int64_t k = (options.addSourceFile ? 1 : 0) + (options.addSourceSheet ? 1 : 0);
    checkColumnLimit(unionWidth, k);
    HeldWorkbook held;
    // Both limits are checked before any output file exists, so a run too large for one sheet
    // creates nothing.
    checkRowLimit(sources, control, held);

    // The workbook and the spool each get their own temporary place. Only the workbook is
    // committed, and the spool's file goes when rows is destroyed.
    const FileCalls::FilePlace workbookURL = run.temporaryURL();
    RowsSpool rows(run.temporaryURL(), run.folder());
    const StackSource& first = sources.front();
    // The first source's workbook supplies the output's styles, date system, theme and sheet look.
    const SourceWorkbook& firstWorkbook = reopened(first, held);
    StackedSheetFrame frame;
    frame.look = readSheetLook(firstWorkbook, first.sheet);
    frame.freezeHeader = options.freezeHeader;
    std::unique_ptr<OutputWorkbook> output =
        OutputWorkbook::init(workbookURL, *firstWorkbook.styles(), firstWorkbook.date1904(), themeBytes(firstWorkbook));
    try {
        output->setCancelled(control.isCancelled);
        const std::string sheetName = output->uniqueSheetName(options.sheetName);
        StackCopySetup setup;
        setup.sourceCount = sources.size();
        setup.columns = &columns;
        setup.options = &options;
        // With sourceColumnsFirst, a union of 5 and both source columns puts the sources in 1..2
        // and the data in 3..7. Otherwise the data is in 1..5 and the sources in 6..7.
        setup.dataOffset = options.sourceColumnsFirst ? k : 0;
        setup.firstSourceColumn = options.sourceColumnsFirst ? 1 : unionWidth + 1;
        setup.output = output.get();
        setup.sheetName = sheetName;
        setup.headerStyle = output->styles().derivedXf(0, std::nullopt, std::nullopt, true, false);
        setup.rows = &rows;
        setup.control = &control;

        StackRunState state;
        // The first copy takes over the workbook opened last when it is the first source's.
        state.lastWorkbook = std::move(held.workbook);
        state.lastURL = held.url;
        for (std::size_t i = 0; i < sources.size(); ++i) copyStackedSource(i, sources[i], setup, state);
        // The spool's stream must be ended, and its compressed size final, before the sheet entry
        // copies its file between the deflated head and tail.
        state.bindings.clear();
        state.lastWorkbook.reset();
        rows.close();

        // state.cols holds the first source's column widths when its sheet had any; otherwise an
        // empty cols takes the source columns' widths alone.
        frame.cols = state.cols ? *state.cols : XElement("cols");
        addSourceColumnWidths(frame.cols, setup.firstSourceColumn, k);
        // nextRow is the next free row and the header is row 1, so lastRow counts the header: 101
        // here means 100 data rows.
        frame.lastRow = state.nextRow - 1;
        frame.columnCount = unionWidth + k;
        frame.merges = std::move(state.merges);
        // The callback runs while the zip writes the sheet entry, so frame and rows must outlive
        // addSheetEntry.
        output->addSheetEntry(sheetName, [&](ZipFileWriter& zip, const std::string& part) {
            writeStackedSheet(zip, part, frame, rows);
        });

        addClosingNotes(*output, sources, columns);
        output->finish();
    } catch (...) {
        // Any failure after the output is started discards its zip before the error goes on, so no
        // partial workbook stays behind.
        output->zip().discard();
        throw;
    }

    std::set<std::string> labels;
    for (const StackSource& source : sources) labels.insert(source.label);
    // A stack with only header content has lastRow 1 and reports 0 data rows rather than -0 or a
    // negative.
    const std::int64_t dataRows = std::max<std::int64_t>(0, frame.lastRow - 1);
    const auto sheetCount = static_cast<std::int64_t>(sources.size());
    const auto fileCount = static_cast<std::int64_t>(labels.size());
    // The commit comes after finish, and the notes are taken from the output only once the file is
    // in place.
    const std::filesystem::path committed =
        run.commit(workbookURL, options.outputName, "xlsx",
                   countedNoun(dataRows, "data row") + ", " + countedNoun(unionWidth, "column") + " from " +
                       countedNoun(sheetCount, "sheet"));
    for (ReportNote& note : output->takeNotes()) report.notes.push_back(std::move(note));
    report.count("rows", dataRows);
    report.count("sheets", sheetCount);
    report.count("files", fileCount);
    report.summary = "Stacked " + countedNoun(sheetCount, "sheet") + " from " + countedNoun(fileCount, "file") +
                     " into " + FileIO::displayName(committed) + ".";
}

void runStack(OutputRun& run, const std::vector<std::filesystem::path>& inputs, const StackOptions& options,
              const RunControl& control) {
    // A copy of the report before collection, which adds skipped inputs and notes. Restoring it
    // keeps the second pass from listing them twice.
    const OperationReport collectedNothing = run.report;
    try {
        stackSources(run, collectSources(inputs, options, control, run.report, false), options, control);
    } catch (const UnscannedContent&) {
        // A sheet holds further down what its first rows did not show: every sheet is read through
        // first, and the stack is made again from the start.
        run.report = collectedNothing;
        stackSources(run, collectSources(inputs, options, control, run.report, true), options, control);
    }
}

} // namespace

OperationReport stack(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& folder,
                      const StackOptions& options, const RunControl& control) {
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook to merge.");
    return runWithOutputs(folder, "Merge into one sheet", control,
                          [&](OutputRun& run) { runStack(run, inputs, options, control); });
}

} // namespace Corvalen
