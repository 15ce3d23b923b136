/*
 * Builds worksheet strings and runs SheetTransformer over them. The sheet is fed to an
 * XMLPushParser with fast cells on, and the transformer writes through an XMLWriter into a string.
 * The result carries that XML without its declaration line, the transformer's stats and its
 * collected elements as XML.
 */
#include "support/SheetTransformRun.h"

#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

namespace Corvalen::Testing {

StyleMap& identityStyles() {
    // A function-local static, built on first use and shared by every test in the process.
    static StyleMap map(StyleBook::load(std::nullopt, Theme(), "styles"));
    return map;
}

std::string worksheet(const std::string& inner) {
    return std::string("<worksheet xmlns=\"") + sheetNS + "\">" + inner + "</worksheet>";
}

std::string sheetWithRows(const std::string& rows, const std::string& around) {
    return worksheet("<sheetData>" + rows + "</sheetData>" + around);
}

TransformOutput transform(const std::string& sheet, SheetTransformConfig cfg, bool shareSkip, std::size_t chunk) {
    TransformOutput result;
    std::string out;
    auto sink = [&](std::string_view bytes) { out += bytes; };
    XMLWriter writer(sink);
    writer.declaration();
    SheetTransformer transformer(std::move(cfg), writer);
    XMLPushParser::SkipSignal signal;
    if (shareSkip) transformer.skipSignal = &signal;
    XMLPushParser parser("t.xlsx: xl/worksheets/sheet1.xml", transformer);
    parser.fastCells = true;
    if (shareSkip) parser.skipSignal = &signal;
    // Chunk 0 means a single feed of the whole sheet; otherwise a 10-byte sheet with chunk 4 is
    // fed as 4, 4 and 2 bytes.
    if (chunk == 0) chunk = sheet.size() + 1;
    for (std::size_t at = 0; at < sheet.size(); at += chunk) parser.feed(std::string_view(sheet).substr(at, chunk));
    parser.finish();
    writer.flush();
    const auto lineEnd = out.find('\n');
    // The declaration written first ends at the first newline and is cut off along with it.
    result.xml = lineEnd == std::string::npos ? out : out.substr(lineEnd + 1);
    result.stats = transformer.stats;
    for (const XElement& e : transformer.collected) result.collected.push_back(e.xmlData());
    return result;
}

std::string sheetDataOf(const std::string& xml) {
    const auto begin = xml.find("<sheetData");
    if (begin == std::string::npos) return "(no sheetData)";
    auto end = xml.find("</sheetData>", begin);
    // 12 is the length of "</sheetData>"; without a closing tag, the element is taken as
    // self-closing, up to its "/>".
    if (end != std::string::npos) return xml.substr(begin, end + 12 - begin);
    end = xml.find("/>", begin);
    return xml.substr(begin, end + 2 - begin);
}

} // namespace Corvalen::Testing
