/*
 * Gives two ways to tell how many data rows a sheet holds below its header. The cheap one reads
 * the sheet's dimension reference. The other streams the sheet part and counts its row elements
 * without reading their cells. The run's row-limit check uses the first and falls back on the
 * second, and uses the second alone when the estimate goes over the limit.
 */
#include "tools/stack/StackRowCount.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "workbook/A1.h"
#include "workbook/WorkbookInspection.h"

#include <algorithm>
#include <charconv>

namespace Corvalen {

namespace {

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> parseRowNumber(std::string_view text) {
    // from_chars takes no leading plus, so it is dropped here; a minus goes on to from_chars. The
    // empty check catches both an empty attribute and a lone "+".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> dimensionDataRows(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t headerRow) {
    const std::optional<std::string> ref = WorkbookInspection::scanDimension(workbook.package(), sheet.part);
    if (!ref) return std::nullopt;
    const std::optional<CellRange> range = A1::parseRange(*ref);
    if (!range) return std::nullopt;
    // A dimension of A1:D50 with the header on row 1 gives 49.
    return std::max<std::int64_t>(0, range->r2 - headerRow);
}

std::int64_t countDataRows(const SourceWorkbook& workbook, const SheetRef& sheet, std::int64_t headerRow,
                           FunctionRef<bool()> isCancelled) {
    // depth counts open elements: the worksheet is at 1, sheetData at 2, so rows are at 3.
    std::int64_t depth = 0;
    std::int64_t previous = 0;
    std::int64_t count = 0;
    XMLPushParser::SkipSignal skip;
    auto handler = [&](const XEvent& event) {
        if (event.kind == XEvent::Kind::start) {
            ++depth;
            if (depth == 3 && XML::localName(event.name) == "row") {
                std::optional<std::int64_t> number;
                for (const XAttr& attr : event.attrs)
                    if (attr.name == "r") number = parseRowNumber(attr.value);
                // A row without a readable r takes the number after the previous row. Rows given
                // as 1, none, 5, none are taken as 1, 2, 5 and 6, of which two lie below a header
                // on row 2.
                previous = number ? *number : previous + 1;
                if (previous > headerRow) ++count;
                // Asks the parser to pass over the row's content, which is why cells are never
                // read.
                skip.request = true;
            }
        } else if (event.kind == XEvent::Kind::end) {
            --depth;
        }
    };
    XMLPushParser parser(workbook.package().partLabel(sheet.part), handler);
    parser.skipSignal = &skip;
    workbook.package().parsePart(sheet.part, isCancelled, parser);
    parser.finish();
    return count;
}


} // namespace Corvalen
