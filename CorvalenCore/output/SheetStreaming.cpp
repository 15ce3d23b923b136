/*
 * Streams one source worksheet part through a SheetTransformer. The push parser feeds the
 * transformer, which writes through a buffered XMLWriter into the zip entry. Parsing stops if the
 * workbook reports cancellation.
 */
#include "output/SheetCopy.h"

#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/SheetTransformer.h"

namespace Corvalen {

namespace {

constexpr std::size_t writerReserve = 65'536;

} // namespace

void streamTransformedSheet(ZipSink& sink, const SheetTransformConfig& cfg, const OPCPackage& source,
                            const SheetRef& sheet, const OutputWorkbook& workbook, SheetTransformStats& stats) {
    auto toEntry = [&sink](std::string_view bytes) { sink.writeString(bytes); };
    XMLWriter writer(toEntry);
    writer.buf.reserve(writerReserve);
    writer.declaration();
    SheetTransformer transformer(cfg, writer);
    // One skip signal is shared, so the transformer can make the parser skip content.
    XMLPushParser::SkipSignal skip;
    transformer.skipSignal = &skip;
    XMLPushParser parser(source.partLabel(sheet.part), transformer);
    parser.fastCells = true;
    parser.skipSignal = &skip;
    auto poll = [&workbook] { return workbook.isCancelled(); };
    source.parsePart(sheet.part, poll, parser);
    // Throws corrupt ("the XML ends early") unless the root element was seen and closed.
    parser.finish();
    // After a successful finish, sends the writer's remaining buffered bytes to the sink.
    writer.flush();
    stats = transformer.stats;
}

} // namespace Corvalen
