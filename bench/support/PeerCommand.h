#pragma once
// Peer programs run as child processes beside ours: openpyxl through Debian's python3, LibreOffice
// headless. Their time is wall time from start to exit, start-up included; their peak resident size
// is the largest of the process and the descendants it waited for.

#include "Measure.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

// Runs `argv` `rounds` times, its output to `log` (appended); the best time of the runs that
// exited 0, `ok` only when all did.
inline Measure measuredCommand(const std::vector<std::string>& argv, const std::filesystem::path& log,
                               int rounds = 1) {
    Measure m;
    m.ok = true;
    double best = -1;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.peakKiB = std::max(m.peakKiB, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            m.ok = false;
            continue;
        }
        best = best < 0 ? s : std::min(best, s);
    }
    m.seconds = best;
    m.ok = m.ok && best >= 0;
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
