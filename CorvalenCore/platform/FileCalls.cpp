/*
 * Wraps Linux file calls behind plain error numbers: each returns 0 or errno, and retries EINTR
 * through retrying or its own loop. The link, rename, create, sync, access and unlink calls first
 * ask an optional test hook, whose non-zero answer is returned as their error. A place is reached
 * by a folder handle plus the file's name, or by its path when the folder is AT_FDCWD. Identities
 * come from statx and, where no birth time is reported, from the opened file's inode generation,
 * which sameFile then compares field by field.
 */
#include "platform/FileCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Corvalen::FileCalls {

namespace {

// Read with acquire and set with release, so a hook set on one thread is seen whole by calls on
// another.
std::atomic<FaultHook> faultHook{nullptr};

int injected(Call call, const std::filesystem::path& path) {
    const FaultHook hook = faultHook.load(std::memory_order_acquire);
    return hook ? hook(call, path) : 0;
}

// f returns 0, or -1 with errno set; any failure other than EINTR returns that errno.
template <typename F>
int retrying(F&& f) {
    for (;;) {
        if (f() == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

} // namespace

void setFaultHook(FaultHook hook) { faultHook.store(hook, std::memory_order_release); }

bool sameFile(const FileIdentity& recorded, const FileIdentity& current) {
    if (recorded.device != current.device || recorded.inode != current.inode) return false;
    // A field that was not recorded matches anything, and a recorded one must equal the current
    // one. So a recorded birth time fails against a current identity without one, since a value
    // never equals nullopt.
    const auto matches = [](const auto& was, const auto& now) { return !was || was == now; };
    return matches(recorded.birthNanoseconds, current.birthNanoseconds) && matches(recorded.size, current.size) &&
           matches(recorded.modifiedNanoseconds, current.modifiedNanoseconds) &&
           matches(recorded.generation, current.generation);
}

namespace {

int openRetrying(int folder, const char* relative, int flags, FileIO::UniqueFd& out) {
    int fd;
    do {
        fd = ::openat(folder, relative, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    out = FileIO::UniqueFd(fd);
    return 0;
}

// STATX_TYPE is asked so that identityOf can tell a regular file; the rest feed the identity.
constexpr unsigned identityMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

std::int64_t nanosecondsOf(const struct statx_timestamp& time) {
    // tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The identity of what `sx` describes; `fd`, when not -1, is that file open, for its generation.
FileIdentity identityFrom(const struct statx& sx, int fd) {
    FileIdentity identity;
    // The same device number that stat reports, widened with its sign as the journal keeps it.
    identity.device = static_cast<std::int64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    identity.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) identity.birthNanoseconds = nanosecondsOf(sx.stx_btime);
    if (sx.stx_mask & STATX_SIZE) identity.size = sx.stx_size;
    if (sx.stx_mask & STATX_MTIME) identity.modifiedNanoseconds = nanosecondsOf(sx.stx_mtime);
    // Asked only where the birth time is missing: it costs an open. The file systems that answer
    // write an int, whatever the call's declared long.
    std::uint32_t generation[2] = {};
    // Two words, so a call that writes eight bytes still lands inside the buffer; only the first
    // is kept.
    if (fd >= 0 && !identity.birthNanoseconds && ::ioctl(fd, FS_IOC_GETVERSION, generation) == 0)
        identity.generation = generation[0];
    return identity;
}

} // namespace

std::optional<FileIdentity> identityOf(const FilePlace& place, int* error) {
    struct statx sx {};
    const std::string relative = place.relative();
    const int failed =
        retrying([&] { return ::statx(place.folder, relative.c_str(), AT_SYMLINK_NOFOLLOW, identityMask, &sx); });
    if (error) *error = failed;
    if (failed != 0) return std::nullopt;
    // A birth time already tells one inode from another, and a file of unknown type or one that is
    // not regular is never opened, so the statx answer stands.
    if ((sx.stx_mask & STATX_BTIME) || !(sx.stx_mask & STATX_TYPE) || !S_ISREG(sx.stx_mode))
        return identityFrom(sx, -1);
    // No birth time: the generation comes from the file itself, and so does the rest, so that all of
    // it describes one file. Only a regular file is opened; one that cannot be goes without.
    FileIO::UniqueFd opened;
    // O_NOFOLLOW fails on a link placed there since the statx, and O_NONBLOCK keeps the open from
    // waiting.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (openRetrying(place.folder, relative.c_str(), flags, opened) != 0) return identityFrom(sx, -1);
    // If the opened file cannot be stat'ed, the path's statx answer is used, without a generation.
    return identityOfOpened(opened.get()).value_or(identityFrom(sx, -1));
}

std::optional<FileIdentity> identityOfOpened(int fd) {
    struct statx sx {};
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.
    if (retrying([&] { return ::statx(fd, "", AT_EMPTY_PATH, identityMask, &sx); }) != 0) return std::nullopt;
    return identityFrom(sx, fd);
}

int statEntry(const FilePlace& place, struct stat& out) {
    const std::string relative = place.relative();
    return retrying([&] { return ::fstatat(place.folder, relative.c_str(), &out, AT_SYMLINK_NOFOLLOW); });
}

int linkFile(const FilePlace& from, const FilePlace& to) {
    if (int e = injected(Call::link, to.path)) return e;
    const std::string source = from.relative(), target = to.relative();
    return retrying([&] { return ::linkat(from.folder, source.c_str(), to.folder, target.c_str(), 0); });
}

int renameNoReplace(const FilePlace& from, const FilePlace& to) {
    if (int e = injected(Call::renameNoReplace, to.path)) return e;
    const std::string source = from.relative(), target = to.relative();
    return retrying(
        [&] { return ::renameat2(from.folder, source.c_str(), to.folder, target.c_str(), RENAME_NOREPLACE); });
}

int renameReplacing(const FilePlace& from, const FilePlace& to) {
    if (int e = injected(Call::renameReplacing, to.path)) return e;
    const std::string source = from.relative(), target = to.relative();
    return retrying([&] { return ::renameat(from.folder, source.c_str(), to.folder, target.c_str()); });
}

int createExclusive(const FilePlace& place, mode_t mode, FileIO::UniqueFd& out) {
    if (int e = injected(Call::createExclusive, place.path)) return e;
    const std::string relative = place.relative();
    for (;;) {
        // Retried only on EINTR; the descriptor passes to out only on success, and out is left
        // untouched otherwise.
        const int fd = ::openat(place.folder, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            out = FileIO::UniqueFd(fd);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

namespace {

int syncDescriptor(const FileIO::UniqueFd& fd) {
    return retrying([&] { return ::fsync(fd.get()); });
}

} // namespace

int syncFile(const FilePlace& place) {
    if (int e = injected(Call::syncFile, place.path)) return e;
    FileIO::UniqueFd fd;
    // fsync needs an open descriptor, so the file is opened read-only just for it and closed when
    // fd leaves scope.
    if (int e = openRetrying(place.folder, place.relative().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, fd))
        return e;
    return syncDescriptor(fd);
}

int syncFolder(const std::filesystem::path& path) {
    if (int e = injected(Call::syncFolder, path)) return e;
    FileIO::UniqueFd fd;
    if (int e = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, fd)) return e;
    return syncDescriptor(fd);
}

int syncOpenedFolder(int handle, const std::filesystem::path& path) {
    if (int e = injected(Call::syncFolder, path)) return e;
    FileIO::UniqueFd fd;
    // The handle may be an O_PATH one from openFolder, which fsync does not accept, so a readable
    // descriptor is opened from it first.
    if (int e = openFolderForListing(handle, fd)) return e;
    return syncDescriptor(fd);
}

int openFolder(const std::filesystem::path& path, FileIO::UniqueFd& out) {
    const int error = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, out);
    // A folder we may write but not read is still reached by name through a path handle.
    if (error == EACCES) return openRetrying(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, out);
    return error;
}

int openFolderForListing(int handle, FileIO::UniqueFd& out) {
    // Opening "." relative to the handle reaches the folder wherever it has moved, and fails with
    // EACCES where the folder cannot be read.
    return openRetrying(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, out);
}

std::filesystem::path currentPathOf(int handle, const std::filesystem::path& known) {
    struct stat opened {}, named {};
    // If the handle cannot be stat'ed, nothing better than known can be offered.
    if (::fstat(handle, &opened) != 0) return known;
    const auto isOpened = [&](const std::filesystem::path& path) {
        return ::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    };
    // Device and inode decide, so a different folder now at the known path is not taken for this
    // one.
    if (isOpened(known)) return known;
    // The kernel keeps the path of every open folder, moves included.
    std::error_code ec;
    const std::filesystem::path now = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(handle), ec);
    // The link's target must be absolute and must again name the same folder; otherwise known is
    // kept.
    if (ec || !now.is_absolute() || !isOpened(now)) return known;
    return now;
}

int checkWritable(const std::filesystem::path& path) {
    if (int e = injected(Call::checkWritable, path)) return e;
    return retrying([&] { return ::access(path.c_str(), W_OK); });
}

int removeFile(const FilePlace& place) {
    if (int e = injected(Call::removeFile, place.path)) return e;
    const std::string relative = place.relative();
    return retrying([&] { return ::unlinkat(place.folder, relative.c_str(), 0); });
}

int setUserAttribute(int fd, const std::string& name, const std::string& value) {
    // With flags 0, the attribute is created or replaced.
    const std::string key = "user." + name;
    return retrying([&] { return ::fsetxattr(fd, key.c_str(), value.data(), value.size(), 0); });
}

bool hasUserAttribute(const FilePlace& place, const std::string& name) {
    const std::string key = "user." + name;
    // lgetxattr reads the link itself, never its target; a size query with no buffer returns the
    // length, and any failure, a missing attribute included, reads as false.
    if (place.folder == AT_FDCWD) return ::lgetxattr(place.path.c_str(), key.c_str(), nullptr, 0) >= 0;
    // No call reads an attribute by name within a folder: open the regular file itself, never a link.
    FileIO::UniqueFd fd;
    if (openRetrying(place.folder, place.relative().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, fd) != 0)
        return false;
    return ::fgetxattr(fd.get(), key.c_str(), nullptr, 0) >= 0;
}

} // namespace Corvalen::FileCalls
