#include "platform/FileCalls.h"
#include "platform/RandomUUID.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace Corvalen;
using TestSupport::ScratchFolder;

TEST(RandomUUID, GivesDistinctVersionFourTextsInUpperCase) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = RandomUUID::newText();
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(FileCalls, IdentityMatchesStatAndDoesNotFollowLinks) {
    ScratchFolder folder;
    TestSupport::writeText(folder / "a", "x");
    ASSERT_EQ(::symlink("a", (folder / "link").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::lstat((folder / "link").c_str(), &st), 0);
    const auto identity = FileCalls::identityOf(folder / "link");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device, static_cast<std::int64_t>(st.st_dev));
    EXPECT_EQ(identity->inode, st.st_ino);
    EXPECT_NE(identity->inode, FileCalls::identityOf(folder / "a")->inode);
    EXPECT_FALSE(FileCalls::identityOf(folder / "missing"));
}

TEST(FileCalls, SameFileNeedsTheRecordedBirthTimeToo) {
    const FileCalls::FileIdentity recorded{7, 42, 1'000};
    EXPECT_TRUE(FileCalls::sameFile(recorded, {7, 42, 1'000}));
    EXPECT_FALSE(FileCalls::sameFile(recorded, {7, 42, 1'001}));
    EXPECT_FALSE(FileCalls::sameFile(recorded, {7, 42, std::nullopt}));
    EXPECT_FALSE(FileCalls::sameFile(recorded, {8, 42, 1'000}));
    EXPECT_FALSE(FileCalls::sameFile(recorded, {7, 43, 1'000}));
    // Recorded where the file system gave no birth time: device and inode decide.
    EXPECT_TRUE(FileCalls::sameFile({7, 42, std::nullopt}, {7, 42, 5}));
}

TEST(FileCalls, ExclusiveCallsNeverReplaceAnything) {
    ScratchFolder folder;
    TestSupport::writeText(folder / "from", "new");
    TestSupport::writeText(folder / "to", "old");
    EXPECT_EQ(FileCalls::linkFile(folder / "from", folder / "to"), EEXIST);
    EXPECT_EQ(FileCalls::renameNoReplace(folder / "from", folder / "to"), EEXIST);
    FileIO::UniqueFd fd;
    EXPECT_EQ(FileCalls::createExclusive(folder / "to", 0666, fd), EEXIST);
    EXPECT_EQ(TestSupport::readText(folder / "to"), "old");
    EXPECT_EQ(FileCalls::renameNoReplace(folder / "from", folder / "moved"), 0);
    EXPECT_EQ(TestSupport::readText(folder / "moved"), "new");
    EXPECT_EQ(FileCalls::syncFile(folder / "moved"), 0);
    EXPECT_EQ(FileCalls::syncFile(folder / "from"), ENOENT);
}

TEST(FileCalls, CallsThroughAFolderHandleReachTheFolderWhereverItMoved) {
    ScratchFolder scratch;
    const std::filesystem::path out = scratch / "out", moved = scratch / "moved";
    std::filesystem::create_directory(out);
    ASSERT_EQ(::symlink("out", (scratch / "shortcut").c_str()), 0);
    FileIO::UniqueFd handle;
    ASSERT_EQ(FileCalls::openFolder(scratch / "shortcut", handle), 0);
    // Named as the user chose while that name still leads there, links included.
    EXPECT_EQ(FileCalls::currentPathOf(handle.get(), scratch / "shortcut"), scratch / "shortcut");

    std::filesystem::rename(out, moved);
    std::filesystem::create_directory(out); // a new folder at the old path is another folder
    EXPECT_EQ(FileCalls::currentPathOf(handle.get(), scratch / "shortcut"), moved);
    const auto at = [&](const char* name) { return FileCalls::FilePlace(handle.get(), out / name); };
    FileIO::UniqueFd fd;
    ASSERT_EQ(FileCalls::createExclusive(at("a"), 0666, fd), 0);
    EXPECT_EQ(FileCalls::linkFile(at("a"), at("b")), 0);
    EXPECT_EQ(FileCalls::renameNoReplace(at("b"), at("c")), 0);
    EXPECT_EQ(FileCalls::syncFile(at("c")), 0);
    EXPECT_EQ(FileCalls::identityOf(at("c")), FileCalls::identityOf(moved / "a"));
    EXPECT_EQ(FileCalls::removeFile(at("a")), 0);
    EXPECT_EQ(FileCalls::syncOpenedFolder(handle.get(), out), 0);
    EXPECT_EQ(TestSupport::namesIn(moved), std::vector<std::string>{"c"});
    EXPECT_EQ(TestSupport::namesIn(out), std::vector<std::string>{});

    // A folder that is gone keeps the last path known.
    std::filesystem::remove_all(moved);
    EXPECT_EQ(FileCalls::currentPathOf(handle.get(), moved), moved);
}
