#include "platform/FileCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Corvalen::FileCalls {

namespace {

std::atomic<FaultHook> faultHook{nullptr};

int injected(Call call, const std::filesystem::path& path) {
    const FaultHook hook = faultHook.load(std::memory_order_acquire);
    return hook ? hook(call, path) : 0;
}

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
    return !recorded.birthNanoseconds || recorded.birthNanoseconds == current.birthNanoseconds;
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct statx sx {};
    if (retrying([&] { return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx); }) != 0)
        return std::nullopt;
    FileIdentity identity;
    // The same device number that stat reports, widened with its sign as the journal keeps it.
    identity.device = static_cast<std::int64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    identity.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME)
        identity.birthNanoseconds = static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
    return identity;
}

int linkFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int e = injected(Call::link, to)) return e;
    return retrying([&] { return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0); });
}

int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int e = injected(Call::renameNoReplace, to)) return e;
    return retrying([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
}

int renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (int e = injected(Call::renameReplacing, to)) return e;
    return retrying([&] { return ::rename(from.c_str(), to.c_str()); });
}

int createExclusive(const std::filesystem::path& path, mode_t mode, FileIO::UniqueFd& out) {
    if (int e = injected(Call::createExclusive, path)) return e;
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            out = FileIO::UniqueFd(fd);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int syncFile(const std::filesystem::path& path) {
    if (int e = injected(Call::syncFile, path)) return e;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    FileIO::UniqueFd owner(fd);
    return retrying([&] { return ::fsync(fd); });
}

int syncFolder(const std::filesystem::path& path) {
    if (int e = injected(Call::syncFolder, path)) return e;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    FileIO::UniqueFd owner(fd);
    return retrying([&] { return ::fsync(fd); });
}

int checkWritable(const std::filesystem::path& path) {
    if (int e = injected(Call::checkWritable, path)) return e;
    return retrying([&] { return ::access(path.c_str(), W_OK); });
}

int removeFile(const std::filesystem::path& path) {
    if (int e = injected(Call::removeFile, path)) return e;
    return retrying([&] { return ::unlink(path.c_str()); });
}

int setUserAttribute(int fd, const std::string& name, const std::string& value) {
    const std::string key = "user." + name;
    return retrying([&] { return ::fsetxattr(fd, key.c_str(), value.data(), value.size(), 0); });
}

bool hasUserAttribute(const std::filesystem::path& path, const std::string& name) {
    const std::string key = "user." + name;
    return ::lgetxattr(path.c_str(), key.c_str(), nullptr, 0) >= 0;
}

} // namespace Corvalen::FileCalls
