#pragma once
// The texts of adding files: the notice under the file list about the last addition, the one about
// unfinished downloads, and the messages of the two open panels.
#include "model/FolderWalk.h"

#include <cstdint>
#include <string>

namespace Corvalen {

// `newFiles`: how many of the walk's files were not in the list yet.
std::string composeAddNotice(const CollectResult& result, std::int64_t newFiles);

std::string unfinishedDownloadsNotice(std::int64_t count);
inline constexpr const char* chooseFilesMessage = "Choose workbooks (.xlsx, .xlsm) or CSV, TSV and text files";
inline constexpr const char* chooseFoldersMessage = "Choose folders to search for spreadsheets";
inline constexpr const char* skippedCloudSentence = "The files that are only in iCloud were skipped.";

} // namespace Corvalen
