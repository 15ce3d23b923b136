#pragma once
// The texts of the result of a run: the cancelled message, the written files, the skipped inputs.
#include "output/OperationReport.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvalen {

namespace ResultTexts {

inline constexpr std::string_view panelTitle = "Result";
inline constexpr std::string_view cancelled = "Cancelled. Your originals were not changed.";
inline constexpr std::string_view cancelledHint =
    "Files that were already finished in this run were removed from the output folder, so it holds no "
    "half-finished set. Nothing else was touched.";
inline constexpr std::string_view noFilesWritten = "No files were written.";
inline constexpr std::string_view showInFolder = "Show in Folder";
inline constexpr std::string_view showOutputFolder = "Show Output Folder";
inline constexpr std::string_view copyReport = "Copy Report";
inline constexpr std::string_view dismiss = "Dismiss";

} // namespace ResultTexts

// The name a written file is listed under: the last component of its path.
std::string outputFileName(const OutputFile& output);
// The accessible name of a file's Show in Folder button: "Show Merged.xlsx in Folder".
std::string showFileLabel(const std::string& fileName);
// Beyond the listed files: "3 more files are in the output folder." (plain digits); empty when none.
std::string moreFilesHint(std::size_t outputs);
// "Skipped (1,234)": every skipped input counted, grouped.
std::string skippedLabel(std::size_t skipped);
// One skipped input as a sentence naming its file once: "file: reason." or the reason when it
// names the file itself.
std::string skippedLine(const OperationReport::SkippedInput& skipped);

} // namespace Corvalen
