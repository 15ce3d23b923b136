/*
 * Writes the fixed XML around a generated worksheet's rows. writeHead leaves sheetData open for
 * the rows written after it, and writeTail closes sheetData and finishes the root. The two must
 * therefore be called in that order on one writer, with the rows in between.
 */
#include "output/NewWorksheet.h"

#include "package/XMLNamespaces.h"
#include "workbook/A1.h"

#include <algorithm>
#include <charconv>

namespace Corvalen::NewWorksheet {

std::string widthText(double width) {
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back the same. 10 gives "10",
    // which becomes "10.0", while 8.43 and 1e+20 stay as they are.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, width);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0"; // n: nan and inf stay as they are
    return text;
}

void writeHead(XMLWriter& w, bool tabSelected, std::int64_t frozenRows, std::span<const double> columnWidths) {
    w.declaration();
    w.start("worksheet", {{"xmlns", std::string(XML::mainNamespace)},
                          {"xmlns:r", std::string(XML::officeRelationshipsNamespace)}});
    w.start("sheetViews");
    if (tabSelected) {
        w.start("sheetView", {{"workbookViewId", "0"}, {"tabSelected", "1"}});
    } else {
        w.start("sheetView", {{"workbookViewId", "0"}});
    }
    if (frozenRows > 0) {
        // Freezes the first frozenRows rows: with 2, ySplit is 2 and the scrolling part starts at
        // A3.
        w.start("pane", {{"ySplit", std::to_string(frozenRows)},
                         {"topLeftCell", "A" + std::to_string(frozenRows + 1)},
                         {"activePane", "bottomLeft"},
                         {"state", "frozen"}});
        w.end("pane");
    }
    w.end("sheetView");
    w.end("sheetViews");
    w.start("sheetFormatPr", {{"defaultRowHeight", "15"}});
    w.end("sheetFormatPr");
    if (!columnWidths.empty()) {
        w.start("cols");
        // Writes one col element per width, numbered from 1, so widths[0] is column A.
        for (std::size_t i = 0; i < columnWidths.size(); ++i) {
            const std::string index = std::to_string(i + 1);
            w.start("col", {{"min", index}, {"max", index}, {"width", widthText(columnWidths[i])}, {"customWidth", "1"}});
            w.end("col");
        }
        w.end("cols");
    }
    w.start("sheetData");
}

void writeTail(XMLWriter& w, std::int64_t rowsWritten, std::int64_t highestColumn, std::int64_t filterColumns) {
    w.end("sheetData");
    // The filter spans row 1 to the last row written and is no wider than the highest column used:
    // 5 filter columns, a highest column of 3 and 10 rows give A1:C10.
    if (filterColumns > 0 && rowsWritten > 0) {
        std::string ref = "A1:";
        ref += A1::columnLetters(std::min(filterColumns, highestColumn));
        ref += std::to_string(rowsWritten);
        w.start("autoFilter", {{"ref", ref}});
        w.end("autoFilter");
    }
    w.start("pageMargins", {{"left", "0.7"},
                            {"right", "0.7"},
                            {"top", "0.75"},
                            {"bottom", "0.75"},
                            {"header", "0.3"},
                            {"footer", "0.3"}});
    w.end("pageMargins");
    w.end("worksheet");
}

} // namespace Corvalen::NewWorksheet
