/*
 * Tests the platform file calls and random UUID texts against real files in a scratch folder. File
 * identities are compared with what lstat reports for the same path, and identity comparison is
 * checked field by field. Exclusive create, link and rename are shown to return errno values
 * instead of replacing a file. Calls made through a folder handle wrapped in a FilePlace are shown
 * to reach the folder after it has been renamed. The ramfs test mounts its own volume and skips
 * itself when the mount fails.
 */
#include "platform/FileCalls.h"
#include "platform/RandomUUID.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

using namespace Corvalen;
using TestSupport::ScratchFolder;

TEST(RandomUUID, GivesDistinctVersionFourTextsInUpperCase) {
    // Upper-case hex only, with the version nibble fixed at 4 and the variant nibble limited to 8,
    // 9, A or B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = RandomUUID::newText();
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    // The set keeps only distinct texts, so a size of 1000 means no two of the thousand texts
    // repeated.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(FileCalls, IdentityMatchesStatAndDoesNotFollowLinks) {
    ScratchFolder folder;
    TestSupport::writeText(folder / "a", "xyz");
    // The relative target "a" resolves inside the folder, so the link points at the file written
    // above.
    ASSERT_EQ(::symlink("a", (folder / "link").c_str()), 0);
    struct stat st {};
    // lstat describes the link itself, so the identity below must match the link and not its
    // target.
    ASSERT_EQ(::lstat((folder / "link").c_str(), &st), 0);
    const auto identity = FileCalls::identityOf(folder / "link");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device, static_cast<std::int64_t>(st.st_dev));
    EXPECT_EQ(identity->inode, st.st_ino);
    EXPECT_EQ(identity->size, static_cast<std::uint64_t>(st.st_size));
    // Modification time is nanoseconds since the epoch, for example 2 s and 5 ns gives
    // 2'000'000'005.
    EXPECT_EQ(identity->modifiedNanoseconds, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
    const auto file = FileCalls::identityOf(folder / "a");
    // Different inodes for the link and the file show that identityOf did not follow the link.
    EXPECT_NE(identity->inode, file->inode);
    EXPECT_EQ(file->size, 3u);
    // A path that does not exist gives an empty result rather than an error.
    EXPECT_FALSE(FileCalls::identityOf(folder / "missing"));
    const FileIO::UniqueFd fd(::open((folder / "a").c_str(), O_RDONLY | O_CLOEXEC));
    // An identity read from an open descriptor equals the one read by path, so either one can be
    // recorded and compared later.
    EXPECT_EQ(FileCalls::identityOfOpened(fd.get()), file);
}

// ramfs keeps no birth times, as NFS, FUSE and ext4 with small inodes do not.
TEST(FileCalls, WithoutABirthTimeTheIdentityComesFromTheFileItselfWhenItIsARegularFile) {
    ScratchFolder scratch;
    // Mounts a ramfs volume under the scratch folder, and the test is skipped below when that
    // mount fails.
    TestSupport::TmpfsMount volume(scratch / "volume", "", "ramfs");
    if (!volume.mounted()) GTEST_SKIP() << volume.failure();
    const auto at = [&](const char* name) { return scratch / "volume" / name; };
    TestSupport::writeText(at("a"), "xyz");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    const auto file = FileCalls::identityOf(at("a"));
    ASSERT_TRUE(file);
    // Without a birth time on this volume the field stays empty, yet size and modification time
    // are still filled in.
    EXPECT_FALSE(file->birthNanoseconds);
    EXPECT_EQ(file->size, 3u);
    EXPECT_TRUE(file->modifiedNanoseconds);
    const FileIO::UniqueFd fd(::open(at("a").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(FileCalls::identityOfOpened(fd.get()), file);
    // Not opened: a FIFO would wait for a writer.
    EXPECT_TRUE(FileCalls::identityOf(at("fifo")));
}

TEST(FileCalls, SameFileNeedsEverythingThatWasRecorded) {
    // The fields in order are device, inode, birth time, size, modification time and generation,
    // as the case names below show.
    const FileCalls::FileIdentity recorded{7, 42, 1'000, 5, 2'000, 9};
    EXPECT_TRUE(FileCalls::sameFile(recorded, recorded));
    struct Case {
        const char* name;
        FileCalls::FileIdentity current;
    };
    // Each case changes one recorded field or drops it from the current identity, and every one of
    // them must count as another file.
    for (const Case& c : std::vector<Case>{
             {"another device", {8, 42, 1'000, 5, 2'000, 9}},
             {"another inode", {7, 43, 1'000, 5, 2'000, 9}},
             {"another birth time", {7, 42, 1'001, 5, 2'000, 9}},
             {"no birth time now", {7, 42, std::nullopt, 5, 2'000, 9}},
             {"another size", {7, 42, 1'000, 6, 2'000, 9}},
             {"another modification time", {7, 42, 1'000, 5, 2'001, 9}},
             {"no modification time now", {7, 42, 1'000, 5, std::nullopt, 9}},
             {"another generation", {7, 42, 1'000, 5, 2'000, 10}},
             {"no generation now", {7, 42, 1'000, 5, 2'000, std::nullopt}},
         })
        EXPECT_FALSE(FileCalls::sameFile(recorded, c.current)) << c.name;
    // Recorded with less (an older journal, a file system without birth times): what was recorded
    // decides.
    EXPECT_TRUE(FileCalls::sameFile({7, 42, std::nullopt}, {7, 42, 5, 6, 7, 8}));
    // Fields left empty in the recording (birth time, generation) are not compared, and extra
    // fields found now do not matter.
    EXPECT_TRUE(FileCalls::sameFile({7, 42, std::nullopt, 5, 2'000}, {7, 42, std::nullopt, 5, 2'000, 9}));
}

TEST(FileCalls, ExclusiveCallsNeverReplaceAnything) {
    ScratchFolder folder;
    TestSupport::writeText(folder / "from", "new");
    TestSupport::writeText(folder / "to", "old");
    // These calls return an errno value rather than throwing, with 0 for success and EEXIST when
    // the target already exists.
    EXPECT_EQ(FileCalls::linkFile(folder / "from", folder / "to"), EEXIST);
    EXPECT_EQ(FileCalls::renameNoReplace(folder / "from", folder / "to"), EEXIST);
    FileIO::UniqueFd fd;
    EXPECT_EQ(FileCalls::createExclusive(folder / "to", 0666, fd), EEXIST);
    // After all three refusals "to" still holds its old text.
    EXPECT_EQ(TestSupport::readText(folder / "to"), "old");
    EXPECT_EQ(FileCalls::renameNoReplace(folder / "from", folder / "moved"), 0);
    EXPECT_EQ(TestSupport::readText(folder / "moved"), "new");
    EXPECT_EQ(FileCalls::syncFile(folder / "moved"), 0);
    // Syncing a path that is gone reports ENOENT instead of throwing.
    EXPECT_EQ(FileCalls::syncFile(folder / "from"), ENOENT);
}

TEST(FileCalls, CallsThroughAFolderHandleReachTheFolderWhereverItMoved) {
    ScratchFolder scratch;
    const std::filesystem::path out = scratch / "out", moved = scratch / "moved";
    std::filesystem::create_directory(out);
    ASSERT_EQ(::symlink("out", (scratch / "shortcut").c_str()), 0);
    FileIO::UniqueFd handle;
    // The folder is opened through the symlink "shortcut", so the handle refers to "out" itself.
    ASSERT_EQ(FileCalls::openFolder(scratch / "shortcut", handle), 0);
    // Named as the user chose while that name still leads there, links included.
    EXPECT_EQ(FileCalls::currentPathOf(handle.get(), scratch / "shortcut"), scratch / "shortcut");

    std::filesystem::rename(out, moved);
    std::filesystem::create_directory(out); // a new folder at the old path is another folder
    // The shortcut now leads to the new, empty "out", which is another folder, so the handle's
    // folder is reported at "moved".
    EXPECT_EQ(FileCalls::currentPathOf(handle.get(), scratch / "shortcut"), moved);
    // Each FilePlace pairs the handle with a path under the old name, yet the calls land in the
    // handle's folder, as the listings of moved and out show.
    const auto at = [&](const char* name) { return FileCalls::FilePlace(handle.get(), out / name); };
    FileIO::UniqueFd fd;
    ASSERT_EQ(FileCalls::createExclusive(at("a"), 0666, fd), 0);
    EXPECT_EQ(FileCalls::linkFile(at("a"), at("b")), 0);
    EXPECT_EQ(FileCalls::renameNoReplace(at("b"), at("c")), 0);
    EXPECT_EQ(FileCalls::syncFile(at("c")), 0);
    // "c" is a hard link made from "a", so it shares that file's identity.
    EXPECT_EQ(FileCalls::identityOf(at("c")), FileCalls::identityOf(moved / "a"));
    EXPECT_EQ(FileCalls::removeFile(at("a")), 0);
    // Syncs the folder itself so that the link, rename and removal made in it are written out.
    EXPECT_EQ(FileCalls::syncOpenedFolder(handle.get(), out), 0);
    EXPECT_EQ(TestSupport::namesIn(moved), std::vector<std::string>{"c"});
    EXPECT_EQ(TestSupport::namesIn(out), std::vector<std::string>{});

    // A folder that is gone keeps the last path known.
    std::filesystem::remove_all(moved);
    EXPECT_EQ(FileCalls::currentPathOf(handle.get(), moved), moved);
}
