/*
 * Builds a workbook's one-line summary from its sheet count and its listed features.
 */
#include "model/InspectionSummary.h"

#include "output/OperationReport.h"

namespace Corvalen {

std::string summaryLine(const WorkbookInspection& inspection) {
    std::string line = countedNoun(static_cast<std::int64_t>(inspection.sheets.size()), "sheet");
    if (inspection.features.empty()) return line;
    line += " \u00B7 has ";
    // The features keep their listed order and are joined by commas after the middle dot.
    for (std::size_t i = 0; i < inspection.features.size(); ++i) line += (i ? ", " : "") + inspection.features[i];
    return line;
}

} // namespace Corvalen
