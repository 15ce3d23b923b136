#pragma once
// The texts Find and Replace shows about matches it left alone and about patterns that were too slow.
#include "base/CorvalenError.h"
#include "output/ReportNote.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvalen::FindNotes {

// About the texts in the budget's hidden set; warning, no sheet.
ReportNote slowNote(const std::string& file, std::int64_t count);
// The error that ends a run whose pattern used up its budget.
CorvalenError slowSheetError(const std::string& sheet, std::int64_t count);
// Table header or totals-label cells that matched and were kept; info.
ReportNote tableTextNote(const std::string& file, const std::optional<std::string>& sheet, std::int64_t count);
// Formulas whose match lies in a sheet, table or defined name; info.
ReportNote protectedNameNote(const std::string& file, const std::optional<std::string>& sheet, std::int64_t count);

// The sheet notes shared by the preview and the run.
ReportNote refusedNote(const std::string& file, const std::string& sheet, std::int64_t count, const std::string& first);
ReportNote quotedNote(const std::string& file, const std::string& sheet, std::int64_t count, const std::string& first);
ReportNote tooLongNote(const std::string& file, const std::string& sheet, std::int64_t count, const std::string& first);
// `timedOut` cells took too long; `notTested` more were skipped once the budget was spent (the
// preview's count; the run passes 0).
ReportNote slowCellsNote(const std::string& file, const std::string& sheet, std::int64_t timedOut,
                         const std::string& first, std::int64_t notTested);

} // namespace Corvalen::FindNotes
