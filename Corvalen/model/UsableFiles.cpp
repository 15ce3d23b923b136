/*
 * Decides, file by file, whether the selected tool can use an added file, judging by its extension
 * and by any error in its inspection. isUsable combines acceptsExtension, which depends on the
 * tool and Convert's direction, with inspectionFailed. The counting and listing functions apply it
 * over the view's files in list order. unusableFiles and failedFiles split the refused files into
 * the wrong kind and the right kind with a failed inspection, so no file is in both lists, and
 * unusableNotice turns the failed ones into one sentence.
 */
#include "model/UsableFiles.h"

#include "base/CorvalenError.h"
#include "base/Sentences.h"

#include <algorithm>
#include <set>

namespace Corvalen {

std::string lowerExtension(const std::filesystem::path& url) { return lowerExtensionOfText(url.native()); }

// Example: "/in/Book.XLSX" gives the name "Book.XLSX", a dot at 4 and "xlsx"; ".hidden" (dot at 0)
// and "archive." (nothing after the dot) both give "".
std::string lowerExtensionOfText(std::string_view text) {
    // Read from the path's text as extension() would, without building the path objects it
    // returns: this runs for every listed file whenever the list changes.
    const std::size_t slash = text.find_last_of('/');
    // Only '/' separates components; a text with no slash is all name.
    const std::string_view name = text.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
    std::string extension(name.substr(dot + 1));
    // Only ASCII capitals are lowered; other bytes, including UTF-8 sequences, are kept as they
    // are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool isWorkbookExtension(const std::string& extension) { return extension == "xlsx" || extension == "xlsm"; }

bool isDelimitedExtension(const std::string& extension) {
    return extension == "csv" || extension == "tsv" || extension == "txt";
}

bool acceptsExtension(const std::filesystem::path& url, Tool tool, ConvertMode convertMode) {
    const std::string extension = lowerExtension(url);
    // Only Convert in its CSV-to-workbook direction takes delimited text; every other tool and
    // direction takes workbooks only.
    if (tool == Tool::convert && convertMode == ConvertMode::csvToXlsx) return isDelimitedExtension(extension);
    return isWorkbookExtension(extension);
}

bool inspectionFailed(const std::filesystem::path& url, const Inspections& inspections) {
    // Delimited files are never counted as failed, and neither is a workbook whose inspection has
    // not arrived yet.
    if (!isWorkbookExtension(lowerExtension(url))) return false;
    const auto found = inspections.find(url);
    return found != inspections.end() && found->second.error.has_value();
}

bool isUsable(const std::filesystem::path& url, const FileListView& view) {
    return view.selection && acceptsExtension(url, *view.selection, view.convertMode) &&
           !inspectionFailed(url, view.inspections);
}

std::size_t usableFileCount(const FileListView& view) {
    return static_cast<std::size_t>(
        std::count_if(view.files.begin(), view.files.end(), [&](const auto& file) { return isUsable(file, view); }));
}

std::vector<std::filesystem::path> usableFiles(const FileListView& view, std::size_t limit) {
    std::vector<std::filesystem::path> usable;
    if (!view.selection) return usable;
    usable.reserve(std::min(limit, view.files.size()));
    for (const auto& file : view.files) {
        // The limit is checked before the next test, so a limit of 0 returns nothing and the
        // SIZE_MAX default reads the whole list.
        if (usable.size() == limit) break;
        if (isUsable(file, view)) usable.push_back(file);
    }
    return usable;
}

// Tests the extension only: an accepted workbook with a failed inspection goes to failedFiles, not
// here.
std::vector<std::filesystem::path> unusableFiles(const FileListView& view) {
    std::vector<std::filesystem::path> unusable;
    if (!view.selection) return unusable;
    for (const auto& file : view.files)
        if (!acceptsExtension(file, *view.selection, view.convertMode)) unusable.push_back(file);
    return unusable;
}

std::vector<std::pair<std::filesystem::path, std::string>> failedFiles(const FileListView& view) {
    std::vector<std::pair<std::filesystem::path, std::string>> failed;
    if (!view.selection) return failed;
    for (const auto& file : view.files)
        if (acceptsExtension(file, *view.selection, view.convertMode) && inspectionFailed(file, view.inspections))
            failed.emplace_back(file, view.inspections.at(file).error->description());
    return failed;
}

std::optional<std::string> unusableNotice(const FileListView& view) {
    const auto failed = failedFiles(view);
    if (failed.empty()) return std::nullopt;
    // Most sentences name their file; one that does not ("A part is larger than 4 GB.") gets it.
    const std::string name = failed[0].first.filename().string();
    // reasonAbout sets whether the sentence already names the file; with the bracketed form,
    // aboutFile keeps such a sentence whole or writes "name (reason)." Example: three failed files
    // give "3 files can't be used and are left out. First: " and the first one's sentence.
    const CorvalenError& error = *view.inspections.at(failed[0].first).error;
    const std::string first = Sentences::aboutFile(name, error.reasonAbout(name), true);
    if (failed.size() == 1) return "1 file can't be used and is left out: " + first;
    return std::to_string(failed.size()) + " files can't be used and are left out. First: " + first;
}

// Any count other than 1, including 0, takes "are".
std::string unusableHereNotice(std::int64_t count, const Sentences::Reason& explanation) {
    return Sentences::wrapped(
        std::to_string(count) + " of your files can't be used here and " + (count == 1 ? "is" : "are") + " left out: ",
        explanation);
}

// Ignores the tool: every delimited file counts, and a workbook counts unless its inspection
// failed.
std::int64_t readyFileCount(const std::vector<std::filesystem::path>& files, const Inspections& inspections) {
    std::int64_t count = 0;
    for (const auto& file : files) {
        const std::string extension = lowerExtension(file);
        if (isDelimitedExtension(extension) || (isWorkbookExtension(extension) && !inspectionFailed(file, inspections)))
            ++count;
    }
    return count;
}

// The set rejects repeats while the vector keeps first-appearance order; names are compared
// exactly, with case. Files with no inspection, and sheets that are not worksheets, add nothing.
std::vector<std::string> allSheetNames(const std::vector<std::filesystem::path>& usable,
                                       const Inspections& inspections) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& file : usable) {
        const auto found = inspections.find(file);
        if (found == inspections.end()) continue;
        for (const auto& sheet : found->second.sheets)
            if (sheet.isWorksheet && seen.insert(sheet.name).second) names.push_back(sheet.name);
    }
    return names;
}

} // namespace Corvalen
