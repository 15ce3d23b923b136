/*
 * Shared rules for choosing and naming sheets, so the merge preview and the merge or split runs
 * agree.
 */
#include "tools/merge/MergeNaming.h"

namespace Corvalen::MergeNaming {

std::string fileStem(const std::filesystem::path& url) { return url.filename().stem().string(); }

std::string sheetFileBase(const std::filesystem::path& url, const std::string& sheetName) {
    return fileStem(url) + " - " + sheetName;
}

bool isTaken(const MergeWorkbookOptions& options, const std::string& fileName, const std::string& sheetName,
             bool isWorksheet, std::string_view state) {
    if (!isWorksheet) return false;
    // Only the exact state "visible" passes when hidden sheets are excluded; hidden and very
    // hidden sheets both fail.
    if (!options.includeHiddenSheets && state != "visible") return false;
    // The caller's filter is asked last, and a missing filter accepts the sheet.
    return !options.include || options.include(fileName, sheetName);
}

std::string proposedName(MergeWorkbookOptions::Naming naming, const std::string& stem, const std::string& sheetName,
                         std::size_t takenFromFile) {
    switch (naming) {
    case MergeWorkbookOptions::Naming::sheet: return sheetName;
    case MergeWorkbookOptions::Naming::file:
        // File naming uses the bare stem only for a lone taken sheet; with two or more it falls
        // through to stem and sheet name.
        if (takenFromFile == 1) return stem;
        break;
    case MergeWorkbookOptions::Naming::fileAndSheet: break;
    }
    return stem + " - " + sheetName;
}

} // namespace Corvalen::MergeNaming
