// A run whose output folder is moved while it writes, or whose clean-up cannot reach a file.

#include "output/OutputRun.h"
#include "output/RunJournal.h"
#include "support/FaultInjection.h"
#include "support/RecoveryPrinting.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace Corvalen;
using Call = FileCalls::Call;
using TestSupport::namesIn;
using TestSupport::readText;
using TestSupport::ScratchFolder;
using TestSupport::writeText;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Asks the run for a fresh temporary place and writes the content there. It returns that place so
// the caller can pass it to commit.
auto movedRunOutput(OutputRun& run, const std::string& content) {
    auto temp = run.temporaryURL();
    TestSupport::writeTemporaryOutput(temp, content);
    return temp;
}

// Gives the base name each split part is committed under; commit adds the extension, so part 2
// ends up as "Sales - part 2.csv".
std::string partName(int part) { return "Sales - part " + std::to_string(part); }

// A journal as a run cut off by a crash leaves it: named after a process that is gone.
fs::path leftByACrash(const fs::path& runs, const std::string& text) {
    // The child exits at once and is reaped, so its pid belongs to no running process, and no
    // zombie holds it either. A journal named after it is then one whose process is gone.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The name is "run-", the dead child's pid and a fixed suffix, with the .jsonl extension. The
    // text is a journal captured from a live run.
    const fs::path journal = runs / ("run-" + std::to_string(child) + "-00000000-0000-4000-8000-000000000000.jsonl");
    writeText(journal, text);
    return journal;
}

} // namespace

// Each case uses fresh out, moved and runs folders. A hook moves out to moved just before a chosen
// link call, so a commit in progress finds its folder gone. Every case must leave out absent and
// runs empty. Runs that go on must report and journal the outputs under moved, so that a
// crash-style recovery of that journal still finds and removes them there.
TEST(OutputRunMovedFolder, ARunWhoseFolderMovesCompletesWhereItWentOrLeavesNothing) {
    struct Case {
        const char* name;
        // When true, the body cancels after all three commits, so the run must take back outputs
        // that now sit in moved.
        bool failsAtTheEnd;
        int movedAtLink;         // the folder moves while this output takes its name
        const char* folderEnd;   // how the run was given its folder's path
    };
    // With 2, part 1 is linked while still in out and must be followed to moved. With 3, only the
    // last commit sees the move. The "/" case checks that a path ending in a slash is followed the
    // same way.
    for (const Case c : {Case{"a run that fails after the move", true, 2, ""},
                         Case{"a run that goes on", false, 2, ""},
                         Case{"a run whose folder moves during its last commit", false, 3, ""},
                         Case{"a run given its folder with a final slash", false, 2, "/"}}) {
        ScratchFolder scratch;
        const fs::path out = scratch / "out", moved = scratch / "moved", runs = scratch / "runs";
        // Journals are written under runs between begin and end; every case checks that this
        // folder is emptied.
        RunJournal::begin(runs);
        std::string journalAtTheEnd;
        std::optional<OperationReport> report;
        std::string error;
        {
            // The faults object lives only inside this block, which ends before RunJournal::end()
            // and the checks.
            TestSupport::FaultInjection faults;
            int links = 0;
            faults.before = [&](Call call, const fs::path&) {
                // Links are counted across all commits. With movedAtLink 2, the count reaches 2 on
                // part 2's link, so the rename happens after part 1 is placed and before part 2
                // is.
                if (call == Call::link && ++links == c.movedAtLink) fs::rename(out, moved);
            };
            try {
                // The suffix is appended to the path text, so the "/" case runs with a folder path
                // ending in a slash.
                report = runWithOutputs(out.string() + c.folderEnd, "Split by rows", RunControl{}, [&](OutputRun& run) {
                    for (int part = 1; part <= 3; ++part)
                        run.commit(movedRunOutput(run, "part " + std::to_string(part)), partName(part), "csv",
                                   "rows");
                    // A snapshot of the journal after all three commits and before the run ends.
                    // It is later written under a dead pid to play a crash.
                    journalAtTheEnd = readText(*RunJournal::currentJournal());
                    // Throwing after every commit makes the clean-up remove all three outputs from
                    // their moved folder.
                    if (c.failsAtTheEnd) throw CorvalenError::cancelled();
                });
            } catch (const CorvalenError& e) {
                error = e.description();
            }
        }
        RunJournal::end();
        // The rename took out away and nothing may recreate it, whether the run kept its outputs
        // or not.
        EXPECT_FALSE(fs::exists(out)) << c.name;
        EXPECT_EQ(namesIn(runs), Names{}) << c.name << ": every file was reached, so the journal goes";
        if (c.failsAtTheEnd) {
            EXPECT_EQ(error, CorvalenError::cancelled().description()) << c.name;
            EXPECT_EQ(namesIn(moved), Names{}) << c.name;
            continue;
        }
        // The error text is streamed so that an unexpected throw shows its reason.
        ASSERT_TRUE(report) << c.name << ": " << error;
        EXPECT_EQ(namesIn(moved), (Names{partName(1) + ".csv", partName(2) + ".csv", partName(3) + ".csv"})) << c.name;
        EXPECT_EQ(readText(moved / (partName(3) + ".csv")), "part 3") << c.name;
        // The report and the journal name the outputs where they are now.
        ASSERT_EQ(report->outputs.size(), 3u) << c.name;
        for (int part = 1; part <= 3; ++part)
            EXPECT_EQ(report->outputs[part - 1].url, moved / (partName(part) + ".csv")) << c.name << ", part " << part;
        // The run ended its own journal, so recovering right after finds nothing.
        const RunJournal::Recovery recovery = RunJournal::recover(runs);
        EXPECT_TRUE(recovery.isEmpty()) << c.name;
        // If recovery removes the three files from moved, the journal snapshot taken mid-run
        // already named them at their moved paths.
        leftByACrash(runs, journalAtTheEnd);
        const RunJournal::Recovery afterACrash = RunJournal::recover(runs);
        EXPECT_EQ(afterACrash.removed, (Names{partName(1) + ".csv", partName(2) + ".csv", partName(3) + ".csv"}))
            << c.name;
        EXPECT_EQ(afterACrash.unreachable, Names{}) << c.name;
        EXPECT_EQ(namesIn(moved), Names{}) << c.name;
        EXPECT_EQ(namesIn(runs), Names{}) << c.name;
    }
}

// The body moves the folder before any commit and creates an empty folder at the old path. The
// only output must land in moved, and the new out must stay empty.
TEST(OutputRunMovedFolder, ARunMovedBeforeItsFirstOutputWritesInTheMovedFolder) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out", moved = scratch / "moved";
    const OperationReport report = runWithOutputs(out, "Merge", RunControl{}, [&](OutputRun& run) {
        fs::rename(out, moved);
        // A new folder at the old path is not the run's folder.
        fs::create_directory(out);
        run.commit(movedRunOutput(run, "merged"), "Merged", "xlsx", "all");
    });
    EXPECT_EQ(namesIn(out), Names{});
    EXPECT_EQ(namesIn(moved), Names{"Merged.xlsx"});
    // The report gives the output's path in moved, not under the old path.
    EXPECT_EQ(report.outputs, (std::vector<OutputFile>{{moved / "Merged.xlsx", "all"}}));
}

// In each case removeFile fails with EIO once the chosen file exists, so the clean-up after the
// cancel cannot delete it. The journal must then stay, and a later recovery must remove the file.
TEST(OutputRunMovedFolder, AClearUpThatCannotReachAFileLeavesTheJournalForRecovery) {
    enum class Left { committedOutput, unfinishedOutput, temporaryFileOfAFailedCommit };
    struct Case {
        const char* name;
        Left left; // what the clean-up cannot remove
    };
    for (const Case c : {Case{"a committed output", Left::committedOutput},
                         Case{"an unfinished output", Left::unfinishedOutput},
                         Case{"the temporary file of a failed commit", Left::temporaryFileOfAFailedCommit}}) {
        ScratchFolder scratch;
        const fs::path out = scratch / "out", runs = scratch / "runs";
        RunJournal::begin(runs);
        // Kept optional so the faults start only after the first commit has worked. They are reset
        // before the checks, so recovery runs without them.
        std::optional<TestSupport::FaultInjection> faults;
        EXPECT_THROW(runWithOutputs(out, "Tool", RunControl{},
                                    [&](OutputRun& run) {
                                        const auto temp = movedRunOutput(run, "1");
                                        if (c.left == Left::committedOutput) run.commit(temp, "Out", "csv", "first");
                                        // From here every removeFile fails with EIO, including
                                        // those of the clean-up.
                                        faults.emplace(std::map<Call, int>{{Call::removeFile, EIO}});
                                        // The commit below throws before the cancel is reached,
                                        // and its error is the one that escapes.
                                        if (c.left == Left::temporaryFileOfAFailedCommit) {
                                            // No way to place it: the commit fails.
                                            faults->errors.insert({{Call::link, EIO},
                                                                   {Call::renameNoReplace, EIO},
                                                                   {Call::createExclusive, EIO}});
                                            run.commit(temp, "Out", "csv", "first");
                                        }
                                        throw CorvalenError::cancelled();
                                    }),
                     CorvalenError)
            << c.name;
        faults.reset();
        RunJournal::end();
        // Exactly one file is left: the committed output, the unfinished temporary file, or the
        // failed commit's temporary file.
        EXPECT_EQ(namesIn(out).size(), 1u) << c.name;
        EXPECT_EQ(namesIn(runs).size(), 1u) << c.name << ": the journal stays";
        const RunJournal::Recovery recovery = RunJournal::recover(runs);
        // A committed output is reported by name; the other two kinds are only counted as
        // partials.
        if (c.left == Left::committedOutput) {
            EXPECT_EQ(recovery.removed, Names{"Out.csv"}) << c.name;
        } else {
            EXPECT_EQ(recovery.partials, 1) << c.name;
        }
        // Without faults, recovery empties both folders.
        EXPECT_EQ(namesIn(out), Names{}) << c.name;
        EXPECT_EQ(namesIn(runs), Names{}) << c.name;
    }
}

// The commit gives the output its name, but removing its temporary name fails. The run succeeds
// and must still end its journal.
TEST(OutputRunMovedFolder, ARunThatSucceedsEndsItsJournalEvenWhenATemporaryNameOutlivesItsCommit) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out", runs = scratch / "runs";
    RunJournal::begin(runs);
    const OperationReport report = runWithOutputs(out, "Tool", RunControl{}, [&](OutputRun& run) {
        const auto temp = movedRunOutput(run, "1");
        // The output has its name; only its temporary second name stays.
        TestSupport::FaultInjection faults({{Call::removeFile, EIO}});
        run.commit(temp, "Out", "csv", "first");
    });
    RunJournal::end();
    ASSERT_EQ(report.outputs.size(), 1u);
    EXPECT_EQ(namesIn(runs), Names{}) << "a journal left behind would make recovery delete the finished output";
    // A default Recovery is the empty one.
    EXPECT_EQ(RunJournal::recover(runs), RunJournal::Recovery{});
    // The output keeps its content under its final name.
    EXPECT_EQ(readText(out / "Out.csv"), "1");
}

// As when the folder is moved and then made immutable (chattr +i) while the third output takes its
// name: that commit fails, and the clean-up can remove nothing.
TEST(OutputRunMovedFolder, AClearUpThatFailsAfterAMoveTheRunHadNotSeenLeavesAJournalThatFindsTheFiles) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out", moved = scratch / "moved", runs = scratch / "runs";
    RunJournal::begin(runs);
    {
        TestSupport::FaultInjection faults;
        int links = 0;
        faults.before = [&](Call call, const fs::path&) {
            // The hook does nothing until the third link. Then it moves the folder and makes every
            // later placing and removing call fail with EPERM. Parts 1 and 2 are already
            // committed, part 3's commit fails, and the clean-up removes nothing.
            if (call != Call::link || ++links != 3) return;
            fs::rename(out, moved);
            // Assigning the whole map from inside the hook changes the errors for every call after
            // this one, including the clean-up's removals.
            faults.errors = {{Call::link, EPERM}, {Call::renameNoReplace, EPERM}, {Call::createExclusive, EPERM},
                             {Call::removeFile, EPERM}};
        };
        EXPECT_THROW(runWithOutputs(out, "Split by rows", RunControl{},
                                    [&](OutputRun& run) {
                                        for (int part = 1; part <= 3; ++part)
                                            run.commit(movedRunOutput(run, "part"), partName(part), "csv", "rows");
                                    }),
                     CorvalenError);
    }
    RunJournal::end();
    ASSERT_EQ(namesIn(moved).size(), 3u) << "two outputs and the third one's temporary file";
    ASSERT_EQ(namesIn(runs).size(), 1u) << "the journal stays for recovery";

    // Made writable again.
    EXPECT_EQ(RunJournal::recover(runs),
              (RunJournal::Recovery{{partName(1) + ".csv", partName(2) + ".csv"}, 1, {}, {}}));
    // Recovery removed the two outputs and counted the temporary file as one partial, all from
    // moved. The journal found them there even though the run only met the move when its commit
    // failed.
    EXPECT_EQ(namesIn(moved), Names{});
    EXPECT_EQ(namesIn(runs), Names{});
}

// Files that are gone already need no recovery: a journal kept for them would only report a
// folder that is not there when the run's folder is later moved or removed.
TEST(OutputRunMovedFolder, AClearUpThatFindsItsFilesGoneAlreadyEndsTheJournal) {
    // In each case the clean-up finds nothing to remove, and the journal must still be ended.
    enum class Gone { committedOutput, unfinishedOutput };
    struct Case {
        const char* name;
        Gone gone;
    };
    for (const Case c : {Case{"a committed output the user removed", Gone::committedOutput},
                         Case{"an unfinished output its writer never created", Gone::unfinishedOutput}}) {
        ScratchFolder scratch;
        const fs::path out = scratch / "out", runs = scratch / "runs";
        RunJournal::begin(runs);
        EXPECT_THROW(runWithOutputs(out, "Tool", RunControl{},
                                    [&](OutputRun& run) {
                                        // The test removes the committed output itself, through
                                        // the path that commit returns.
                                        if (c.gone == Gone::committedOutput) {
                                            fs::remove(run.commit(movedRunOutput(run, "1"), "Out", "csv", "first"));
                                        } else {
                                            // A temporary place is taken but never written, so
                                            // nothing exists at it.
                                            run.temporaryURL();
                                        }
                                        throw CorvalenError::cancelled();
                                    }),
                     CorvalenError)
            << c.name;
        RunJournal::end();
        EXPECT_EQ(namesIn(out), Names{}) << c.name;
        EXPECT_EQ(namesIn(runs), Names{}) << c.name << ": nothing was left to recover";
    }
}
