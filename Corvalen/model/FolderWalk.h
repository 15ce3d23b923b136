#pragma once
// The folder walk: turns dropped or chosen files and folders into the files the application can
// take, and counts what it leaves out so that the notice can say why. Runs off the main thread.
#include "model/CancelFlag.h"
#include "model/FilePlatform.h"
#include "model/FolderFilter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen {

struct CollectResult {
    std::vector<std::filesystem::path> files; // standardized, each file on disk once, in file-name order
    std::int64_t ignored = 0;
    std::int64_t legacyInFolders = 0;
    bool truncated = false;
    bool cancelled = false;
    std::vector<std::filesystem::path> cloudOnly;   // in the order found
    std::vector<std::filesystem::path> openInExcel; // in the order found
    std::int64_t ignoredNumbers = 0;

    friend bool operator==(const CollectResult&, const CollectResult&) = default;
};

// One list of files and folders with the options it is walked with.
struct ScanRequest {
    std::vector<std::filesystem::path> urls;
    FolderFilter filter;
};

inline constexpr std::int64_t maxWalkEntries = 100'000;

bool isLegacyExtension(const std::string& extension); // xls
bool isScanExtension(const std::string& extension);   // workbook, delimited or legacy

// Absolute, without "." and ".." components and without a trailing separator.
std::filesystem::path standardized(const std::filesystem::path& url);

// Never fails. The flag is read at every URL and at every 256th folder entry.
CollectResult collectFiles(const std::vector<std::filesystem::path>& urls, const FolderFilter& filter,
                           const CancelFlag& flag, const FilePlatform& platform);
// Several requests walked as one: one seen set, one entry count and one file limit for all.
CollectResult collectFiles(const std::vector<ScanRequest>& requests, const CancelFlag& flag,
                           const FilePlatform& platform);

} // namespace Corvalen
