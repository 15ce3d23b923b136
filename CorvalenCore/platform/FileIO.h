#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace Corvalen::FileIO {

// Owns one file descriptor; closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { int fd = fd_; fd_ = -1; return fd; }
    void reset();

private:
    int fd_ = -1;
};

// The name the user sees for a file: its last path component, extension included.
std::string displayName(const std::filesystem::path& path);

struct OpenedFile {
    UniqueFd fd;
    std::int64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens an input for reading without blocking (FIFOs and devices are refused before any read)
// and accepts regular files only. Throws CorvalenError::cannotOpen naming the file.
OpenedFile openRegularForReading(const std::filesystem::path& path);

// Reads up to `count` bytes at `offset`, retrying interrupted and short reads; returns fewer
// bytes only at the end of the file. Throws CorvalenError::cannotOpen naming `displayName`.
std::size_t preadFully(int fd, void* buffer, std::size_t count, std::int64_t offset,
                       const std::string& displayName);

// Reads a whole regular file of at most `maxBytes`; the cap is enforced while reading, so a
// file that grows meanwhile cannot exceed it. Returns false when the file is larger.
bool readWholeFile(const std::filesystem::path& path, std::int64_t maxBytes, std::string& out);

// Writes all bytes, retrying interrupted and short writes. Returns 0 or the errno.
int writeFully(int fd, const void* buffer, std::size_t count);

} // namespace Corvalen::FileIO
