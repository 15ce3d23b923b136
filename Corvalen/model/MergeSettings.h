#pragma once
// The Merge tool's settings (both modes) and the engine options they map to.
#include "model/Tool.h"
#include "tools/merge/MergeOptions.h"
#include "tools/stack/StackOptions.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace Corvalen {

struct MergeSettings {
    MergeMode mode = MergeMode::workbook;
    MergeWorkbookOptions::Naming naming = MergeWorkbookOptions::Naming::sheet;
    std::string workbookName = "Merged";
    bool includeHidden = false;
    bool autoHeader = true;
    std::int64_t headerRow = 1;
    bool addSourceFile = true;
    bool addSourceSheet = true;
    bool sourceColumnsFirst = false;
    bool freezeHeader = true;
    std::string stackName = "Stacked";
    std::string stackSheetName = "Stacked";
    bool stackIncludeHidden = false;
    // Each key is the input's file name, U+0001 and the sheet's name.
    std::set<std::string> excluded;

    friend bool operator==(const MergeSettings&, const MergeSettings&) = default;
};

// The key under which a sheet of a file is excluded.
std::string excludedSheetKey(const std::string& file, const std::string& sheet);

// Answers whether to take a sheet: true unless its key is excluded. Holds its own copy of the set,
// since the engine calls it on its own thread.
std::function<bool(const std::string& file, const std::string& sheet)> mergeSheetFilter(std::set<std::string> excluded);

MergeWorkbookOptions workbookOptions(const MergeSettings& settings);
StackOptions stackOptions(const MergeSettings& settings);

} // namespace Corvalen
