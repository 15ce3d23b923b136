/*
 * Runs previewStack over small workbooks and text files and checks the union of column names, one
 * source entry per sheet with a header, and the notes raised along the way. Inputs are written to
 * a temporary folder with the StackFixtures helpers. The third argument caps how many rows below
 * the header are scanned, and RunControl carries the cancel check.
 */
#include "tools/stack/StackOptions.h"

#include "tools/stack/StackFixtures.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using namespace StackTesting;
using Severity = ReportNote::Severity;

// Far more rows than any sheet here holds, so this limit never trims a preview.
constexpr std::int64_t previewRows = 20'000;

TEST(StackPreviewTest, ColumnsNewAndMissingPerSheetInInputOrder) {
    Testing::TempDir dir;
    writeWorkbook(dir / "a.xlsx", {{"One", rowsXML(1, {{"A", "B"}, {"1", "2"}}), "<dimension ref=\"A1:D120\"/>"},
                                   {"Same", rowsXML(1, {{"a", "b"}})}});
    writeWorkbook(dir / "b.xlsx", {{"Two", rowsXML(3, {{"B", "C"}}), "<dimension ref=\"A1\"/>"}});
    const StackPreview preview = previewStack({dir / "a.xlsx", dir / "b.xlsx"}, StackOptions{}, previewRows, RunControl{});
    EXPECT_EQ(preview.columns, (std::vector<std::string>{"A", "B", "C"}));
    // Each entry gives file, sheet, header row, a row count below the header, then new and missing
    // columns. "One" gets 119 from its dimension A1:D120 (120 minus header row 1), though it holds
    // one data row. "Same" has no dimension, so no count, and "Two"'s dimension ends on row 1,
    // above its header on row 3, giving 0. "Two" adds C and lacks A.
    const std::vector<StackPreview::Source> expected = {
        {"a.xlsx", "One", 1, 119, {}, {}},
        {"a.xlsx", "Same", 1, std::nullopt, {}, {}},
        {"b.xlsx", "Two", 3, 0, {"C"}, {"A"}},
    };
    EXPECT_EQ(preview.sources, expected);
    EXPECT_TRUE(preview.notes.empty());
}

TEST(StackPreviewTest, UnreadableFilesAndSheetsWithoutHeaderBecomeNotes) {
    Testing::TempDir dir;
    writeWorkbook(dir / "good.xlsx", {{"Data", rowsXML(1, {{"x", "y"}, {"1", "2", "3"}})},
                                      {"Late", rowsXML(40, {{"p", "q"}})}});
    TestSupport::writeText(dir / "list.csv", "x,y\n1,2\n");
    TestSupport::writeText(dir / "damaged.xlsx", "PK\x03\x04 not really");
    const StackPreview preview = previewStack({dir / "list.csv", dir / "good.xlsx", dir / "damaged.xlsx"}, StackOptions{},
                                              previewRows, RunControl{});
    // Columns come only from Data, plus the "Column C" it named.
    EXPECT_EQ(preview.columns, (std::vector<std::string>{"x", "y", "Column C"}));
    ASSERT_EQ(preview.sources.size(), 1u);
    // Notes follow input order, and an unreadable input gets a single file-level note with no
    // sheet.
    const std::vector<ReportNote> expected = {
        {Severity::warning, "list.csv", std::nullopt, "This file could not be read."},
        {Severity::info, "good.xlsx", "Data", "Column C has data but no header, so it is named \"Column <letter>\"."},
        {Severity::warning, "good.xlsx", "Late",
         "No header row was found in this sheet, so it would be left out. Set the header row number under Options."},
        {Severity::warning, "damaged.xlsx", std::nullopt, "This file could not be read."},
    };
    EXPECT_EQ(preview.notes, expected);
}

TEST(StackPreviewTest, UnnamedColumnsBeyondTheRowLimitAreNotNamed) {
    Testing::TempDir dir;
    std::vector<std::vector<std::string>> rows = {{"a", "b"}};
    for (int i = 0; i < 9; ++i) rows.push_back({"1", "2"});
    rows.push_back({"1", "2", "late"});
    writeWorkbook(dir / "w.xlsx", {{"S", rowsXML(1, rows)}});
    // The header is on row 1 and "late" on row 11, so a limit of 9 stops at row 10 while a limit
    // of 10 reaches it.
    EXPECT_EQ(previewStack({dir / "w.xlsx"}, StackOptions{}, 9, RunControl{}).columns,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(previewStack({dir / "w.xlsx"}, StackOptions{}, 10, RunControl{}).columns,
              (std::vector<std::string>{"a", "b", "Column C"}));
}

TEST(StackPreviewTest, ExplicitHeaderRowAndCancellation) {
    Testing::TempDir dir;
    writeWorkbook(dir / "a.xlsx", {{"S", rowsXML(1, {{"title"}, {"h1", "h2"}, {"1", "2"}})}});
    TestSupport::writeText(dir / "b.csv", "x\n");
    StackOptions options;
    options.headerRow = 3;
    const StackPreview third = previewStack({dir / "a.xlsx"}, options, previewRows, RunControl{});
    // headerRow 3 takes the data row "1", "2" as the header.
    EXPECT_EQ(third.columns, (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(third.sources.size(), 1u);
    EXPECT_EQ(third.sources[0].headerRow, 3);

    // Cancelled before the second input: the first input's notes only, no columns or sources.
    RunControl control;
    int calls = 0;
    // Answers false on the first call and true on every later one.
    control.isCancelled = [&calls] { return ++calls > 1; };
    const StackPreview cancelled = previewStack({dir / "b.csv", dir / "a.xlsx"}, StackOptions{}, previewRows, control);
    EXPECT_TRUE(cancelled.columns.empty());
    EXPECT_TRUE(cancelled.sources.empty());
    ASSERT_EQ(cancelled.notes.size(), 1u);
    EXPECT_EQ(cancelled.notes[0].file, "b.csv");
}

} // namespace
} // namespace Corvalen
