#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::TestSupport {

// The bytes, modification time (to the nanosecond) and identity of some files, to show that a run
// left them as they were.
class FileStates {
public:
    // Gives each file a modification time long past, with nanoseconds, so that any write shows;
    // then records them.
    static FileStates pinned(const std::vector<std::filesystem::path>& files);

    // The files whose bytes, modification time or identity differ now, or that are gone.
    std::vector<std::string> changed() const;

private:
    struct State {
        std::filesystem::path path;
        std::string bytes;
        std::int64_t modifiedNanoseconds = 0;
        std::uint64_t device = 0, inode = 0;
        friend bool operator==(const State&, const State&) = default;
    };
    static State stateOf(const std::filesystem::path& path);

    std::vector<State> states_;
};

} // namespace Corvalen::TestSupport
