#pragma once
// One preview of the selected tool, computed off the main thread from a snapshot of the model.
#include "model/CleanSettings.h"
#include "model/CompareSettings.h"
#include "model/ConvertSettings.h"
#include "model/FindSettings.h"
#include "model/MergeSettings.h"
#include "model/PreviewCalls.h"
#include "model/PreviewState.h"
#include "model/SplitSettings.h"
#include "model/Tool.h"
#include "model/UsableFiles.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Corvalen {

// Rows read per sheet by the previews that read rows.
inline constexpr std::int64_t previewRowLimit = 20'000;
// Find lists at most this many matches (it still counts them all).
inline constexpr std::int64_t previewMatchLimit = 2'000;
// Convert from text files shows this many rows of each of the first files.
inline constexpr std::size_t csvPreviewFileLimit = 20;
inline constexpr std::size_t csvPreviewRows = 8;

// Everything a preview reads, copied on the main thread: the job touches no model state.
struct PreviewSnapshot {
    Tool tool = Tool::merge;
    std::vector<std::filesystem::path> files; // the usable files, in list order
    std::set<std::string> allSheetNames;
    MergeSettings merge;
    SplitSettings split;
    CompareSettings compare;
    CleanSettings clean;
    FindSettings find;
    ConvertSettings convert;
    Inspections inspections; // of the usable files that have one
    RunControl control;
};

// Which parts of the model a preview reads, so that the snapshot copies no more.
bool previewReadsInspections(const PreviewSnapshot& snapshot); // the sheet lists
bool previewReadsSheetNames(const PreviewSnapshot& snapshot);   // Clean's and Find's sheet choice

// `ready`, `failed` with the error's text, or `idle` with no text for a Compare of other than two
// files. Never throws.
PreviewState makePreview(const PreviewSnapshot& snapshot, const PreviewCalls& engine);

} // namespace Corvalen
