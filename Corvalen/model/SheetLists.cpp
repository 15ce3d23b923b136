/*
 * Reads sheet lists out of inspections already held in memory. Each function looks files up by
 * path and skips, or returns empty for, whatever is missing.
 */
#include "model/SheetLists.h"

namespace Corvalen {

std::vector<std::string> worksheetNames(const WorkbookInspection& inspection) {
    std::vector<std::string> names;
    for (const auto& sheet : inspection.sheets)
        if (sheet.isWorksheet) names.push_back(sheet.name);
    return names;
}

std::vector<SheetGroup> sheetGroups(const std::vector<std::filesystem::path>& usable, const Inspections& inspections) {
    std::vector<SheetGroup> groups;
    for (const auto& file : usable) {
        const auto found = inspections.find(file);
        // A file with no inspection yet, or one whose inspection failed, gets no group rather than
        // an empty one.
        if (found == inspections.end() || found->second.error) continue;
        groups.push_back({file.filename().string(), file, worksheetNames(found->second)});
    }
    return groups;
}

std::vector<std::string> sheetNames(const std::optional<std::filesystem::path>& url, const Inspections& inspections) {
    if (!url) return {};
    const auto found = inspections.find(*url);
    // Unlike sheetGroups, this does not skip an inspection that has an error; its worksheet list
    // is returned as it stands.
    if (found == inspections.end()) return {};
    return worksheetNames(found->second);
}

std::optional<ComparePair> comparePair(const std::vector<std::filesystem::path>& usable) {
    // Zero, one, or three or more usable files all give none.
    if (usable.size() != 2) return std::nullopt;
    return ComparePair{usable[0], usable[1]};
}

} // namespace Corvalen
