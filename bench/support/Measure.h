#pragma once
// Timing and memory helpers shared by the benchmarks.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchSupport {

// This process's resident size in bytes, from /proc/self/statm (0 when unreadable).
inline long residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long size = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * ::sysconf(_SC_PAGESIZE);
}

struct Measure {
    double seconds = 0; // best of the rounds
    long peakKiB = 0;   // the child's peak resident size
    bool ok = false;    // the work finished without throwing
};

// Runs `work` `rounds` times in a child process of its own, so that its peak resident size is its
// own; the child reports its best time through a pipe.
inline Measure measured(const std::function<void()>& work, int rounds = 1) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        double best = -1;
        try {
            for (int i = 0; i < rounds; ++i) {
                const auto start = std::chrono::steady_clock::now();
                work();
                const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                best = best < 0 ? s : std::min(best, s);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            best = -1;
        }
        (void)!::write(fds[1], &best, sizeof best);
        ::_exit(0);
    }
    ::close(fds[1]);
    Measure m;
    if (::read(fds[0], &m.seconds, sizeof m.seconds) != sizeof m.seconds) m.seconds = -1;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    m.peakKiB = usage.ru_maxrss;
    m.ok = m.seconds >= 0;
    return m;
}

} // namespace BenchSupport
