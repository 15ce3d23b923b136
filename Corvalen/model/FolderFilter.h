#pragma once
// The options of one folder walk, and the folder settings the user saved for drops and opens.
#include "model/UserDefaults.h"

#include <cstdint>
#include <string>

namespace Corvalen {

struct FolderFilter {
    bool recursive = true;   // search subfolders too
    bool xlsx = true;        // take workbooks found in folders
    bool delimited = true;   // take CSV, TSV and text files found in folders
    std::string nameContains; // take only names containing this; empty: no name filter
    bool skipHidden = true;  // pass over hidden items inside folders
    std::int64_t maxFiles = 5000;

    static inline const QString recursiveKey = QStringLiteral("folders.recursive");
    static inline const QString workbooksKey = QStringLiteral("folders.workbooks");
    static inline const QString delimitedKey = QStringLiteral("folders.delimited");
    static inline const QString skipHiddenKey = QStringLiteral("folders.skipHidden");

    // The four folder settings of the user defaults, each true when absent; no name filter, 5000 files.
    static FolderFilter saved(const UserDefaults& defaults);

    friend bool operator==(const FolderFilter&, const FolderFilter&) = default;
};

} // namespace Corvalen
