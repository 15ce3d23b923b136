// The sheet transformer over arbitrary worksheet bytes. The first byte picks a configuration
// (identity, rows and columns moved with formulas rewritten, rows only, related parts dropped).
// The output must not depend on chunking, nor (for a whole document) on sharing the skip signal,
// and when the input was a whole document the output must be one too.
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/SheetTransformer.h"
#include "base/CorvalenError.h"
#include "workbook/StyleBook.h"
#include "workbook/StyleMap.h"
#include "workbook/Theme.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace Corvalen;

StyleMap& styles() {
    static StyleMap map(StyleBook::load(std::nullopt, Theme(), "styles"));
    return map;
}

SheetTransformConfig config(std::uint8_t pick) {
    SheetTransformConfig cfg("Sheet1", styles());
    switch (pick % 4) {
    case 0: break;
    case 1:
        cfg.grid = {AxisMap::deleted({2, 3, 7}), AxisMap::table({{1, 2}, {2, 1}, {3, 3}, {5, 16385}})};
        cfg.formulaCtx.gridMaps["sheet1"] = cfg.grid;
        cfg.formulaCtx.renames["data"] = "New Data";
        cfg.sharedMasters = {{"0", SharedMaster{1, 1, "A1+B2"}}};
        break;
    case 2:
        cfg.rowsOnly = true;
        cfg.dropAllExtensions = true;
        cfg.grid.rows = AxisMap::kept({1, 2, 4, 8}, 1);
        cfg.extraCells[4][2] = Cell(0, 0);
        cfg.extraCells[5][1] = Cell(0, 0);
        break;
    case 3:
        cfg.relMap = {{"rId1", std::nullopt}, {"rId2", std::string("rId9")}};
        cfg.formulaCtx.unavailable.insert("gone");
        cfg.tabSelected = true;
        cfg.grid.rows = AxisMap::offset(1048570, 1);
        break;
    }
    return cfg;
}

struct Outcome {
    std::string xml;
    std::optional<CorvalenError> error;
    bool complete = false;
};

Outcome run(const std::string& xml, std::uint8_t pick, std::size_t chunk, bool share) {
    Outcome out;
    auto sink = [&](std::string_view s) { out.xml += s; };
    XMLWriter writer(sink);
    SheetTransformer transformer(config(pick), writer);
    XMLPushParser::SkipSignal signal;
    XMLPushParser parser("fuzz", transformer);
    parser.fastCells = true;
    if (share) {
        transformer.skipSignal = &signal;
        parser.skipSignal = &signal;
    }
    try {
        for (std::size_t at = 0; at < xml.size(); at += chunk) parser.feed(xml.data() + at, std::min(chunk, xml.size() - at));
        parser.finish();
        out.complete = true;
    } catch (const CorvalenError& e) {
        out.error = e;
    }
    writer.flush();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t pick = data[0];
    const std::size_t chunk = 1 + data[1] % 61;
    const std::string xml(reinterpret_cast<const char*>(data + 2), size - 2);
    const Outcome whole = run(xml, pick, xml.size() + 1, true);
    const Outcome pieces = run(xml, pick, chunk, true);
    if (whole.complete != pieces.complete) std::abort(); // error texts are the parser's business
    if (whole.complete && whole.xml != pieces.xml) std::abort();
    // Skipped rows are not checked as strictly as parsed ones, so only whole documents compare.
    const Outcome unshared = run(xml, pick, chunk, false);
    if (whole.complete && unshared.complete && whole.xml != unshared.xml) std::abort();
    if (whole.complete && pick % 4 != 2) {
        auto ignore = [](const XEvent&) {};
        try {
            XML::parse(whole.xml, "output", ignore);
        } catch (const CorvalenError&) {
            std::abort(); // a whole input gave a broken output
        }
    }
    return 0;
}
