// engine-probe copy-sheets OUTDIR NAME IN...: copies every worksheet of every input, in order,
// into one new workbook the way a merge does (sheet names made unique, tables and defined names
// planned per source, each sheet copied, streamed and finished), commits it as NAME.xlsx in OUTDIR
// and prints {"path": P, "notes": [...], "stats": {...}}. The stats are the transform statistics of
// all sheets added up (maxRow and maxCol are the largest, droppedFeatures the union).

#include "probe/Probe.h"

#include "probe/ReportJson.h"
#include "probe/StatsJson.h"

#include "output/OutputFiles.h"
#include "output/SheetCopy.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"

#include <algorithm>

namespace Corvalen {

namespace {

// Each counter of s is summed into total. droppedFeatures is merged as a set, so a feature dropped
// on two sheets is listed once. maxRow and maxCol keep the largest value, e.g. sheets reaching
// rows 40 and 12 give 40.
void addUp(SheetTransformStats& total, const SheetTransformStats& s) {
    total.formulasToValues += s.formulasToValues;
    total.formulasRewritten += s.formulasRewritten;
    total.sharedExpanded += s.sharedExpanded;
    total.cellsWritten += s.cellsWritten;
    total.rowsWritten += s.rowsWritten;
    total.mergesDropped += s.mergesDropped;
    total.validationsDropped += s.validationsDropped;
    total.conditionalFormatsDropped += s.conditionalFormatsDropped;
    total.hyperlinksDropped += s.hyperlinksDropped;
    total.cfRulesDropped += s.cfRulesDropped;
    total.extrasSkipped += s.extrasSkipped;
    total.ddeFormulas += s.ddeFormulas;
    total.stringsTruncated += s.stringsTruncated;
    total.rowsBeyondLimit += s.rowsBeyondLimit;
    total.cellsBeyondLimit += s.cellsBeyondLimit;
    total.formulasKeptNoResult += s.formulasKeptNoResult;
    total.dateShifted += s.dateShifted;
    total.droppedFeatures.insert(s.droppedFeatures.begin(), s.droppedFeatures.end());
    total.maxRow = std::max(total.maxRow, s.maxRow);
    total.maxCol = std::max(total.maxCol, s.maxCol);
}

// The theme is returned only when the source names a theme part and its package holds that part;
// otherwise the output is initialised without one. The part is read up to
// OutputWorkbook::wholePartCap.
std::optional<std::string> themeOf(const SourceWorkbook& src) {
    if (!src.themePart() || !src.package().hasPart(*src.themePart())) return std::nullopt;
    return src.package().partData(*src.themePart(), OutputWorkbook::wholePartCap);
}

// One source: bind, plan its sheet names, tables and defined names, copy its worksheets.
void copySource(OutputWorkbook& output, const std::shared_ptr<SourceWorkbook>& src, SheetTransformStats& total) {
    // The binding belongs to this one source, and its formulaCtx is filled in below before any
    // sheet is copied.
    const std::unique_ptr<SourceBinding> binding = output.bind(src);
    // outNames gets one entry per sheet of worksheet kind, in sheets() order, and the copy loop
    // indexes it in parallel with this list. This requires worksheets() to hold those same sheets
    // in that same order.
    const std::vector<SheetRef> worksheets = src->worksheets();
    std::vector<std::string> outNames;
    // Every sheet of the source, whatever its kind, goes into sourceSheetOrder. A sheet that is
    // not a worksheet is marked unavailable under its case-insensitive key and gets no output
    // name.
    for (const SheetRef& sheet : src->sheets()) {
        binding->formulaCtx.sourceSheetOrder.push_back(sheet.name);
        const std::string key = UnicodeText::caseInsensitiveKey(sheet.name);
        if (sheet.kind != SheetRef::Kind::worksheet) {
            binding->formulaCtx.unavailable.insert(key);
            continue;
        }
        // Names are made unique in input order, so an earlier source keeps a name and a later one
        // is renamed. A rename is recorded only when the name actually changed.
        outNames.push_back(output.uniqueSheetName(sheet.name));
        if (outNames.back() != sheet.name) binding->formulaCtx.renames[key] = outNames.back();
    }
    // Tables and defined names are planned on the binding before the copy loop, which passes the
    // same binding to every copySheet call.
    output.copyTables(*binding, worksheets);
    // A defined name tied to a sheet index counts as copied only when that index belongs to one of
    // this source's worksheets. The check is a linear scan per call.
    auto isCopied = [&worksheets](std::int64_t index) {
        return std::any_of(worksheets.begin(), worksheets.end(), [index](const SheetRef& s) { return s.index == index; });
    };
    output.copyDefinedNames(*binding, isCopied);

    // Maps each source sheet index to that sheet's index in output.sheets(). The index is read as
    // the last one right after finishSheet.
    std::map<std::int64_t, std::int64_t> positions;
    for (std::size_t i = 0; i < worksheets.size(); ++i) {
        const SheetRef& sheet = worksheets[i];
        const SheetCopyJob job = output.copySheet(*binding, sheet, outNames[i], CopyOptions{});
        SheetTransformStats stats;
        // The sheet's part is streamed into its zip entry. stats is filled during streaming and
        // then handed to finishSheet.
        output.zip().addEntry(job.part, [&](ZipSink& sink) {
            streamTransformedSheet(sink, job.cfg, src->package(), job.sheet, output, stats);
        });
        output.finishSheet(job, stats);
        positions[sheet.index] = static_cast<std::int64_t>(output.sheets().size()) - 1;
        addUp(total, stats);
    }
    // Runs once per source, after all of its sheets have their output positions.
    output.renameConflictingNames(*binding, positions);
}

nlohmann::json copySheets(const Probe::Args& args) {
    // At least one input is required, because sources.front() is used below.
    if (args.size() < 3) throw Probe::UsageError("expected OUTDIR NAME IN...");
    const std::filesystem::path folder = args[0];
    std::vector<std::shared_ptr<SourceWorkbook>> sources;
    // All inputs are opened before the folder is prepared, so an input that fails to open throws
    // before anything is written.
    for (std::size_t i = 2; i < args.size(); ++i) sources.push_back(SourceWorkbook::open(args[i]));

    OutputFiles::prepareFolder(folder);
    // The workbook is written to a temporary location. On any exception the zip is discarded and
    // the exception is rethrown, so NAME.xlsx is only committed after a full success.
    const auto temp = OutputFiles::temporaryURL(folder);
    // Styles, the 1904 date setting and the theme come from the first input only.
    const SourceWorkbook& first = *sources.front();
    std::unique_ptr<OutputWorkbook> output =
        OutputWorkbook::init(temp, *first.styles(), first.date1904(), themeOf(first));
    SheetTransformStats total;
    try {
        for (const auto& src : sources) copySource(*output, src, total);
        output->finish();
    } catch (...) {
        output->zip().discard();
        throw;
    }
    const auto final = OutputFiles::commit(temp, folder, args[1], "xlsx", {});
    return {{"path", final.string()}, {"notes", Probe::notesJson(output->notes())}, {"stats", ProbeJson::stats(total)}};
}

const Probe::Registrar copySheetsCommand("copy-sheets", "OUTDIR NAME IN...", &copySheets);

} // namespace

} // namespace Corvalen
