#pragma once
// Which file on disk a path leads to. Paths that differ may still name one file: a folder reached
// through a link, or a hard link; the file list takes such a file once.
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace Corvalen {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ULL ^ id.device);
    }
};

// The file the path leads to, links followed; none when its status cannot be read.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

// Identities read off the main thread, by the path's bytes; none for a path that could not be read.
using FileIdentities = std::unordered_map<std::string, std::optional<FileIdentity>>;

} // namespace Corvalen
