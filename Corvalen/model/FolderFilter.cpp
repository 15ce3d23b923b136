/*
 * Reads the saved folder settings. A key that was never written counts as true, so a new user
 * starts with every setting on.
 */
#include "model/FolderFilter.h"

namespace Corvalen {

FolderFilter FolderFilter::saved(const UserDefaults& defaults) {
    const auto read = [&](const QString& key) { return !defaults.contains(key) || defaults.boolValue(key); };
    FolderFilter filter;
    filter.recursive = read(recursiveKey);
    filter.xlsx = read(workbooksKey);
    filter.delimited = read(delimitedKey);
    filter.skipHidden = read(skipHiddenKey);
    return filter;
}

} // namespace Corvalen
