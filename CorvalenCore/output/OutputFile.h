#pragma once

#include <filesystem>
#include <string>

namespace Corvalen {

// One committed output of a run: the file under its final name and what it holds.
struct OutputFile {
    std::filesystem::path url;
    std::string description;

    friend bool operator==(const OutputFile&, const OutputFile&) = default;
};

} // namespace Corvalen
