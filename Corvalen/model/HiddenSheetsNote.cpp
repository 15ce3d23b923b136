/*
 * Builds the info note that lists a file's hidden sheets, or none when there are none.
 */
#include "model/HiddenSheetsNote.h"

namespace Corvalen {

std::optional<ReportNote> hiddenSheetsNote(const std::string& file, const std::vector<std::string>& hiddenSheets) {
    if (hiddenSheets.empty()) return std::nullopt;
    // Singular and plural follow the count: one sheet "Old" gives "1 hidden sheet will not be
    // written as a file: Old.".
    const bool one = hiddenSheets.size() == 1;
    std::string message = std::to_string(hiddenSheets.size()) + " hidden sheet" + (one ? " will" : "s will") +
                          " not be written as " + (one ? "a file" : "files") + ": ";
    for (std::size_t i = 0; i < hiddenSheets.size(); ++i) {
        if (i > 0) message += ", ";
        message += hiddenSheets[i];
    }
    message += ".";
    ReportNote note;
    note.severity = ReportNote::Severity::info;
    note.file = file;
    note.message = std::move(message);
    return note;
}

} // namespace Corvalen
