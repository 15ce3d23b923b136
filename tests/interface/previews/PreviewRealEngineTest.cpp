// Previews the engine really made of real workbooks, drawn by the panel: what the body shows
// agrees with the payload, whatever the producer of the file.
#include "PreviewTestSupport.h"

#include "interface/PlainText.h"
#include "interface/previews/PreviewTexts.h"
#include "model/CleanSettings.h"
#include "model/CompareSettings.h"
#include "model/FindSettings.h"
#include "model/MergeSettings.h"
#include "output/RunControl.h"

namespace Corvalen::Testing {
namespace {

using PreviewRealEngine = PreviewFixture;

// Gathers the named corpus workbooks from the xlsx folder under CORVALEN_CORPUS_DIR, in the order
// listed, and keeps only those present on disk, so a partial corpus still gives a shorter list
// instead of failing.
std::vector<std::filesystem::path> corpusWorkbooks() {
    const std::filesystem::path folder = std::filesystem::path(CORVALEN_CORPUS_DIR) / "xlsx";
    std::vector<std::filesystem::path> files;
    for (const char* name :
         {"frictionless__merged-cells.xlsx", "frictionless__table-output.xlsx", "openpyxl__libreoffice_nrt.xlsx",
          "exceljs__test-issue-771.xlsx", "calamine__inlineStr_with_value.xlsx"})
        if (std::filesystem::exists(folder / name)) files.push_back(folder / name);
    return files;
}

// Runs the real preview functions for merge, stack, compare, clean and find on the corpus files
// and shows each result in a new panel through the fixture's show. The summary label and list row
// count are then checked against the payload's own fields, not against fixed numbers, so a file
// from any producer passes.
TEST_F(PreviewRealEngine, EveryToolsPreviewOfRealWorkbooksIsDrawnInFull) {
    const auto files = corpusWorkbooks();
    // Merge, stack and the compare of two files need at least two workbooks; with fewer, the whole
    // test is skipped.
    if (files.size() < 2) GTEST_SKIP() << "the corpus folder " << CORVALEN_CORPUS_DIR << " is absent";
    // One default RunControl is passed to every sampled preview call below.
    const RunControl control;

    const MergePreview merge = previewMerge(files, workbookOptions(model->merge()));
    show(Tool::merge, PreviewState::ready(merge));
    EXPECT_EQ(text("preview.summary"), qText(mergeSummary(merge.sheets.size(), "Merged.xlsx")));
    // The merge list has one row per sheet in the merge payload.
    EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(merge.sheets.size()));
    screenshot("real-merge");

    const StackPreview stack = previewStack(files, stackOptions(model->merge()), previewSampledRows, control);
    show(Tool::merge, PreviewState::ready(stack));
    EXPECT_EQ(text("preview.summary"), qText(stackSummary(stack, "Stacked.xlsx")));
    // The stack list has one row per source, not one per column.
    EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(stack.sources.size()));

    // Workbooks without a sheet name in common cannot be compared; the model shows the reason.
    try {
        // Compares the first two files. When this throws a CorvalenError, the failed state must
        // show the error's description in the summary with the red tone. When it returns normally,
        // nothing is checked here.
        previewCompare(files[0], files[1], compareOptions(model->compare()), previewSampledRows, control);
    } catch (const CorvalenError& error) {
        show(Tool::compare, PreviewState::failed(error.description()));
        EXPECT_EQ(text("preview.summary"), qText(error.description()));
        EXPECT_EQ(tone("preview.summary"), "red");
    }
    // A workbook compared with itself has no differences, so the summary must read the fixed
    // sentence and also equal what compareSummary builds from the payload.
    const CompareResult compare =
        previewCompare(files[0], files[0], compareOptions(model->compare()), previewSampledRows, control);
    show(Tool::compare, PreviewState::ready(compare));
    EXPECT_EQ(text("preview.summary"), "No differences found.");
    EXPECT_EQ(text("preview.summary"), qText(compareSummary(compare)));
    // Each sheet pair has its own label, named preview.comparison.<index>, holding that pair's
    // comparisonLine.
    for (std::size_t i = 0; i < compare.sheets.size(); ++i)
        EXPECT_EQ(text(QStringLiteral("preview.comparison.%1").arg(i)), qText(comparisonLine(compare.sheets[i])));
    // The list shows the differences only up to differenceRowCap rows.
    if (!compare.differences.empty()) {
        EXPECT_EQ(list()->model()->rowCount(),
                  static_cast<int>(std::min(compare.differences.size(), differenceRowCap)));
    }
    screenshot("real-compare");

    CleanSettings cleanSettings;
    // Only empty-row removal is switched on; the other cleaning settings keep their defaults.
    cleanSettings.emptyRows = true;
    const CleanPreview clean = previewClean(files, cleanOptions(cleanSettings, {}), previewSampledRows, control);
    show(Tool::clean, PreviewState::ready(clean));
    std::int64_t total = 0;
    // Sums the counts of every change kind. A total of zero expects the "Nothing to change"
    // wording. Otherwise the summary must contain the total as a grouped number, for example 1204
    // as "1,204" under the US English locale the fixture sets.
    for (const auto& [kind, count] : clean.counts) total += count;
    EXPECT_TRUE(text("preview.summary")
                    .contains(total == 0 ? QStringLiteral("Nothing to change") : qText(groupedNumber(total))));
    if (!clean.changes.empty()) {
        EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(std::min(clean.changes.size(), cleanChangeRowCap)));
    }
    screenshot("real-clean");

    // Searches for the single letter "a"; the expected summary is built with the empty-replacement
    // flag set and with the payload's own counts and sample.
    model->updateFind([](FindSettings& s) { s.find = "a"; });
    const FindPreview found = previewFind(files, findOptions(model->find(), {}), 2000, previewSampledRows, control);
    show(Tool::findReplace, PreviewState::ready(found));
    EXPECT_EQ(text("preview.summary"),
              qText(findSummary(found.occurrences, found.totalMatches, found.filesWithMatches, true, "a",
                                found.sampledRows)));
    // When there are matches, each one takes one list row.
    if (!found.matches.empty()) { EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(found.matches.size())); }
}

} // namespace
} // namespace Corvalen::Testing
