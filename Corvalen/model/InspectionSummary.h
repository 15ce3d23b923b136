#pragma once
// The one-line summary of a workbook under its name in the file list.
#include "workbook/WorkbookInspection.h"

#include <string>

namespace Corvalen {

// "3 sheets", or "1 sheet · has macros, tables": every listed sheet counts, of any kind or visibility.
std::string summaryLine(const WorkbookInspection& inspection);

} // namespace Corvalen
