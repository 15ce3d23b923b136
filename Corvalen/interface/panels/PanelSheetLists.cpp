/*
 * Turns the model's inspections, looked up by file path, into the worksheet lists and file pairs
 * the panels offer. Only entries marked isWorksheet count, and their order is the inspection's
 * order.
 */
#include "interface/panels/PanelSheetLists.h"

namespace Corvalen::Panels {

namespace {

std::vector<std::string> worksheetNames(const WorkbookInspection& inspection) {
    std::vector<std::string> names;
    for (const auto& sheet : inspection.sheets)
        if (sheet.isWorksheet) names.push_back(sheet.name);
    return names;
}

} // namespace

std::vector<SheetGroup> sheetGroups(const AppModel& model) {
    std::vector<SheetGroup> groups;
    for (const auto& file : model.usableFiles()) {
        const auto found = model.inspections().find(file);
        // Files with no inspection yet or with a failed one are skipped, so there can be fewer
        // groups than usable files.
        if (found == model.inspections().end() || found->second.error) continue;
        groups.push_back({file.filename().string(), worksheetNames(found->second)});
    }
    return groups;
}

std::vector<std::string> sheetNames(const AppModel& model, const std::optional<std::filesystem::path>& file) {
    if (!file) return {};
    const auto found = model.inspections().find(*file);
    // Unlike sheetGroups, an inspection that carries an error is not skipped here.
    if (found == model.inspections().end()) return {};
    return worksheetNames(found->second);
}

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> comparePair(const AppModel& model) {
    const auto usable = model.usableFiles();
    // Any count other than two, such as one or three, gives nullopt; A and B follow the order of
    // usableFiles.
    if (usable.size() != 2) return std::nullopt;
    return std::pair{usable[0], usable[1]};
}

} // namespace Corvalen::Panels
