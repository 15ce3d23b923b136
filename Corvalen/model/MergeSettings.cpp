/*
 * Maps the Merge settings onto the engine's workbook and stack options. The sheets the user
 * excluded become a predicate over file and sheet names, keyed by excludedSheetKey.
 */
#include "model/MergeSettings.h"

#include "model/OptionRules.h"

#include <algorithm>

namespace Corvalen {
namespace {

std::function<bool(const std::string&, const std::string&)> includeFilter(const std::set<std::string>& excluded) {
    // With nothing excluded the filter stays empty rather than becoming one that accepts
    // everything.
    if (excluded.empty()) return {};
    return mergeSheetFilter(excluded);
}

} // namespace

// The byte \x01 keeps the pairs ("a","bc") and ("ab","c") apart, as long as neither name holds
// that byte.
std::string excludedSheetKey(const std::string& file, const std::string& sheet) { return file + '\x01' + sheet; }

std::function<bool(const std::string&, const std::string&)> mergeSheetFilter(std::set<std::string> excluded) {
    // The set is moved into the lambda, so the filter outlives the settings it came from. A pair
    // is included unless its key is in the set.
    return [excluded = std::move(excluded)](const std::string& file, const std::string& sheet) {
        return excluded.count(excludedSheetKey(file, sheet)) == 0;
    };
}

MergeWorkbookOptions workbookOptions(const MergeSettings& settings) {
    MergeWorkbookOptions options;
    options.naming = settings.naming;
    options.outputName = nameOrFallback(settings.workbookName, "Merged");
    options.includeHiddenSheets = settings.includeHidden;
    options.include = includeFilter(settings.excluded);
    return options;
}

StackOptions stackOptions(const MergeSettings& settings) {
    StackOptions options;
    // With auto header the row stays unset; otherwise it is at least 1, so 0 or -3 becomes 1.
    if (settings.autoHeader)
        options.headerRow = std::nullopt;
    else
        options.headerRow = std::max<std::int64_t>(settings.headerRow, 1);
    options.addSourceFile = settings.addSourceFile;
    options.addSourceSheet = settings.addSourceSheet;
    options.sourceColumnsFirst = settings.sourceColumnsFirst;
    options.freezeHeader = settings.freezeHeader;
    options.includeHiddenSheets = settings.stackIncludeHidden;
    options.outputName = nameOrFallback(settings.stackName, "Stacked");
    options.sheetName = nameOrFallback(settings.stackSheetName, "Stacked");
    options.include = includeFilter(settings.excluded);
    return options;
}

} // namespace Corvalen
