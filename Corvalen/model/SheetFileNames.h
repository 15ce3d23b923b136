#pragma once
// The names of the files a Split per sheet or a Convert to CSV would write, for their preview.
#include "model/PreviewState.h"

#include <set>
#include <string>
#include <vector>

namespace Corvalen {

// The name each file of the preview gets, in order, by the rule of the run's commits: its base with
// the preview's extension, free of the folder's names (lower-cased, as the model lists them) and
// of the names the files before it get.
std::vector<std::string> sheetFileNames(const SheetFilesPreview& preview, const std::set<std::string>& folderNames);

} // namespace Corvalen
