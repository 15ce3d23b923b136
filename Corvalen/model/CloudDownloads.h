#pragma once
// The wait of an iCloud download: asks for the files, then polls until all have arrived, the
// deadline passes or the task is cancelled. Runs off the main thread.
#include "model/FilePlatform.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace Corvalen {

// The handle of one download: Skip cancels it, which also ends its sleep.
class CloudTask {
public:
    void cancel();
    bool isCancelled() const;
    // Sleeps for the interval or until cancelled.
    void sleep(std::chrono::steady_clock::duration interval) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable wake_;
    bool cancelled_ = false;
};

struct CloudTiming {
    std::chrono::steady_clock::duration deadline = std::chrono::seconds(120);
    std::chrono::steady_clock::duration poll = std::chrono::seconds(1);
};

// The file exists and its data is on this computer.
bool hasArrived(const std::filesystem::path& url, const FilePlatform& platform);

// The files of `requested` that arrived by the latest pass, in the order of `requested`.
std::vector<std::filesystem::path> waitForDownloads(const std::vector<std::filesystem::path>& requested,
                                                    const CloudTask& task, const FilePlatform& platform,
                                                    CloudTiming timing);

} // namespace Corvalen
