#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::TestSupport {

// A fresh folder under the temporary folder, removed with everything in it when the test ends.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Names in a folder, sorted; hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

// Sets a file's modification time to `seconds` before now, without following links.
void ageBy(const std::filesystem::path& file, double seconds);

// A small tmpfs mounted at `where` in this process's own mount namespace, or why that is not
// possible here. `type` may name another file system that needs no device, such as "ramfs", which
// keeps no birth times.
class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& where, const std::string& options, const std::string& type = "tmpfs");
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }
    // Remounts read-only or writable; returns 0 or errno.
    int setReadOnly(bool readOnly);

private:
    std::filesystem::path where_;
    std::string type_;
    bool mounted_ = false;
    std::string failure_;
};

} // namespace Corvalen::TestSupport
