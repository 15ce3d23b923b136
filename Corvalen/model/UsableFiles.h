#pragma once
// Which added files a tool can use: always computed from the file list, the inspections, the
// selected tool and Convert's direction, never stored.
#include "base/Sentences.h"
#include "model/Tool.h"
#include "workbook/WorkbookInspection.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvalen {

// Paths in the model are standardized, so their bytes name them; comparing the bytes is many times
// quicker than comparing path components, and the lists are looked up per file on every change.
struct PathBytesLess {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return a.native() < b.native(); }
};
using Inspections = std::map<std::filesystem::path, WorkbookInspection, PathBytesLess>;

// The extension, lower-cased, without its dot ("" for none).
std::string lowerExtension(const std::filesystem::path& url);
std::string lowerExtensionOfText(std::string_view path);
bool isWorkbookExtension(const std::string& extension);  // xlsx, xlsm
bool isDelimitedExtension(const std::string& extension); // csv, tsv, txt

struct FileListView {
    const std::vector<std::filesystem::path>& files;
    const Inspections& inspections;
    std::optional<Tool> selection;
    ConvertMode convertMode;
};

bool acceptsExtension(const std::filesystem::path& url, Tool tool, ConvertMode convertMode);
// A workbook whose inspection arrived with an error.
bool inspectionFailed(const std::filesystem::path& url, const Inspections& inspections);

// Of an accepted kind and not refused by its inspection; false while no tool is chosen.
bool isUsable(const std::filesystem::path& url, const FileListView& view);
std::size_t usableFileCount(const FileListView& view);
// The first `limit` of them, where a caller needs only those (the list may hold thousands).
std::vector<std::filesystem::path> usableFiles(const FileListView& view, std::size_t limit = SIZE_MAX);
std::vector<std::filesystem::path> unusableFiles(const FileListView& view);
// The files of an accepted kind refused by their inspection, with the sentence of the refusal.
std::vector<std::pair<std::filesystem::path, std::string>> failedFiles(const FileListView& view);
std::optional<std::string> unusableNotice(const FileListView& view);
// "<count> of your files can't be used here and is/are left out: <explanation>", its advice after.
std::string unusableHereNotice(std::int64_t count, const Sentences::Reason& explanation);
std::int64_t readyFileCount(const std::vector<std::filesystem::path>& files, const Inspections& inspections);

// The worksheet names of the inspections of the given files, hidden ones included, each once at
// its first appearance.
std::vector<std::string> allSheetNames(const std::vector<std::filesystem::path>& usable,
                                       const Inspections& inspections);

} // namespace Corvalen
