#pragma once
// The file manager's order of names: case-insensitive, runs of digits by their value.
#include <filesystem>
#include <vector>

namespace Corvalen {

// Sorts by full path, keeping the order of paths that compare equal.
void sortByFileNameOrder(std::vector<std::filesystem::path>& paths);

} // namespace Corvalen
