#pragma once
// The output folder may not be the folder of an input: the check of the folder before a run
// writes anything.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvalen {

// Whether the volume of a path keeps letter case apart; none when it cannot tell.
using CaseSensitivity = std::function<std::optional<bool>(const std::filesystem::path&)>;
std::optional<bool> volumeIsCaseSensitive(const std::filesystem::path& path);

// The folder's path made absolute, without "." and ".." components, with its symbolic links
// resolved, and lower-cased unless its volume says that it keeps case apart.
std::string folderIdentityKey(const std::filesystem::path& folder,
                              const CaseSensitivity& caseSensitive = volumeIsCaseSensitive);

// The sentence naming the first input, in list order, that lies in the output folder; none when
// no input does.
std::optional<std::string> outputFolderConflict(const std::optional<std::filesystem::path>& folder,
                                                const std::vector<std::filesystem::path>& inputs,
                                                const CaseSensitivity& caseSensitive = volumeIsCaseSensitive);

// "The output folder "<name>" is not available (is the drive connected?). ..."
std::string folderNotAvailableText(const std::filesystem::path& folder);

// Why the folder cannot take a run's outputs now, or none: an input lies in it, the engine's check
// of the folder refuses it, or it is gone (most often a drive that is no longer connected; a run
// must not quietly make the folder again where the drive used to be).
std::optional<std::string> outputFolderProblem(const std::filesystem::path& folder,
                                               const std::vector<std::filesystem::path>& inputs,
                                               const CaseSensitivity& caseSensitive = volumeIsCaseSensitive);

// The name an output gets beside the lower-cased names already taken: the name itself when it is
// free, else the first free "<name> (n).<extension>" for n = 2, 3, ...
std::string uniqueOutputName(const std::string& name, const std::set<std::string>& taken);

} // namespace Corvalen
