#pragma once
// A platform with cloud files for the walk and download tests: placeholders on, chosen files
// dataless, chosen folders refused, download requests recorded.
#include "model/FilePlatform.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Corvalen::Testing {

struct FakeFiles {
    std::mutex lock;
    std::set<std::filesystem::path> dataless;
    std::set<std::filesystem::path> refusedFolders;
    std::vector<std::filesystem::path> requested;
    std::function<void(const std::filesystem::path&)> onOpenFolder;
    std::function<void(const std::filesystem::path&)> onAdmit; // the walk asks whether a file is here

    void setDataless(const std::filesystem::path& file, bool value) {
        std::lock_guard g(lock);
        if (value) dataless.insert(file); else dataless.erase(file);
    }
    std::vector<std::filesystem::path> requests() {
        std::lock_guard g(lock);
        return requested;
    }

    // The fake shares this record; keep it alive while the platform is in use.
    std::shared_ptr<const FilePlatform> platform(bool placeholders = true) {
        auto p = std::make_shared<FilePlatform>();
        p->placeholders = placeholders;
        p->isDataless = [this](const std::filesystem::path& file) {
            if (onAdmit) onAdmit(file);
            std::lock_guard g(lock);
            return dataless.count(file) > 0;
        };
        p->requestDownload = [this](const std::filesystem::path& file) {
            std::lock_guard g(lock);
            requested.push_back(file);
        };
        p->openFolder = [this](const std::filesystem::path& folder) {
            if (onOpenFolder) onOpenFolder(folder);
            {
                std::lock_guard g(lock);
                if (refusedFolders.count(folder)) {
                    errno = EACCES;
                    return -1;
                }
            }
            return linuxFilePlatform()->openFolder(folder);
        };
        return p;
    }
};

inline void touch(const std::filesystem::path& path, const std::string& content = "a,b\n1,2\n") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// A listening Unix socket at the path (short paths only); the descriptor stays open.
inline bool makeSocket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.native().size() >= sizeof(address.sun_path)) return false;
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

} // namespace Corvalen::Testing
