/*
 * Tests previewClean, which reads workbooks without writing anything and returns cell-level
 * changes, per-sheet and total counts, notes and a row-sampling marker. Each test builds a small
 * workbook with writeBook, calls previewClean with a list of paths, CleanOptions, a per-sheet row
 * limit and a RunControl, and compares the result. Most tests use loose to fill sheets with cells
 * that need trimming. The tests cover unreadable inputs, the cap on listed changes, the row limit,
 * sheet filters and cancellation.
 */
#include "tools/clean/CleanOptions.h"

#include "support/WorkbookPackage.h"
#include "tools/clean/CleanBook.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// A workbook whose sheets hold the given sheetData contents, named S1, S2, ...
std::filesystem::path writeBook(const TempDir& dir, const std::string& name, const std::vector<std::string>& sheets) {
    std::vector<std::string> names;
    // Sheet names S1, S2, ... follow input order, so the sheet at index i is named S(i+1) in the
    // expectations.
    for (std::size_t i = 0; i < sheets.size(); ++i) names.push_back("S" + std::to_string(i + 1));
    WorkbookPackage p = WorkbookPackage::minimal(names);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        p.set("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
              std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" + sheets[i] + "</sheetData></worksheet>");
    p.writeTo(dir / name);
    return dir / name;
}

// Rows 2 to n + 1 of column A hold text with a space to trim.
std::string loose(int n) {
    // The header "H" has no space, so only the n data rows are trimmed: loose(3) gives three
    // "trimmed" changes, at A2 to A4.
    std::string rows = row(1, {inlineCell("A1", "H")});
    for (int r = 2; r <= n + 1; ++r) rows += row(r, {inlineCell("A" + std::to_string(r), " v" + std::to_string(r))});
    return rows;
}

} // namespace

TEST(CleanPreview, NoInputsGiveAnEmptyPreview) {
    // The third argument is the per-sheet row limit; the tests use 20'000 when no sheet should be
    // cut.
    EXPECT_EQ(previewClean({}, CleanOptions{}, 20'000, RunControl{}), CleanPreview{});
}

TEST(CleanPreview, UnreadableFilesBecomeNotesAndGoodOnesAreCounted) {
    TempDir dir;
    std::ofstream(dir / "bad.xlsx") << "not a zip";
    const auto good = writeBook(dir, "good.xlsx", {loose(3)});
    const CleanPreview p = previewClean({dir / "bad.xlsx", good}, CleanOptions{}, 20'000, RunControl{});
    ASSERT_EQ(p.notes.size(), 1U);
    // A file that cannot be read adds a warning that names only the file (no sheet) and does not
    // stop the good file from being counted.
    EXPECT_EQ(p.notes[0], (ReportNote{NoteSeverity::warning, "bad.xlsx", std::nullopt, "This file could not be read."}));
    EXPECT_EQ(p.counts, (CleanCounts{{"trimmed", 3}}));
    EXPECT_EQ(p.changes.size(), 3U);
    // The fields are file, sheet, cell, kind, old text and new text; the first change is the first
    // trimmed data row.
    EXPECT_EQ(p.changes[0], (CleanChange{"good.xlsx", "S1", "A2", "trim", " v2", "v2"}));
    EXPECT_EQ(p.perSheet, (std::vector<CleanSheetCounts>{{"good.xlsx", "S1", {{"trimmed", 3}}}}));
    EXPECT_FALSE(p.sampledRows);
}

TEST(CleanPreview, ChangesStopAtTwoHundredWhileCountsCoverEverySheet) {
    TempDir dir;
    // Six sheets of 45 trims give 270 in the counts, but only 200 changes are listed: S1 to S4
    // supply 180 and S5 the last 20, so S6 is counted without being listed.
    const auto book = writeBook(dir, "six.xlsx", std::vector<std::string>(6, loose(45)));
    const CleanPreview p = previewClean({book}, CleanOptions{}, 20'000, RunControl{});
    EXPECT_EQ(p.changes.size(), 200U);
    EXPECT_EQ(p.changes.back().sheet, "S5");
    EXPECT_EQ(p.perSheet.size(), 6U);
    EXPECT_EQ(p.counts.at("trimmed"), 270);
}

TEST(CleanPreview, RowLimitCutsSheetsAndAddsOneSamplingNote) {
    TempDir dir;
    const auto book = writeBook(dir, "long.xlsx", {loose(1'500), loose(1'200), loose(10)});
    const CleanPreview p = previewClean({book}, CleanOptions{}, 1'000, RunControl{});
    // The limit includes the header row, so 1,000 rows leave 999 trims in each long sheet; the
    // third sheet has only 11 rows and is read whole.
    EXPECT_EQ(p.counts.at("trimmed"), 999 + 999 + 10);
    EXPECT_EQ(p.sampledRows, std::optional<std::int64_t>(1'000));
    ASSERT_EQ(p.notes.size(), 1U);
    // Two sheets are cut, yet only one note is added for the whole preview.
    EXPECT_EQ(p.notes[0], (ReportNote{NoteSeverity::info, "Preview", std::nullopt,
                                      "Based on the first 1,000 rows of each sheet; the run cleans every row."}));
}

TEST(CleanPreview, RemovedRowsAreCountedOnceInTheTotals) {
    TempDir dir;
    std::string rows = row(1, {inlineCell("A1", "H")});
    // Rows 2, 4, ..., 12 hold values, which leaves rows 3, 5, 7, 9 and 11 empty: five rows to
    // remove.
    for (int r = 2; r <= 12; r += 2) rows += row(r, {inlineCell("A" + std::to_string(r), "x" + std::to_string(r))});
    const auto book = writeBook(dir, "gaps.xlsx", {rows});
    CleanOptions o;
    o.removeEmptyRows = true;
    const CleanPreview p = previewClean({book}, o, 20'000, RunControl{});
    // The totals hold only "emptyRows", with no separate key for removed rows.
    EXPECT_EQ(p.counts, (CleanCounts{{"emptyRows", 5}}));
    EXPECT_EQ(p.perSheet.at(0).counts, (CleanCounts{{"emptyRows", 5}}));
}

TEST(CleanPreview, SheetFilterAndCancellation) {
    TempDir dir;
    const auto book = writeBook(dir, "two.xlsx", {loose(3), loose(4)});
    CleanOptions none;
    none.sheets = std::set<std::string>{"Nope"};
    // A filter that matches no sheet gives the same empty preview as having no inputs at all.
    EXPECT_EQ(previewClean({book}, none, 20'000, RunControl{}), CleanPreview{});
    CleanOptions second;
    second.sheets = std::set<std::string>{"S2"};
    EXPECT_EQ(previewClean({book}, second, 20'000, RunControl{}).counts.at("trimmed"), 4);

    // Learn how often the first sheet alone asks, then cancel at the next question: the one
    // before the second sheet.
    int firstSheetQuestions = 0;
    RunControl counting;
    counting.isCancelled = [&] { ++firstSheetQuestions; return false; };
    CleanOptions first;
    first.sheets = std::set<std::string>{"S1"};
    (void)previewClean({book}, first, 2, counting);
    int asked = 0;
    RunControl control;
    // This returns false for as many calls as the S1-only run made and true from the next call on.
    control.isCancelled = [&] { return ++asked > firstSheetQuestions; };
    const CleanPreview cut = previewClean({book}, CleanOptions{}, 2, control);
    EXPECT_EQ(cut.perSheet.size(), 1U);
    // The cancelled preview keeps the sheet it finished, but it reports neither sampledRows nor
    // the sampling note, even though the limit cut that sheet.
    EXPECT_FALSE(cut.sampledRows);
    EXPECT_TRUE(cut.notes.empty());
}
