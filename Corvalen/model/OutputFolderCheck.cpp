/*
 * Decides whether a chosen output folder may take a run's files. It refuses the folder of any
 * input, any folder the engine's own check refuses, and a folder that is not there. Folders are
 * compared by an identity key: absolute, normalized, with links resolved, and lower-cased unless
 * the volume is reported case-sensitive. It also picks a free output name by putting a number
 * before the extension.
 */
#include "model/OutputFolderCheck.h"

#include "output/OutputFiles.h"

#include <sys/statfs.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <set>
#include <system_error>

namespace Corvalen {
namespace {

std::filesystem::path standardized(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the current directory cannot be read, the path goes on as given, relative or not.
    if (error) absolute = path;
    std::filesystem::path normal = absolute.lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(text);
}

std::string lowerCased(const std::string& text) {
    std::string lowered;
    // The root locale keeps the lower-casing the same whatever the user's language.
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

} // namespace

std::optional<bool> volumeIsCaseSensitive(const std::filesystem::path& path) {
    // The nearest existing folder answers for a path that does not exist yet.
    std::filesystem::path probe = path;
    struct statfs info {};
    // Walks up until statfs succeeds. A path with nothing relative left, such as the root or an
    // empty path, that still fails gives none.
    while (::statfs(probe.c_str(), &info) != 0) {
        if (!probe.has_relative_path()) return std::nullopt;
        probe = probe.parent_path();
    }
    // The listed filesystem type numbers are treated as ignoring case. Every other type, including
    // any not listed, counts as case-sensitive.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x4d44UL:     // FAT
    case 0x2011BAB0UL: // exFAT
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
        return false;
    default:
        return true;
    }
}

std::string folderIdentityKey(const std::filesystem::path& folder, const CaseSensitivity& caseSensitive) {
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and normalizes the rest.
    // On an error the standardized path is used, and standardizing again cuts the trailing
    // separators the same way for every key.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(standardized(folder), error);
    if (error) resolved = standardized(folder);
    const std::string text = standardized(resolved).string();
    // A volume that cannot tell is treated as ignoring case, so "/Data" and "/data" then match.
    return caseSensitive(resolved).value_or(false) ? text : lowerCased(text);
}

std::optional<std::string> outputFolderConflict(const std::optional<std::filesystem::path>& folder,
                                                const std::vector<std::filesystem::path>& inputs,
                                                const CaseSensitivity& caseSensitive) {
    if (!folder) return std::nullopt;
    const std::string target = folderIdentityKey(*folder, caseSensitive);
    std::set<std::string> seen;
    for (const auto& input : inputs) {
        const std::filesystem::path parent = input.parent_path();
        // Each parent's raw text is resolved once. Differently written paths to one folder may
        // still be resolved twice, but they compare by key.
        if (!seen.insert(parent.string()).second) continue;
        // Inputs are visited in list order, so the first matching input names the conflict.
        if (folderIdentityKey(parent, caseSensitive) == target)
            return "This folder holds \"" + input.filename().string() +
                   "\". Choose a different folder: Corvalen never writes next to your originals.";
    }
    return std::nullopt;
}

std::string folderNotAvailableText(const std::filesystem::path& folder) {
    std::filesystem::path named = folder;
    if (!named.has_filename()) named = named.parent_path();
    return "The output folder \"" + named.filename().string() +
           "\" is not available (is the drive connected?). Connect it, or press Output Folder\u2026 and choose "
           "another.";
}

std::optional<std::string> outputFolderProblem(const std::filesystem::path& folder,
                                               const std::vector<std::filesystem::path>& inputs,
                                               const CaseSensitivity& caseSensitive) {
    // The checks run in this order and the first problem found is the one returned.
    if (auto conflict = outputFolderConflict(folder, inputs, caseSensitive)) return conflict;
    if (auto refused = OutputFiles::checkOutputFolder(folder)) return refused;
    std::error_code error;
    // An error from is_directory counts as "not a directory", so a folder that is gone or cannot
    // be read gets the not-available text.
    if (!std::filesystem::is_directory(folder, error)) return folderNotAvailableText(folder);
    return std::nullopt;
}

std::string uniqueOutputName(const std::string& name, const std::set<std::string>& taken) {
    // taken holds lower-cased names, so "Report.xlsx" is taken when "report.xlsx" is.
    if (!taken.count(lowerCased(name))) return name;
    // The extension is what follows the last dot, unless that dot starts the name or ends it.
    std::string stem = name, extension;
    const std::size_t dot = name.rfind('.');
    // "book.xlsx" becomes "book (2).xlsx". For ".hidden" and "name." the whole name is the stem,
    // giving ".hidden (2)".
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    // Counts up until a candidate is free; the loop ends because taken is finite.
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!taken.count(lowerCased(candidate))) return candidate;
    }
}

} // namespace Corvalen
