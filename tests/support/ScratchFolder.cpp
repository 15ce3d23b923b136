/*
 * Test helpers for the file system: a uniquely named temporary folder removed on destruction,
 * sorted folder listings, whole-file reads and writes, backdating of modification times, and a
 * mount that lives in a private mount namespace and is detached on destruction.
 */
#include "support/ScratchFolder.h"

#include "platform/RandomUUID.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace Corvalen::TestSupport {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    // A random UUID in the name keeps the folders of concurrent tests apart.
    path_ = fs::temp_directory_path() / ("corvalen-test-" + RandomUUID::newText());
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder or a failure partway through ends the loop quietly and returns whatever
    // names were gathered, possibly none.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

void ageBy(const fs::path& file, double seconds) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Only whole seconds count, so 90.7 moves the time back by 90.
    const auto whole = static_cast<time_t>(seconds);
    // times[0] is the access time and stays at now; times[1] is the modification time.
    timespec times[2] = {now, now};
    times[1].tv_sec -= whole;
    ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TmpfsMount::TmpfsMount(const fs::path& where, const std::string& options, const std::string& type)
    : where_(where), type_(type) {
    // A private mount namespace: whatever this process mounts vanishes with it.
    static const bool privateNamespace =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)privateNamespace;
    fs::create_directories(where);
    // The private namespace above is set up once per process as a function-local static, and its
    // result is ignored, so this mount is attempted either way.
    if (::mount(type.c_str(), where.c_str(), type.c_str(), 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        failure_ = "mounting a " + type + " is not allowed here (" + std::strerror(errno) + ")";
    }
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH unmounts lazily, so files still open inside do not keep the unmount from taking
    // effect.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

int TmpfsMount::setReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    if (::mount(type_.c_str(), where_.c_str(), type_.c_str(), flags, nullptr) == 0) return 0;
    return errno;
}

} // namespace Corvalen::TestSupport
