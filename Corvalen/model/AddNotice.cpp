/*
 * Builds the sentences shown after an addition. Each kind of outcome in the walk's result adds at
 * most one sentence, always in the same order, and the sentences are then joined with single
 * spaces.
 */
#include "model/AddNotice.h"

#include <vector>

namespace Corvalen {
namespace {

std::string plural(std::int64_t count, const char* singular, const char* plural) {
    // Only a count of exactly 1 takes the singular text, so 0 gives "0 files". Both texts are
    // expected to start with their own space.
    return std::to_string(count) + (count == 1 ? singular : plural);
}

} // namespace

std::string composeAddNotice(const CollectResult& result, std::int64_t newFiles) {
    std::vector<std::string> parts;
    // The first sentence is always added, so the notice is never empty.
    parts.push_back(newFiles == 0 ? "No new files were added." : "Added " + plural(newFiles, " file", " files") + ".");
    if (result.ignored > 0)
        parts.push_back(plural(result.ignored, " other item", " other items") +
                        " ignored (not a spreadsheet, a temporary file, or filtered out).");
    if (result.legacyInFolders > 0)
        parts.push_back(plural(result.legacyInFolders, " old .xls file", " old .xls files") +
                        " in the folder not added. Open each in Excel and choose File > Save As > Excel Workbook "
                        "(.xlsx), then add it again.");
    // The counts come from list sizes. The verb and pronoun agree with them: 1 gives "1 file is …
    // Download it to add it", and 3 gives "3 files are … Download them to add them".
    if (const auto n = static_cast<std::int64_t>(result.cloudOnly.size()); n > 0)
        parts.push_back(plural(n, " file is", " files are") + " in iCloud and not on this Mac yet. Download " +
                        (n == 1 ? "it to add it" : "them to add them") + ", or skip.");
    if (const auto n = static_cast<std::int64_t>(result.openInExcel.size()); n > 0)
        parts.push_back(plural(n, " file is", " files are") + " open in Excel: Corvalen uses the last saved version.");
    if (result.ignoredNumbers > 0)
        parts.push_back("Numbers files are not read. In Numbers choose File > Export To > Excel, then add the "
                        "exported file.");
    // Always the application's own limit, also when the walk stopped at its limit of entries.
    if (result.truncated) parts.push_back("Stopped at 5000 files; add smaller folders.");
    std::string notice;
    // Adds a space only before the second and later parts, so the notice has no leading space.
    for (const auto& part : parts) notice += (notice.empty() ? "" : " ") + part;
    return notice;
}

std::string unfinishedDownloadsNotice(std::int64_t count) {
    // There is no check for zero: a count of 0 gives "0 files did not finish downloading."
    return plural(count, " file", " files") +
           " did not finish downloading. Open them in Finder to download them, then add them again.";
}

} // namespace Corvalen
