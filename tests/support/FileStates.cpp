/*
 * Records files and later compares them. pinned gives each file a fixed past modification time and
 * then stores its bytes, its time in nanoseconds, its device and its inode. changed reads each
 * path again and reports the file names whose state no longer equals the stored one.
 */
#include "support/FileStates.h"

#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace Corvalen::TestSupport {

FileStates FileStates::pinned(const std::vector<std::filesystem::path>& files) {
    FileStates result;
    for (const auto& file : files) {
        // 2001-02-03 04:05:06.123456789 UTC
        const timespec past{981'173'106, 123'456'789};
        const timespec times[2] = {past, past};
        ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
        result.states_.push_back(stateOf(file));
    }
    return result;
}

FileStates::State FileStates::stateOf(const std::filesystem::path& path) {
    State state;
    state.path = path;
    struct stat st {};
    // A path that lstat cannot reach yields a State with only the path set, so a file that has
    // vanished no longer equals its record.
    if (::lstat(path.c_str(), &st) != 0) return state;
    state.bytes = readText(path);
    // The pinned time of 981173106 s and 123456789 ns becomes 981173106123456789.
    state.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    return state;
}

std::vector<std::string> FileStates::changed() const {
    std::vector<std::string> names;
    for (const State& before : states_)
        if (!(stateOf(before.path) == before)) names.push_back(before.path.filename().string());
    return names;
}

} // namespace Corvalen::TestSupport
