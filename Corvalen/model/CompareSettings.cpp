/*
 * Maps the Compare tool's settings onto the engine's CompareOptions.
 */
#include "model/CompareSettings.h"

#include "model/OptionRules.h"

#include <algorithm>

namespace Corvalen {

CompareOptions compareOptions(const CompareSettings& settings) {
    CompareOptions options;
    // A sheet pair is passed only when names are not matched and both sheets are chosen. Otherwise
    // pairs keeps its default value.
    if (!settings.sameNames && settings.sheetA && settings.sheetB)
        options.pairs = std::vector<std::pair<std::string, std::string>>{{*settings.sheetA, *settings.sheetB}};
    options.keyColumns = sortedColumns(settings.keys);
    // A negative header count becomes 0.
    options.headerRows = std::max<std::int64_t>(settings.headerRows, 0);
    options.compareFormulas = settings.compareFormulas;
    options.ignoreCase = settings.ignoreCase;
    options.ignoreWhitespace = settings.ignoreWhitespace;
    // The engine's own default never stands: an unreadable text gives 0.
    options.tolerance = readTolerance(settings.tolerance).value_or(0.0);
    options.outputName = nameOrFallback(settings.outputName, "Comparison");
    return options;
}

} // namespace Corvalen
