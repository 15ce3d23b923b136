#pragma once
// The part of a run that works off the main thread: the run journal around everything, the output
// folder's checks, the tool's options and its engine call, and the outcome in the user's words.
#include "model/CleanSettings.h"
#include "model/CompareSettings.h"
#include "model/ConvertSettings.h"
#include "model/EngineCalls.h"
#include "model/FindSettings.h"
#include "model/MergeSettings.h"
#include "model/OutputFolderCheck.h"
#include "model/SplitSettings.h"
#include "model/Tool.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvalen {

// What a run takes from the model when it starts; the run never reads the model again.
struct RunSnapshot {
    std::filesystem::path journalDirectory;
    std::filesystem::path outputFolder;
    std::vector<std::filesystem::path> inputs; // the usable files, in list order
    Tool tool = Tool::merge;
    MergeSettings merge;
    SplitSettings split;
    CompareSettings compare;
    CleanSettings clean;
    FindSettings find;
    ConvertSettings convert;
    std::set<std::string> allSheetNames;
};

struct RunOutcome {
    std::optional<OperationReport> report;
    bool cancelled = false;
    std::optional<std::string> errorText;
};

// Never throws. The journal is begun first and ended before the outcome is returned, whatever the
// outcome. A folder that may not take the outputs ends the run before any engine call.
RunOutcome performRun(const RunSnapshot& snapshot, const EngineCalls& engine, const RunControl& control,
                      const CaseSensitivity& caseSensitive = volumeIsCaseSensitive);

} // namespace Corvalen
