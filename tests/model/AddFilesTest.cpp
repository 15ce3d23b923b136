// Adding files through the model: the walk in the background, the merge, the notice and the edits
// of the file list.
#include "FilesFixture.h"
#include "support/StallMeter.h"
#include "support/TimingChecks.h"

#include "model/AddNotice.h"


namespace Corvalen::Testing {
namespace {

using Field = AppModel::Field;
using Paths = std::vector<std::filesystem::path>;

// Each case pairs a walk result and a count of added files with the whole notice. The rows come in
// a fixed order: the added count, ignored items, old .xls files in folders, cloud-only files,
// files open in Excel, the Numbers hint, then the stop at 5000. Singular and plural wording is
// checked for each row that has a count.
TEST(AddNotice, ComposesTheRowsInOrder) {
    // Builds a CollectResult from its defaults and lets the lambda set only the fields a case is
    // about, so every other row of the notice stays absent.
    const auto result = [](auto edit) {
        CollectResult r;
        edit(r);
        return r;
    };
    // The tails are shared by the singular and plural cases; only the count and noun before them
    // change, as in "1 other item" against "3 other items".
    const std::string ignoredTail = " ignored (not a spreadsheet, a temporary file, or filtered out).";
    const std::string legacyTail = " in the folder not added. Open each in Excel and choose File > Save As > Excel "
                                   "Workbook (.xlsx), then add it again.";
    // The Numbers sentence is expected right after the ignored row, joined by one space, when
    // `ignoredNumbers` is set alongside `ignored`.
    const std::string numbers =
        "Numbers files are not read. In Numbers choose File > Export To > Excel, then add the exported file.";
    const struct {
        CollectResult walk;
        std::int64_t added;
        std::string notice;
    } cases[] = {
        {{}, 0, "No new files were added."},
        {{}, 1, "Added 1 file."},
        {{}, 12, "Added 12 files."},
        {result([](auto& r) { r.ignored = 1; }), 0, "No new files were added. 1 other item" + ignoredTail},
        {result([](auto& r) { r.ignored = 3; }), 12, "Added 12 files. 3 other items" + ignoredTail},
        {result([](auto& r) { r.legacyInFolders = 1; }), 0, "No new files were added. 1 old .xls file" + legacyTail},
        {result([](auto& r) { r.legacyInFolders = 2; }), 0, "No new files were added. 2 old .xls files" + legacyTail},
        {result([](auto& r) { r.cloudOnly = {"/a.xlsx"}; }), 0,
         "No new files were added. 1 file is in iCloud and not on this Mac yet. Download it to add it, or skip."},
        {result([](auto& r) { r.cloudOnly = {"/a.xlsx", "/b.csv"}; }), 0,
         "No new files were added. 2 files are in iCloud and not on this Mac yet. Download them to add them, or "
         "skip."},
        {result([](auto& r) { r.openInExcel = {"/a.xlsx"}; }), 1,
         "Added 1 file. 1 file is open in Excel: Corvalen uses the last saved version."},
        {result([](auto& r) { r.openInExcel = {"/a.xlsx", "/b.xlsx"}; }), 2,
         "Added 2 files. 2 files are open in Excel: Corvalen uses the last saved version."},
        {result([](auto& r) { r.ignored = 1; r.ignoredNumbers = 1; }), 0,
         "No new files were added. 1 other item" + ignoredTail + " " + numbers},
        {result([](auto& r) { r.truncated = true; }), 5000,
         "Added 5000 files. Stopped at 5000 files; add smaller folders."},
        {result([](auto& r) {
             // Every field is set at once so that the expected text shows the full order of the
             // rows in a single notice.
             r.ignored = 2; r.legacyInFolders = 1; r.cloudOnly = {"/c.csv"}; r.openInExcel = {"/o.xlsx"};
             r.ignoredNumbers = 1; r.truncated = true;
         }),
         3,
         "Added 3 files. 2 other items" + ignoredTail + " 1 old .xls file" + legacyTail +
             " 1 file is in iCloud and not on this Mac yet. Download it to add it, or skip. 1 file is open in Excel: "
             "Corvalen uses the last saved version. " + numbers + " Stopped at 5000 files; add smaller folders."},
    };
    // The added count is passed apart from the walk, so a walk that found files already listed can
    // still report "No new files were added."
    for (const auto& c : cases) EXPECT_EQ(composeAddNotice(c.walk, c.added), c.notice);
}

// An empty list of paths starts no walk: no field changes, the indicator stays off, and the stop
// flag is neither replaced nor set.
TEST_F(FilesFixture, AnEmptyAdditionChangesNothing) {
    AppModel& m = makeFiles();
    // Kept to check afterwards that the same flag object is still in place and was never set.
    const auto flag = m.scanFlag();
    changes.clear();
    m.addURLs({});
    pump(50);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(m.isScanning());
    EXPECT_EQ(m.scanFlag(), flag);
    EXPECT_FALSE(flag->isSet());
}

TEST_F(FilesFixture, AdditionsMergeSortedAndSayWhatHappened) {
    AppModel& m = makeFiles();
    touch(in / "c.xlsx");
    m.addURLs({in / "c.xlsx"});
    // `addURLs` returns before the walk ends, so the indicator is already on here.
    EXPECT_TRUE(m.isScanning()) << "the walk runs in the background";
    ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }));
    EXPECT_EQ(m.files(), Paths{in / "c.xlsx"});
    EXPECT_EQ(m.addNotice(), "Added 1 file.");

    touch(in / "a.xlsx");
    touch(in / "file10.csv");
    touch(in / "file2.csv");
    touch(in / "notes.pdf");
    ASSERT_TRUE(waitFor([&] { return allInspected(m); }));
    pump(20);
    // Holding one file's inspection keeps this batch from finishing while its log is checked; the
    // gate is released only after the log has been read.
    inspector->heldNames = {"a.xlsx"}; // the batch's own follow-ups come later
    // Cleared just before the addition so the log holds only this addition's follow-ups.
    log.clear();
    addAndWait(m, {in});
    // Files are sorted with numbers compared by value, so file2.csv precedes file10.csv; c.xlsx
    // from the first addition is merged in, and notes.pdf is the one ignored item.
    EXPECT_EQ(m.files(), (Paths{in / "a.xlsx", in / "c.xlsx", in / "file2.csv", in / "file10.csv"}));
    const std::string ignored = " 1 other item ignored (not a spreadsheet, a temporary file, or filtered out).";
    // Three, not four: c.xlsx was already listed and is not counted again.
    EXPECT_EQ(m.addNotice(), "Added 3 files." + ignored);
    EXPECT_EQ(log, (std::vector<std::string>{"columns", "preview"})) << "the three follow-ups, once";
    inspector->gate.release();

    ASSERT_TRUE(waitFor([&] { return allInspected(m); }));
    // Recorded so the repeated addition can be shown to start no inspection at all.
    const auto inspectedBefore = inspector->order().size();
    addAndWait(m, {in});
    EXPECT_EQ(m.addNotice(), "No new files were added." + ignored);
    pump(50);
    EXPECT_EQ(inspector->order().size(), inspectedBefore) << "nothing new, nothing inspected";
}

// 6000 files exceed the walk's cap; the list keeps 5000 and the notice says where it stopped.
TEST_F(FilesFixture, AFolderOfSixThousandWorkbooksStopsAtFiveThousand) {
    AppModel& m = makeFiles();
    for (int i = 0; i < 6000; ++i) touch(in / ("w" + std::to_string(i) + ".csv"), "");
    addAndWait(m, {in});
    EXPECT_EQ(m.files().size(), 5000u);
    EXPECT_EQ(m.addNotice(), "Added 5000 files. Stopped at 5000 files; add smaller folders.");
}

TEST_F(FilesFixture, TheAddFolderFilterAndTheSavedSettingsDecideTheWalk) {
    AppModel& m = makeFiles();
    touch(in / "top.csv");
    touch(in / "sub/deep.csv");
    // With the saved setting off, a walk with no filter of its own stays in the top folder.
    defaults->setBool(FolderFilter::recursiveKey, false);
    addAndWait(m, {in});
    EXPECT_EQ(m.files(), Paths{in / "top.csv"}) << "no filter: the saved settings";

    FolderFilter sheet;
    sheet.nameContains = "deep";
    // Given a filter, the walk follows it rather than the saved setting and reaches sub/deep.csv;
    // top.csv stays from the earlier addition even though it does not contain "deep".
    addAndWait(m, {in}, sheet);
    EXPECT_EQ(m.files(), (Paths{in / "sub/deep.csv", in / "top.csv"}));
}

// A second addition while the first walk still runs must not lose the first one's files.
TEST_F(FilesFixture, ASecondAdditionWalksBothAdditions) {
    AppModel& m = makeFiles();
    touch(in / "first/a.csv");
    touch(in / "second/b.csv");
    Gate firstFolder;
    std::atomic<int> openings{0};
    // Only the first opening of "first" blocks, so the second walk, which covers both additions,
    // can open that folder again without waiting.
    fakeFiles.onOpenFolder = [&](const std::filesystem::path& folder) {
        if (folder.filename() == "first" && openings++ == 0) firstFolder.wait();
    };
    std::vector<bool> scanning;
    // Records each published state of the indicator; three changes are expected before the files
    // are checked.
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        if (f == Field::isScanning) scanning.push_back(m.isScanning());
    });
    m.addURLs({in / "first"});
    ASSERT_TRUE(waitFor([&] { return openings.load() == 1; }));
    const auto firstFlag = m.scanFlag();
    // Issued while the first walk is still blocked inside "first".
    m.addURLs({in / "second"});
    EXPECT_TRUE(firstFlag->isSet()) << "the first walk is told to stop";
    EXPECT_NE(m.scanFlag(), firstFlag);
    // The second walk finishes while the first is still held, so its result must already carry
    // both additions.
    ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }));
    // Lets the stopped first walk return late; its result must not change the list.
    firstFolder.release();
    ASSERT_TRUE(waitFor([&] { return m.files().size() == 2 && scanning.size() == 3; }));
    EXPECT_EQ(m.files(), (Paths{in / "first/a.csv", in / "second/b.csv"}));
    EXPECT_EQ(m.addNotice(), "Added 2 files.");
    // Gives any late result time to arrive, then checks that the list still holds two files.
    pump(50);
    EXPECT_EQ(m.files().size(), 2u);
}

// A file already listed, added again through a linked folder, is the same file: listed once, so
// Merge takes its sheets once. The path first added stays.
TEST_F(FilesFixture, AListedFileAddedThroughALinkIsNotAddedAgain) {
    AppModel& m = makeFiles();
    // Merge is selected so that `usableFiles` shows whether the file would be read once.
    m.setSelection(Tool::merge);
    const auto link = scratch / "link";
    touch(in / "a.xlsx");
    // An Excel lock file beside a.xlsx; the expectations show it marking the listed a.xlsx as open
    // in Excel.
    touch(in / "~$a.xlsx");
    std::filesystem::create_directory_symlink(in, link);
    addAndWait(m, {in / "a.xlsx"});
    ASSERT_EQ(m.files(), Paths{in / "a.xlsx"});

    // Both the file reached through the link and the linked folder itself must resolve to the file
    // already listed.
    for (const auto& again : {link / "a.xlsx", link}) {
        SCOPED_TRACE(again);
        addAndWait(m, {again});
        EXPECT_EQ(m.files(), Paths{in / "a.xlsx"});
        EXPECT_EQ(m.usableFiles(), Paths{in / "a.xlsx"});
        EXPECT_EQ(m.openInExcel(), std::set<std::filesystem::path>{in / "a.xlsx"}) << "the listed path is marked";
        EXPECT_TRUE(m.addNotice()->starts_with("No new files were added."));
    }

    // Once the first path has gone from the list, the other is new.
    m.removeFile(in / "a.xlsx");
    // With in/a.xlsx removed, the same file through the link is new and keeps the link path.
    addAndWait(m, {link / "a.xlsx"});
    EXPECT_EQ(m.files(), Paths{link / "a.xlsx"});

    // A listed path that now leads to another file no longer stands for the old one.
    const auto other = scratch / "other";
    std::filesystem::create_directories(other);
    // The hard link keeps the old file under a second name; renaming a new file over in/a.xlsx
    // makes the listed link path lead elsewhere, so kept.xlsx is no longer a duplicate.
    std::filesystem::create_hard_link(in / "a.xlsx", other / "kept.xlsx");
    touch(in / "new.xlsx");
    std::filesystem::rename(in / "new.xlsx", in / "a.xlsx");
    addAndWait(m, {other / "kept.xlsx"});
    EXPECT_EQ(m.files(), (Paths{link / "a.xlsx", other / "kept.xlsx"}));
}

TEST_F(FilesFixture, AppliedResultsCarryCloudAndOpenFilesAndClearTheOutcome) {
    AppModel& m = makeFiles();
    CollectResult walk;
    walk.files = {in / "b.xlsx", in / "a.csv"};
    // The repeated path is listed once in the cloud rows.
    walk.cloudOnly = {in / "c.xlsx", in / "c.xlsx"};
    walk.openInExcel = {in / "b.xlsx"};
    // `applyScan` takes a result directly, without a walk, and merges it sorted.
    m.applyScan(walk);
    EXPECT_EQ(m.files(), (Paths{in / "a.csv", in / "b.xlsx"}));
    EXPECT_EQ(m.cloudFiles(), Paths{in / "c.xlsx"});
    EXPECT_EQ(m.openInExcel(), std::set<std::filesystem::path>{in / "b.xlsx"});
    walk.files.clear();
    walk.cloudOnly = {in / "c.xlsx", in / "d.csv"};
    m.applyScan(walk);
    EXPECT_EQ(m.cloudFiles(), (Paths{in / "c.xlsx", in / "d.csv"})) << "appended without repeats";

    // A cancelled result only turns the indicator off.
    changes.clear();
    CollectResult cancelled;
    cancelled.cancelled = true;
    cancelled.files = {in / "z.csv"};
    m.applyScan(cancelled);
    // Only the indicator changes; z.csv is not added.
    EXPECT_EQ(changes, std::vector<Field>{Field::isScanning});
    EXPECT_EQ(m.files().size(), 2u);
}

TEST_F(FilesFixture, RemoveClearAndSwapEditTheListWithWhatBelongsToIt) {
    AppModel& m = makeFiles();
    CollectResult walk;
    walk.files = {in / "a.xlsx", in / "b.xlsx", in / "c.xlsx"};
    walk.openInExcel = {in / "b.xlsx"};
    walk.cloudOnly = {in / "b.xlsx"};
    m.applyScan(walk);
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == 3; }));

    log.clear();
    // Removing a file drops its inspection and its open-in-Excel mark and triggers the columns and
    // preview follow-ups, while its cloud row and the notice stay.
    m.removeFile(in / "b.xlsx");
    EXPECT_EQ(m.files(), (Paths{in / "a.xlsx", in / "c.xlsx"}));
    EXPECT_FALSE(m.inspections().count(in / "b.xlsx"));
    EXPECT_TRUE(m.openInExcel().empty());
    EXPECT_EQ(m.cloudFiles(), Paths{in / "b.xlsx"}) << "the cloud row stays";
    EXPECT_TRUE(m.addNotice().has_value());
    EXPECT_EQ(log, (std::vector<std::string>{"columns", "preview"}));
    // An unlisted path changes nothing.
    m.removeFile(in / "never.xlsx");
    EXPECT_EQ(m.files().size(), 2u);

    // Swap: only on Compare, only with two usable files, and the next addition re-sorts.
    m.setSelection(Tool::merge);
    // On Merge the swap does nothing.
    m.swapCompareFiles();
    EXPECT_EQ(m.files(), (Paths{in / "a.xlsx", in / "c.xlsx"}));
    m.setSelection(Tool::compare);
    // Sheets are set so the swap can be seen clearing them.
    m.updateCompare([](CompareSettings& c) { c.sheetA = "One"; c.sheetB = "Two"; });
    std::vector<Field> order;
    QObject::connect(&m, &AppModel::changed, [&](Field f) { if (f == Field::compare) order.push_back(f); });
    log.clear();
    m.swapCompareFiles();
    EXPECT_EQ(m.files(), (Paths{in / "c.xlsx", in / "a.xlsx"}));
    EXPECT_FALSE(m.compare().sheetA);
    EXPECT_FALSE(m.compare().sheetB);
    EXPECT_EQ(order.size(), 2u) << "two assignments, each with its reaction";
    EXPECT_EQ(log.back(), "preview");
    CollectResult third;
    third.files = {in / "b.csv"};
    // A later addition re-sorts the swapped list.
    m.applyScan(third);
    EXPECT_EQ(m.files(), (Paths{in / "a.xlsx", in / "b.csv", in / "c.xlsx"}));
    m.removeFile(in / "c.xlsx");
    // With c.xlsx removed, a.xlsx is the one usable workbook, so the swap keeps the order.
    m.swapCompareFiles();
    EXPECT_EQ(m.files(), (Paths{in / "a.xlsx", in / "b.csv"})) << "one usable workbook: nothing to swap";

    // Clearing empties the list and everything that belongs to it, notice included.
    m.clearFiles();
    EXPECT_TRUE(m.files().empty());
    EXPECT_TRUE(m.inspections().empty());
    EXPECT_TRUE(m.openInExcel().empty());
    EXPECT_TRUE(m.cloudFiles().empty());
    EXPECT_FALSE(m.addNotice());
}

TEST_F(FilesFixture, SeveralFilesGoInOneEdit) {
    AppModel& m = makeFiles();
    CollectResult walk;
    for (int n = 0; n < 1000; ++n) walk.files.push_back(in / ("f" + std::to_string(n) + ".xlsx"));
    walk.openInExcel = {in / "f1.xlsx", in / "f2.xlsx"};
    m.applyScan(walk);
    // Allows up to 20 s for 1000 inspections.
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == 1000; }, 20000));

    // All but the first and the last, and one that is not listed.
    Paths gone(walk.files.begin() + 1, walk.files.end() - 1);
    gone.push_back(in / "never.xlsx");
    changes.clear();
    log.clear();
    // One call removes all, ignores the unlisted path and publishes a single files change and a
    // single pair of follow-ups.
    m.removeFiles(gone);
    EXPECT_EQ(m.files(), (Paths{in / "f0.xlsx", in / "f999.xlsx"}));
    EXPECT_EQ(m.inspections().size(), 2u);
    EXPECT_TRUE(m.openInExcel().empty());
    // Each view redraws the list once, not once per file.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), Field::files), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"columns", "preview"}));

    // What went can come back.
    CollectResult again;
    again.files = {in / "f1.xlsx"};
    m.applyScan(again);
    EXPECT_EQ(m.files(), (Paths{in / "f0.xlsx", in / "f1.xlsx", in / "f999.xlsx"}));
}

TEST_F(FilesFixture, TheOpenPanelsReachTheModelThroughItsServices) {
    AppModel& m = makeFiles();
    touch(in / "a.csv");
    // With no answers set, the panels return nothing and no walk starts.
    m.chooseFiles();
    m.chooseFolders();
    pump(20);
    EXPECT_FALSE(m.isScanning());
    EXPECT_FALSE(m.pendingFolders());

    filesAnswer = Paths{in / "a.csv"};
    m.chooseFiles();
    ASSERT_TRUE(waitFor([&] { return m.files() == Paths{in / "a.csv"}; }));
    foldersAnswer = Paths{in};
    // Chosen folders wait in `pendingFolders` while a sheet is presented, rather than being walked
    // at once.
    m.chooseFolders();
    EXPECT_EQ(m.pendingFolders(), Paths{in});
    EXPECT_TRUE(m.isPresentingSheet());
}

TEST_F(FilesFixture, AGoneModelDropsTheWalk) {
    AppModel& m = makeFiles();
    touch(in / "a.csv");
    Gate hold;
    fakeFiles.onOpenFolder = [&](const std::filesystem::path&) { hold.wait(); };
    // The walk blocks on the folder; the model is destroyed before it may finish.
    m.addURLs({in});
    model.reset();
    hold.release();
    // The test only expects the late result to arrive without a crash.
    pump(100); // the result arrives with nobody to take it
}

// The walk runs off the main thread: a timer ticking every 2 ms never waits long for it.
TEST_F(FilesFixture, AWalkOfTenThousandFilesNeverBlocksTheMainThread) {
    AppModel& m = makeFiles();
    // 10000 files spread over 20 subfolders, 500 in each.
    for (int i = 0; i < 10000; ++i)
        touch(in / ("d" + std::to_string(i % 20)) / ("file " + std::to_string(i) + ".csv"), "");
    // Ticks every 2 ms; a tick that arrives late shows how long the main thread was held.
    StallMeter meter(2);
    m.addURLs({in});
    ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }, 30000));
    pump(30);
    meter.stop();
    std::printf("longest main-thread stall during the walk of 10000 files: %lld ms (%lld ms with the wait for a "
                "processor)\n",
                static_cast<long long>(meter.longestOwn()), static_cast<long long>(meter.longest()));
    // The walk still stops at the 5000-file cap.
    EXPECT_EQ(m.files().size(), 5000u);
    // The 50 ms bound is enforced only when timing checks are enabled; `longestOwn` leaves out the
    // wait for a processor that `longest` includes.
    if (timingChecks) { EXPECT_LT(meter.longestOwn(), 50); }
}

} // namespace
} // namespace Corvalen::Testing
