#pragma once
// The note of the Split-per-sheet preview about the sheets of a file that will not be written.
#include "output/ReportNote.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// None when no sheet is hidden; otherwise an info note for the file, about no one sheet, such as
// "2 hidden sheets will not be written as files: Old, Tmp.".
std::optional<ReportNote> hiddenSheetsNote(const std::string& file, const std::vector<std::string>& hiddenSheets);

} // namespace Corvalen
