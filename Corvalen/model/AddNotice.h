#pragma once
// The notice under the file list about the last addition, and the one about unfinished downloads.
#include "model/FolderWalk.h"

#include <cstdint>
#include <string>

namespace Corvalen {

// `newFiles`: how many of the walk's files were not in the list yet.
std::string composeAddNotice(const CollectResult& result, std::int64_t newFiles);

std::string unfinishedDownloadsNotice(std::int64_t count);
inline constexpr const char* skippedCloudSentence = "The files that are only in iCloud were skipped.";

} // namespace Corvalen
