// The Add Folder sheet: a count 0.2 seconds after the last change, only the newest count shown,
// Cancel adds nothing and Add hands the sheet's own options to the model.
#include "WindowTestSupport.h"

#include "interface/window/FolderSheet.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>

#include <atomic>

namespace Corvalen::Testing {
namespace {

// Fixture for the folder sheet tests; the walk from countingWalk is passed to each sheet, so tests
// can count walks and hold them open.
class FolderSheetTest : public WindowFixture {
protected:
    // Counts walk calls; atomic because walks run off the test's thread and are read in waitFor
    // polls.
    std::atomic<int> walks{0};
    std::shared_ptr<Gate> hold; // when set, every walk waits for it (or for its flag)

    // Returns a walk that counts itself, waits on hold if set, then returns whatever the default
    // walk finds.
    FolderSheet::Walk countingWalk() {
        // The default walk is captured once, so the counted and held walk still produces real
        // results from disk.
        return [this, real = FolderSheet::defaultWalk()](const std::vector<std::filesystem::path>& folders,
                                                         const FolderFilter& filter, const CancelFlag& flag) {
            ++walks;
            // Copying hold into a local shared_ptr keeps the gate alive for the whole wait. A gate
            // set later holds only walks that start after it.
            if (auto gate = hold) {
                // The 1 ms timed wait rechecks the cancel flag without needing a notify, so a
                // cancelled sheet's walk still ends while the gate stays shut.
                std::unique_lock g(gate->lock);
                while (!gate->open && !flag.isSet()) gate->signal.wait_for(g, std::chrono::milliseconds(1));
            }
            return real(folders, filter, flag);
        };
    }

    // in/ holds two workbooks and a CSV, an old .xls, and a subfolder with one more workbook.
    void makeFolder() {
        // Expected counts follow from this layout: recursive with every kind finds a, b, c and
        // d2026 (4), old.xls is always reported as skipped.
        files({"a.xlsx", "b.xlsx", "c.csv", "old.xls"});
        std::filesystem::create_directories(in / "sub");
        std::ofstream(in / "sub" / "d2026.xlsx") << "x";
    }

    QString summary(FolderSheet& sheet) { return labelText(sheet, "folder.found"); }
    QPushButton* add(FolderSheet& sheet) { return child<QPushButton>(sheet, "folder.add"); }
};

TEST_F(FolderSheetTest, CountsAfterThePauseAndNamesTheResult) {
    makeFolder();
    AppModel& m = makeFiles();
    QElapsedTimer shownAt;
    shownAt.start();
    FolderSheet sheet(m, {in}, nullptr, countingWalk());
    sheet.show();
    EXPECT_EQ(summary(sheet), QStringLiteral("Looking…"));
    EXPECT_EQ(add(sheet)->text(), QStringLiteral("Add 0 Files"));
    EXPECT_FALSE(add(sheet)->isEnabled());
    EXPECT_TRUE(shown(child(sheet, "folder.progress"), sheet));
    EXPECT_EQ(labelText(sheet, "folder.names"), QString::fromStdString(in.filename().string()));

    // Waits until the first result is in; no input happens before it, so it comes from the sheet's
    // opening count.
    ASSERT_TRUE(waitFor([&] { return sheet.found().has_value(); }));
    // The first count may not finish before 0.2 seconds after the sheet was made.
    EXPECT_GE(shownAt.elapsed(), 200);
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(summary(sheet), QStringLiteral("4 files found, 1 old .xls skipped"));
    EXPECT_EQ(add(sheet)->text(), QStringLiteral("Add 4 Files"));
    EXPECT_TRUE(add(sheet)->isEnabled());
    EXPECT_FALSE(shown(child(sheet, "folder.progress"), sheet));
    saveScreenshot(sheet, QStringLiteral("folder-sheet"));

    // Four quick keystrokes make one walk, after the last of them.
    typeText(child<QLineEdit>(sheet, "folder.name"), QStringLiteral("2026"));
    // The filter changes at once; only the walk waits for the pause.
    EXPECT_EQ(sheet.filter().nameContains, "2026");
    ASSERT_TRUE(waitFor([&] { return !sheet.scanning(); }));
    // One walk for the opening and one for all four keystrokes together, so 2 in all.
    EXPECT_EQ(walks, 2);
    // The walk counts old .xls files whatever their names.
    EXPECT_EQ(summary(sheet), QStringLiteral("1 file found, 1 old .xls skipped"));
    EXPECT_EQ(add(sheet)->text(), QStringLiteral("Add 1 File"));

    // No kind of file: nothing found but the old .xls count, and Add is off.
    child<QLineEdit>(sheet, "folder.name")->clear();
    // With name "x" and both kinds turned off, nothing can match, leaving only the old .xls tally.
    typeText(child<QLineEdit>(sheet, "folder.name"), QStringLiteral("x"));
    child<QCheckBox>(sheet, "folder.workbooks")->click();
    child<QCheckBox>(sheet, "folder.delimited")->click();
    ASSERT_TRUE(waitFor([&] { return !sheet.scanning(); }));
    EXPECT_FALSE(sheet.filter().xlsx);
    EXPECT_FALSE(sheet.filter().delimited);
    EXPECT_TRUE(summary(sheet).startsWith(QStringLiteral("0 files found"))) << summary(sheet).toStdString();
    EXPECT_EQ(add(sheet)->text(), QStringLiteral("Add 0 Files"));
    EXPECT_FALSE(add(sheet)->isEnabled());
}

TEST_F(FolderSheetTest, SummaryTexts) {
    struct Case {
        std::size_t files;
        bool truncated;
        std::int64_t legacy;
        QString summary;
        QString add;
    };
    // Each case gives a file count, the limit flag and the old .xls tally; the limit note sits
    // before the skipped part, as in the last case.
    for (const Case& c : {Case{0, false, 0, "0 files found", "Add 0 Files"}, Case{1, false, 0, "1 file found", "Add 1 File"},
                          Case{12, false, 3, "12 files found, 3 old .xls skipped", "Add 12 Files"},
                          Case{5000, true, 0, "5000 files found (stopped at the limit)", "Add 5000 Files"},
                          Case{2, true, 1, "2 files found (stopped at the limit), 1 old .xls skipped", "Add 2 Files"}}) {
        CollectResult result;
        // Only the number of entries matters to the texts, so default-made paths are enough.
        result.files.resize(c.files);
        result.truncated = c.truncated;
        result.legacyInFolders = c.legacy;
        EXPECT_EQ(FolderSheet::summaryText(result), c.summary);
        EXPECT_EQ(FolderSheet::addTitle(result), c.add);
    }
    EXPECT_EQ(FolderSheet::summaryText(std::nullopt), QStringLiteral("Looking…"));
    EXPECT_EQ(FolderSheet::addTitle(std::nullopt), QStringLiteral("Add 0 Files"));
}

TEST_F(FolderSheetTest, WhileANewCountRunsTheOldOneStaysAndAddWaits) {
    makeFolder();
    AppModel& m = makeFiles();
    FolderSheet sheet(m, {in}, nullptr, countingWalk());
    sheet.show();
    ASSERT_TRUE(waitFor([&] { return sheet.found().has_value(); }));
    const QString first = summary(sheet);

    // Set after the first count, so only the next walk waits.
    hold = std::make_shared<Gate>();
    child<QCheckBox>(sheet, "folder.recursive")->click();
    // Reaching 2 means the new walk has started and is held; the checks below see the sheet
    // mid-count.
    ASSERT_TRUE(waitFor([&] { return walks == 2; }));
    EXPECT_EQ(summary(sheet), first);
    EXPECT_TRUE(shown(child(sheet, "folder.progress"), sheet));
    EXPECT_FALSE(add(sheet)->isEnabled());
    hold->release();
    ASSERT_TRUE(waitFor([&] { return !sheet.scanning(); }));
    // Recursive is now off, so sub/d2026.xlsx drops out: 3 files.
    EXPECT_EQ(summary(sheet), QStringLiteral("3 files found, 1 old .xls skipped"));
    EXPECT_TRUE(add(sheet)->isEnabled());
}

TEST_F(FolderSheetTest, CancelStopsTheWalkAndAddsNothing) {
    makeFolder();
    AppModel& m = makeFiles();
    // Set before the sheet exists, so even the opening walk is held and Cancel comes mid-walk.
    hold = std::make_shared<Gate>();
    FolderSheet sheet(m, {in}, nullptr, countingWalk());
    sheet.show();
    ASSERT_TRUE(waitFor([&] { return walks == 1; }));
    click(child<QPushButton>(sheet, "folder.cancel"));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // The held walk sees its flag and ends; its result is dropped.
    pump(100);
    EXPECT_FALSE(sheet.found().has_value());
    // Nothing reached the model, and it started no scan of its own.
    EXPECT_TRUE(m.files().empty());
    EXPECT_FALSE(m.isScanning());
}

TEST_F(FolderSheetTest, AddHandsTheSheetsOptionsNotTheSavedOnes) {
    makeFolder();
    AppModel& m = makeFiles();
    // Precondition: the saved options are recursive, so the click below turns recursion off in the
    // sheet only.
    ASSERT_TRUE(FolderFilter::saved(*defaults).recursive);
    FolderSheet sheet(m, {in}, nullptr, countingWalk());
    sheet.show();
    child<QCheckBox>(sheet, "folder.recursive")->click();
    child<QCheckBox>(sheet, "folder.delimited")->click();
    ASSERT_TRUE(waitFor([&] { return sheet.found() && !sheet.scanning(); }));
    // Not recursive and no delimited files leaves a.xlsx and b.xlsx: 2.
    EXPECT_EQ(summary(sheet), QStringLiteral("2 files found, 1 old .xls skipped"));
    click(add(sheet));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    ASSERT_TRUE(waitFor([&] { return !m.isScanning() && !m.files().empty(); }));
    std::vector<std::string> names;
    for (const auto& file : m.files()) names.push_back(file.filename().string());
    // The model got the sheet's options: no c.csv and no file from sub.
    EXPECT_EQ(names, (std::vector<std::string>{"a.xlsx", "b.xlsx"}));
    // The saved options are untouched.
    EXPECT_TRUE(FolderFilter::saved(*defaults).recursive);
    EXPECT_TRUE(FolderFilter::saved(*defaults).delimited);
}

} // namespace
} // namespace Corvalen::Testing
