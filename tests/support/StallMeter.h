#pragma once
// The longest gap between the ticks of a timer that wants to run every few milliseconds, on the
// thread that creates it. On a loaded machine the thread also waits for a processor; the kernel
// counts that wait (schedstat), and what is left of a gap is the thread's own stall: its work or
// its blocking. The limits hold for that part; the wall-clock figure is printed beside it.
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstdio>

namespace Corvalen::Testing {

class StallMeter {
public:
    explicit StallMeter(int intervalMs = 5) {
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        lastQueued_ = runQueueWait();
        clock_.start();
        timer_.start();
    }
    // Takes the gap up to now and stops measuring.
    void stop() {
        if (!timer_.isActive()) return;
        tick();
        timer_.stop();
    }
    // Wall-clock milliseconds, waiting for a processor included.
    qint64 longest() const { return longest_; }
    // Without the time spent waiting for a processor.
    qint64 longestOwn() const { return longestOwn_; }

private:
    void tick() {
        const qint64 gap = clock_.restart();
        const qint64 queued = runQueueWait();
        const qint64 own = gap - (queued - lastQueued_) / 1'000'000;
        lastQueued_ = queued;
        longest_ = std::max(longest_, gap);
        longestOwn_ = std::max(longestOwn_, own);
    }

    // Nanoseconds this thread has waited on the run queue; 0 where the kernel does not say.
    static qint64 runQueueWait() {
        std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
        if (!file) return 0;
        long long onCpu = 0, waiting = 0;
        const int read = std::fscanf(file, "%lld %lld", &onCpu, &waiting);
        std::fclose(file);
        return read == 2 ? waiting : 0;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastQueued_ = 0;
    qint64 longest_ = 0;
    qint64 longestOwn_ = 0;
};

} // namespace Corvalen::Testing
