/*
 * Holds the two public entry points of the compare tool. previewCompare opens both workbooks, runs
 * the driver on a limited number of rows and returns only the result. compare runs the full driver
 * inside runWithOutputs and writes the difference workbook to a temporary place. That workbook is
 * styled from the second workbook. compare then commits the workbook under the chosen output name
 * and copies notes, counts and a summary into the report. The result is moved out of the callback
 * so it can be returned beside the report.
 */
#include "base/CorvalenError.h"
#include "output/OutputRun.h"
#include "tools/compare/CompareDriver.h"
#include "tools/compare/DifferenceWorkbook.h"

namespace Corvalen {

namespace {

// The second workbook's theme, or none when it has none or it cannot be read.
std::optional<std::string> themeOf(const SourceWorkbook& workbook) {
    // A theme that fails to read is dropped rather than failing the run; the output is then
    // written without a theme.
    if (!workbook.themePart()) return std::nullopt;
    try {
        return workbook.package().partData(*workbook.themePart(), OutputWorkbook::wholePartCap);
    } catch (...) {
        return std::nullopt;
    }
}

std::string outputDescription(const CompareResult& result) {
    // The count includes rows present on one side only, matching the report's "differences" count.
    const std::int64_t n = result.differenceCount();
    const auto m = static_cast<std::int64_t>(result.sheets.size());
    return countedNoun(n, "difference") + " in " + countedNoun(m, "sheet");
}

} // namespace

CompareResult previewCompare(const std::filesystem::path& fileA, const std::filesystem::path& fileB,
                             const CompareOptions& options, std::int64_t rows, const RunControl& control) {
    const std::shared_ptr<SourceWorkbook> first = SourceWorkbook::open(fileA);
    const std::shared_ptr<SourceWorkbook> second = SourceWorkbook::open(fileB);
    // Only the result is kept; the rest of the outcome and both opened workbooks are released on
    // return.
    return CompareDriver::compareWorkbooks(*first, *second, options, control, rows).result;
}

std::pair<OperationReport, CompareResult> compare(const std::filesystem::path& fileA,
                                                  const std::filesystem::path& fileB,
                                                  const std::filesystem::path& outputFolder,
                                                  const CompareOptions& options, const RunControl& control) {
    // Filled only when the callback reaches its last line; until then it stays
    // default-constructed.
    CompareResult result;
    OperationReport report = runWithOutputs(outputFolder, "Compare", control, [&](OutputRun& run) {
        const std::shared_ptr<SourceWorkbook> first = SourceWorkbook::open(fileA);
        const std::shared_ptr<SourceWorkbook> second = SourceWorkbook::open(fileB);
        CompareOutcome outcome = CompareDriver::compareWorkbooks(*first, *second, options, control, std::nullopt);

        // The workbook is written to a temporary place and becomes visible only through run.commit
        // below.
        const FileCalls::FilePlace temp = run.temporaryURL();
        std::unique_ptr<OutputWorkbook> output =
            OutputWorkbook::init(temp, *second->styles(), second->date1904(), themeOf(*second));
        try {
            // Lets the writer stop mid-write when the run is cancelled.
            output->setCancelled([&control] { return control.isCancelled(); });
            DifferenceWorkbook::write(*output, second, outcome, control);
            output->finish();
        } catch (...) {
            // The partial archive is discarded before the exception is rethrown, so the failure
            // still reaches runWithOutputs.
            output->zip().discard();
            throw;
        }
        // Committed only after finish() has succeeded.
        run.commit(temp, options.outputName, "xlsx", outputDescription(outcome.result));

        OperationReport& out = run.report;
        // The writer's notes come first, then the comparison's own notes.
        for (const ReportNote& note : output->notes()) out.note(note);
        for (const ReportNote& note : outcome.result.notes) out.note(note);
        const std::int64_t n = outcome.result.differenceCount();
        out.count("differences", n);
        out.summary = n > 0 ? std::to_string(n) + " difference(s) found." : "No differences found.";
        result = std::move(outcome.result);
    });
    return {std::move(report), std::move(result)};
}

} // namespace Corvalen
