/*
 * Writes one workbook per group of each input's chosen sheet. For each input, SplitRun opens the
 * workbook and plans the split, then prepares the styles, theme and formula context that all
 * outputs share. Groups are then written in batches of up to 100: createOutput opens a package and
 * a streamed sheet copy per group, route passes the source sheet once through SplitRowRouter into
 * every output of the batch, and finishOutput closes and commits each one. Stats collected from
 * all outputs become summary notes after the last batch.
 */
#include "base/CorvalenError.h"
#include "base/Sentences.h"
#include "output/AnnotationCache.h"
#include "output/OutputRun.h"
#include "output/OutputWorkbook.h"
#include "output/SharedStringClaims.h"
#include "output/SheetCopy.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "platform/UnicodeText.h"
#include "sheet/FormulaRewriter.h"
#include "sheet/SheetTransformer.h"
#include "tools/copying/ChosenWorksheet.h"
#include "tools/splitrows/DeflatedRuns.h"
#include "tools/splitrows/SplitPlan.h"
#include "tools/splitrows/SplitRowRouter.h"
#include "tools/splitrows/SplitRowsOptions.h"
#include "workbook/SourceWorkbook.h"

#include <map>
#include <memory>

namespace Corvalen {

namespace {

namespace fs = std::filesystem;
using Severity = ReportNote::Severity;

constexpr std::uint64_t themeLimit = 268'435'456;
// Outputs written by one pass over the source sheet: each holds an open file.
constexpr std::size_t maxOutputsPerBatch = 100;
// An output's sheet XML goes into its deflated entry in runs of about this size; no more of it
// stays in memory.
constexpr std::size_t runBytes = 131'072;

// The groups first ..< end of the plan, written by one pass.
struct SplitBatch {
    std::size_t first = 0;
    std::size_t end = 0;
};

// One group's output while its batch is written. Releasing it closes an unfinished package but
// deletes nothing; the run's own clean-up removes the temporary file.
struct SplitOut {
    std::int32_t group = 0;
    FileCalls::FilePlace temp;
    std::unique_ptr<OutputWorkbook> o;
    std::unique_ptr<SourceBinding> b;
    std::optional<SheetCopyJob> job;
    std::unique_ptr<DeflatedEntry> entry; // the sheet entry, open during the pass
    std::unique_ptr<XMLWriter> writer;    // writes into entry
    std::unique_ptr<SheetTransformer> transformer;
    // Set only after out_.commit returned, as the last step of finishOutput.
    bool committed = false;
};

// Everything one input needs across all of its batches; it lives for one call of SplitRun::input.
struct Input {
    std::shared_ptr<SourceWorkbook> workbook;
    SheetRef sheet;
    std::string fileName;
    fs::path url;
    SplitPlan plan;
    std::optional<std::string> stylesBytes;
    std::optional<std::string> themeBytes;
    FormulaContext formulaCtx;
    // Source row numbers of each group, indexed by group number, taken from the plan in prepare.
    std::vector<std::vector<std::int32_t>> rowsByGroup;
    std::map<std::string, SheetTransformStats> stats; // by source sheet name
    PartRewriters::AnnotationCache annotations;
    SharedStringClaims claims; // of the batch being written
    std::int64_t filesDone = 0;
    std::size_t index = 0; // i of n
    std::size_t inputs = 1;
};

class SplitRun {
public:
    SplitRun(OutputRun& out, const SplitRowsOptions& options, const RunControl& control)
        : out_(out), report_(out.report), options_(options), control_(control) {}

    void input(const fs::path& url, std::size_t i, std::size_t n);

private:
    void checkCancel() const {
        if (control_.isCancelled()) throw CorvalenError::cancelled();
    }
    void skip(const std::string& file, Sentences::Reason reason) {
        report_.skippedInputs.push_back({file, std::move(reason)});
    }
    void prepare(Input& in) const;
    void writeBatch(Input& in, const SplitBatch& batch);
    std::unique_ptr<SplitOut> createOutput(Input& in, std::int32_t group, std::int32_t claimant);
    void route(Input& in, const SplitBatch& batch, std::vector<std::unique_ptr<SplitOut>>& outs);
    void finishOutput(Input& in, SplitOut& out);
    void summaryNotes(const Input& in);

    OutputRun& out_;
    OperationReport& report_;
    const SplitRowsOptions& options_;
    const RunControl& control_;
    RunDeflater deflater_; // shared by the sheet entries of a batch
};

// Handles one input from opening to its summary notes. A CorvalenError while opening, a missing
// sheet, or a plan with no groups records the input as skipped and returns; errors from planning
// or writing propagate.
void SplitRun::input(const fs::path& url, std::size_t i, std::size_t n) {
    checkCancel();
    const std::string fileName = url.filename().string();
    Input in;
    try {
        in.workbook = SourceWorkbook::open(url);
    } catch (const CorvalenError& error) {
        skip(fileName, error.reasonAbout(fileName));
        return;
    }
    in.fileName = fileName;
    in.url = url;
    in.index = i;
    in.inputs = n;
    const std::optional<SheetRef> sheet = chosenWorksheet(*in.workbook, options_.sheet);
    if (!sheet) {
        skip(fileName, {options_.sheet ? "it has no sheet named " + Sentences::quoted(*options_.sheet) : "it has no worksheet"});
        return;
    }
    in.sheet = *sheet;
    auto isCancelled = [this] { return control_.isCancelled(); };
    in.plan = buildSplitPlan(*in.workbook, in.sheet, options_, 0, true, true, isCancelled);
    if (in.plan.names.empty()) {
        skip(fileName, {"there are no rows below the header"});
        return;
    }
    prepare(in);
    // 250 groups are written as batches 0..<100, 100..<200 and 200..<250, each a separate pass
    // over the source sheet.
    for (std::size_t first = 0; first < in.plan.names.size(); first += maxOutputsPerBatch)
        writeBatch(in, SplitBatch{first, std::min(first + maxOutputsPerBatch, in.plan.names.size())});
    summaryNotes(in);
}

// Loads what every output of this input shares and builds its formula context, once before any
// batch; only reading the theme is allowed to fail.
void SplitRun::prepare(Input& in) const {
    SourceWorkbook& workbook = *in.workbook;
    if (const auto& part = workbook.themePart()) {
        try {
            in.themeBytes = workbook.package().partData(*part, themeLimit);
        } catch (const CorvalenError&) {
            // A theme that cannot be read leaves the outputs without one.
        }
    }
    in.stylesBytes = workbook.styles()->xml();

    FormulaContext& ctx = in.formulaCtx;
    // Each output holds only the split sheet, so references to every other sheet of the source are
    // marked unavailable.
    for (const SheetRef& s : workbook.sheets())
        if (s.index != in.sheet.index) ctx.unavailable.insert(UnicodeText::caseInsensitiveKey(s.name));
    ctx.dropExternal = true;
    for (const DefinedName& d : workbook.definedNames()) {
        // Names starting with _xlnm, in any case, stay out of the dropped set; every other defined
        // name and every table name is dropped.
        if (UnicodeText::lowercased(d.name).starts_with("_xlnm")) continue;
        ctx.droppedNames.insert(UnicodeText::caseInsensitiveKey(d.name));
    }
    for (const std::string& table : workbook.allTableNames()) ctx.droppedTables.insert(UnicodeText::caseInsensitiveKey(table));
    ctx.failFunctions = FormulaRewriter::positionDependentFunctions();
    in.rowsByGroup = in.plan.rowsByGroup();
}

// Opens one group's package sharing the source's styles and theme, binds the source, sets up the
// sheet copy and opens its streamed sheet entry, so the output is ready for routing.
std::unique_ptr<SplitOut> SplitRun::createOutput(Input& in, std::int32_t group, std::int32_t claimant) {
    auto out = std::make_unique<SplitOut>();
    out->group = group;
    out->temp = out_.temporaryURL();
    out->o = OutputWorkbook::initSharingStyles(out->temp, in.workbook->styles(), in.stylesBytes,
                                               in.workbook->date1904(), in.themeBytes);
    OutputWorkbook& o = *out->o;
    try {
        o.setCancelled(control_.isCancelled);
        o.setStatsCollector([&in](const std::string& sheetName, const SheetTransformStats& stats) {
            in.stats[sheetName].merge(stats);
        });
        out->b = o.bind(in.workbook);
        out->b->formulaCtx = in.formulaCtx;
        // claimant is the output's position within its batch, the same index the router uses;
        // writeBatch reset the claims for this batch.
        out->b->shareClaims(in.claims, claimant);
        // Its table takes at least the strings its rows were the first to use: its index is built once.
        const std::int64_t strings = in.plan.headerStrings + in.plan.newStrings[static_cast<std::size_t>(group)];
        // With 3 header strings and 40 strings this group used first, 43 slots are reserved, but
        // never more than maxNew.
        out->b->sst.reserve(static_cast<std::size_t>(std::min(strings, out->b->sst.maxNew)));

        // Header rows first: they are numbered below every data row.
        std::vector<std::int64_t> kept(in.plan.headerRows.begin(), in.plan.headerRows.end());
        // Sorting the header rows puts them first; the group's rows follow in the order
        // rowsByGroup holds them.
        std::sort(kept.begin(), kept.end());
        const std::vector<std::int32_t>& rows = in.rowsByGroup[static_cast<std::size_t>(group)];
        kept.insert(kept.end(), rows.begin(), rows.end());
        // Repeated row numbers only come from damaged parts; a kept list holds each once.
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        CopyOptions copy;
        copy.grid.rows = AxisMap::kept(std::move(kept), 1);
        copy.dropDrawings = true;
        copy.dropTables = true;
        copy.strictMerges = true;
        copy.sharedMasters = in.plan.masters;
        copy.annotations = &in.annotations;
        const std::string name = o.uniqueSheetName(in.sheet.name);
        out->job = o.copySheet(*out->b, in.sheet, name, copy);
        // The entry deflates through the run's shared deflater_ and the writer feeds it; the XML
        // declaration is the first thing written.
        out->entry = std::make_unique<DeflatedEntry>(o.zip(), out->job->part, deflater_);
        out->writer = std::make_unique<XMLWriter>(*out->entry);
        out->writer->buf.reserve(runBytes + runBytes / 2);
        out->writer->declaration();
        // The job's configuration is not read again: its row map, as long as the group, moves.
        out->transformer = std::make_unique<SheetTransformer>(std::move(out->job->cfg), *out->writer);
    } catch (...) {
        // The package is discarded before rethrowing; outputs already made for the batch are
        // released as outs unwinds in writeBatch.
        o.zip().discard();
        throw;
    }
    return out;
}

// Creates every output of the batch, streams the sheet once, then finishes the outputs in group
// order. Claims are reset to the source's shared-string count, so each batch starts with none
// claimed.
void SplitRun::writeBatch(Input& in, const SplitBatch& batch) {
    checkCancel();
    std::vector<std::unique_ptr<SplitOut>> outs;
    outs.reserve(batch.end - batch.first);
    in.claims.reset(in.workbook->sharedStrings().size());
    for (std::size_t g = batch.first; g < batch.end; ++g)
        outs.push_back(createOutput(in, static_cast<std::int32_t>(g), static_cast<std::int32_t>(g - batch.first)));
    route(in, batch, outs);
    for (std::unique_ptr<SplitOut>& out : outs) {
        finishOutput(in, *out);
        out.reset(); // its package is closed; its memory goes now, not at the batch's end
    }
}

void SplitRun::route(Input& in, const SplitBatch& batch, std::vector<std::unique_ptr<SplitOut>>& outs) {
    std::vector<SheetTransformer*> transformers;
    // -1 marks groups outside this batch, so the router gives their rows to no output.
    std::vector<std::int32_t> outputOfGroup(in.plan.names.size(), -1);
    for (std::size_t k = 0; k < outs.size(); ++k) {
        transformers.push_back(outs[k]->transformer.get());
        outputOfGroup[static_cast<std::size_t>(outs[k]->group)] = static_cast<std::int32_t>(k);
    }
    const double groups = static_cast<double>(in.plan.names.size());
    // Taking the max with 1 keeps the division in poll from being by zero for an empty plan.
    const double rowsInPlan = static_cast<double>(std::max<std::size_t>(1, in.plan.dataRows.size() + in.plan.headerRows.size()));
    const std::string progressText = in.fileName + " - " + in.plan.names[batch.first];
    const double n = static_cast<double>(in.inputs);
    // Progress of the whole run: with 2 inputs, index 1, 10 groups, 4 files done, a batch of 3 and
    // half the rows seen, it reports 0.5 + 0.5 * (4 + 1.5) / 10 = 0.775. checkCancel throws out of
    // the parse.
    auto poll = [&](std::int64_t rowsSeen) {
        checkCancel();
        const double f = std::min(1.0, static_cast<double>(rowsSeen) / rowsInPlan);
        const double inBatch = static_cast<double>(batch.end - batch.first);
        control_.progress(static_cast<double>(in.index) / n +
                              (1.0 / n) * (static_cast<double>(in.filesDone) + f * inBatch) / groups,
                          progressText);
    };
    SplitRowRouter router(in.plan, transformers, outputOfGroup, poll);
    // A writer hands its bytes on once it holds a run's worth.
    auto drain = [&outs](std::size_t k) {
        XMLWriter& writer = *outs[k]->writer;
        if (writer.buf.size() >= runBytes) writer.flush();
    };
    router.rowWritten = drain;
    XMLPushParser parser(in.fileName + ": " + in.sheet.part, router);
    parser.fastCells = true;
    parser.skipSignal = &router.skipSignal;
    auto isCancelled = [this] { return control_.isCancelled(); };
    // The source part is parsed once per batch, and every event goes to the router.
    in.workbook->package().parsePart(in.sheet.part, isCancelled, parser);
    // Throws corrupt ("the XML ends early") unless the root element was seen and closed.
    parser.finish();
}

// Closes and commits one output. Buffered XML is flushed and the deflated entry finished before
// the sheet is finished, and the stats are copied out before the transformer goes. Transformer,
// writer and entry are released in that order, each one referring to the next.
void SplitRun::finishOutput(Input& in, SplitOut& out) {
    checkCancel();
    OutputWorkbook& o = *out.o;
    const SheetCopyJob& job = *out.job;
    out.writer->flush();
    out.entry->finish();
    const SheetTransformStats stats = out.transformer->stats;
    out.transformer.reset();
    out.writer.reset();
    out.entry.reset();
    o.finishSheet(job, stats);
    o.setPrintTitles(*out.b, in.sheet.index, 0);
    if (in.workbook->hasVBA())
        o.note(Severity::dropped, std::nullopt,
               "Macros were not copied because each result is an .xlsx file. Keep the original .xlsm if you still "
               "need them.");
    if (in.workbook->hasPivotCaches())
        o.note(Severity::dropped, std::nullopt,
               "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate the pivot in "
               "Excel from the data.");
    o.finish();
    const std::size_t g = static_cast<std::size_t>(out.group);
    // A group of 1250 rows is labelled "1250 row(s)"; the file's base comes from the input's path
    // and the group's name.
    out_.commit(out.temp, splitFileBase(in.url, in.plan.names[g]), "xlsx", std::to_string(in.plan.counts[g]) + " row(s)");
    out.committed = true;
    // Only once the commit has succeeded do the output's notes and its file count enter the
    // report.
    for (ReportNote& note : o.takeNotes()) report_.note(std::move(note));
    report_.count("files", 1);
    ++in.filesDone;
}

// Turns the stats gathered from every output of this input into notes, one set per source sheet
// name; severalFiles is true when the plan has two or more groups.
void SplitRun::summaryNotes(const Input& in) {
    const bool severalFiles = in.plan.names.size() >= 2;
    for (const auto& [sheetName, stats] : in.stats)
        for (auto& [severity, message] : OutputWorkbook::statsSummaryNotes(stats, severalFiles))
            report_.note(ReportNote{severity, in.fileName, sheetName, std::move(message)});
}

} // namespace

// An empty input list is refused before runWithOutputs is called. Inputs are handled in order; if
// none produced a file, the run fails with invalid options listing the skipped inputs, and
// otherwise the summary gives the count, for example "Wrote 3 file(s).".
OperationReport splitRows(const std::vector<fs::path>& inputs, const fs::path& outputFolder,
                          const SplitRowsOptions& options, const RunControl& control) {
    if (inputs.empty()) throw CorvalenError::invalidOptions("Add at least one workbook to split.");
    return runWithOutputs(outputFolder, "Split by rows", control, [&](OutputRun& out) {
        SplitRun run(out, options, control);
        for (std::size_t i = 0; i < inputs.size(); ++i) run.input(inputs[i], i, inputs.size());
        OperationReport& report = out.report;
        if (report.outputs.empty()) {
            throw CorvalenError::invalidOptions(
                withSkippedInputs("Nothing was split.", report.skippedInputs, SkippedListing::brackets));
        }
        report.summary = "Wrote " + std::to_string(report.outputs.size()) + " file(s).";
    });
}

} // namespace Corvalen
