#pragma once
// Lets a run's progress reports through at most every interval, however often the engine reports;
// a report of the whole (fraction 1 or more) always passes.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace Corvalen {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class ProgressSink {
public:
    static constexpr std::chrono::milliseconds defaultInterval{100};

    explicit ProgressSink(SteadyClock now, std::chrono::steady_clock::duration interval = defaultInterval)
        : now_(std::move(now)), interval_(interval) {}

    // Whether to post this report; a report that passes becomes the last one let through.
    bool shouldPost(double fraction) {
        std::lock_guard guard(lock_);
        const auto now = now_();
        if (fraction >= 1.0 || !last_ || now - *last_ >= interval_) {
            last_ = now;
            return true;
        }
        return false;
    }

private:
    std::mutex lock_;
    SteadyClock now_;
    std::chrono::steady_clock::duration interval_;
    std::optional<std::chrono::steady_clock::time_point> last_; // none: the distant past
};

} // namespace Corvalen
