/*
 * Predicts the names that a split per sheet or a CSV convert would write, without touching the
 * disk.
 */
#include "model/SheetFileNames.h"

#include "model/OutputFolderCheck.h"
#include "output/OutputFiles.h"

namespace Corvalen {

std::vector<std::string> sheetFileNames(const SheetFilesPreview& preview, const std::set<std::string>& folderNames) {
    std::set<std::string> given; // as the run's commits keep the names they took
    std::vector<std::string> names;
    names.reserve(preview.sheets.size());
    for (const SheetFile& file : preview.sheets) {
        // A name is free when no earlier file of this preview took its key and uniqueOutputName
        // leaves it unchanged against the folder's names.
        auto isFree = [&](const std::string& name) {
            return !given.contains(OutputFiles::takenNameKey(name)) && uniqueOutputName(name, folderNames) == name;
        };
        names.push_back(OutputFiles::freeFileName(file.base, preview.extension, isFree));
        // The chosen name's key is recorded so that a later sheet with the same base gets a
        // different name.
        given.insert(OutputFiles::takenNameKey(names.back()));
    }
    return names;
}

} // namespace Corvalen
