// engine-probe transform FILE SHEET --context JSON: streams one worksheet through the sheet
// transformer under a formula context and grid map and prints the new part and the statistics.

#include "probe/Probe.h"

#include "probe/FormulaContextJson.h"
#include "probe/StatsJson.h"
#include "sheet/SharedFormulaScan.h"
#include "sheet/SheetTransformer.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleMap.h"

namespace Corvalen {

namespace {

using nlohmann::json;

json run(const Probe::Args& given) {
    Probe::Args args = given;
    // The option is taken from a copy of the arguments, so the count check that follows sees only
    // FILE and SHEET.
    const std::string contextText = Probe::takeOption(args, "--context");
    if (args.size() != 2) throw Probe::UsageError("usage: transform FILE SHEET --context JSON");
    json document = json::object();
    // An absent or empty --context leaves an empty object, so the formula context and both axis
    // maps are read from {}.
    if (!contextText.empty()) {
        try {
            document = json::parse(contextText);
        } catch (const json::exception& error) {
            throw Probe::UsageError(std::string("the context is not JSON: ") + error.what());
        }
    }
    const auto book = SourceWorkbook::open(args[0]);
    const auto sheet = book->sheetNamed(args[1]);
    // A chartsheet or any other sheet kind is refused with the same message as a name that is not
    // found.
    if (!sheet || sheet->kind != SheetRef::Kind::worksheet)
        throw Probe::UsageError("no worksheet named " + args[1]);

    StyleMap styles(book->styles());
    SheetTransformConfig cfg(sheet->name, styles);
    // JSON errors raised while reading the context, the grid or its rows and cols all become usage
    // errors.
    try {
        cfg.formulaCtx = ProbeJson::context(document);
        const json& grid = ProbeJson::field(document, "grid");
        cfg.grid = GridMap{ProbeJson::axisMap(ProbeJson::field(grid, "rows")),
                           ProbeJson::axisMap(ProbeJson::field(grid, "cols"))};
    } catch (const json::exception& error) {
        throw Probe::UsageError(std::string("the context is not as expected: ") + error.what());
    }
    // The shared-formula masters come from a separate scan of the same part, made before streaming
    // and only when the config expands shared formulas.
    if (cfg.expandsShared()) cfg.sharedMasters = SharedFormulaScan::scan(*book, sheet->part);

    std::string out;
    auto sink = [&](std::string_view bytes) { out += bytes; };
    XMLWriter writer(sink);
    writer.declaration();
    SheetTransformer transformer(std::move(cfg), writer);
    // The transformer and the parser are given the same skip signal.
    XMLPushParser::SkipSignal signal;
    transformer.skipSignal = &signal;
    XMLPushParser parser(book->package().partLabel(sheet->part), transformer);
    parser.fastCells = true;
    parser.skipSignal = &signal;
    book->package().parsePart(sheet->part, {}, parser);
    // The parser finishes before the writer flushes, so output from the parser's last events is in
    // out when it is returned.
    parser.finish();
    writer.flush();
    return {{"xml", out}, {"stats", ProbeJson::stats(transformer.stats)}};
}

const Probe::Registrar registrar("transform", "FILE SHEET --context JSON", &run);

} // namespace

} // namespace Corvalen
