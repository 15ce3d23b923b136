#pragma once
// How the benches time work, ours and the peers' alike: every run is a process of its own (ours a
// child forked from the bench, a peer its own program), run a number of rounds, and times its
// work from inside (wall, and CPU of all its threads: user + system), as the peers' scripts do
// through peers/bench_timing.py. A figure is the best of the rounds, beside the best of the whole
// process from start to exit (for a peer, its interpreter's start-up and imports) and the largest
// peak resident size (wait4). A forked child starts with the bench's own pages, so a bench keeps
// itself small and makes its inputs in children.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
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

// Rounds of every measurement: CORVALEN_BENCH_ROUNDS, else 2.
inline int rounds() {
    const char* env = std::getenv("CORVALEN_BENCH_ROUNDS");
    const int n = env != nullptr ? std::atoi(env) : 2;
    return std::max(1, n);
}

struct Measure {
    double seconds = -1;        // best wall time of the work
    double cpu = -1;            // best CPU time of the work (user + system)
    double processSeconds = -1; // best wall time of the whole process, start to exit
    double processCPU = -1;     // best CPU time of the whole process
    long peakKiB = 0;           // largest peak resident size
    bool ok = false;            // at least one round ran and none failed
    int failures = 0;

    // One round: the work's times, then the whole process's.
    void add(double wall, double cpuSeconds, double processWall, double processCPUSeconds, long peak, bool succeeded) {
        auto best = [](double& slot, double value) { slot = slot < 0 ? value : std::min(slot, value); };
        peakKiB = std::max(peakKiB, peak);
        if (succeeded) {
            best(seconds, wall);
            best(cpu, cpuSeconds);
            best(processSeconds, processWall);
            best(processCPU, processCPUSeconds);
        } else {
            ++failures;
        }
        ok = failures == 0 && cpu >= 0;
    }
    // A round timed in one process, where the work is all there is.
    void add(double wall, double cpuSeconds) { add(wall, cpuSeconds, wall, cpuSeconds, 0, true); }
    double peakMB() const { return static_cast<double>(peakKiB) / 1024.0; }
};

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Waits for `child`, started at `start`, calling `whileRunning` about every 2 ms until it ends, and
// adds the round to `into`: the work's times as `readTimes` gives them (wall, CPU; false when the
// child gave none, and then the whole process's stand for them).
inline void awaitChild(pid_t child, std::chrono::steady_clock::time_point start, const std::function<void()>& whileRunning,
                       const std::function<bool(double (&)[2])>& readTimes, Measure& into) {
    int status = 0;
    rusage usage{};
    if (whileRunning) {
        while (::wait4(child, &status, WNOHANG, &usage) == 0) {
            whileRunning();
            ::usleep(2000);
        }
        whileRunning();
    } else {
        ::wait4(child, &status, 0, &usage);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    double times[2] = {wall, cpu};
    if (!readTimes(times)) {
        times[0] = wall;
        times[1] = cpu;
    }
    into.add(times[0], times[1], wall, cpu, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The CPU time of this process so far (every thread).
inline double processCPUSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs `work` `rounds` times, each time in a child process of its own, which times the work alone
// (wall, and CPU of all its threads); `whileRunning` is called in the bench meanwhile (to watch
// files, say).
inline Measure measured(const std::function<void()>& work, int rounds = 1, const std::function<void()>& whileRunning = {}) {
    Measure m;
    for (int i = 0; i < rounds; ++i) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        std::fflush(nullptr); // nothing buffered is written twice
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            int code = 0;
            try {
                const auto begin = std::chrono::steady_clock::now();
                const double cpu = processCPUSeconds();
                work();
                const double times[2] = {std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                                         processCPUSeconds() - cpu};
                if (::write(fds[1], times, sizeof times) != static_cast<ssize_t>(sizeof times)) code = 1;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "failed: %s\n", e.what());
                code = 1;
            }
            std::fflush(nullptr);
            ::_exit(code);
        }
        ::close(fds[1]);
        auto readTimes = [&](double (&times)[2]) {
            return ::read(fds[0], times, sizeof times) == static_cast<ssize_t>(sizeof times);
        };
        awaitChild(child, start, whileRunning, readTimes, m);
        ::close(fds[0]);
    }
    return m;
}

// `work` run `rounds` times as measured() runs it, each time given a new folder of its own under
// `out` to write into, the temporary folder pointed there too; `out` is removed afterwards.
inline Measure measuredInFolders(const std::filesystem::path& out, const std::function<void(const std::filesystem::path&)>& work,
                                 int rounds, const std::function<void()>& whileRunning = {}) {
    const Measure m = measured(
        [&] {
            const std::filesystem::path folder = out / std::to_string(::getpid());
            std::filesystem::create_directories(folder / "temp");
            ::setenv("TMPDIR", (folder / "temp").c_str(), 1);
            work(folder);
        },
        rounds, whileRunning);
    std::filesystem::remove_all(out);
    return m;
}

// `work` run `rounds` times in this process, warm: the best wall and CPU times (no peak).
template <class Work>
Measure timedHere(Work&& work, int rounds) {
    Measure m;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processCPUSeconds();
        work();
        m.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), processCPUSeconds() - cpu);
    }
    return m;
}

// The better by CPU of two passes of `pass`, which returns a result with `seconds` and `cpu`: the
// first pass of a process may pay for warming it up.
template <class Pass>
auto betterOfTwo(Pass pass) {
    const auto first = pass();
    const auto second = pass();
    return first.cpu <= second.cpu ? first : second;
}

// A pass's result with `seconds` and `cpu` as a Measure.
template <class Result>
Measure measureOf(const Result& r) {
    Measure m;
    m.add(r.seconds, r.cpu);
    return m;
}

// "best of 2 runs", "one run".
inline std::string bestOfRuns() {
    return rounds() == 1 ? std::string("one run") : "best of " + std::to_string(rounds()) + " runs";
}

// "1,000,000".
inline std::string grouped(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// One measured line: the work's CPU and wall time, the rate per CPU second of `amount` `unit`
// (none when 0), the peak, and the whole process's CPU time when it differs by a tenth or more
// (a peer's start-up and imports).
inline void printMeasure(const std::string& label, const Measure& m, double amount, const char* unit = "M cells") {
    if (!m.ok) {
        std::printf("  %-60s failed\n", label.c_str());
        return;
    }
    std::printf("  %-60s %7.2f s CPU %7.2f s wall", label.c_str(), m.cpu, m.seconds);
    if (amount > 0) std::printf(" %8.2f %s/CPU s", amount / m.cpu, unit);
    if (m.peakKiB > 0) std::printf("  peak %7.1f MB", m.peakMB());
    if (m.processCPU > 1.1 * m.cpu && m.processCPU - m.cpu >= 0.1)
        std::printf("  (whole process %.2f s CPU, %.2f s wall)", m.processCPU, m.processSeconds);
    std::printf("\n");
}

// The first line of a bench whose work grows with its input: ours at 1x and at 4x the input, and
// how much more CPU and wall time the 4x took, so that a cost growing faster than the input shows
// at once.
inline void printGrowth(const std::string& what, const std::string& at1, const std::string& at4, const Measure& one,
                        const Measure& four) {
    if (!one.ok || !four.ok) {
        std::printf("growth  %s: failed\n", what.c_str());
        return;
    }
    std::printf("growth  %s: %s %.3f s CPU, %s %.3f s CPU: %.2fx the CPU (%.2fx the wall time) for 4x the input",
                what.c_str(), at1.c_str(), one.cpu, at4.c_str(), four.cpu, four.cpu / one.cpu, four.seconds / one.seconds);
    if (one.peakKiB > 0 && four.peakKiB > 0) std::printf("; peak %.0f -> %.0f MB", one.peakMB(), four.peakMB());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace BenchSupport
