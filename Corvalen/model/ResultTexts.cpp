/*
 * Builds the per-file and per-count texts of a run's result panel from the run's report. Each
 * function is a plain string builder that keeps no state between calls.
 */
#include "model/ResultTexts.h"

#include "base/Sentences.h"
#include "model/NoteGroups.h"
#include "platform/Region.h"

namespace Corvalen {

std::string outputFileName(const OutputFile& output) { return output.url.filename().string(); }

std::string showFileLabel(const std::string& fileName) { return "Show " + fileName + " in Folder"; }

std::string moreFilesHint(std::size_t outputs) {
    // When the output count is at or under writtenFileCap, every file is already listed, so the
    // empty string tells the caller to show no hint.
    if (outputs <= writtenFileCap) return {};
    return std::to_string(outputs - writtenFileCap) + " more files are in the output folder.";
}

std::string skippedLabel(std::size_t skipped) {
    return "Skipped (" + Region::groupedInteger(static_cast<long long>(skipped)) + ")";
}

std::string skippedLine(const OperationReport::SkippedInput& skipped) {
    return Sentences::aboutFile(skipped.file, skipped.reason);
}

} // namespace Corvalen
