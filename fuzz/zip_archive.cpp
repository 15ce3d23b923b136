// Opens a ZIP archive from arbitrary bytes and reads every usable entry.
#include "package/ZipArchive.h"

#include "base/CorvalenError.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file, rewritten per input: the archive reads a file descriptor.
int memoryFile() {
    static const int fd = ::memfd_create("zip_archive", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memoryFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return 0;
        done += static_cast<std::size_t>(n);
    }
    try {
        const Corvalen::ZipArchive archive("/proc/self/fd/" + std::to_string(fd));
        for (const auto& entry : archive.entries()) {
            try {
                archive.verify(entry, std::uint64_t{64} << 20);
                if (entry.size < 4096) (void)archive.data(entry.name, 4096);
            } catch (const Corvalen::CorvalenError&) {
            }
        }
    } catch (const Corvalen::CorvalenError&) {
    }
    return 0;
}
