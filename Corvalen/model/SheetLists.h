#pragma once
// The sheet lists of the option panels, computed from the inspections already in the model; no
// file is opened.
#include "model/UsableFiles.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

struct SheetGroup {
    std::string file; // the file's last path component
    std::filesystem::path url;
    std::vector<std::string> sheets; // its worksheets in workbook order
    friend bool operator==(const SheetGroup&, const SheetGroup&) = default;
};

struct ComparePair {
    std::filesystem::path a;
    std::filesystem::path b;
    friend bool operator==(const ComparePair&, const ComparePair&) = default;
};

// The names of the worksheets of one inspection, hidden ones included, chart sheets left out.
std::vector<std::string> worksheetNames(const WorkbookInspection& inspection);

// One group per usable file whose inspection arrived without an error, in list order.
std::vector<SheetGroup> sheetGroups(const std::vector<std::filesystem::path>& usable, const Inspections& inspections);

// The worksheets of the file's inspection; empty for none or a file not inspected yet.
std::vector<std::string> sheetNames(const std::optional<std::filesystem::path>& url, const Inspections& inspections);

// The two files Compare works on; none unless exactly two are usable.
std::optional<ComparePair> comparePair(const std::vector<std::filesystem::path>& usable);

} // namespace Corvalen
