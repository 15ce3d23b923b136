#pragma once
// Peer programs run as child processes beside ours: Debian's python3 with openpyxl or pandas,
// LibreOffice headless. They are timed as ours is (Measure.h): each round a process of its own; a
// python peer times its work from inside (peers/bench_timing.py, through the file named by
// CORVALEN_BENCH_TIMES), its start-up and imports left out; a program that cannot, such as
// LibreOffice, is timed from start to exit.

#include "Measure.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

// Runs `argv` `rounds` times, its output appended to `log`.
inline Measure measuredCommand(const std::vector<std::string>& argv, const std::filesystem::path& log, int rounds = 1) {
    Measure m;
    const std::filesystem::path timesFile = log.string() + ".times";
    for (int i = 0; i < rounds; ++i) {
        std::error_code ignored;
        std::filesystem::remove(timesFile, ignored);
        std::fflush(nullptr);
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::setenv("CORVALEN_BENCH_TIMES", timesFile.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        auto readTimes = [&](double (&times)[2]) {
            std::FILE* f = std::fopen(timesFile.c_str(), "r");
            if (f == nullptr) return false;
            const bool read = std::fscanf(f, "%lf %lf", &times[0], &times[1]) == 2;
            std::fclose(f);
            return read;
        };
        awaitChild(child, start, {}, readTimes, m);
    }
    std::error_code ignored;
    std::filesystem::remove(timesFile, ignored);
    return m;
}

// Debian's python3 running one of the peer scripts in bench/peers/ (openpyxl is Debian's package).
inline std::vector<std::string> pythonPeer(const char* script, const std::string& in, const std::string& out) {
    return {"/usr/bin/python3", std::string(CORVALEN_BENCH_PEERS_DIR) + "/" + script, in, out};
}

// LibreOffice converting `in` into `outdir` as `target` ("xlsx", "csv"), reading it with `infilter`
// when given, in a profile of its own that an earlier call already set up, so that first-start work
// is not timed.
inline std::vector<std::string> libreOfficePeer(const std::filesystem::path& profile, const char* target,
                                                const std::string& in, const std::string& outdir,
                                                const char* infilter = nullptr) {
    std::vector<std::string> argv = {"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless"};
    if (infilter != nullptr) argv.push_back(std::string("--infilter=") + infilter);
    for (const std::string& a : {std::string("--convert-to"), std::string(target), std::string("--outdir"), outdir, in})
        argv.push_back(a);
    return argv;
}

} // namespace BenchSupport
