// Several processes and crashes against one output folder.

#include "output/OutputFiles.h"
#include "output/RunJournal.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child inherits this environment through posix_spawn.
extern char** environ;

using namespace Corvalen;
using TestSupport::namesIn;
using TestSupport::readText;
using TestSupport::ScratchFolder;
using TestSupport::writeText;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Handle on one spawned probe: its pid, which is -1 when spawning failed, and the read end of the
// pipe that carries the probe's standard output.
struct Spawned {
    pid_t pid = -1;
    int output = -1;
};

// Starts the probe with the given arguments and its stdout sent into a pipe. The spawned child
// closes the inherited read end. The parent closes the write end right after spawning, so reading
// hits end of file once the child exits. If pipe() fails, both fields stay -1.
Spawned spawnProbe(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // argv[0] is the probe path itself, followed by the caller's arguments.
    std::vector<std::string> all{CORVALEN_PROBE_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // posix_spawn wants non-const char*; each data() pointer stays valid because `all` outlives
    // the call.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Spawned spawned;
    // On a failed spawn only the pid is reset. The read end is still returned, and reading it ends
    // at once because the parent closes the only write end.
    if (::posix_spawn(&spawned.pid, CORVALEN_PROBE_PATH, &actions, nullptr, argv.data(), environ) != 0) spawned.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    spawned.output = pipeFds[0];
    return spawned;
}

// Reads until end of file, retries reads cut short by a signal and stops at any other error,
// keeping what was read so far. Closes fd in every case.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Matches names that begin with ".corvalen-", the prefix the tests expect on this code's temporary
// files.
bool isOurs(const std::string& name) { return name.rfind(".corvalen-", 0) == 0; }

} // namespace

// Sixteen processes each place an output named Out.xlsx in one folder at the same time. Every one
// must end up under its own name, Out.xlsx through Out (16).xlsx, without overwriting another, and
// no journal may remain.
TEST(OutputFilesRace, SixteenProcessesCommittingOneNameGetSixteenFiles) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out", runs = scratch / "runs";
    fs::create_directories(out);
    std::vector<Spawned> children;
    for (int i = 0; i < 16; ++i) {
        // All children are started before any is read, so their placements overlap.
        children.push_back(spawnProbe({"place", out.string(), "Out", "xlsx", "--journal", runs.string()}));
        ASSERT_GT(children.back().pid, 0);
    }
    std::set<std::string> reported;
    for (auto& child : children) {
        // The pipe is drained before waitpid so that a child never blocks on a full pipe. The
        // probe's output must be a JSON object whose "path" member is the committed file.
        const std::string text = readAll(child.output);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        // Only the file name is kept, and a set collapses duplicates, so two processes that
        // reported one name would make the next comparison fail.
        reported.insert(fs::path(nlohmann::json::parse(text).at("path").get<std::string>()).filename().string());
    }
    Names expected{"Out.xlsx"};
    for (int n = 2; n <= 16; ++n) expected.push_back("Out (" + std::to_string(n) + ").xlsx");
    // Sorted to match the set's order, in which "Out (10).xlsx" comes before "Out (2).xlsx".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(reported.begin(), reported.end()), expected);
    EXPECT_EQ(namesIn(out), expected) << "a temporary file or placeholder was left behind";
    // Every file still holds what its own process wrote: nothing was overwritten.
    std::set<std::string> contents;
    for (const auto& name : expected) contents.insert(readText(out / name));
    EXPECT_EQ(contents.size(), 16u);
    // Sixteen distinct contents, each starting with this text, show that each file holds a
    // different process's own temporary data.
    for (const auto& content : contents) EXPECT_EQ(content.rfind("placed from .corvalen-", 0), 0u) << content;
    EXPECT_EQ(namesIn(runs), Names{});
}

namespace {

// Number of outputs each child run commits; a run that finished must have left exactly this many.
constexpr int outputsPerRun = 3;

// The child: one journalled run that writes a few outputs, then ends normally.
[[noreturn]] void runAndExit(const fs::path& out, const fs::path& runs) {
    // The journal is opened before any output exists, so a kill at any later point leaves a
    // journal behind for recovery.
    RunJournal::begin(runs);
    OutputFiles::prepareFolder(out);
    const std::string payload(256 * 1024, 'p');
    std::set<std::string> taken;
    for (int i = 0; i < outputsPerRun; ++i) {
        const fs::path temp = OutputFiles::temporaryURL(out);
        TestSupport::writeTemporaryOutput(temp, payload);
        // Passing the names committed so far keeps the three commits from choosing one name twice.
        taken.insert(OutputFiles::commit(temp, out, "Out", "xlsx", taken).filename().string());
    }
    RunJournal::end();
    ::_exit(0);
}

} // namespace

// Each round forks a run, kills it with SIGKILL at a random moment and then runs recovery.
// Recovery must remove every output and temporary file of a run that left a journal, and it must
// keep the user's own files, including one the user saved over an output's name.
TEST(OutputFilesRace, RecoveryAfterAKilledRunRemovesExactlyThatRunsFiles) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs";
    // A fixed seed repeats the same sequence of kill delays for a given span.
    std::mt19937 random(20240611);

    // How long a whole run takes here, so that kills land all over it.
    auto timeOneRun = [&] {
        const fs::path out = scratch / "calibration";
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) runAndExit(out, runs);
        ::waitpid(child, nullptr, 0);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        fs::remove_all(out);
        return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    };
    long long span = 0;
    // The slowest of three timed runs plus a quarter, but at least 200 µs, bounds the kill delay.
    // For example, 800 µs gives 1000 µs.
    for (int i = 0; i < 3; ++i) span = std::max<long long>(span, timeOneRun());
    span = std::max<long long>(span * 5 / 4, 200);

    int killedWithJournal = 0, userSaves = 0, rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    // Rounds stop at 300 or after 12 seconds, whichever comes first.
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
        ++rounds;
        const fs::path out = scratch / ("out" + std::to_string(round));
        fs::create_directories(out);
        // These already hold the base name and an unrelated name, so commits must avoid them and
        // recovery must leave them as they are.
        writeText(out / "Out.xlsx", "the user's own");
        writeText(out / "notes.txt", "kept");

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) runAndExit(out, runs);
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long long>(0, span)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const Names journals = namesIn(runs);
        // A journal left behind means the kill landed between begin and end.
        const bool journalled = !journals.empty();
        Names before = namesIn(out);
        // Sometimes the user deletes an output of the killed run and saves a file of their own there.
        std::string saved;
        // On every third journalled round, the last output name that is not one of the user's
        // files or a temporary file is chosen for replacement.
        if (journalled && round % 3 == 0) {
            for (const auto& name : before)
                if (name != "Out.xlsx" && name != "notes.txt" && !isOurs(name)) saved = name;
            if (!saved.empty()) {
                fs::remove(out / saved);
                ::usleep(30'000); // birth times tick coarsely; no person saves faster

                writeText(out / saved, "saved by the user");
                ++userSaves;
            }
        }

        // Recovery must remove the journal and every file the killed run left, but only files that
        // are still exactly what the run wrote.
        RunJournal::recover(runs);
        const Names after = namesIn(out);
        EXPECT_EQ(namesIn(runs), Names{}) << "round " << round;
        EXPECT_EQ(readText(out / "Out.xlsx"), "the user's own");
        EXPECT_EQ(readText(out / "notes.txt"), "kept");
        for (const auto& name : after) EXPECT_FALSE(isOurs(name)) << name << " left in round " << round;

        Names runOutputs;
        for (const auto& name : after)
            if (name != "Out.xlsx" && name != "notes.txt" && name != saved) runOutputs.push_back(name);
        // The run never ended, so none of its outputs may survive, while the user's replacement
        // must.
        if (journalled) {
            ++killedWithJournal;
            EXPECT_EQ(runOutputs, Names{}) << "round " << round;
            if (!saved.empty()) {
                EXPECT_EQ(readText(out / saved), "saved by the user");
            }
        } else {
            // Killed before the run began, or after it ended: nothing of it, or all of it, whole.
            EXPECT_TRUE(runOutputs.empty() || runOutputs.size() == outputsPerRun) << "round " << round;
            // Each surviving output must hold the full 256 KiB payload.
            for (const auto& name : runOutputs) EXPECT_EQ(fs::file_size(out / name), 256u * 1024) << name;
            // Keep the kills inside the runs when this machine is slower or faster than measured.
            span = runOutputs.empty() ? span * 5 / 4 : std::max<long long>(span * 4 / 5, 200);
        }
        // Stopping at the first failed round keeps its folder for inspection, because remove_all
        // is skipped.
        if (::testing::Test::HasFailure()) break;
        fs::remove_all(out);
    }
    // At least a fifth of the rounds, and never fewer than 5, must have killed a run midway; 300
    // rounds need 60.
    EXPECT_GE(killedWithJournal, std::max(5, rounds / 5))
        << "the kills missed the runs: " << killedWithJournal << " of " << rounds << " rounds";
    // These counts go into the test report as properties.
    RecordProperty("killedWithJournal", killedWithJournal);
    RecordProperty("userSaves", userSaves);
}
