#pragma once
// The texts of the file list's rows and toolbar, built from plain values.
#include "workbook/WorkbookInspection.h"

#include <QtCore/QString>

#include <cstdint>

namespace Corvalen {

// "3 sheets · has macros, tables"
QString inspectionSummary(const WorkbookInspection& inspection);
// "" for none, "1 file", "12 files"
QString usableCountText(std::int64_t usable);
// "1 file is in iCloud and not on this Mac yet."
QString cloudRowText(std::int64_t count);
// The red line of an old .xls file.
QString legacyFormatText();
QString openInExcelText();

} // namespace Corvalen
