/*
 * These tests check OutputFiles: how base names are cleaned and made unique against the folder and
 * the names a run has already taken, and how a temporary file gets its final name. Naming goes by
 * a hard link, then by an exclusive rename, then by a reserved empty placeholder, and the file and
 * its folder are synced. They also cover preparing and checking folders, sweeping stale leftovers,
 * and discarding only outputs this process committed that are unchanged.
 * TestSupport::FaultInjection records the FileCalls made, makes chosen calls fail with a given
 * errno, and its `before` hook lets a test change the disk just before a call. Each test works in
 * its own ScratchFolder.
 */
#include "output/OutputFiles.h"

#include "output/RunJournal.h"
#include "platform/FileCalls.h"
#include "support/FaultInjection.h"
#include "support/FolderSyncs.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"
#include "base/CorvalenError.h"
#include "base/Sentences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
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

// Writes content to a fresh temporary path and commits it as base.ext, avoiding the names in
// taken. Returns the final path.
fs::path placeOutput(const fs::path& folder, const std::string& base, const std::string& ext,
                     const std::set<std::string>& taken = {}, const std::string& content = "data") {
    const fs::path temp = OutputFiles::temporaryURL(folder);
    TestSupport::writeTemporaryOutput(temp, content);
    return OutputFiles::commit(temp, folder, base, ext, taken);
}

// Returns the CorvalenError that action throws; other exception types pass through. If nothing is
// thrown, it records a non-fatal failure and returns cancelled().
CorvalenError thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const CorvalenError& error) {
        return error;
    }
    ADD_FAILURE() << "nothing was thrown";
    return CorvalenError::cancelled();
}

} // namespace

TEST(OutputFiles, SanitizesBaseNames) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"Q3/Q4: sales?", "Q3_Q4_ sales_"},
        {" . . ", "Untitled"},
        {std::string(200, 'a'), std::string(120, 'a')},
        {std::string("a\0b", 3), "a_b"},
        {"../../x", "_.._x"},
        {"\\*\"<>|\t", "_______"},
        {"\u00A0 Report.\u2028", "Report"},
        {"x\x7f\u00e9", "x\x7f\u00e9"},
        // A name that is not UTF-8 keeps its bytes; each bad sequence is one character.
        {"bad \xff byte", "bad \xff byte"},
        {"a/\xE9: . ", "a_\xE9_"},
        {std::string(200, '\xE9'), std::string(120, '\xE9')},
        {std::string(119, 'a') + "\xE9\xE8", std::string(119, 'a') + "\xE9"},
        {std::string(119, 'a') + "\xC3\xA9", std::string(119, 'a')},
    };
    // The limit is 120 bytes, cut only at character boundaries, with each invalid byte counting as
    // one character. For 119 'a' plus C3 A9 (121 bytes), the valid é does not fit, leaving 119
    // bytes. For 119 'a' plus the lone bytes E9 E8, the cut keeps E9 and reaches 120 bytes.
    for (const auto& c : cases) EXPECT_EQ(OutputFiles::sanitizedBaseName(c.text, "Untitled"), c.expected) << c.text;

    std::string twoByte;
    for (int i = 0; i < 100; ++i) twoByte += "\u00e9";
    // 100 é are 200 bytes; the cut keeps 60 of them, which is 120 bytes.
    EXPECT_EQ(OutputFiles::sanitizedBaseName(twoByte, "F"), twoByte.substr(0, 120));
    // A cut takes whole characters (e + combining acute is one) and is not trimmed again.
    std::string clusters = std::string(117, 'a') + " e\u0301z";
    // 117 'a', a space, e with a combining acute (3 bytes) and z make 122 bytes. The e cluster
    // would reach 121 bytes, so the cut keeps 118 bytes, and the trailing space stays.
    EXPECT_EQ(OutputFiles::sanitizedBaseName(clusters, "F"), std::string(117, 'a') + " ");
    // The fallback is used as it is.
    EXPECT_EQ(OutputFiles::sanitizedBaseName("", "a/b"), "a/b");
    EXPECT_EQ(OutputFiles::safeCharacter(U'\u00e9'), "\u00e9");
    EXPECT_EQ(OutputFiles::safeCharacter(0x1F), "_");
}

TEST(OutputFiles, FolderPathsMustLeaveRoomForNames) {
    const std::string text =
        "The folder path is too long to save files into. Choose a folder closer to the top of the disk.";
    // A slash plus 877 bytes, 878 in all, is the longest folder path accepted; one byte more is
    // refused.
    EXPECT_FALSE(OutputFiles::pathLengthProblem("/" + std::string(877, 'd')));
    const Sentences::Reason tooLong{"The folder path is too long to save files into.",
                                    "Choose a folder closer to the top of the disk."};
    EXPECT_EQ(OutputFiles::pathLengthProblem("/" + std::string(878, 'd')), tooLong);
    EXPECT_EQ(thrownBy([&] { OutputFiles::prepareFolder("/" + std::string(878, 'd')); }),
              CorvalenError::cannotWrite(tooLong.text, tooLong.advice));
    // checkOutputFolder returns the reason's two sentences joined by one space, while
    // prepareFolder throws them as text and advice.
    EXPECT_EQ(OutputFiles::checkOutputFolder("/" + std::string(900, 'd')), text);
}

TEST(OutputFiles, CommitsUnderTheFirstFreeName) {
    ScratchFolder folder;
    writeText(folder / "Merged.xlsx", "one");
    writeText(folder / "Merged (2).xlsx", "two");
    // Existing files push the number up to (3). A base that already ends in the extension, in any
    // letter case, loses it, and a base that is only ".xlsx" becomes "xlsx.xlsx".
    EXPECT_EQ(placeOutput(folder.path(), "Merged", "xlsx"), folder / "Merged (3).xlsx");
    EXPECT_EQ(placeOutput(folder.path(), "Report.XLSX", "xlsx"), folder / "Report.xlsx");
    EXPECT_EQ(placeOutput(folder.path(), ".xlsx", "xlsx"), folder / "xlsx.xlsx");
    EXPECT_EQ(placeOutput(folder.path(), "Q1/Q2", "csv", {}, "new"), folder / "Q1_Q2.csv");
    EXPECT_EQ(readText(folder / "Merged.xlsx"), "one");
    EXPECT_EQ(readText(folder / "Q1_Q2.csv"), "new");

    ScratchFolder empty;
    // The taken set blocks a name in any letter case even when the folder is empty, and only the
    // committed file appears in it.
    EXPECT_EQ(placeOutput(empty.path(), "Merged", "xlsx", {"merged.xlsx"}), empty / "Merged (2).xlsx");
    EXPECT_EQ(namesIn(empty.path()), Names{"Merged (2).xlsx"});
}

// A dangling symlink, a directory and a FIFO under the final names each count as taken. The commit
// must not create the link's target, replace anything or remove anything.
TEST(OutputFiles, NeverFollowsReplacesOrRemovesWhatHoldsTheFinalName) {
    ScratchFolder folder;
    ASSERT_EQ(::symlink((folder / "target.xlsx").c_str(), (folder / "Link.xlsx").c_str()), 0);
    fs::create_directory(folder / "Folder.xlsx");
    writeText(folder / "Folder.xlsx" / "inside", "kept");
    ASSERT_EQ(::mkfifo((folder / "Pipe.xlsx").c_str(), 0600), 0);

    for (const std::string base : {"Link", "Folder", "Pipe"})
        EXPECT_EQ(placeOutput(folder.path(), base, "xlsx"), folder / (base + " (2).xlsx"));

    EXPECT_TRUE(fs::is_symlink(folder / "Link.xlsx"));
    EXPECT_FALSE(fs::exists(folder / "target.xlsx")) << "the dangling link was followed";
    EXPECT_EQ(readText(folder / "Folder.xlsx" / "inside"), "kept");
    EXPECT_TRUE(fs::is_fifo(folder / "Pipe.xlsx"));
    EXPECT_EQ(namesIn(folder.path()), (Names{"Folder (2).xlsx", "Folder.xlsx", "Link (2).xlsx", "Link.xlsx",
                                             "Pipe (2).xlsx", "Pipe.xlsx"}));

    // The placement itself refuses them too, whatever the name test said.
    for (const std::string name : {"Link.xlsx", "Folder.xlsx", "Pipe.xlsx"}) {
        // place() called directly on each occupied name reports EEXIST instead of using it.
        const fs::path temp = folder / ".corvalen-x.partial";
        writeText(temp, "data");
        EXPECT_EQ(OutputFiles::place(temp, folder / name), EEXIST);
        fs::remove(temp);
    }
    EXPECT_TRUE(fs::is_symlink(folder / "Link.xlsx"));
    EXPECT_FALSE(fs::exists(folder / "target.xlsx"));
}

// The output's data must reach the disk before the output is given its name. When that sync fails
// with EIO, the commit throws and leaves neither a temporary file nor a final file.
TEST(OutputFiles, FlushesTheOutputBeforeItGetsItsName) {
    ScratchFolder folder;
    {
        TestSupport::FaultInjection faults;
        placeOutput(folder.path(), "Out", "csv");
        const auto sync = std::find(faults.calls.begin(), faults.calls.end(), Call::syncFile);
        const auto link = std::find(faults.calls.begin(), faults.calls.end(), Call::link);
        ASSERT_NE(sync, faults.calls.end());
        EXPECT_LT(sync, link);
    }
    TestSupport::FaultInjection faults({{Call::syncFile, EIO}});
    EXPECT_EQ(thrownBy([&] { placeOutput(folder.path(), "Late", "csv"); }),
              CorvalenError::cannotWrite("the disk reported a read or write error"));
    EXPECT_EQ(namesIn(folder.path()), Names{"Out.csv"});
}

// With the hard link and the exclusive rename both failing, the output is renamed over an empty
// placeholder. At the moment of that rename, the hook checks that the target is empty and carries
// the reserved attribute with the one-byte value "1".
TEST(OutputFiles, PlacesThroughAPlaceholderWhereLinksAndExclusiveRenamesAreMissing) {
    ScratchFolder folder;
    TestSupport::FaultInjection faults({{Call::link, EPERM}, {Call::renameNoReplace, EINVAL}});
    bool reservedWhileRenaming = false;
    faults.before = [&](Call call, const fs::path& path) {
        if (call != Call::renameReplacing) return;
        char value[4] = {};
        reservedWhileRenaming = ::lgetxattr(path.c_str(), "user.dev.pellmoor.corvalen.reserved", value, 4) == 1 &&
                                value[0] == '1' && fs::file_size(path) == 0;
    };
    EXPECT_EQ(placeOutput(folder.path(), "Out", "xlsx", {}, "payload"), folder / "Out.xlsx");
    EXPECT_TRUE(reservedWhileRenaming);
    EXPECT_EQ(readText(folder / "Out.xlsx"), "payload");
    EXPECT_EQ(namesIn(folder.path()), Names{"Out.xlsx"});
}

// When the rename over the placeholder fails with EACCES, the error names the folder and the
// cause, and both the placeholder and the temporary file are removed. In the second part, the hook
// swaps in another file first, and cleanup must leave that file because it is no longer our empty
// placeholder.
TEST(OutputFiles, AFailedPlaceholderRenameRemovesOnlyOurOwnEmptyPlaceholder) {
    ScratchFolder folder;
    TestSupport::FaultInjection faults(
        {{Call::link, EPERM}, {Call::renameNoReplace, EINVAL}, {Call::renameReplacing, EACCES}});
    EXPECT_EQ(thrownBy([&] { placeOutput(folder.path(), "Out", "xlsx"); }),
              CorvalenError::cannotWrite("\"" + folder.path().filename().string() +
                                         "\" refused the file Out.xlsx because you do not have permission"));
    EXPECT_EQ(namesIn(folder.path()), Names{}) << "placeholder or temporary file left behind";

    // Someone else's file took the name meanwhile: it stays.
    faults.before = [&](Call call, const fs::path& path) {
        if (call != Call::renameReplacing) return;
        fs::remove(path);
        writeText(path, "theirs");
    };
    EXPECT_THROW(placeOutput(folder.path(), "Out", "xlsx"), CorvalenError);
    EXPECT_EQ(namesIn(folder.path()), Names{"Out.xlsx"});
    EXPECT_EQ(readText(folder / "Out.xlsx"), "theirs");
}

// Every link reports EEXIST although the name is free. After exactly five attempts the commit
// gives up with an error that quotes the base as given, before cleaning.
TEST(OutputFiles, GivesUpAfterFiveRacesForAName) {
    ScratchFolder folder;
    TestSupport::FaultInjection faults({{Call::link, EEXIST}});
    EXPECT_EQ(thrownBy([&] { placeOutput(folder.path(), "Q3: Report", "xlsx"); }),
              CorvalenError::cannotWrite("no free name for Q3: Report in \"" + folder.path().filename().string() + "\""));
    EXPECT_EQ(std::count(faults.calls.begin(), faults.calls.end(), Call::link), 5);
    EXPECT_EQ(namesIn(folder.path()), Names{});
}

// A path that is a file, or that lies under a file, is refused with the reason. Missing parent
// folders are created, and a trailing slash is accepted.
TEST(OutputFiles, PreparesTheFolder) {
    ScratchFolder scratch;
    writeText(scratch / "file", "x");
    EXPECT_EQ(thrownBy([&] { OutputFiles::prepareFolder(scratch / "file"); }),
              CorvalenError::cannotWrite("\"file\" is not a folder"));
    EXPECT_EQ(thrownBy([&] { OutputFiles::prepareFolder(scratch / "file" / "sub"); }),
              CorvalenError::cannotWrite("the folder \"sub\" could not be created (not a directory)"));
    OutputFiles::prepareFolder(scratch / "a" / "b" / "out/");
    EXPECT_TRUE(fs::is_directory(scratch / "a" / "b" / "out"));
}

// checkOutputFolder returns a user-facing message or nothing, and it never creates the folder.
// With the writability check failing, the message names the last path component even though that
// folder does not exist yet.
TEST(OutputFiles, ChecksACandidateFolderWithoutCreatingIt) {
    ScratchFolder scratch;
    writeText(scratch / "f", "x");
    EXPECT_EQ(OutputFiles::checkOutputFolder(scratch / "f" / "out"), "\"f\" is a file, not a folder. Choose a folder.");
    EXPECT_FALSE(OutputFiles::checkOutputFolder(scratch / "new" / "deeper"));
    EXPECT_FALSE(fs::exists(scratch / "new"));

    TestSupport::FaultInjection faults({{Call::checkWritable, EACCES}});
    EXPECT_EQ(OutputFiles::checkOutputFolder(scratch / "new" / "deeper"),
              "Corvalen can't save into \"deeper\" because you do not have permission. Choose another folder.");
}

TEST(OutputFiles, SweepsOnlyStaleLeftoversOfOurOwn) {
    ScratchFolder folder;
    // Ages are in seconds: day + hour is past the one-day line and day − hour is inside it.
    const double day = 86'400, hour = 3'600;
    auto placeholder = [&](const std::string& name, bool attribute, const std::string& content, double age) {
        writeText(folder / name, content);
        if (attribute) ::setxattr((folder / name).c_str(), "user.dev.pellmoor.corvalen.reserved", "1", 1, 0);
        TestSupport::ageBy(folder / name, age);
    };
    // Only Old.xlsx and .corvalen-A.partial meet every condition, so only they go. Each kept entry
    // lacks one: the attribute, emptiness, age, a single link, our ownership, the exact ".partial"
    // suffix, or being a regular file rather than a folder or link.
    placeholder("Old.xlsx", true, "", day + hour);
    placeholder("NoAttribute.xlsx", false, "", day + hour);
    placeholder("NotEmpty.xlsx", true, "x", day + hour);
    placeholder("Young.xlsx", true, "", day - hour);
    placeholder("Linked.xlsx", true, "", day + hour);
    fs::create_hard_link(folder / "Linked.xlsx", folder / "second-link");
    placeholder("Theirs.xlsx", true, "", day + hour);
    ASSERT_EQ(::lchown((folder / "Theirs.xlsx").c_str(), 12345, 12345), 0);

    writeText(folder / ".corvalen-A.partial", "x");
    TestSupport::ageBy(folder / ".corvalen-A.partial", day + hour);
    writeText(folder / ".corvalen-B.partial", "x");
    TestSupport::ageBy(folder / ".corvalen-B.partial", day - hour);
    writeText(folder / ".corvalen-C.partialx", "x");
    TestSupport::ageBy(folder / ".corvalen-C.partialx", day + hour);
    // A folder or a link under our name is never ours.
    fs::create_directory(folder / ".corvalen-D.partial");
    writeText(folder / ".corvalen-D.partial" / "inside", "kept");
    TestSupport::ageBy(folder / ".corvalen-D.partial" / "inside", day + hour);
    TestSupport::ageBy(folder / ".corvalen-D.partial", day + hour);
    ASSERT_EQ(::symlink("Young.xlsx", (folder / ".corvalen-E.partial").c_str()), 0);
    TestSupport::ageBy(folder / ".corvalen-E.partial", day + hour);

    // Preparing a folder that already exists runs the sweep.
    OutputFiles::prepareFolder(folder.path());
    EXPECT_EQ(namesIn(folder.path()),
              (Names{".corvalen-B.partial", ".corvalen-C.partialx", ".corvalen-D.partial", ".corvalen-E.partial",
                     "Linked.xlsx", "NoAttribute.xlsx", "NotEmpty.xlsx", "Theirs.xlsx", "Young.xlsx", "second-link"}));
    EXPECT_EQ(readText(folder / ".corvalen-D.partial" / "inside"), "kept");
}

// Discard removes only the files this process committed that are still the same file. The replaced
// file is a new file under the old name, Foreign.csv was never committed, Gone.csv is missing, and
// Kept.csv is not in the list.
TEST(OutputFiles, DiscardsOnlyFilesThisProcessCommittedThatAreStillTheSame) {
    ScratchFolder folder;
    const fs::path kept = placeOutput(folder.path(), "Kept", "csv");
    const fs::path replaced = placeOutput(folder.path(), "Replaced", "csv");
    const fs::path untouched = placeOutput(folder.path(), "Untouched", "csv");
    writeText(folder / "Foreign.csv", "not ours");
    // The user saves a new file under the committed name. Birth times tick coarsely (a few
    // milliseconds), and no person saves faster than this.
    fs::remove(replaced);
    ::usleep(30'000);
    // Writing elsewhere and renaming gives the name a new file with a later birth time.
    writeText(folder / "elsewhere", "user's");
    fs::rename(folder / "elsewhere", replaced);

    OutputFiles::discard({{untouched, "u"}, {replaced, "r"}, {folder / "Foreign.csv", "f"}, {folder / "Gone.csv", "g"}});
    EXPECT_EQ(namesIn(folder.path()), (Names{"Foreign.csv", "Kept.csv", "Replaced.csv"}));
    EXPECT_EQ(readText(replaced), "user's");

    // A discarded entry is forgotten even when its file stayed.
    const fs::path again = placeOutput(folder.path(), "Again", "csv");
    const auto identity = FileCalls::identityOf(again);
    fs::rename(again, folder / "aside");
    OutputFiles::discard({{again, "a"}});
    fs::rename(folder / "aside", again);
    ASSERT_EQ(FileCalls::identityOf(again), identity);
    OutputFiles::discard({{again, "a"}});
    EXPECT_TRUE(fs::exists(again));
    (void)kept;
}

// The journal must stay when a discard could not reach an output, either because its folder moved
// away or because removal failed with EIO. It must go when the output was removed.
TEST(OutputFiles, ADiscardThatCannotReachAnOutputKeepsTheJournal) {
    struct Case {
        const char* name;
        bool folderMoved; // else the removal fails
        bool journalStays;
    };
    for (const Case c : {Case{"a folder moved away", true, true}, Case{"a removal that fails", false, true},
                         Case{"an output that goes", false, false}}) {
        ScratchFolder scratch;
        const fs::path out = scratch / "out", runs = scratch / "runs";
        fs::create_directory(out);
        RunJournal::begin(runs);
        const fs::path output = placeOutput(out, "Out", "csv");
        {
            std::optional<TestSupport::FaultInjection> faults;
            if (c.folderMoved) fs::rename(out, scratch / "moved");
            else if (c.journalStays) faults.emplace(std::map<Call, int>{{Call::removeFile, EIO}});
            OutputFiles::discard({{output, "out"}});
        }
        RunJournal::end();
        EXPECT_EQ(namesIn(runs).size(), c.journalStays ? 1u : 0u) << c.name;
    }
}

// The hook puts another file at each chosen name just before the link, seven times. The commit
// keeps moving on and succeeds at (8), beyond the five-attempt limit seen above.
TEST(OutputFiles, NamesLostToOtherProcessesDoNotUseUpAttempts) {
    ScratchFolder folder;
    TestSupport::FaultInjection faults;
    int taken = 0;
    // Seven times in a row another process takes the chosen name just before the placement.
    faults.before = [&](Call call, const fs::path& path) {
        if (call == Call::link && taken < 7 && !fs::exists(path)) {
            writeText(path, "theirs");
            ++taken;
        }
    };
    EXPECT_EQ(placeOutput(folder.path(), "Out", "xlsx", {}, "ours"), folder / "Out (8).xlsx");
    EXPECT_EQ(readText(folder / "Out.xlsx"), "theirs");
    EXPECT_EQ(readText(folder / "Out (7).xlsx"), "theirs");
    EXPECT_EQ(readText(folder / "Out (8).xlsx"), "ours");
}

namespace {

using TestSupport::FolderSync;
using TestSupport::recordFolderSyncs;

} // namespace

// Whichever way the output is placed, the folder is synced exactly once. At that moment it lists
// only Out.csv, so the temporary file or placeholder is already gone.
TEST(OutputFiles, SyncsTheFolderOnceTheOutputHasItsName) {
    struct Case {
        const char* placement;
        std::map<Call, int> errors;
    };
    const std::vector<Case> cases = {
        {"hard link", {}},
        {"exclusive rename", {{Call::link, EPERM}}},
        {"placeholder", {{Call::link, EPERM}, {Call::renameNoReplace, EINVAL}}},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::vector<FolderSync> syncs;
        TestSupport::FaultInjection faults(c.errors);
        recordFolderSyncs(faults, syncs);
        EXPECT_EQ(placeOutput(folder.path(), "Out", "csv"), folder / "Out.csv") << c.placement;
        EXPECT_EQ(syncs, (std::vector<FolderSync>{{folder.path(), {"Out.csv"}}})) << c.placement;
    }
}

// A folder sync that fails with EIO fails the commit, and the output is removed. EINVAL and EACCES
// from that sync are ignored.
TEST(OutputFiles, AFolderThatCannotKeepTheNewNameFailsTheCommitAndKeepsNothing) {
    ScratchFolder folder;
    {
        TestSupport::FaultInjection faults({{Call::syncFolder, EIO}});
        EXPECT_EQ(thrownBy([&] { placeOutput(folder.path(), "Out", "csv"); }),
                  CorvalenError::cannotWrite("\"" + folder.path().filename().string() +
                                             "\" refused the file Out.csv because the disk reported a read or write error"));
        EXPECT_EQ(namesIn(folder.path()), Names{});
    }
    // A file system that cannot sync a folder at all, or a folder we may not read, still takes outputs.
    for (const int error : {EINVAL, EACCES}) {
        TestSupport::FaultInjection faults({{Call::syncFolder, error}});
        EXPECT_EQ(placeOutput(folder.path(), "Out", "csv"), folder / "Out.csv") << error;
        fs::remove(folder / "Out.csv");
    }
}

// Each newly created folder's parent is synced right after creation, outermost first.
TEST(OutputFiles, PreparingSyncsTheParentOfEveryFolderItCreates) {
    ScratchFolder scratch;
    std::vector<FolderSync> syncs;
    TestSupport::FaultInjection faults;
    recordFolderSyncs(faults, syncs);
    OutputFiles::prepareFolder(scratch / "a" / "b");
    EXPECT_EQ(syncs, (std::vector<FolderSync>{{scratch.path(), {"a"}}, {scratch / "a", {"b"}}}));
    syncs.clear();
    OutputFiles::prepareFolder(scratch / "a" / "b");
    EXPECT_EQ(syncs, std::vector<FolderSync>{}) << "an existing folder changes nothing";
}

// Each folder is synced once, after all its listed outputs are removed, in the order the folders
// first appear in the list. Discarding only a file this process never committed removes nothing
// and syncs nothing.
TEST(OutputFiles, DiscardSyncsEachFolderOnceItsOutputsAreGone) {
    ScratchFolder scratch;
    fs::create_directory(scratch / "a");
    fs::create_directory(scratch / "b");
    const std::vector<OutputFile> outputs = {{placeOutput(scratch / "a", "One", "csv"), "1"},
                                             {placeOutput(scratch / "b", "Two", "csv"), "2"},
                                             {placeOutput(scratch / "a", "Three", "csv"), "3"}};
    writeText(scratch / "a" / "Foreign.csv", "not ours");
    std::vector<FolderSync> syncs;
    TestSupport::FaultInjection faults;
    recordFolderSyncs(faults, syncs);
    OutputFiles::discard(outputs);
    EXPECT_EQ(syncs, (std::vector<FolderSync>{{scratch / "a", {"Foreign.csv"}}, {scratch / "b", {}}}));
    syncs.clear();
    OutputFiles::discard({{scratch / "a" / "Foreign.csv", "f"}});
    EXPECT_EQ(syncs, std::vector<FolderSync>{}) << "nothing removed, nothing to sync";
}

TEST(OutputFiles, NamesThatAreNotUTF8KeepTheirBytes) {
    struct Case {
        const char* what;
        Names present;
        std::string base;
        std::set<std::string> taken;
        std::string expected;
    };
    // Invalid bytes keep their exact value. E8 and E9 are different names, letter case still folds
    // around them, and U+FFFD does not match the byte E9.
    const std::vector<Case> cases = {
        {"the bytes stay", {}, "caf\xE9", {}, "caf\xE9.xlsx"},
        {"another byte is another name", {"caf\xE9.xlsx"}, "caf\xE8", {}, "caf\xE8.xlsx"},
        {"taken by this run", {}, "caf\xE8", {OutputFiles::takenNameKey("caf\xE9.xlsx")}, "caf\xE8.xlsx"},
        {"taken in another letter case", {}, "CAF\xE9", {OutputFiles::takenNameKey("caf\xE9.xlsx")}, "CAF\xE9 (2).xlsx"},
        {"a doubled extension is dropped", {}, "caf\xE9.XLSX", {}, "caf\xE9.xlsx"},
        {"the replacement character is not the byte", {"caf\xE9.xlsx"}, "caf\uFFFD", {}, "caf\uFFFD.xlsx"},
    };
    // Each case starts from a fresh folder holding only its present files.
    for (const Case& c : cases) {
        ScratchFolder folder;
        for (const auto& name : c.present) writeText(folder / name, "theirs");
        EXPECT_EQ(placeOutput(folder.path(), c.base, "xlsx", c.taken).filename().string(), c.expected) << c.what;
    }
}

// Names that are canonically equivalent, such as composed and decomposed é, are treated as one
// name, as are the Kelvin sign and K. This holds both for files in the folder and for the run's
// taken keys, and the files already there stay untouched.
TEST(OutputFiles, CanonicallyEquivalentNamesAreOneName) {
    const std::string composed = "Caf\u00e9", decomposed = "Cafe\u0301";
    struct Case {
        const char* what;
        Names present;
        std::string base;
        std::set<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"composed in the folder", {composed + ".xlsx"}, decomposed, {}, decomposed + " (2).xlsx"},
        {"decomposed in the folder", {decomposed + ".xlsx"}, composed, {}, composed + " (2).xlsx"},
        {"a Kelvin sign is a K", {"\u212A.xlsx"}, "K", {}, "K (2).xlsx"},
        {"taken by this run", {}, "CAFE\u0301", {OutputFiles::takenNameKey(composed + ".xlsx")}, "CAFE\u0301 (2).xlsx"},
        {"the run's earlier name was decomposed", {}, composed, {OutputFiles::takenNameKey(decomposed + ".xlsx")},
         composed + " (2).xlsx"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        for (const auto& name : c.present) writeText(folder / name, "theirs");
        EXPECT_EQ(placeOutput(folder.path(), c.base, "xlsx", c.taken).filename().string(), c.expected) << c.what;
        for (const auto& name : c.present) EXPECT_EQ(readText(folder / name), "theirs") << c.what;
    }
}
