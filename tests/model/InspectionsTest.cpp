// The inspections of added workbooks: one at a time, batch after batch, stored on the main thread
// only while their file is still listed.
#include "FilesFixture.h"

namespace Corvalen::Testing {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Wraps a file list in an otherwise default CollectResult so a test can hand applyScan exactly
// these files, as if a scan had found them.
CollectResult found(Paths files) {
    CollectResult result;
    result.files = std::move(files);
    return result;
}

// Only the workbook and the old .xls file get inspections; b.csv is listed but never inspected.
// The expected order puts a.xlsx before c.xls even though addURLs received c.xls first, so
// inspection follows the model's list rather than the order of the call.
TEST_F(FilesFixture, WorkbooksAndOldWorkbooksAreInspectedInListOrder) {
    AppModel& m = makeFiles();
    for (const char* name : {"c.xls", "b.csv", "a.xlsx"}) touch(in / name);
    m.addURLs({in / "c.xls", in / "b.csv", in / "a.xlsx"});
    // Waiting for exactly two inspections works only because the .csv file never gets one, which
    // the last check confirms.
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == 2; }));
    EXPECT_EQ(inspector->order(), (Paths{in / "a.xlsx", in / "c.xls"}));
    EXPECT_FALSE(m.inspections().count(in / "b.csv"));
}

TEST_F(FilesFixture, BatchesRunOneAfterAnotherAndStoreOneChangePerFile) {
    AppModel& m = makeFiles();
    // The inspector holds at a1.xlsx until its gate is released, so the first batch stalls on its
    // first file. Until then order() stays empty, which shows the second batch has not started
    // either.
    inspector->heldNames = {"a1.xlsx"};
    m.applyScan(found({in / "a1.xlsx", in / "a2.xlsx"}));
    m.applyScan(found({in / "b1.xlsx", in / "b2.xlsm"}));
    std::vector<std::size_t> sizes;
    // Connected before any pumping, so every inspections change is seen. Recording the size at
    // each signal shows one store per file (1, 2, 3, 4) rather than one per batch.
    QObject::connect(&m, &AppModel::changed, [&](AppModel::Field f) {
        if (f == AppModel::Field::inspections) sizes.push_back(m.inspections().size());
    });
    pump(50);
    EXPECT_TRUE(inspector->order().empty()) << "the second batch waits for the first";
    // Cleared just before release, so the log holds only the follow-up work of the two batches:
    // columns then preview, once for each batch.
    log.clear();
    inspector->gate.release();
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == 4; }));
    EXPECT_EQ(inspector->order(), (Paths{in / "a1.xlsx", in / "a2.xlsx", in / "b1.xlsx", in / "b2.xlsm"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 3, 4}));
    // The previews come after the last inspection is stored, so they need their own wait.
    ASSERT_TRUE(waitFor([&] { return logCount("preview") == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"columns", "preview", "columns", "preview"})) << "once per batch";
}

TEST_F(FilesFixture, AResultWhoseFileLeftTheListIsDropped) {
    AppModel& m = makeFiles();
    inspector->heldNames = {"a.xlsx"};
    m.applyScan(found({in / "a.xlsx", in / "b.xlsx"}));
    // Pumping lets the batch reach the held file, so the removal happens while a.xlsx is being
    // inspected.
    pump(20);
    m.removeFile(in / "a.xlsx");
    inspector->gate.release();
    // Both inspections must have finished before the absence of a.xlsx means anything; otherwise
    // the check could pass only because its result has not arrived yet.
    ASSERT_TRUE(waitFor([&] { return inspector->order().size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return m.inspections().count(in / "b.xlsx") > 0; }));
    EXPECT_FALSE(m.inspections().count(in / "a.xlsx"));
}

TEST_F(FilesFixture, ClearingDuringABatchStoresNothingButTheBatchStillFollowsUp) {
    AppModel& m = makeFiles();
    inspector->heldNames = {"a.xlsx"};
    m.applyScan(found({in / "a.xlsx", in / "b.xlsx"}));
    pump(20);
    // Clearing the list mid-batch. The log is emptied afterwards, so the expected single columns
    // and preview belong to the held batch, which still runs its follow-up even though nothing is
    // stored.
    m.clearFiles();
    log.clear();
    inspector->gate.release();
    ASSERT_TRUE(waitFor([&] { return logCount("preview") == 1; }));
    EXPECT_TRUE(m.inspections().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"columns", "preview"}));
}

TEST_F(FilesFixture, ReAddingBeforeTheOldBatchArrivesStoresBothInOrder) {
    AppModel& m = makeFiles();
    inspector->heldNames = {"a.xlsx"};
    m.applyScan(found({in / "a.xlsx"}));
    pump(20);
    m.clearFiles();
    // Re-adding the same path while the first batch is held starts a second batch. When the old
    // result arrives the file is listed again, so both results are stored and the inspector runs
    // twice.
    m.applyScan(found({in / "a.xlsx"}));
    int stores = 0;
    // Adds one for each inspections change; the bool converts to 0 or 1.
    QObject::connect(&m, &AppModel::changed, [&](AppModel::Field f) { stores += f == AppModel::Field::inspections; });
    inspector->gate.release();
    ASSERT_TRUE(waitFor([&] { return stores == 2; }));
    EXPECT_EQ(inspector->order().size(), 2u);
}

TEST_F(FilesFixture, AFailedInspectionTakesTheWorkbookOutOfTheUsableFiles) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    inspector->heldNames = {"bad.xlsx"};
    m.applyScan(found({in / "bad.xlsx", in / "good.xlsx"}));
    // bad.xlsx is still held here, so its pending inspection leaves it usable and counted as
    // ready.
    EXPECT_EQ(m.usableFiles(), (Paths{in / "bad.xlsx", in / "good.xlsx"})) << "pending inspections count as usable";
    EXPECT_EQ(m.readyFileCount(), 2);
    inspector->gate.release();
    ASSERT_TRUE(waitFor([&] { return m.inspections().count(in / "bad.xlsx") > 0; }));
    EXPECT_EQ(m.usableFiles(), Paths{in / "good.xlsx"});
    EXPECT_EQ(m.readyFileCount(), 1);
    // The notice for one file uses the singular wording, with the reason after the colon. The
    // expected text shows that bad.xlsx fails with the encrypted error.
    EXPECT_EQ(m.unusableNotice(), "1 file can't be used and is left out: " +
                                      CorvalenError::encrypted("bad.xlsx").description());
}

// The output folder holds a workbook that turns out unreadable: once it is no input any more, its
// folder is no conflict either, without waiting for the window to be activated again.
TEST_F(FilesFixture, AFailedInspectionLiftsTheConflictOfItsFolder) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    const auto elsewhere = scratch / "elsewhere";
    touch(in / "bad.xlsx");
    touch(elsewhere / "good.xlsx");
    inspector->heldNames = {"bad.xlsx"};
    // The output folder is the input folder, so it holds bad.xlsx and conflicts with it. good.xlsx
    // lives elsewhere and raises no conflict.
    m.setOutputFolder(in);
    m.applyScan(found({in / "bad.xlsx", elsewhere / "good.xlsx"}));
    const std::string conflict =
        "This folder holds \"bad.xlsx\". Choose a different folder: Corvalen never writes next to your originals.";
    // The conflict appears while bad.xlsx is still pending, because pending files count as inputs.
    ASSERT_TRUE(waitFor([&] { return m.outputProblem() == conflict; }));

    inspector->gate.release();
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == 2; }));
    ASSERT_EQ(m.usableFiles(), Paths{elsewhere / "good.xlsx"});
    // If the problem stays, the streamed message prints it.
    EXPECT_TRUE(waitFor([&] { return !m.outputProblem(); })) << *m.outputProblem();
    EXPECT_NE(m.runBlocker(), conflict);
}

// The real engine: a folder of the corpus gives exactly its usable files and counts.
TEST_F(FilesFixture, ACorpusFolderGivesItsFilesAndCounts) {
    // The walk hands back standardized paths; the build may name the corpus with "..".
    const std::filesystem::path corpus = standardized(CORVALEN_CORPUS_DIR);
    // Skips when the corpus path is empty or has no "bad" subfolder.
    if (corpus.empty() || !std::filesystem::is_directory(corpus / "bad")) GTEST_SKIP() << "no corpus folder";
    ModelServices s = services();
    // Replaces the fixture's model with one built from services() instead of makeFiles().
    model = std::make_unique<AppModel>(std::move(s));
    AppModel& m = *model;
    m.setSelection(Tool::merge);

    // What the folder holds, sorted out by extension on its own.
    std::set<std::filesystem::path> expected;
    std::int64_t legacy = 0, ignored = 0, workbooks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "bad")) {
        // Non-regular entries and names starting with a dot are skipped, since the model is
        // expected to leave them out as well.
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
        const auto extension = lowerExtension(entry.path());
        // When added as part of a folder, .xls files are counted as old and expected to stay off
        // the list, unlike the direct add in the first test.
        if (extension == "xls") ++legacy;
        else if (isWorkbookExtension(extension) || isDelimitedExtension(extension)) {
            expected.insert(entry.path());
            // Only workbook extensions get inspections; delimited files are listed but never
            // inspected, so only workbooks count toward the wait.
            workbooks += isWorkbookExtension(extension);
        } else ++ignored;
    }
    // At least two of each are required so that the plural wording of the notice is exercised.
    ASSERT_GT(legacy, 1);
    ASSERT_GT(ignored, 1);
    m.addURLs({corpus / "bad"});
    ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }, 20000));
    EXPECT_EQ(std::set<std::filesystem::path>(m.files().begin(), m.files().end()), expected);
    EXPECT_EQ(*m.addNotice(), "Added " + std::to_string(expected.size()) + " files. " + std::to_string(ignored) +
                                  " other items ignored (not a spreadsheet, a temporary file, or filtered out). " +
                                  std::to_string(legacy) +
                                  " old .xls files in the folder not added. Open each in Excel and choose File > "
                                  "Save As > Excel Workbook (.xlsx), then add it again.");
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == static_cast<std::size_t>(workbooks); }, 60000));

    // Every workbook the engine refused is left out, with its reason, and nothing else is.
    std::vector<std::pair<std::filesystem::path, std::string>> refused;
    Paths usable;
    // Walks in the model's own list order so that refused and usable can be compared element by
    // element with failedFiles and usableFiles.
    for (const auto& file : m.files()) {
        if (!isWorkbookExtension(lowerExtension(file))) continue;
        const auto& inspection = m.inspections().at(file);
        if (inspection.error) refused.emplace_back(file, inspection.error->description());
        else usable.push_back(file);
    }
    ASSERT_GT(refused.size(), 1u) << "the folder of damaged files has refused workbooks";
    EXPECT_EQ(m.failedFiles(), refused);
    EXPECT_EQ(m.usableFiles(), usable);
    EXPECT_EQ(m.unusableNotice(), std::to_string(refused.size()) +
                                      " files can't be used and are left out. First: " + refused.front().second);
    // Delimited files count as ready too: every listed file except the refused workbooks.
    EXPECT_EQ(m.readyFileCount(), static_cast<std::int64_t>(expected.size() - refused.size()));
}

} // namespace
} // namespace Corvalen::Testing
