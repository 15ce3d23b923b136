/*
 * Opens and reads files through POSIX descriptors and turns failures into
 * CorvalenError::cannotOpen, named with displayName. openRegularForReading returns an OpenedFile
 * whose UniqueFd closes the descriptor on every exit path, throws included. readWholeFile builds
 * on it and on preadFully, which loops over interrupted and short reads. writeFully loops over
 * writes in the same way but returns the errno instead of throwing.
 */
#include "platform/FileIO.h"

#include "platform/HugePages.h"
#include "base/CorvalenError.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvalen::FileIO {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // The self check keeps `x = std::move(x)` from closing the descriptor it is about to keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    // Marking the object empty means a second reset, or the destructor after one, closes nothing.
    fd_ = -1;
}

std::string displayName(const std::filesystem::path& path) {
    auto name = path.filename().string();
    // A path ending in a separator, such as "data/input/", has an empty filename, so the parent's
    // last component, "input", is used instead.
    if (name.empty()) name = path.parent_path().filename().string();
    return name;
}

OpenedFile openRegularForReading(const std::filesystem::path& path) {
    const std::string name = displayName(path);
    int fd;
    do {
        // An interrupted open is retried; any other failure throws with the errno's reason.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw CorvalenError::cannotOpen(name, CorvalenError::reasonForErrno(errno));
    OpenedFile file;
    // The descriptor is owned from here on, so each throw below closes it.
    file.fd = UniqueFd(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw CorvalenError::cannotOpen(name, CorvalenError::reasonForErrno(errno));
    // Directories are tested first so that their message carries the EISDIR reason rather than the
    // generic one.
    if (S_ISDIR(st.st_mode)) throw CorvalenError::cannotOpen(name, CorvalenError::reasonForErrno(EISDIR));
    if (!S_ISREG(st.st_mode)) throw CorvalenError::cannotOpen(name, "it is not a regular file");
    file.size = st.st_size;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    return file;
}

std::size_t preadFully(int fd, void* buffer, std::size_t count, std::int64_t offset,
                       const std::string& displayName) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CorvalenError::cannotOpen(displayName, CorvalenError::reasonForErrno(errno));
        }
        // Zero bytes means end of file, and the caller then sees a count below `count`.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool readWholeFile(const std::filesystem::path& path, std::int64_t maxBytes, std::string& out) {
    OpenedFile file = openRegularForReading(path);
    const std::string name = displayName(path);
    out.clear();
    // The cap is checked before allocating, so an oversized file costs no buffer, and `out` is
    // empty on this false.
    if (file.size > maxBytes) return false;
    // Read straight into the result; only a file that grew since fstat goes through the chunk.
    // A large buffer asks for huge pages first: faulting in and clearing 4 KiB pages one at a time
    // costs more than reading the file.
    out.reserve(static_cast<std::size_t>(file.size));
    HugePages::advise(out.data(), static_cast<std::size_t>(file.size));
    out.resize(static_cast<std::size_t>(file.size));
    std::int64_t offset = 0;
    while (offset < file.size) {
        const std::size_t n = preadFully(file.fd.get(), out.data() + offset, static_cast<std::size_t>(file.size - offset),
                                         offset, name);
        if (n == 0) break;
        offset += static_cast<std::int64_t>(n);
    }
    // The file shrank after fstat, so only the bytes actually read are kept.
    if (offset < file.size) {
        out.resize(static_cast<std::size_t>(offset));
        return true;
    }
    char chunk[1 << 16];
    for (;;) {
        const std::size_t n = preadFully(file.fd.get(), chunk, sizeof chunk, offset, name);
        if (n == 0) break;
        // Example: maxBytes 100, fstat size 80, and the file then grows by 30. The chunk read
        // returns 30, and 80 + 30 > 100 returns false with the first 80 bytes left in `out`.
        if (offset + static_cast<std::int64_t>(n) > maxBytes) return false;
        out.append(chunk, n);
        offset += static_cast<std::int64_t>(n);
    }
    return true;
}

int writeFully(int fd, const void* buffer, std::size_t count) {
    const auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes already written stay written; the caller learns only the errno.
            return errno;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace Corvalen::FileIO
