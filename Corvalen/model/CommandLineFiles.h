#pragma once
// Files handed over by the system: the desktop entry passes them as arguments (%F). They are made
// absolute here, against the folder the program was started in, before they may be forwarded to a
// running instance that has another current folder.
#include <filesystem>
#include <vector>

namespace Corvalen {

// The arguments after the program's name, standardized, in order; empty ones are left out. The
// bytes of a name are kept as they are, whatever their encoding.
std::vector<std::filesystem::path> commandLineFiles(int argc, const char* const* argv);

} // namespace Corvalen
