/*
 * Picks a copying tool's worksheet: an exact name match, else the first "visible" worksheet, else
 * the first one.
 */
#include "tools/copying/ChosenWorksheet.h"

namespace Corvalen {

std::optional<SheetRef> chosenWorksheet(const SourceWorkbook& workbook, const std::optional<std::string>& name) {
    const std::vector<SheetRef> worksheets = workbook.worksheets();
    if (name) {
        for (const SheetRef& sheet : worksheets)
            if (sheet.name == *name) return sheet;
        // A name that matches nothing gives absent; it never falls back to a visible sheet.
        return std::nullopt;
    }
    for (const SheetRef& sheet : worksheets)
        if (sheet.state == "visible") return sheet;
    if (worksheets.empty()) return std::nullopt;
    return worksheets.front();
}

} // namespace Corvalen
