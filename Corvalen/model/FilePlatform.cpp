/*
 * Builds the Linux platform on the first call and then hands every caller that same object:
 * nothing is dataless, there are no placeholders and downloads are ignored.
 */
#include "model/FilePlatform.h"

#include <fcntl.h>

namespace Corvalen {

std::shared_ptr<const FilePlatform> linuxFilePlatform() {
    static const std::shared_ptr<const FilePlatform> platform = [] {
        auto p = std::make_shared<FilePlatform>();
        p->isDataless = [](const std::filesystem::path&) { return false; };
        p->requestDownload = [](const std::filesystem::path&) {};
        p->openFolder = [](const std::filesystem::path& folder) {
            // O_DIRECTORY makes the open fail for anything but a folder, and O_CLOEXEC keeps the
            // descriptor out of programs started later.
            return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        };
        return std::shared_ptr<const FilePlatform>(std::move(p));
    }();
    return platform;
}

} // namespace Corvalen
