#pragma once
// What the folder walk, the listing of the output folder and the cloud downloads ask of the
// platform. On Linux no file is ever dataless and there are no cloud placeholders; tests give a
// fake that has both.
#include <filesystem>
#include <functional>
#include <memory>

namespace Corvalen {

struct FilePlatform {
    // The file's data is not on this computer (the system's dataless flag). A file whose status
    // cannot be read is present.
    std::function<bool(const std::filesystem::path&)> isDataless;
    // ".name.icloud" items stand for cloud files named "name".
    bool placeholders = false;
    // Asks the system to start fetching a cloud file's data; failures are not reported.
    std::function<void(const std::filesystem::path&)> requestDownload;
    // Opens a folder for listing: a descriptor, or -1 with errno set. Tests refuse some folders.
    std::function<int(const std::filesystem::path&)> openFolder;
};

// The Linux platform: nothing is dataless, no placeholders, downloads are not requested.
std::shared_ptr<const FilePlatform> linuxFilePlatform();

} // namespace Corvalen
