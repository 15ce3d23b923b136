#include "output/RunJournal.h"

#include "output/OutputFiles.h"
#include "platform/FileCalls.h"
#include "platform/RandomUUID.h"
#include "support/FaultInjection.h"
#include "support/FolderSyncs.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Corvalen;
using RunJournal::Entry;
using RunJournal::Recovery;
using TestSupport::namesIn;
using TestSupport::readText;
using TestSupport::ScratchFolder;
using TestSupport::writeText;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

pid_t deadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string journalName(pid_t pid) { return "run-" + std::to_string(pid) + "-" + RandomUUID::newText() + ".jsonl"; }

Entry finalEntry(const fs::path& path) {
    const auto identity = FileCalls::identityOf(path);
    return Entry{"final", path.string(), identity->device, identity->inode, identity->birthNanoseconds};
}

Entry tempEntry(const fs::path& path) { return Entry{"temp", path.string(), std::nullopt, std::nullopt, std::nullopt}; }

std::string lines(const std::vector<Entry>& entries) {
    std::string text;
    for (const auto& entry : entries) text += *RunJournal::encode(entry) + "\n";
    return text;
}

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> journalLines(const fs::path& journal) {
    std::vector<std::string> result;
    std::string text = readText(journal);
    for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        result.push_back(text.substr(start, lf - start));
    return result;
}

} // namespace

TEST(RunJournal, RecordsEveryTemporaryAndFinalFileOfARunDurably) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "Corvalen" / "runs";
    RunJournal::begin(runs);
    const auto journal = RunJournal::currentJournal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->parent_path(), runs);
    EXPECT_TRUE(std::regex_match(journal->filename().string(),
                                 std::regex("run-" + std::to_string(::getpid()) +
                                            "-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jsonl")));
    struct stat st {};
    ASSERT_EQ(::stat(runs.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(journal->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const fs::path out = scratch / "out";
    OutputFiles::prepareFolder(out);
    const fs::path temp = OutputFiles::temporaryURL(out);
    EXPECT_EQ(journalLines(*journal), Names{*RunJournal::encode(tempEntry(temp))}) << "journalled before it exists";
    TestSupport::writeTemporaryOutput(temp, "x");
    const fs::path final = OutputFiles::commit(temp, out, "Out", "csv", {});

    // Journalled once before it takes the name (a crash in between must not hide it) and once after.
    const auto written = journalLines(*journal);
    ASSERT_EQ(written.size(), 3u);
    for (int i : {1, 2}) {
        const auto entry = RunJournal::decode(written[i]);
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, finalEntry(final));
        EXPECT_TRUE(entry->dev && entry->ino);
    }

    RunJournal::end();
    EXPECT_FALSE(RunJournal::currentJournal());
    EXPECT_FALSE(fs::exists(*journal));
    RunJournal::record(tempEntry(temp));
    EXPECT_EQ(namesIn(runs), Names{});
    EXPECT_TRUE(fs::exists(final)) << "a finished run keeps its outputs";
}

TEST(RunJournal, ABeginWithoutEndForgetsTheEarlierJournalButKeepsItsFile) {
    ScratchFolder scratch;
    RunJournal::begin(scratch.path());
    const auto first = *RunJournal::currentJournal();
    RunJournal::begin(scratch.path());
    const auto second = *RunJournal::currentJournal();
    RunJournal::record(tempEntry(scratch / ".corvalen-x.partial"));
    RunJournal::end();
    EXPECT_EQ(namesIn(scratch.path()), Names{first.filename().string()});
    EXPECT_EQ(readText(first), "");
    EXPECT_NE(first, second);
}

TEST(RunJournal, EncodesCompactLinesAndReadsThemBackDefensively) {
    EXPECT_EQ(RunJournal::encode(tempEntry("/o/.corvalen-1.partial")),
              R"({"kind":"temp","path":"/o/.corvalen-1.partial"})");
    const Entry final{"final", "/o/\"Out\".xlsx", -5, 18446744073709551615ull, 12};
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(final)), final);
    // A path that is not UTF-8 keeps its bytes beside its repaired text.
    const Entry notUTF8{"final", "/o/caf\xE9.xlsx", 1, 2, std::nullopt};
    EXPECT_EQ(RunJournal::encode(notUTF8),
              std::string("{\"dev\":1,\"ino\":2,\"kind\":\"final\",\"path\":\"/o/caf\uFFFD.xlsx\","
                          "\"pathBytes\":\"2f6f2f636166e92e786c7378\"}"));
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(notUTF8)), notUTF8);
    EXPECT_EQ(RunJournal::decode(R"({"kind":"temp","path":"/x","pathBytes":"2F61FF"})"), tempEntry("/a\xFF"));
    // A folder that moved names its new path, bytes and all.
    const Entry moved{"moved", "/o", std::nullopt, std::nullopt, std::nullopt, "/p/caf\xE9"};
    EXPECT_EQ(RunJournal::encode(moved),
              std::string("{\"kind\":\"moved\",\"path\":\"/o\",\"to\":\"/p/caf\uFFFD\",\"toBytes\":\"2f702f636166e9\"}"));
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(moved)), moved);

    EXPECT_EQ(RunJournal::decode(R"({"path":"\/a","kind":"temp","extra":[1]})"), tempEntry("/a"));
    for (const char* bad : {R"({"kind":"temp"})", R"({"path":"/a"})", R"({"kind":1,"path":"/a"})",
                            R"({"kind":"final","path":"/a","dev":"1","ino":2})", R"({"kind":"final","path":"/a","ino":-2})",
                            R"({"kind":"final","path":"/a","ino":2.5})", R"({"kind":"final","path":"/a","dev":1,)",
                            R"(["kind","temp"])", "null", R"({"kind":"temp","path":"/a","pathBytes":"2f6"})",
                            R"({"kind":"temp","path":"/a","pathBytes":"2g"})", R"({"kind":"temp","path":"/a","pathBytes":47})",
                            R"({"kind":"temp","path":"/a","pathBytes":""})", R"({"kind":"moved","path":"/a","to":1})",
                            R"({"kind":"moved","path":"/a","to":"/b","toBytes":"2g"})"})
        EXPECT_FALSE(RunJournal::decode(bad)) << bad;
}

TEST(RunJournal, RecoveryRemovesWhatAnEndedProcessLeftAndNothingElse) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    fs::create_directories(runs);
    fs::create_directories(out);
    writeText(out / ".corvalen-A.partial", "partial");
    writeText(out / "keep.txt", "user");
    writeText(out / "out.xlsx", "ours");
    writeText(out / "other.xlsx", "replaced");
    writeText(out / "nodev.xlsx", "x");
    fs::create_directory(out / ".corvalen-D.partial");
    Entry wrongInode = finalEntry(out / "other.xlsx");
    *wrongInode.ino += 1;
    Entry withoutIdentity = finalEntry(out / "nodev.xlsx");
    withoutIdentity.dev.reset();
    const std::string text = lines({tempEntry(out / ".corvalen-A.partial"), tempEntry(out / "keep.txt"),
                                    finalEntry(out / "out.xlsx"), wrongInode, withoutIdentity,
                                    tempEntry(out / ".corvalen-gone.partial"), tempEntry(out / ".corvalen-D.partial"),
                                    Entry{"other", (out / "keep.txt").string(), {}, {}, {}}}) +
                             "\n{\"kind\":\"final\",\"pa";
    const std::string abandoned = journalName(deadProcessId());
    writeText(runs / abandoned, text);
    const std::string live = journalName(::getppid());
    writeText(runs / live, text);
    writeText(runs / "run-x.json", text);
    writeText(runs / "notes.jsonl", text);

    const Recovery recovery = RunJournal::recover(runs);
    EXPECT_EQ(recovery, (Recovery{{"out.xlsx"}, 1, {}, {}}));
    EXPECT_EQ(namesIn(out), (Names{".corvalen-D.partial", "keep.txt", "nodev.xlsx", "other.xlsx"}));
    EXPECT_EQ(namesIn(runs), sorted({live, "notes.jsonl", "run-x.json"}));
    EXPECT_EQ(readText(runs / live), text);
}

TEST(RunJournal, RecoveryTreatsJournalsByTheirNameAndContent) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    fs::create_directories(runs);
    fs::create_directories(out);
    auto partial = [&](const std::string& name) {
        writeText(out / name, "x");
        return lines({tempEntry(out / name)});
    };
    // Our own id on a journal we did not begin, no valid id, too few pieces: all abandoned.
    writeText(runs / journalName(::getpid()), partial(".corvalen-1.partial"));
    writeText(runs / ("run-abc-" + RandomUUID::newText() + ".jsonl"), partial(".corvalen-2.partial"));
    writeText(runs / "run-0-X.jsonl", partial(".corvalen-3.partial"));
    writeText(runs / "run-.jsonl", partial(".corvalen-4.partial"));
    writeText(runs / journalName(99999999), partial(".corvalen-5.partial"));
    // Empty journals are deleted; unreadable ones stay, silently.
    writeText(runs / journalName(deadProcessId()), "");
    writeText(runs / journalName(deadProcessId()), "\n\n");
    const std::string notUTF8 = journalName(deadProcessId());
    writeText(runs / notUTF8, partial(".corvalen-6.partial") + "\xc3");
    const std::string folder = journalName(deadProcessId());
    fs::create_directory(runs / folder);

    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{}, 5, {}, {}}));
    EXPECT_EQ(namesIn(runs), sorted({folder, notUTF8}));
    EXPECT_EQ(namesIn(out), Names{".corvalen-6.partial"});
    EXPECT_TRUE(RunJournal::recover(scratch / "missing").isEmpty());
}

TEST(RunJournal, AJournalWhoseFolderIsUnreachableStaysUntilItCanBeFinished) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", volume = scratch / "volume" / "d";
    fs::create_directories(runs);
    std::vector<Entry> entries;
    for (int i = 0; i < 5; ++i) entries.push_back(tempEntry(volume / (".corvalen-" + std::to_string(i) + ".partial")));
    entries.push_back(tempEntry(scratch / "elsewhere" / ".corvalen-x.partial"));
    const std::string journal = journalName(deadProcessId());
    writeText(runs / journal, lines(entries));

    const Recovery first = RunJournal::recover(runs);
    EXPECT_EQ(first.unreachable, (Names{volume.string(), (scratch / "elsewhere").string()}));
    EXPECT_EQ(namesIn(runs), Names{journal});

    fs::create_directories(volume);
    fs::create_directories(scratch / "elsewhere");
    writeText(volume / ".corvalen-3.partial", "x");
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{}, 1, {}, {}}));
    EXPECT_EQ(namesIn(runs), Names{});
}

TEST(RunJournal, RecoveryReportsFilesItCouldNotRemoveAndKeepsTheJournal) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    fs::create_directories(runs);
    fs::create_directories(out);
    writeText(out / ".corvalen-A.partial", "x");
    writeText(out / "Out.xlsx", "x");
    const std::string journal = journalName(deadProcessId());
    writeText(runs / journal, lines({tempEntry(out / ".corvalen-A.partial"), finalEntry(out / "Out.xlsx")}));
    {
        TestSupport::FaultInjection faults({{FileCalls::Call::removeFile, EBUSY}});
        EXPECT_EQ(RunJournal::recover(runs), (Recovery{{}, 0, {".corvalen-A.partial", "Out.xlsx"}, {}}));
    }
    EXPECT_EQ(namesIn(runs), Names{journal});
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"Out.xlsx"}, 1, {}, {}}));
    EXPECT_EQ(namesIn(runs), Names{});
}

TEST(RunJournal, RecoveryNeverTouchesAJournalThisProcessHasOpen) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    OutputFiles::prepareFolder(out);
    RunJournal::begin(runs);
    const fs::path temp = OutputFiles::temporaryURL(out);
    TestSupport::writeTemporaryOutput(temp, "x");
    const fs::path final = OutputFiles::commit(temp, out, "Out", "csv", {});
    const fs::path secondTemp = OutputFiles::temporaryURL(out);
    TestSupport::writeTemporaryOutput(secondTemp, "x");
    const auto journal = *RunJournal::currentJournal();

    EXPECT_TRUE(RunJournal::recover(runs).isEmpty());
    EXPECT_TRUE(fs::exists(final));
    EXPECT_TRUE(fs::exists(secondTemp));
    EXPECT_TRUE(fs::exists(journal));
    RunJournal::end();
    fs::remove(secondTemp);
}

TEST(RunJournal, RecoveryLeavesAFileThatOnlySharesTheInodeOfTheRecordedOne) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    fs::create_directories(runs);
    fs::create_directories(out);
    writeText(out / "Out.xlsx", "the user's new file");
    Entry recorded = finalEntry(out / "Out.xlsx");
    if (!recorded.btime) GTEST_SKIP() << "this file system reports no birth times";
    // What an inode reused by the user's new file looks like: same device and inode, another birth.
    *recorded.btime -= 1;
    writeText(runs / journalName(deadProcessId()), lines({recorded}));
    EXPECT_TRUE(RunJournal::recover(runs).isEmpty());
    EXPECT_EQ(readText(out / "Out.xlsx"), "the user's new file");
    EXPECT_EQ(namesIn(runs), Names{});
}

namespace {

using TestSupport::FolderSync;
using TestSupport::recordFolderSyncs;

} // namespace

// A journal that a power cut loses leaves a crashed run's files behind; one that a power cut brings
// back makes the next recovery delete a finished run's outputs.
TEST(RunJournal, ItsFolderIsSyncedOnceAJournalIsCreatedAndOnceItIsRemoved) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "Corvalen" / "runs";
    std::vector<FolderSync> syncs;
    TestSupport::FaultInjection faults;
    recordFolderSyncs(faults, syncs);
    RunJournal::begin(runs);
    const std::string journal = RunJournal::currentJournal()->filename().string();
    EXPECT_EQ(syncs, (std::vector<FolderSync>{{scratch.path(), {"Corvalen"}}, {scratch / "Corvalen", {"runs"}},
                                              {runs, {journal}}}));
    syncs.clear();
    RunJournal::end();
    EXPECT_EQ(syncs, (std::vector<FolderSync>{{runs, {}}}));
}

TEST(RunJournal, RecoverySyncsWhatItRemovedBeforeItDeletesTheJournal) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    fs::create_directories(runs);
    fs::create_directories(out);
    writeText(out / ".corvalen-A.partial", "x");
    writeText(out / "Out.xlsx", "x");
    writeText(out / "keep.txt", "user");
    const std::string journal = journalName(deadProcessId());
    writeText(runs / journal, lines({tempEntry(out / ".corvalen-A.partial"), finalEntry(out / "Out.xlsx")}));
    std::vector<FolderSync> syncs;
    bool journalKeptUntilTheRemovalsWereSynced = false;
    TestSupport::FaultInjection faults;
    faults.before = [&](FileCalls::Call call, const fs::path& path) {
        if (call != FileCalls::Call::syncFolder) return;
        syncs.push_back({path, namesIn(path)});
        if (path == out) journalKeptUntilTheRemovalsWereSynced = fs::exists(runs / journal);
    };
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"Out.xlsx"}, 1, {}, {}}));
    EXPECT_EQ(syncs, (std::vector<FolderSync>{{out, {"keep.txt"}}}));
    EXPECT_TRUE(journalKeptUntilTheRemovalsWereSynced);
    EXPECT_EQ(namesIn(runs), Names{});
}

TEST(RunJournal, OutputsWhoseNamesAreNotUTF8AreJournalledAndRecovered) {
    ScratchFolder scratch;
    const fs::path runs = scratch / "runs", out = scratch / "out";
    OutputFiles::prepareFolder(out);
    RunJournal::begin(runs);
    const fs::path journal = *RunJournal::currentJournal();
    const fs::path temp = OutputFiles::temporaryURL(out);
    TestSupport::writeTemporaryOutput(temp, "x");
    const fs::path final = OutputFiles::commit(temp, out, "caf\xE9", "csv", {});
    EXPECT_EQ(final, out / "caf\xE9.csv");
    const auto written = journalLines(journal);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(RunJournal::decode(written[2]), finalEntry(final));

    // The run is cut off: its journal is left as a dead process's.
    const std::string abandoned = journalName(deadProcessId());
    fs::copy_file(journal, runs / abandoned);
    RunJournal::end();
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"caf\xE9.csv"}, 0, {}, {}}));
    EXPECT_EQ(namesIn(out), Names{});
    EXPECT_EQ(namesIn(runs), Names{});
}
