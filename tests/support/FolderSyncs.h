#pragma once

// The folder syncs a run makes, each with the names its folder held at that moment: what a crash
// right after the sync would leave on disk.

#include "support/FaultInjection.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::TestSupport {

struct FolderSync {
    std::filesystem::path folder;
    std::vector<std::string> names;
    friend bool operator==(const FolderSync&, const FolderSync&) = default;
};

inline void recordFolderSyncs(FaultInjection& faults, std::vector<FolderSync>& syncs) {
    faults.before = [&syncs](FileCalls::Call call, const std::filesystem::path& path) {
        if (call == FileCalls::Call::syncFolder) syncs.push_back({path, namesIn(path)});
    };
}

} // namespace Corvalen::TestSupport
