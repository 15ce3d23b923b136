/*
 * Picks the sheets a stack takes, and words the note on columns named after their letter; both the
 * preview and the run use these.
 */
#include "tools/stack/StackSheets.h"

#include "workbook/A1.h"

namespace Corvalen {

std::vector<SheetRef> stackSheets(const SourceWorkbook& workbook, const std::string& file, const StackOptions& options) {
    std::vector<SheetRef> chosen;
    for (SheetRef& sheet : workbook.worksheets()) {
        // Any state other than "visible", such as hidden or veryHidden, is skipped unless
        // includeHiddenSheets is set.
        if (sheet.state != "visible" && !options.includeHiddenSheets) continue;
        if (options.include && !options.include(file, sheet.name)) continue;
        chosen.push_back(std::move(sheet));
    }
    return chosen;
}

// For {2} in a preview this gives: Column B has data but no header, so it is named "Column
// <letter>". The placeholder text is literal.
std::string unnamedColumnsMessage(const std::vector<std::int64_t>& columns, bool afterRun) {
    const bool one = columns.size() == 1;
    std::string message = one ? "Column " : "Columns ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) message += ", ";
        message += A1::columnLetters(columns[i]);
    }
    message += one ? " has" : " have";
    message += " data but no header, so ";
    if (afterRun)
        message += one ? "it was" : "they were";
    else
        message += one ? "it is" : "they are";
    message += " named \"Column <letter>\".";
    return message;
}

} // namespace Corvalen
