/*
 * Tests RunJournal, the per-process log of the temporary and final files a run makes, and the
 * recovery that cleans up after runs that died. begin creates run-<pid>-<UUID>.jsonl in a runs
 * folder. OutputFiles::temporaryURL and commit append encoded Entry lines to it, and end deletes
 * it. recover scans a runs folder for journals whose process is gone and removes each recorded
 * file whose current identity still matches. It deletes a journal once its work is done and
 * returns a Recovery holding the removed final names, a count of removed unfinished files, the
 * names it failed to remove and the folders it could not reach. The helpers write such abandoned
 * journals by hand, naming them after a reaped child process.
 */
#include "output/RunJournal.h"

#include "output/OutputFiles.h"
#include "platform/FileCalls.h"
#include "platform/RandomUUID.h"
#include "support/FaultInjection.h"
#include "support/FolderSyncs.h"
#include "support/RecoveryPrinting.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

// Forks a child that exits at once and reaps it with waitpid, so the returned id no longer belongs
// to a running process (barring reuse by the system); journals named after it look abandoned to
// recover.
pid_t deadProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Builds a name in the run-<pid>-<UUID>.jsonl form that begin uses, as the regex in the first test
// checks, so recover reads pid from a hand-written journal just as from a real one.
std::string journalName(pid_t pid) { return "run-" + std::to_string(pid) + "-" + RandomUUID::newText() + ".jsonl"; }

// identityOf's result is dereferenced, so the path must exist when this is called; an entry made
// this way equals what commit journals for the same file.
Entry finalEntry(const fs::path& path) {
    return RunJournal::entryOf("final", path.string(), *FileCalls::identityOf(path));
}

// An unfinished file's entry carries only kind and path; every identity field is empty, so
// identityIn yields nothing for it.
Entry tempEntry(const fs::path& path) { return Entry{"temp", path.string(), std::nullopt, std::nullopt, std::nullopt}; }

// Encodes each entry and ends every line with LF, the layout a journal has on disk; encode's
// optional is dereferenced, so every entry passed here must be encodable.
std::string lines(const std::vector<Entry>& entries) {
    std::string text;
    for (const auto& entry : entries) text += *RunJournal::encode(entry) + "\n";
    return text;
}

// Sorts a copy so that an expected list holding a random journal name can be compared with
// namesIn, whose other expected lists here are written in sorted order.
Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Splits at each LF; text after the last LF, a line still being written, is left out, so only
// complete lines come back.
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
    // The name carries this process's id and an uppercase UUID; recovery tells live runs from dead
    // ones by that id.
    EXPECT_TRUE(std::regex_match(journal->filename().string(),
                                 std::regex("run-" + std::to_string(::getpid()) +
                                            "-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jsonl")));
    struct stat st {};
    ASSERT_EQ(::stat(runs.c_str(), &st), 0);
    // Folder 0700 and journal 0600: only the owner can list the runs or read the paths a run
    // wrote.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(journal->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const fs::path out = scratch / "out";
    OutputFiles::prepareFolder(out);
    const fs::path temp = OutputFiles::temporaryURL(out);
    // temporaryURL journals the temporary path as it hands it out, before anything exists there,
    // so a crash during the write still leaves a record of it.
    EXPECT_EQ(journalLines(*journal), Names{*RunJournal::encode(tempEntry(temp))}) << "journalled before it exists";
    TestSupport::writeTemporaryOutput(temp, "x");
    const fs::path final = OutputFiles::commit(temp, out, "Out", "csv", {});

    // Journalled once before it takes the name (a crash in between must not hide it) and once after.
    const auto written = journalLines(*journal);
    // The first line is the temp entry; lines one and two both equal finalEntry(final), which
    // reads the identity now, so the entry written before the rename already carried the identity
    // of the file that took the name.
    ASSERT_EQ(written.size(), 3u);
    for (int i : {1, 2}) {
        const auto entry = RunJournal::decode(written[i]);
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, finalEntry(final));
        EXPECT_TRUE(entry->dev && entry->ino);
    }

    // After end the journal file is gone, and a record call made afterwards writes nothing,
    // leaving the runs folder empty.
    RunJournal::end();
    EXPECT_FALSE(RunJournal::currentJournal());
    EXPECT_FALSE(fs::exists(*journal));
    RunJournal::record(tempEntry(temp));
    EXPECT_EQ(namesIn(runs), Names{});
    EXPECT_TRUE(fs::exists(final)) << "a finished run keeps its outputs";
}

// A second begin without end starts a new journal; the first stays on disk, untouched and empty,
// while record and end act only on the second.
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

// Entries encode as one compact JSON object with keys in alphabetical order and absent fields left
// out; decode accepts any key order, escaped characters and unknown keys, but rejects any line
// with a wrong field, type, range, hex or UTF-8.
TEST(RunJournal, EncodesCompactLinesAndReadsThemBackDefensively) {
    EXPECT_EQ(RunJournal::encode(tempEntry("/o/.corvalen-1.partial")),
              R"({"kind":"temp","path":"/o/.corvalen-1.partial"})");
    // Extreme values round-trip: a negative dev and the largest 64-bit ino.
    const Entry final{"final", "/o/\"Out\".xlsx", -5, 18446744073709551615ull, 12};
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(final)), final);
    // The rest of a file's identity, as a file system without birth times gives it.
    const Entry placeholder =
        RunJournal::entryOf("placeholder", "/o/Out.xlsx", {-5, 7, std::nullopt, 0, -1'000'000'001, 4294967295u});
    EXPECT_EQ(RunJournal::encode(placeholder),
              R"({"dev":-5,"gen":4294967295,"ino":7,"kind":"placeholder","mtime":-1000000001,)"
              R"("path":"/o/Out.xlsx","size":0})");
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(placeholder)), placeholder);
    EXPECT_EQ(RunJournal::identityIn(placeholder),
              (FileCalls::FileIdentity{-5, 7, std::nullopt, 0, -1'000'000'001, 4294967295u}));
    EXPECT_FALSE(RunJournal::identityIn(tempEntry("/o/.corvalen-1.partial")));
    // A path that is not UTF-8 keeps its bytes beside its repaired text.
    const Entry notUTF8{"final", "/o/caf\xE9.xlsx", 1, 2, std::nullopt};
    EXPECT_EQ(RunJournal::encode(notUTF8),
              std::string("{\"dev\":1,\"ino\":2,\"kind\":\"final\",\"path\":\"/o/caf\uFFFD.xlsx\","
                          "\"pathBytes\":\"2f6f2f636166e92e786c7378\"}"));
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(notUTF8)), notUTF8);
    // When both are present, pathBytes wins over path, and uppercase hex is accepted.
    EXPECT_EQ(RunJournal::decode(R"({"kind":"temp","path":"/x","pathBytes":"2F61FF"})"), tempEntry("/a\xFF"));
    // A folder that moved names its new path, bytes and all.
    const Entry moved{"moved", "/o", std::nullopt, std::nullopt, std::nullopt, "/p/caf\xE9"};
    EXPECT_EQ(RunJournal::encode(moved),
              std::string("{\"kind\":\"moved\",\"path\":\"/o\",\"to\":\"/p/caf\uFFFD\",\"toBytes\":\"2f702f636166e9\"}"));
    EXPECT_EQ(RunJournal::decode(*RunJournal::encode(moved)), moved);

    // Key order, the escaped slash and the unknown extra key do not stop a decode.
    EXPECT_EQ(RunJournal::decode(R"({"path":"\/a","kind":"temp","extra":[1]})"), tempEntry("/a"));
    // Each rejected line breaks one rule: a missing kind or path, a wrong type, a negative or
    // fractional number, a truncated object, a non-object, hex that is odd in length, not hex, not
    // a string or empty, a size below zero, an mtime of 2^63 that overflows a signed 64-bit value,
    // a gen of 2^32 or below zero, and raw text that is not UTF-8.
    for (const char* bad : {R"({"kind":"temp"})", R"({"path":"/a"})", R"({"kind":1,"path":"/a"})",
                            R"({"kind":"final","path":"/a","dev":"1","ino":2})", R"({"kind":"final","path":"/a","ino":-2})",
                            R"({"kind":"final","path":"/a","ino":2.5})", R"({"kind":"final","path":"/a","dev":1,)",
                            R"(["kind","temp"])", "null", R"({"kind":"temp","path":"/a","pathBytes":"2f6"})",
                            R"({"kind":"temp","path":"/a","pathBytes":"2g"})", R"({"kind":"temp","path":"/a","pathBytes":47})",
                            R"({"kind":"temp","path":"/a","pathBytes":""})", R"({"kind":"moved","path":"/a","to":1})",
                            R"({"kind":"moved","path":"/a","to":"/b","toBytes":"2g"})",
                            R"({"kind":"final","path":"/a","size":-1})", R"({"kind":"final","path":"/a","size":"1"})",
                            R"({"kind":"final","path":"/a","mtime":1.5})",
                            R"({"kind":"final","path":"/a","mtime":9223372036854775808})",
                            R"({"kind":"final","path":"/a","gen":4294967296})",
                            R"({"kind":"final","path":"/a","gen":-1})",
                            "{\"kind\":\"temp\",\"path\":\"/a\xC3\"}"})
        EXPECT_FALSE(RunJournal::decode(bad)) << bad;
}

// One abandoned journal is worked through against a mix of files: only .corvalen-A.partial,
// counted as the one unfinished file, and out.xlsx, reported by name, are removed.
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
    // Same file with its inode off by one: the identity no longer matches, so other.xlsx stays.
    Entry wrongInode = finalEntry(out / "other.xlsx");
    *wrongInode.ino += 1;
    // A final entry without dev cannot be matched, so nodev.xlsx stays too.
    Entry withoutIdentity = finalEntry(out / "nodev.xlsx");
    withoutIdentity.dev.reset();
    // keep.txt stays although it is recorded as temp and again under an unknown kind; the missing
    // .corvalen-gone.partial is not counted, the folder .corvalen-D.partial is not removed, and
    // the unterminated last line is ignored.
    const std::string text = lines({tempEntry(out / ".corvalen-A.partial"), tempEntry(out / "keep.txt"),
                                    finalEntry(out / "out.xlsx"), wrongInode, withoutIdentity,
                                    tempEntry(out / ".corvalen-gone.partial"), tempEntry(out / ".corvalen-D.partial"),
                                    Entry{"other", (out / "keep.txt").string(), {}, {}, {}}}) +
                             "\n{\"kind\":\"final\",\"pa";
    // The journal under a reaped child's id is worked through and deleted; the one under the still
    // running parent's id is left byte for byte; run-x.json and notes.jsonl lack the journal name
    // form and are ignored.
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
    // Makes a real partial file and returns the one-line journal that records it.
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
    // Empty journals are deleted, and so is one whose only other line is cut inside a character;
    // unreadable ones stay, silently.
    writeText(runs / journalName(deadProcessId()), "");
    writeText(runs / journalName(deadProcessId()), "\n\n");
    writeText(runs / journalName(deadProcessId()), partial(".corvalen-6.partial") + "\xc3");
    const std::string folder = journalName(deadProcessId());
    fs::create_directory(runs / folder);

    // Six removed: partials one to five, and partial six, whose line is complete before the cut
    // byte. Only the journal that is a folder survives; both empty journals and the cut one are
    // deleted.
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{}, 6, {}, {}}));
    EXPECT_EQ(namesIn(runs), Names{folder});
    EXPECT_EQ(namesIn(out), Names{});
    // A runs folder that does not exist yields an empty Recovery rather than an error.
    EXPECT_TRUE(RunJournal::recover(scratch / "missing").isEmpty());
}

// Entries in folders that do not exist keep the journal in place; each such folder is reported
// once, in order of first appearance, and once the folders exist the journal can be finished.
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
    // Only .corvalen-3.partial exists now, so the count is one; the other partials are already
    // absent, and the journal is deleted.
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
        // While every removeFile fails with EBUSY, both files are listed as not removed and
        // nothing counts; the scope ends the injection before the second recover.
        TestSupport::FaultInjection faults({{FileCalls::Call::removeFile, EBUSY}});
        EXPECT_EQ(RunJournal::recover(runs), (Recovery{{}, 0, {".corvalen-A.partial", "Out.xlsx"}, {}}));
    }
    // The journal stays, so the second recover, without faults, retries both files and then
    // deletes it.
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

    // The open journal carries this process's id, so recover passes over it and leaves the
    // committed output, the second temp file and the journal alone; end and the remove clean up
    // afterwards.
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
    // Without a recorded birth time the mismatch below cannot be built, so the test is skipped.
    if (!recorded.btime) GTEST_SKIP() << "this file system reports no birth times";
    // What an inode reused by the user's new file looks like: same device and inode, another birth.
    *recorded.btime -= 1;
    writeText(runs / journalName(deadProcessId()), lines({recorded}));
    // With birth times available, device and inode are not enough: a btime one nanosecond off
    // marks another file, so it is kept, and the journal is still deleted.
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
    // begin syncs each folder it created, parent first, with the new name already in it, and last
    // the runs folder with the journal in it.
    EXPECT_EQ(syncs, (std::vector<FolderSync>{{scratch.path(), {"Corvalen"}}, {scratch / "Corvalen", {"runs"}},
                                              {runs, {journal}}}));
    syncs.clear();
    RunJournal::end();
    // end syncs the runs folder after the journal is gone, so the sync sees it empty.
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
    // Records each folder sync with the names seen at that moment, and whether the journal still
    // existed when out was synced.
    faults.before = [&](FileCalls::Call call, const fs::path& path) {
        if (call != FileCalls::Call::syncFolder) return;
        syncs.push_back({path, namesIn(path)});
        if (path == out) journalKeptUntilTheRemovalsWereSynced = fs::exists(runs / journal);
    };
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"Out.xlsx"}, 1, {}, {}}));
    // Only out is synced, after both removals, with keep.txt alone left, and the journal still
    // existed then; the journal is deleted only after its removals are durable.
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
    // commit keeps the bytes of a non-UTF-8 base name; the last journal line decodes back to
    // exactly that path through pathBytes.
    const fs::path final = OutputFiles::commit(temp, out, "caf\xE9", "csv", {});
    EXPECT_EQ(final, out / "caf\xE9.csv");
    const auto written = journalLines(journal);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(RunJournal::decode(written[2]), finalEntry(final));

    // The run is cut off: its journal is left as a dead process's.
    const std::string abandoned = journalName(deadProcessId());
    fs::copy_file(journal, runs / abandoned);
    RunJournal::end();
    // The temp file was renamed into the output, so nothing unfinished remains to count; the
    // output is found by its raw bytes and removed.
    EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"caf\xE9.csv"}, 0, {}, {}}));
    EXPECT_EQ(namesIn(out), Names{});
    EXPECT_EQ(namesIn(runs), Names{});
}

namespace {

// The journal a run leaves when it is cut off: its lines, named after a process that is gone.
std::string journalOfACrashedRun(const fs::path& runs, const std::string& text) {
    // Creates runs if needed, so a test can call this before anything else has made the folder.
    const std::string name = journalName(deadProcessId());
    fs::create_directories(runs);
    writeText(runs / name, text);
    return name;
}

// Each line of `text` as `change` leaves its JSON object.
std::string withEachLine(const std::string& text, const std::function<void(nlohmann::json&)>& change) {
    std::string result;
    for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        // Each line must be valid JSON, as parse throws otherwise; dump writes the changed object
        // back compactly, keeping the trailing LF.
        nlohmann::json line = nlohmann::json::parse(text.substr(start, lf - start));
        change(line);
        result += line.dump() + "\n";
    }
    return result;
}

} // namespace

// Where the file system keeps no birth times (NFS, FUSE, ext4 with small inodes), the inode of a
// removed file goes to the next new one: device and inode alone do not tell the run's output from
// the user's file that took its name after the run was cut off.
TEST(RunJournal, RecoveryWithoutBirthTimesLeavesTheUserFileThatGotTheInodeOfTheRunsOutput) {
    struct Case {
        const char* name;
        // Written under the output's name after the crash, with the output's inode; none: the run's
        // own output stays.
        const char* userFile;
        long modifiedLater; // seconds after the output
        bool olderJournal;  // written before the journal kept more than device and inode
        bool removed;
    };
    // Only the run's own output is removed, by device and inode alone when size, mtime and gen are
    // missing; a user's file with the same inode stays when its size differs (19 against 17 bytes)
    // or its mtime is one second later.
    const std::vector<Case> cases = {
        {"the run's own output", nullptr, 0, false, true},
        {"the run's own output in an older journal", nullptr, 0, true, true},
        {"a file of another size, modified at the same time", "the user's new file", 0, false, false},
        {"a file of the same size, modified at another time", "the run's output!", 1, false, false},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        // ramfs keeps no birth times; where it cannot be mounted, the lines lose theirs below.
        TestSupport::TmpfsMount volume(scratch / "volume", "", "ramfs");
        const fs::path runs = scratch / "runs", out = scratch / "volume" / "out";
        OutputFiles::prepareFolder(out);
        RunJournal::begin(runs);
        const fs::path temp = OutputFiles::temporaryURL(out);
        TestSupport::writeTemporaryOutput(temp, "the run's output.");
        const fs::path merged = OutputFiles::commit(temp, out, "Merged", "xlsx", {});
        const std::string written = readText(*RunJournal::currentJournal());
        RunJournal::end();
        // The output is replaced by the user's file, which utimensat gives the output's atime and
        // its mtime plus modifiedLater seconds; the journal below gets this file's device and
        // inode, so inode alone cannot tell the two apart.
        if (c.userFile) {
            struct stat output {};
            ASSERT_EQ(::stat(merged.c_str(), &output), 0);
            fs::remove(merged);
            writeText(merged, c.userFile);
            const timespec times[2] = {output.st_atim,
                                       {output.st_mtim.tv_sec + c.modifiedLater, output.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, merged.c_str(), times, 0), 0);
        }
        const auto now = FileCalls::identityOf(merged);
        ASSERT_TRUE(now);
        // On ramfs the identity must carry no birth time, so only size, mtime and gen can separate
        // the files.
        if (volume.mounted()) {
            ASSERT_FALSE(now->birthNanoseconds);
        }
        // The journal as the run wrote it there: no birth time, and the inode the user's file took.
        journalOfACrashedRun(runs, withEachLine(written, [&](nlohmann::json& line) {
                         if (line["kind"] != "final") return;
                         line.erase("btime");
                         line["dev"] = now->device;
                         line["ino"] = now->inode;
                         // An older journal line has only device and inode, so recovery has
                         // nothing else to compare.
                         if (c.olderJournal)
                             for (const char* key : {"size", "mtime", "gen"}) line.erase(key);
                     }));

        const Recovery recovery = RunJournal::recover(runs);
        EXPECT_EQ(recovery.removed, c.removed ? Names{"Merged.xlsx"} : Names{}) << c.name;
        EXPECT_EQ(fs::exists(merged), !c.removed) << c.name;
        if (c.userFile) {
            EXPECT_EQ(readText(merged), c.userFile) << c.name;
        }
        // The journal is deleted in every case, whether the file was removed or kept.
        EXPECT_EQ(namesIn(runs), Names{}) << c.name;
    }
}

// A crash or a full disk cuts the last write anywhere, also inside a character of a folder name.
TEST(RunJournal, ALineThatIsNotUTF8IsIgnoredAndEveryOtherLineWorkedThrough) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& lines, const std::string& after)> journal;
    };
    const std::vector<Case> cases = {
        {"the last line cut just after the first byte of a character",
         [](const std::string& lines, const std::string& after) {
             // after is the single line for .corvalen-4.partial, whose path holds the folder's é;
             // cutting one byte past the last é keeps only its first byte and drops the LF.
             return lines + after.substr(0, after.rfind("\xC3\xA9") + 1);
         }},
        {"a line holding a byte that UTF-8 never uses, before the others",
         [](const std::string& lines, const std::string& after) {
             // 0xFF never appears in UTF-8, so this first line is skipped and the lines after it
             // are still worked through.
             return "{\"kind\":\"temp\",\"path\":\"\xFF\"}\n" + lines + after;
         }},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path runs = scratch / "runs", out = scratch / "sortie \xC3\xA9";
        fs::create_directories(out);
        std::vector<Entry> entries;
        for (const char* partial : {".corvalen-1.partial", ".corvalen-2.partial", ".corvalen-3.partial"}) {
            writeText(out / partial, "x");
            entries.push_back(tempEntry(out / partial));
        }
        writeText(out / "a - part 1.xlsx", "part 1");
        entries.push_back(finalEntry(out / "a - part 1.xlsx"));
        const std::string journal =
            journalOfACrashedRun(runs, c.journal(lines(entries), lines({tempEntry(out / ".corvalen-4.partial")})));

        // Three partials counted and the final removed in both cases; .corvalen-4.partial was
        // never created, so its line adds nothing.
        EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"a - part 1.xlsx"}, 3, {}, {}})) << c.name;
        EXPECT_EQ(namesIn(out), Names{}) << c.name;
        EXPECT_EQ(namesIn(runs), Names{}) << c.name;
    }
}

// Where the file system offers neither a second name nor the exclusive rename, a commit holds the
// output's name with an empty file of its own until the output takes its place.
TEST(RunJournal, RecoveryRemovesThePlaceholderOfARunKilledWhileItHeldTheName) {
    enum class Kill {
        beforeTheRename,
        rightAfterTheCreation, // the placeholder has its mark, and nothing else was done since
    };
    struct Case {
        const char* name;
        Kill kill;
        bool replacedByUser; // the user put an empty file of their own in the placeholder's place
    };
    for (const Case c : {Case{"killed before the rename", Kill::beforeTheRename, false},
                         Case{"killed right after the placeholder was made", Kill::rightAfterTheCreation, false},
                         Case{"the user's empty file in its place", Kill::beforeTheRename, true},
                         Case{"the user's empty file in the place of a new one", Kill::rightAfterTheCreation, true}}) {
        ScratchFolder scratch;
        const fs::path runs = scratch / "runs", out = scratch / "out", merged = out / "Merged.xlsx";
        OutputFiles::prepareFolder(out);
        // The commit runs in a child so that _exit can cut it off at the chosen moment; once the
        // child is reaped, its journal belongs to a dead process.
        const pid_t child = ::fork();
        if (child == 0) {
            RunJournal::begin(runs);
            // Failing link with EPERM and renameNoReplace with EINVAL drives commit to hold the
            // output's name with a placeholder.
            TestSupport::FaultInjection faults(
                {{FileCalls::Call::link, EPERM}, {FileCalls::Call::renameNoReplace, EINVAL}});
            faults.before = [&](FileCalls::Call call, const fs::path& path) {
                if (c.kill == Kill::beforeTheRename && call == FileCalls::Call::renameReplacing) ::_exit(0);
                // The hook makes the placeholder itself, by exclusive create plus the reserved
                // mark in an extended attribute, and exits before the real call runs.
                if (c.kill == Kill::rightAfterTheCreation && call == FileCalls::Call::createExclusive && path == merged) {
                    // As the commit makes it.
                    const int fd = ::open(merged.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                    ::fsetxattr(fd, "user.dev.pellmoor.corvalen.reserved", "1", 1, 0);
                    ::_exit(0);
                }
            };
            const fs::path temp = OutputFiles::temporaryURL(out);
            TestSupport::writeTemporaryOutput(temp, "merged");
            OutputFiles::commit(temp, out, "Merged", "xlsx", {});
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 0 comes only from one of the hooks; status 1 means commit finished without
        // reaching either of them.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": the commit never used a placeholder";
        // Two names remain: the temp file and the empty placeholder at Merged.xlsx.
        ASSERT_EQ(namesIn(out).size(), 2u) << c.name;
        ASSERT_EQ(fs::file_size(merged), 0u) << c.name;
        // A new empty file replaces the placeholder; it is another file, so recovery must keep it.
        if (c.replacedByUser) {
            fs::remove(merged);
            writeText(merged, "");
        }

        // The placeholder was no finished output: it counts with the unfinished files.
        EXPECT_EQ(RunJournal::recover(runs), (Recovery{{}, c.replacedByUser ? 1 : 2, {}, {}})) << c.name;
        // Without the user's file both the temp file and the placeholder go and count; with it
        // only the temp file counts and Merged.xlsx stays.
        EXPECT_EQ(namesIn(out), c.replacedByUser ? Names{"Merged.xlsx"} : Names{}) << c.name;
        EXPECT_EQ(namesIn(runs), Names{}) << c.name;
    }
}

// A folder's path may be written with a final "/" or without one, on either side of a move.
TEST(RunJournal, RecoveryFollowsAMovedFolderWhateverItsPathsEndWith) {
    for (const std::string fromEnd : {"", "/"}) {
        for (const std::string toEnd : {"", "/"}) {
            const std::string name = "from \"out" + fromEnd + "\" to \"moved" + toEnd + "\"";
            ScratchFolder scratch;
            const fs::path runs = scratch / "runs", out = scratch / "out", moved = scratch / "moved";
            fs::create_directories(out);
            writeText(out / ".corvalen-1.partial", "x");
            writeText(out / "Out.csv", "x");
            const std::string written = lines({tempEntry(out / ".corvalen-1.partial"), finalEntry(out / "Out.csv")});
            fs::rename(out, moved);
            // The moved line follows the entries it affects, yet recovery finds both files under
            // the new folder, with or without a trailing slash on either path.
            journalOfACrashedRun(runs, written + lines({Entry{"moved", out.string() + fromEnd, std::nullopt, std::nullopt,
                                                      std::nullopt, moved.string() + toEnd}}));

            EXPECT_EQ(RunJournal::recover(runs), (Recovery{{"Out.csv"}, 1, {}, {}})) << name;
            EXPECT_EQ(namesIn(moved), Names{}) << name;
            EXPECT_EQ(namesIn(runs), Names{}) << name;
        }
    }
}
