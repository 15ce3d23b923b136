/*
 * Reads a path's device and inode with stat, which follows links.
 */
#include "model/FileIdentity.h"

#include <sys/stat.h>

namespace Corvalen {

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat st {};
    // Any stat failure, such as a missing file or denied access, gives none.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace Corvalen
