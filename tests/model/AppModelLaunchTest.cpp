/*
 * Checks two things. The first is the sentence built from a `RunJournal::Recovery` for the
 * interrupted-run notice. The second is how an `AppModel` restores its remembered output folder at
 * launch. The model reads the bookmark bytes that `defaults` holds under
 * `OutputFolderStore::bookmarkKey` and resolves them on a background task, and `isRechecking()` is
 * true until the outcome reaches the main thread. Several tests swap in a resolver that counts
 * calls and blocks on a `Gate`. This holds the task at a chosen point so the test can act in
 * between. Activations rerun the resolver only while a folder is shown as unavailable.
 */
#include "ModelFixture.h"

#include "model/FolderBookmark.h"
#include "model/ModelTexts.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

// Each case gives a recovery and the exact notice it must produce. Finished files are named up to
// three: five or 1234 names end in "A, B, C, and more", and three names are listed whole. Any
// nonzero count of partials gives the same sentence, for 1 or 3. Files that could not be removed
// are also capped at three, with "it" for one and "them" for more. Only the last component of the
// first unreachable folder is named, even with a trailing slash.
TEST(InterruptedRunNotice, TextsForWhatTheRecoveryDid) {
    const std::string first = "The last run was stopped before it finished (Corvalen was quit while it was writing). ";
    // Builds a Recovery in field order: finished files removed, count of partial files, files that
    // could not be removed, folders out of reach.
    auto recovery = [](std::vector<std::string> removed, std::int64_t partials, std::vector<std::string> failed,
                       std::vector<std::string> unreachable) {
        return RunJournal::Recovery{std::move(removed), partials, std::move(failed), std::move(unreachable)};
    };
    // With nothing removed and no partials but a folder out of reach, the expected text is the
    // short "A previous run was cut off." form with no `first` sentence. Once anything was
    // removed, the `first` sentence stays before the reconnect request.
    const std::vector<std::pair<RunJournal::Recovery, std::string>> cases = {
        {recovery({"Sales.xlsx"}, 0, {}, {}),
         first + "So that no half set of files stays behind, 1 finished file from that run was removed (Sales.xlsx). "},
        {recovery({"A", "B", "C", "D", "E"}, 2, {}, {}),
         first + "So that no half set of files stays behind, 5 finished files from that run were removed (A, B, C, "
                 "and more). "},
        {recovery({"A", "B", "C"}, 0, {}, {}),
         first + "So that no half set of files stays behind, 3 finished files from that run were removed (A, B, C). "},
        {recovery({}, 3, {}, {}), first + "Its unfinished files were removed. "},
        {recovery({}, 1, {"X", "Y"}, {}), first + "Its unfinished files were removed. Could not remove: X, Y. Delete "
                                                  "them by hand. "},
        {recovery({}, 0, {"X", "Y", "Z", "W"}, {}), first + "Could not remove: X, Y, Z. Delete them by hand. "},
        {recovery({}, 0, {"X"}, {}), first + "Could not remove: X. Delete it by hand. "},
        {recovery({}, 0, {"X"}, {"/mnt/d/Out", "/mnt/e/Other"}),
         "A previous run was cut off. Reconnect \"Out\" to clean up the files it left there."},
        {recovery({"A", "B", "C", "D"}, 0, {}, {}),
         first + "So that no half set of files stays behind, 4 finished files from that run were removed (A, B, C, "
                 "and more). "},
        {recovery(std::vector<std::string>(1234, "F.xlsx"), 0, {}, {}),
         first + "So that no half set of files stays behind, 1234 finished files from that run were removed (F.xlsx, "
                 "F.xlsx, F.xlsx, and more). "},
        {recovery({}, 1, {}, {"/Volumes/Drive/Out"}),
         first + "Its unfinished files were removed. Reconnect \"Out\" to clean up the files it left there."},
        {recovery({"S.xlsx", "T.xlsx"}, 0, {"U.xlsx"}, {"/Volumes/Drive/Out"}),
         first + "So that no half set of files stays behind, 2 finished files from that run were removed (S.xlsx, "
                 "T.xlsx). Could not remove: U.xlsx. Delete it by hand. Reconnect \"Out\" to clean up the files it "
                 "left there."},
        {recovery({"R.xlsx"}, 0, {}, {"/mnt/d/Out/"}),
         first + "So that no half set of files stays behind, 1 finished file from that run was removed (R.xlsx). "
                 "Reconnect \"Out\" to clean up the files it left there."},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(interruptedRunNoticeText(input), expected);
}

namespace {

// Builds a model and waits for its launch restore to settle, so tests start from its outcome.
class Launch : public ModelFixture {
protected:
    // The given store replaces the fixture's own; with no argument the services carry a null
    // store.
    AppModel& launched(std::shared_ptr<OutputFolderStore> store = nullptr) {
        ModelServices s = services();
        s.outputStore = std::move(store);
        model = std::make_unique<AppModel>(s);
        // The restore starts inside the constructor, so the model is already rechecking when
        // construction returns.
        EXPECT_TRUE(model->isRechecking());
        EXPECT_TRUE(waitFor([&] { return !model->isRechecking(); }));
        return *model;
    }
};

} // namespace

// With no bookmark bytes stored there is nothing to restore, so no folder, no unavailable folder
// and no notice appear.
TEST_F(Launch, AFirstLaunchChangesNothing) {
    AppModel& m = launched();
    EXPECT_FALSE(m.outputFolder());
    EXPECT_FALSE(m.unavailableOutput());
    EXPECT_FALSE(m.interruptedRunNotice());
}

// The trailing slash keeps the stored path in its exact stored form. The test then checks that
// launch leaves the bytes byte-for-byte alone.
TEST_F(Launch, TheRememberedFolderComesBackWithoutANewBookmark) {
    // Bytes that differ from what a save would write, so that a rewrite would show.
    const QByteArray stored = *FolderBookmark::encode(out.string() + "/");
    defaults->setBytes(OutputFolderStore::bookmarkKey, stored);
    AppModel& m = launched();
    EXPECT_EQ(m.outputFolder(), fs::path(out.string() + "/"));
    EXPECT_FALSE(m.unavailableOutput());
    EXPECT_EQ(defaults->bytes(OutputFolderStore::bookmarkKey), stored);
}

TEST_F(Launch, AFolderOutOfReachIsUnavailableUntilAnActivationFindsIt) {
    // Not created under scratch, so the resolver finds the path missing, as with a disconnected
    // drive.
    const fs::path drive = scratch / "Drive" / "Out";
    defaults->setBytes(OutputFolderStore::bookmarkKey, *FolderBookmark::encode(drive));
    AppModel& m = launched();
    EXPECT_FALSE(m.outputFolder());
    EXPECT_EQ(m.unavailableOutput(), drive);
    m.setSelection(Tool::convert);
    m.setFiles({input("a.csv")});
    // The blocker names only the folder's last component, "Out".
    EXPECT_EQ(m.runBlocker(), "The output folder \"Out\" is not available (is the drive connected?). Connect it, or "
                              "press Output Folder\u2026 and choose another.");
    // Still out of reach: an activation puts it back into `unavailableOutput`.
    m.applicationDidBecomeActive();
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    EXPECT_EQ(m.unavailableOutput(), drive);
    // The drive is back.
    fs::create_directories(drive);
    m.applicationDidBecomeActive();
    // An activation starts the recheck synchronously, before any event is handled.
    EXPECT_TRUE(m.isRechecking());
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    EXPECT_EQ(m.outputFolder(), drive);
    EXPECT_FALSE(m.unavailableOutput());
    // Later activations only check the folder.
    m.applicationDidBecomeActive();
    // Once the folder is available, nothing is shown as unavailable, so an activation starts no
    // task.
    EXPECT_FALSE(m.isRechecking());
}

TEST_F(Launch, UnreadableBytesAreForgottenQuietly) {
    // Three inputs that cannot be decoded: plain text, a short malformed byte run, and an empty
    // array. Each launch replaces the previous model.
    for (const QByteArray& bytes : {QByteArray("garbage"), QByteArray("CVBM\x01\xFF\xFF\xFF\x7F", 9), QByteArray()}) {
        defaults->setBytes(OutputFolderStore::bookmarkKey, bytes);
        AppModel& m = launched();
        EXPECT_FALSE(m.outputFolder());
        EXPECT_FALSE(m.unavailableOutput());
        // The unreadable entry is removed from the defaults, so the next launch does not try it
        // again.
        EXPECT_FALSE(defaults->contains(OutputFolderStore::bookmarkKey));
    }
}

TEST_F(Launch, AFolderChosenWhileTheTaskRunsStands) {
    const fs::path remembered = scratch / "remembered";
    fs::create_directory(remembered);
    defaults->setBytes(OutputFolderStore::bookmarkKey, *FolderBookmark::encode(remembered));
    auto gate = std::make_shared<Gate>();
    auto restores = std::make_shared<std::atomic<int>>(0);
    auto store = std::make_shared<OutputFolderStore>(defaults, [gate, restores](const QByteArray& bytes) {
        ++*restores;
        gate->wait();
        return OutputFolderStore::defaultResolver(bytes);
    });
    ModelServices s = services();
    s.outputStore = store;
    model = std::make_unique<AppModel>(s);
    AppModel& m = *model;
    m.setOutputFolder(out);
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    // The late restore outcome does not replace the folder the user chose during it.
    EXPECT_EQ(m.outputFolder(), out);
    EXPECT_FALSE(m.unavailableOutput());
    // The stored bookmark is now the encoding of the chosen folder, not the remembered one.
    EXPECT_EQ(defaults->bytes(OutputFolderStore::bookmarkKey), FolderBookmark::encode(out));
    // Choosing a folder did not start a second resolution.
    EXPECT_EQ(restores->load(), 1);
}

TEST_F(Launch, ActivationsWhileARecheckIsPendingStartOneTask) {
    const fs::path drive = scratch / "Drive" / "Out";
    defaults->setBytes(OutputFolderStore::bookmarkKey, *FolderBookmark::encode(drive));
    auto gate = std::make_shared<Gate>();
    auto restores = std::make_shared<std::atomic<int>>(0);
    auto store = std::make_shared<OutputFolderStore>(defaults, [gate, restores](const QByteArray& bytes) {
        ++*restores;
        gate->wait();
        return OutputFolderStore::defaultResolver(bytes);
    });
    gate->release();
    AppModel& m = launched(store);
    ASSERT_EQ(m.unavailableOutput(), drive);
    gate->open = false;
    // With no output folder a check publishes `outputProblem` at once, which counts the checks.
    int checks = 0;
    // Counts the `outputProblem` publications, one per activation call.
    QObject::connect(&m, &AppModel::changed, [&](AppModel::Field f) { checks += f == AppModel::Field::outputProblem; });
    m.applicationDidBecomeActive();
    EXPECT_TRUE(m.isRechecking());
    m.applicationDidBecomeActive();
    // Both activations ran their check, even though only one task is running.
    EXPECT_EQ(checks, 2);
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    // The second activation found a recheck already pending and started no second resolution.
    EXPECT_EQ(restores->load(), 2); // the launch and one activation
    EXPECT_EQ(m.unavailableOutput(), drive);
}

// The restore has finished, its outcome waits for the main thread, and the user chooses a folder
// and clears it again: the remembered folder does not come back.
TEST_F(Launch, AFolderClearedAfterTheRestoreFinishedStaysCleared) {
    // An existing folder, so the resolver succeeds and the outcome would set it as the output
    // folder.
    const fs::path remembered = scratch / "remembered";
    fs::create_directory(remembered);
    defaults->setBytes(OutputFolderStore::bookmarkKey, *FolderBookmark::encode(remembered));
    auto restored = std::make_shared<std::atomic<bool>>(false);
    // Marks from the worker thread when resolution has finished, before the outcome is handed to
    // the main thread.
    auto store = std::make_shared<OutputFolderStore>(defaults, [restored](const QByteArray& bytes) {
        auto resolution = OutputFolderStore::defaultResolver(bytes);
        *restored = true;
        return resolution;
    });
    ModelServices s = services();
    s.outputStore = store;
    model = std::make_unique<AppModel>(s);
    AppModel& m = *model;
    // No events are handled meanwhile, so the outcome is still waiting.
    for (int i = 0; i < 500 && !*restored; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(*restored);
    // Still rechecking because the main thread has not yet processed the queued outcome.
    ASSERT_TRUE(m.isRechecking());
    m.setOutputFolder(out);
    // Clearing after a choice must also stop the stale restore outcome from setting the remembered
    // folder again.
    m.setOutputFolder(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    EXPECT_FALSE(m.outputFolder());
    EXPECT_FALSE(m.unavailableOutput());
    // Clearing the folder removed the stored bookmark as well.
    EXPECT_FALSE(defaults->contains(OutputFolderStore::bookmarkKey));
}

// An activation's task finds the remembered folder still out of reach, but meanwhile the
// unavailable folder was set aside: it does not come back.
TEST_F(Launch, AnActivationPutsBackOnlyAnUnavailableFolderStillShown) {
    const fs::path drive = scratch / "Drive" / "Out";
    defaults->setBytes(OutputFolderStore::bookmarkKey, *FolderBookmark::encode(drive));
    auto gate = std::make_shared<Gate>();
    // This resolver has no counter. It only blocks, so that the activation's task can be held
    // while the unavailable folder is cleared.
    auto store = std::make_shared<OutputFolderStore>(defaults, [gate](const QByteArray& bytes) {
        gate->wait();
        return OutputFolderStore::defaultResolver(bytes);
    });
    gate->release();
    AppModel& m = launched(store);
    ASSERT_EQ(m.unavailableOutput(), drive);

    gate->open = false;
    m.applicationDidBecomeActive();
    ASSERT_TRUE(m.isRechecking());
    // Sets the unavailable folder aside while the activation's task is still blocked on the gate.
    m.setUnavailableOutput(std::nullopt);
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    // The task's "still out of reach" outcome is dropped because nothing is shown as unavailable
    // any more.
    EXPECT_FALSE(m.unavailableOutput());
    EXPECT_FALSE(m.outputFolder());
    // With nothing shown as unavailable, activations no longer run the task.
    m.applicationDidBecomeActive();
    EXPECT_FALSE(m.isRechecking());
}
