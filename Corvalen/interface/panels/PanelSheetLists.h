#pragma once
// The sheet lists the panels offer, read from the model's inspections of its usable files.
#include "interface/controls/SheetFilter.h"
#include "model/AppModel.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen::Panels {

// One group per usable file whose inspection arrived without an error, its worksheets in order.
std::vector<SheetGroup> sheetGroups(const AppModel& model);
// The worksheet names of one file in workbook order; empty without an inspection.
std::vector<std::string> sheetNames(const AppModel& model, const std::optional<std::filesystem::path>& file);
// Workbooks A and B of Compare: the usable files when there are exactly two.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> comparePair(const AppModel& model);

} // namespace Corvalen::Panels
