/*
 * Collects the program's arguments as standardized paths.
 */
#include "model/CommandLineFiles.h"

#include "model/FolderWalk.h"

#include <cstring>

namespace Corvalen {

std::vector<std::filesystem::path> commandLineFiles(int argc, const char* const* argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && *argv[i]) files.push_back(standardized(std::filesystem::path(std::string(argv[i]))));
    return files;
}

} // namespace Corvalen
