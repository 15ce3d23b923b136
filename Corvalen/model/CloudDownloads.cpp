#include "model/CloudDownloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool hasArrived(const std::filesystem::path& url, const FilePlatform& platform) {
    struct stat st {};
    if (::stat(url.c_str(), &st) != 0) return false;
    return !platform.isDataless || !platform.isDataless(url);
}

namespace {

// Reading the first byte makes the system fetch a file that the request alone leaves waiting.
// Never blocks: a pipe or device opens without waiting and gives nothing.
void touchFirstByte(const std::filesystem::path& url) {
    const int fd = ::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char byte = 0;
        (void)!::read(fd, &byte, 1);
    }
    ::close(fd);
}

} // namespace

std::vector<std::filesystem::path> waitForDownloads(const std::vector<std::filesystem::path>& requested,
                                                    const CloudTask& task, const FilePlatform& platform,
                                                    CloudTiming timing) {
    for (const auto& url : requested)
        if (platform.requestDownload) platform.requestDownload(url);
    for (const auto& url : requested) touchFirstByte(url);
    // A monotonic deadline: a change of the wall clock neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + timing.deadline;
    std::vector<std::filesystem::path> arrived;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (task.isCancelled()) break;
        arrived.clear();
        for (const auto& url : requested)
            if (hasArrived(url, platform)) arrived.push_back(url);
        if (arrived.size() == requested.size()) break;
        task.sleep(timing.poll);
    }
    return arrived;
}

} // namespace Corvalen
