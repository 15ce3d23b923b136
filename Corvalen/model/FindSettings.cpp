/*
 * Copies the Find and Replace settings one field at a time into the engine's options. Only the
 * sheet choice is worked out, from the excluded names and every known sheet name.
 */
#include "model/FindSettings.h"

#include "model/OptionRules.h"

namespace Corvalen {

FindOptions findOptions(const FindSettings& settings, const std::set<std::string>& allSheetNames) {
    FindOptions options;
    // Passed as typed: spaces may be what the user searches for.
    options.find = settings.find;
    options.replace = settings.replace;
    options.matchCase = settings.matchCase;
    options.wholeCell = settings.wholeCell;
    options.regex = settings.regex;
    options.inValues = settings.inValues;
    options.inFormulas = settings.inFormulas;
    options.includeNumbers = settings.includeNumbers;
    options.changeNamesInFormulas = settings.changeNames;
    // The sheets to search come from sheetSubset, given the excluded set and all sheet names.
    options.sheets = sheetSubset(settings.excludedSheets, allSheetNames);
    return options;
}

} // namespace Corvalen
