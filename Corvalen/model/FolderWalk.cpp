#include "model/FolderWalk.h"

namespace Corvalen {
bool isLegacyExtension(const std::string& extension) { return extension == "xls"; }
std::filesystem::path standardized(const std::filesystem::path& url) { return url; }
CollectResult collectFiles(const std::vector<std::filesystem::path>& urls, const FolderFilter& filter,
                           const CancelFlag& flag, const FilePlatform& platform) {
    return collectFiles(std::vector<ScanRequest>{ScanRequest{urls, filter}}, flag, platform);
}
CollectResult collectFiles(const std::vector<ScanRequest>&, const CancelFlag&, const FilePlatform&) { return {}; }
} // namespace Corvalen
