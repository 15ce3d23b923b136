#pragma once
// The sheet choice and naming that the previews and the runs of Merge and Split per sheet share,
// so that a preview's names are the names the run writes.
#include "tools/merge/MergeOptions.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Corvalen::MergeNaming {

// The file's last path component without its last extension ("a.b.xlsm" gives "a.b").
std::string fileStem(const std::filesystem::path& url);

// The base name of a Split per sheet result: the file's stem, " - " and the sheet's name. The run
// commits under it and the application's preview names the result from it.
std::string sheetFileBase(const std::filesystem::path& url, const std::string& sheetName);

// Whether a sheet is taken: a worksheet, visible unless hidden sheets are included, and accepted
// by the caller's filter (asked only for sheets that passed the other two tests).
bool isTaken(const MergeWorkbookOptions& options, const std::string& fileName, const std::string& sheetName,
             bool isWorksheet, std::string_view state);

// The name the naming rule proposes, before cleaning and uniqueness; `takenFromFile` is the
// number of sheets taken from the sheet's file.
std::string proposedName(MergeWorkbookOptions::Naming naming, const std::string& stem, const std::string& sheetName,
                         std::size_t takenFromFile);

} // namespace Corvalen::MergeNaming
