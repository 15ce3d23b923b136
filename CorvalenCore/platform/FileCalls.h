#pragma once

// Thin layer over the Linux file calls that output placement relies on. Every call returns 0 or
// the POSIX error number, never throws, and retries interrupted calls.

#include "platform/FileIO.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Corvalen::FileCalls {

// What proves that the file at a path is still the one seen earlier. Inode numbers are reused at
// once on Linux file systems, so the birth time joins device and inode where the file system
// reports one.
struct FileIdentity {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> birthNanoseconds; // since 1970, UTC

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// True when `current` is the file that `recorded` describes: same device and inode, and the same
// birth time when one was recorded (a recorded birth time that cannot be read now does not match).
bool sameFile(const FileIdentity& recorded, const FileIdentity& current);

// The identity of the directory entry at `path`, without following a final symbolic link.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// A second name for `from` at `to`; fails with EEXIST when anything (a dangling link included)
// holds `to`.
int linkFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to `to` only when nothing holds `to` (EEXIST otherwise). File systems without the
// exclusive form answer EINVAL.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to `to`, replacing what is there.
int renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates a new file write-only with O_EXCL (never follows or reuses an existing entry).
int createExclusive(const std::filesystem::path& path, mode_t mode, FileIO::UniqueFd& out);

// Forces the data of the regular file at `path` to stable storage.
int syncFile(const std::filesystem::path& path);

// Forces the entries of the folder at `path` (names made, moved or removed in it) to stable storage.
int syncFolder(const std::filesystem::path& path);

// access(W_OK).
int checkWritable(const std::filesystem::path& path);

// unlink: removes a file or a link, never a folder.
int removeFile(const std::filesystem::path& path);

// Extended attributes in the user namespace; `name` is given without the "user." prefix.
int setUserAttribute(int fd, const std::string& name, const std::string& value);
bool hasUserAttribute(const std::filesystem::path& path, const std::string& name);

// Fault injection for tests: when a hook is set, each call above that changes the file system
// asks it first, and a non-zero answer is returned as that call's error number.
enum class Call {
    link,
    renameNoReplace,
    renameReplacing,
    createExclusive,
    syncFile,
    syncFolder,
    checkWritable,
    removeFile
};
using FaultHook = int (*)(Call call, const std::filesystem::path& path);
void setFaultHook(FaultHook hook);

} // namespace Corvalen::FileCalls
