/*
 * Streams one planned worksheet through SheetTransformer. A config is built from the plan and the
 * run, the source entry is parsed as a stream of XML events, and the output is written straight
 * into the new package entry. After the entry closes, the sheet's counters are added to the run
 * totals and turned into notes. The strings and formats the transformer interns go into sst and
 * the style map, which run writes only after every sheet is done.
 */
#include "tools/inplace/InPlaceRun.h"

#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/SharedFormulaScan.h"
#include "sheet/SheetTransformer.h"

#include <utility>

namespace Corvalen {

namespace {

// Initial capacity of the writer's buffer (64 KiB).
constexpr std::size_t writerReserve = 65'536;

} // namespace

void InPlaceRewriter::streamSheet(const ZipArchive::Entry& entry, const SheetRef& sheet, SheetPlan& plan, Run& r) {
    const OPCPackage& package = src->package();
    auto addPlain = [this](std::string_view text) { return sst.internText(text); };
    auto addRaw = [this](std::string_view item) { return sst.intern(item); };

    SheetTransformConfig cfg(sheet.name, *r.styleMap);
    cfg.sstAddPlain = addPlain;
    cfg.sstAddRaw = addRaw;
    // The context carries the grid maps of every moving sheet, so a formula pointing at another
    // sheet follows that sheet's moved cells.
    cfg.formulaCtx = r.ctx;
    cfg.grid = plan.grid;
    // A sheet that is not visible always loses its tab selection.
    if (sheet.state != "visible") cfg.tabSelected = false;
    if (plan.hook) cfg.hook = plan.hook;
    cfg.dropAllExtensions = !plan.grid.isIdentity();
    cfg.inPlace = true;
    cfg.dropMerges = plan.dropMerges;
    // The extra cells are moved out, which leaves the plan's copy empty, so a plan can be streamed
    // only once.
    cfg.extraCells = std::move(plan.extraCells);
    if (cancelled) cfg.cancelled = cancelled;
    cfg.expandShared = plan.expandShared;
    // Shared-formula masters are needed only when cells move or shared formulas are expanded. The
    // plan's own are used when given, and otherwise the sheet is scanned once more before
    // streaming.
    if (!plan.grid.isIdentity() || plan.expandShared)
        cfg.sharedMasters = plan.sharedMasters ? std::move(*plan.sharedMasters)
                                               : SharedFormulaScan::scan(*src, entry.name,
                                                                         cancelled ? OPCPackage::CancelTest(cancelled)
                                                                                   : OPCPackage::CancelTest());

    SheetTransformStats sheetStats;
    zip.addEntry(entry.name, [&](ZipSink& sink) {
        auto toEntry = [&sink](std::string_view bytes) { sink.writeString(bytes); };
        XMLWriter writer(toEntry);
        writer.buf.reserve(writerReserve);
        writer.declaration();
        SheetTransformer transformer(std::move(cfg), writer);
        // One signal is shared by the transformer and the parser, so that the transformer can make
        // the parser skip content.
        XMLPushParser::SkipSignal skip;
        transformer.skipSignal = &skip;
        XMLPushParser parser(package.partLabel(entry.name), transformer);
        parser.fastCells = true;
        parser.skipSignal = &skip;
        package.parsePart(entry.name, cancelled ? OPCPackage::CancelTest(cancelled) : OPCPackage::CancelTest(), parser);
        // Throws corrupt ("the XML ends early") unless the root element was seen and closed.
        parser.finish();
        writer.flush();
        sheetStats = transformer.stats;
    });
    // Added after the transformer's own count, so the extrasSkipped note covers both.
    sheetStats.extrasSkipped += plan.unfilledCells;
    addSheetStats(sheetStats);
    sheetNotes(sheetStats, sheet.name);
}

// Sums only the six counters kept as run totals. formulasChanged becomes true once any sheet
// converts or rewrites a formula.
void InPlaceRewriter::addSheetStats(const SheetTransformStats& s) {
    stats.formulasToValues += s.formulasToValues;
    stats.formulasRewritten += s.formulasRewritten;
    stats.cellsWritten += s.cellsWritten;
    stats.rowsWritten += s.rowsWritten;
    stats.mergesDropped += s.mergesDropped;
    stats.formulasKeptNoResult += s.formulasKeptNoResult;
    if (s.formulasToValues > 0 || s.formulasRewritten > 0) formulasChanged = true;
}

} // namespace Corvalen
