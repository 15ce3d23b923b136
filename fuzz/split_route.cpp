// Split by rows over arbitrary worksheet bytes: the planning pass (the sheet reader driving the
// planner, every N rows or by column A, picked by the first byte), then one routing pass that hands
// the sheet to three transformers, each keeping the header rows and its group's rows. Only
// CorvalenError may come out; a plan must keep its invariants, and a row the router routes to an
// output never lies outside the sheet.
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/SheetPartReader.h"
#include "sheet/SheetTransformer.h"
#include "base/CorvalenError.h"
#include "tools/splitrows/SplitPlan.h"
#include "tools/splitrows/SplitRowRouter.h"
#include "workbook/SharedStrings.h"
#include "workbook/StyleBook.h"
#include "workbook/StyleMap.h"
#include "workbook/Theme.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

namespace {

using namespace Corvalen;

// One StyleMap per process, built from an empty style book and shared by every transformer on
// every input.
StyleMap& styles() {
    static StyleMap map(StyleBook::load(std::nullopt, Theme(), "styles"));
    return map;
}

// Runs the planning pass over the whole part in one feed and returns nullopt on any CorvalenError.
// It then reorders dataRows and dataGroup together by plan.rowOrder.
std::optional<SplitPlan> plan(const std::string& xml, const SplitRowsOptions& options) {
    SplitPlan plan;
    const SharedStringList sst;
    SplitPlanner::Setup setup;
    setup.options = &options;
    setup.sharedStrings = &sst;
    SplitPlanner planner(plan, setup);
    // The reader receives beginRow's answer, so the planner decides which rows the reader goes on
    // to read.
    auto rowStart = [&](std::int64_t row, bool hidden) { return planner.beginRow(row, hidden); };
    auto cell = [&](Cell& c) { planner.noteCell(c); };
    auto rowEnd = [&](std::int64_t row) { planner.endRow(row); };
    auto master = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
        planner.recordMaster(si, row, col, text);
    };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    callbacks.cell = cell;
    callbacks.rowEnd = rowEnd;
    callbacks.sharedMaster = master;
    SheetPartReader reader(callbacks);
    XMLPushParser parser("fuzz", reader);
    parser.fastCells = true;
    parser.skipSignal = &reader.skipSignal;
    try {
        parser.feed(xml);
        parser.finish();
    } catch (const CorvalenError&) {
        return std::nullopt;
    }
    // Sorts indices rather than the rows, so that each row and its group move as one pair. If
    // rowOrder puts index 1 before index 0, order becomes [1,0]. stable_sort keeps the input order
    // among rows that rowOrder ranks equal.
    std::vector<std::size_t> order(plan.dataRows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return plan.rowOrder(a, b); });
    // Copying the whole plan carries over every other field; only the two parallel vectors are
    // overwritten, position by position.
    SplitPlan sorted = plan;
    for (std::size_t p = 0; p < order.size(); ++p) {
        sorted.dataRows[p] = plan.dataRows[order[p]];
        sorted.dataGroup[p] = plan.dataGroup[order[p]];
    }
    return sorted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    // One byte sets both options. An odd byte splits by column 1, an even byte every 2 rows, and
    // byte % 3 gives 0 to 2 header rows. For example, 5 gives byColumn(1) with 2 header rows.
    SplitRowsOptions options(data[0] % 2 ? SplitRowsOptions::Mode::byColumn(1) : SplitRowsOptions::Mode::everyRows(2));
    options.headerRows = data[0] % 3;
    options.maxGroups = 50;
    const std::optional<SplitPlan> planned = plan(xml, options);
    if (!planned) return 0;
    const SplitPlan& p = *planned;
    // The plan's invariants: names and counts align, rows and groups align, rows are sorted after
    // the reordering in plan(), the counts sum to the number of data rows, and every group index
    // names a group.
    if (p.names.size() != p.counts.size() || p.dataRows.size() != p.dataGroup.size()) std::abort();
    if (!std::is_sorted(p.dataRows.begin(), p.dataRows.end())) std::abort();
    std::int64_t total = 0;
    for (std::int64_t c : p.counts) total += c;
    if (total != static_cast<std::int64_t>(p.dataRows.size())) std::abort();
    for (std::int32_t g : p.dataGroup)
        if (g < 0 || static_cast<std::size_t>(g) >= p.names.size()) std::abort();

    const std::vector<std::vector<std::int32_t>> byGroup = p.rowsByGroup();
    // Only the first three groups get an output. The others keep -1 in outputOfGroup, so the
    // router has nowhere to send them.
    const std::size_t outputs = std::min<std::size_t>(3, byGroup.size());
    std::vector<std::unique_ptr<XMLWriter>> writers;
    std::vector<std::unique_ptr<SheetTransformer>> transformers;
    std::vector<SheetTransformer*> targets;
    std::vector<std::int32_t> outputOfGroup(p.names.size(), -1);
    for (std::size_t g = 0; g < outputs; ++g) {
        // Sorted header rows followed by the group's rows, with adjacent duplicates removed.
        // Headers {1,2} and group rows {2,5} give [1,2,5]. The is_sorted check then requires every
        // group row to come at or after the last header row.
        std::vector<std::int64_t> kept(p.headerRows.begin(), p.headerRows.end());
        std::sort(kept.begin(), kept.end());
        kept.insert(kept.end(), byGroup[g].begin(), byGroup[g].end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        if (!std::is_sorted(kept.begin(), kept.end())) std::abort();
        SheetTransformConfig cfg("Sheet1", styles());
        cfg.grid.rows = AxisMap::kept(std::move(kept), 1);
        // The same row map also goes to the formula context under the key sheet1.
        cfg.formulaCtx.gridMaps["sheet1"] = cfg.grid;
        cfg.strictMerges = true;
        cfg.dropAllExtensions = true;
        cfg.sharedMasters = p.masters;
        // Each writer and transformer is held through unique_ptr, so the writer reference each
        // transformer holds and the raw pointers in targets stay valid as the vectors grow.
        writers.push_back(std::make_unique<XMLWriter>());
        transformers.push_back(std::make_unique<SheetTransformer>(cfg, *writers.back()));
        targets.push_back(transformers.back().get());
        outputOfGroup[g] = static_cast<std::int32_t>(g);
    }
    auto every = [](std::int64_t) {};
    SplitRowRouter router(p, targets, outputOfGroup, every);
    XMLPushParser parser("fuzz", router);
    parser.fastCells = true;
    parser.skipSignal = &router.skipSignal;
    // Errors from the routing pass are ignored; the row limit check below runs either way.
    try {
        parser.feed(xml);
        parser.finish();
    } catch (const CorvalenError&) {
    }
    // The router hands on only rows of the plan, which all lie inside the sheet.
    for (const auto& t : transformers)
        if (t->stats.rowsBeyondLimit != 0) std::abort();
    return 0;
}
