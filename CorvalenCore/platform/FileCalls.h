#pragma once

// Thin layer over the Linux file calls that output placement relies on. Every call returns 0 or
// the POSIX error number, never throws, and retries interrupted calls.

#include "platform/FileIO.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace Corvalen::FileCalls {

// What proves that the file at a path is still the one seen earlier. Inode numbers are reused at
// once on Linux file systems, so more joins device and inode: the birth time where the file system
// reports one; the size and the modification time, which nothing changes once an output is
// finished; and where there is no birth time (NFS, FUSE, ext4 with small inodes, whose times may
// have whole seconds only), the inode's generation number where the file system keeps one, which
// changes when an inode is reused.
struct FileIdentity {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> birthNanoseconds; // since 1970, UTC
    std::optional<std::uint64_t> size = std::nullopt;
    std::optional<std::int64_t> modifiedNanoseconds = std::nullopt; // since 1970, UTC
    std::optional<std::uint32_t> generation = std::nullopt;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as the calls below reach it: by its path, or, when `folder` is a handle of the folder
// that holds it, by its name in that folder, which a move of the folder since the handle was opened
// does not lose. `path` is what messages, the journal and the fault hook see.
struct FilePlace {
    FilePlace() = default;
    FilePlace(std::filesystem::path path) : path(std::move(path)) {} // a path is a place of its own
    FilePlace(int folder, std::filesystem::path path) : path(std::move(path)), folder(folder) {}

    // What the calls take beside `folder`.
    std::string relative() const { return folder == AT_FDCWD ? path.string() : path.filename().string(); }
    // The same file under another name in the same folder.
    FilePlace named(const std::string& name) const { return FilePlace(folder, path.parent_path() / name); }

    std::filesystem::path path;
    int folder = AT_FDCWD;

    friend bool operator==(const FilePlace&, const FilePlace&) = default;
};

// True when `current` is the file that `recorded` describes: same device and inode, and each of
// the rest that was recorded the same too (what was recorded and cannot be read now does not
// match). An identity recorded with device and inode only is matched by those alone.
bool sameFile(const FileIdentity& recorded, const FileIdentity& current);

// The identity of the directory entry at `place`, without following a final symbolic link. When
// there is none, `error` (if given) receives the reason.
std::optional<FileIdentity> identityOf(const FilePlace& place, int* error = nullptr);
// The identity of the file open as `fd`.
std::optional<FileIdentity> identityOfOpened(int fd);

// lstat of the entry at `place`.
int statEntry(const FilePlace& place, struct stat& out);

// A second name for `from` at `to`; fails with EEXIST when anything (a dangling link included)
// holds `to`.
int linkFile(const FilePlace& from, const FilePlace& to);

// Moves `from` to `to` only when nothing holds `to` (EEXIST otherwise). File systems without the
// exclusive form answer EINVAL.
int renameNoReplace(const FilePlace& from, const FilePlace& to);

// Moves `from` to `to`, replacing what is there.
int renameReplacing(const FilePlace& from, const FilePlace& to);

// Creates a new file write-only with O_EXCL (never follows or reuses an existing entry).
int createExclusive(const FilePlace& place, mode_t mode, FileIO::UniqueFd& out);

// Forces the data of the regular file at `place` to stable storage.
int syncFile(const FilePlace& place);

// Forces the entries of the folder at `path` (names made, moved or removed in it) to stable storage.
int syncFolder(const std::filesystem::path& path);
// The same for a folder opened as `handle`; `path` names it for the fault hook.
int syncOpenedFolder(int handle, const std::filesystem::path& path);

// Opens the folder at `path` as a handle for the calls above: readable when it may be read, else
// a handle that only names it.
int openFolder(const std::filesystem::path& path, FileIO::UniqueFd& out);
// A readable descriptor of the folder `handle` names, for listing it.
int openFolderForListing(int handle, FileIO::UniqueFd& out);
// Where the folder opened as `handle` is now: `known` while that path still names it, else its
// present path when the system can tell, else `known`.
std::filesystem::path currentPathOf(int handle, const std::filesystem::path& known);

// access(W_OK).
int checkWritable(const std::filesystem::path& path);

// unlink: removes a file or a link, never a folder.
int removeFile(const FilePlace& place);

// Extended attributes in the user namespace; `name` is given without the "user." prefix.
int setUserAttribute(int fd, const std::string& name, const std::string& value);
bool hasUserAttribute(const FilePlace& place, const std::string& name);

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
