// Output folders that are read-only, full or gone while a run writes into them.

#include "output/OutputFiles.h"

#include "output/OutputFile.h"
#include "platform/UnicodeText.h"
#include "support/FaultInjection.h"
#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using Call = FileCalls::Call;
using TestSupport::namesIn;
using TestSupport::ScratchFolder;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using UnicodeText::lowercased;

namespace {

// A run that writes several outputs the way the tools do, discarding what it committed when it
// fails. `beforeCommit` runs when each output is written and about to be committed.
std::string failingRun(const fs::path& folder, int outputs, std::size_t bytes,
                       const std::function<void(int)>& beforeCommit = {}) {
    // Outputs already committed, handed to discard when a later step throws so none stay behind.
    std::vector<OutputFile> committed;
    // Lower-cased names already used; commit picks the next free name, so the second output of a
    // run becomes Out (2).csv.
    std::set<std::string> taken;
    try {
        OutputFiles::prepareFolder(folder);
        for (int i = 0; i < outputs; ++i) {
            const fs::path temp = OutputFiles::temporaryURL(folder);
            TestSupport::writeTemporaryOutput(temp, std::string(bytes, 'x'));
            // The hook runs after the temporary file is written, so a test can inject faults only
            // into the commit of a chosen output.
            if (beforeCommit) beforeCommit(i);
            const fs::path final = OutputFiles::commit(temp, folder, "Out", "csv", taken);
            // Names are recorded lower-cased, so names that differ only in case also count as
            // taken.
            taken.insert(lowercased(final.filename().string()));
            committed.push_back({final, "out"});
        }
    } catch (const CorvalenError& error) {
        OutputFiles::discard(committed);
        return error.description();
    }
    // Reaching here means every output was committed, which each of these tests counts as a
    // failure.
    ADD_FAILURE() << "the run did not fail";
    return {};
}

std::string sentence(const std::string& reason) {
    // Every failure description wraps its reason in this sentence.
    return "The result could not be saved: " + reason + ". Choose another output folder.";
}

} // namespace

TEST(OutputFilesFailure, ReadOnlyFolderBySeam) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out";
    fs::create_directory(out);
    {
        // Injected faults last for this scope. With checkWritable reporting EROFS, the run fails
        // before any output is placed, and checkOutputFolder words the same cause in its own
        // sentence.
        TestSupport::FaultInjection faults({{Call::checkWritable, EROFS}});
        EXPECT_EQ(failingRun(out, 1, 10), sentence("\"out\" is not writable because the folder is read-only"));
        EXPECT_EQ(OutputFiles::checkOutputFolder(out),
                  "Corvalen can't save into \"out\" because the folder is read-only. Choose another folder.");
    }
    EXPECT_EQ(namesIn(out), Names{});
    // The folder turns read-only while the second output is placed.
    TestSupport::FaultInjection faults;
    // The first output is committed without faults. For the second, linking, renaming without
    // replacing and exclusive creation all fail with EROFS, so the message names Out (2).csv and
    // discard must remove the first output.
    EXPECT_EQ(failingRun(out, 2, 10,
                         [&](int i) {
                             if (i == 1)
                                 faults.errors = {{Call::link, EROFS}, {Call::renameNoReplace, EROFS},
                                                  {Call::createExclusive, EROFS}};
                         }),
              sentence("\"out\" refused the file Out (2).csv because the folder is read-only"));
    faults.errors.clear();
    // The folder is empty again because discard removed the committed first output.
    EXPECT_EQ(namesIn(out), Names{});
}

TEST(OutputFilesFailure, FullFolderBySeam) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out";
    {
        TestSupport::FaultInjection faults;
        // A failing syncFile gives the bare reason without a file name, unlike the failures while
        // placing the file below.
        EXPECT_EQ(failingRun(out, 2, 10, [&](int i) { if (i == 1) faults.errors = {{Call::syncFile, ENOSPC}}; }),
                  sentence("the disk is full"));
    }
    EXPECT_EQ(namesIn(out), Names{});
    TestSupport::FaultInjection faults;
    EXPECT_EQ(failingRun(out, 2, 10,
                         [&](int i) {
                             if (i == 1)
                                 faults.errors = {{Call::link, ENOSPC}, {Call::renameNoReplace, ENOSPC},
                                                  {Call::createExclusive, ENOSPC}};
                         }),
              sentence("\"out\" refused the file Out (2).csv because the disk is full"));
    faults.errors.clear();
    EXPECT_EQ(namesIn(out), Names{});
}

TEST(OutputFilesFailure, FolderGoneMidRun) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out";
    std::string description;
    std::vector<OutputFile> committed;
    std::set<std::string> taken;
    try {
        OutputFiles::prepareFolder(out);
        for (int i = 0; i < 2; ++i) {
            const fs::path temp = OutputFiles::temporaryURL(out);
            TestSupport::writeTemporaryOutput(temp, "x");
            // The folder is removed after the second temporary file is written and before it is
            // committed.
            if (i == 1) fs::remove_all(out); // the user deletes the folder
            const fs::path final = OutputFiles::commit(temp, out, "Out", "csv", taken);
            taken.insert(lowercased(final.filename().string()));
            committed.push_back({final, "out"});
        }
    } catch (const CorvalenError& error) {
        OutputFiles::discard(committed);
        description = error.description();
    }
    EXPECT_EQ(description, sentence("\"out\" refused the file Out (2).csv because the file or folder no longer exists"));
    // commit must not recreate the deleted folder.
    EXPECT_FALSE(fs::exists(out)) << "something was created at the folder's place";
}

TEST(OutputFilesFailure, ReadOnlyMount) {
    ScratchFolder scratch;
    const fs::path volume = scratch / "volume";
    TestSupport::TmpfsMount mount(volume, "size=1m");
    // When the volume cannot be mounted, the test is skipped and the mount's failure text is
    // shown.
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    fs::create_directory(volume / "out");
    ASSERT_EQ(mount.setReadOnly(true), 0);
    EXPECT_EQ(failingRun(volume / "out", 1, 10), sentence("\"out\" is not writable because the folder is read-only"));
    // A folder that does not exist yet on the read-only volume fails when it is created, and the
    // message says so.
    EXPECT_EQ(failingRun(volume / "new", 1, 10), sentence("the folder \"new\" could not be created (the folder is read-only)"));
    EXPECT_EQ(OutputFiles::checkOutputFolder(volume / "new"),
              "Corvalen can't save into \"new\" because the folder is read-only. Choose another folder.");
    // Nothing new was created on the volume, and out stays empty.
    EXPECT_EQ(namesIn(volume), Names{"out"});
    EXPECT_EQ(namesIn(volume / "out"), Names{});
}

TEST(OutputFilesFailure, FullMount) {
    ScratchFolder scratch;
    const fs::path volume = scratch / "volume";
    // Eight outputs of 64 * 1024 bytes need 512 KiB against a 256k volume, so at most four can fit
    // before a later output finds the disk full.
    TestSupport::TmpfsMount mount(volume, "size=256k");
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    // The first outputs fit; a later one fills the disk.
    EXPECT_EQ(failingRun(volume / "out", 8, 64 * 1024), sentence("the disk is full"));
    EXPECT_EQ(namesIn(volume / "out"), Names{}) << "the committed outputs and the temporary file must go";
}
