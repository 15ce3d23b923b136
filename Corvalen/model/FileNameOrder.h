#pragma once
// The file manager's order of names: case-insensitive, runs of digits by their value.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// Sorts by full path, keeping the order of paths that compare equal.
void sortByFileNameOrder(std::vector<std::filesystem::path>& paths);

// The key of a path in that order: keys compare as the paths do. Making one is the costly part,
// so a list sorted often keeps its keys.
std::string fileNameOrderKey(const std::filesystem::path& path);
// Sorts by the given keys, one per path, keeping the order of equal keys.
void sortByKeys(std::vector<std::filesystem::path>& paths, const std::vector<std::string_view>& keys);

} // namespace Corvalen
