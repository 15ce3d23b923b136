#include "model/CloudDownloads.h"

namespace Corvalen {
void CloudTask::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    wake_.notify_all();
}
bool CloudTask::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}
void CloudTask::sleep(std::chrono::steady_clock::duration interval) const {
    std::unique_lock guard(lock_);
    wake_.wait_for(guard, interval, [&] { return cancelled_; });
}
bool hasArrived(const std::filesystem::path&, const FilePlatform&) { return false; }
std::vector<std::filesystem::path> waitForDownloads(const std::vector<std::filesystem::path>&, const CloudTask&,
                                                    const FilePlatform&, CloudTiming) {
    return {};
}
} // namespace Corvalen
