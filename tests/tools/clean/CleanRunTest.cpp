/*
 * Tests cleanWorkbooks, which writes cleaned copies of the input workbooks into an output folder
 * and returns an OperationReport of outputs, skipped inputs, notes, stats and a summary. Helpers
 * write one-sheet packages: writeBook with sheetData only, and writeStyledBook with the shared
 * Clean style sheet plus optional XML after sheetData, such as merge ranges. Output reopens a
 * written file and reads cell values and number formats, and namesIn lists the output folder. The
 * tests cover refused and skipped inputs, output naming, per-key stats, date formats, merge
 * filling, damaged sheets and cancellation, which must leave the output folder empty.
 */
#include "tools/clean/CleanOptions.h"

#include "base/CorvalenError.h"
#include "support/WorkbookPackage.h"
#include "tools/clean/CleanBook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

std::filesystem::path writeBook(const std::filesystem::path& path, const std::string& sheetData) {
    WorkbookPackage p = WorkbookPackage::minimal({"S1"});
    p.set("xl/worksheets/sheet1.xml",
          std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" + sheetData + "</sheetData></worksheet>");
    // The package declares only the worksheet relationship, so books from this helper carry no
    // style sheet.
    p.writeTo(path);
    return path;
}

// The package of writeBook with the shared style sheet of the Clean tests.
std::filesystem::path writeStyledBook(const std::filesystem::path& path, const std::string& sheetData,
                                      const std::string& afterSheetData = "") {
    WorkbookPackage p = WorkbookPackage::minimal({"S1"});
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" + sheetData +
                                          "</sheetData>" + afterSheetData + "</worksheet>");
    p.set("xl/styles.xml", cleanStylesXML());
    // The relationships are replaced so that the workbook points to styles.xml as well as the
    // sheet; without rId2 the style sheet would not be linked.
    p.set("xl/_rels/workbook.xml.rels",
          relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "styles", "styles.xml"}}));
    p.writeTo(path);
    return path;
}

struct Output {
    std::shared_ptr<SourceWorkbook> workbook;
    SheetGrid grid;
    explicit Output(const std::filesystem::path& path)
        : workbook(SourceWorkbook::open(path)),
          grid(SheetGrid::load(*workbook, workbook->sheets().at(0), 10'000'000, 0, true)) {}
    // Follows the cell's style index to its xf record, then that record's numFmtId, then the
    // format code; it returns nullopt if the cell, the xf or the numFmtId is absent.
    std::optional<std::string> numFmt(std::int64_t row, std::int64_t col) const {
        const Cell* cell = grid.cell(row, col);
        if (!cell) return std::nullopt;
        const auto xf = workbook->styles()->xf(cell->style());
        const auto id = xf ? xf->attr("numFmtId") : std::nullopt;
        return id ? workbook->styles()->formatCode(std::stoll(*id)) : std::nullopt;
    }
};

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // A folder that was never created counts as empty, which lets the tests check that a run wrote
    // nothing.
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Sorted so that comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(CleanRun, NoInputsIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    try {
        // An empty input list is refused with invalidOptions before the output folder is created.
        cleanWorkbooks({}, dir / "out", CleanOptions{}, RunControl{});
        FAIL() << "accepted";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::invalidOptions);
        EXPECT_EQ(e.description(), "Add at least one workbook to clean.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CleanRun, WorkbooksWithNothingToChangeAndUnreadableOnesAreSkipped) {
    TempDir dir;
    // The header "Head " keeps its trailing space, yet default options report nothing to change,
    // so row 1 is not trimmed here.
    const auto tidy = writeBook(dir / "tidy.xlsx", row(1, {inlineCell("A1", "Head ")}) + row(2, {inlineCell("A2", "x")}));
    std::ofstream(dir / "broken.xlsx") << "PK but not really";
    const auto before = std::filesystem::last_write_time(tidy);
    CleanOptions elsewhere;
    elsewhere.sheets = std::set<std::string>{"Other"};
    // The second option set filters to a sheet that does not exist; both lead to the same skip.
    for (const CleanOptions& options : {CleanOptions{}, elsewhere}) {
        const OperationReport report =
            cleanWorkbooks({tidy, dir / "broken.xlsx"}, dir / "out", options, RunControl{});
        EXPECT_TRUE(report.outputs.empty());
        EXPECT_EQ(report.summary, "");
        ASSERT_EQ(report.skippedInputs.size(), 2U);
        EXPECT_EQ(report.skippedInputs[0],
                  (OperationReport::SkippedInput{"tidy.xlsx", {"nothing to change with these options"}}));
        EXPECT_EQ(report.skippedInputs[1].file, "broken.xlsx");
        EXPECT_TRUE(report.stats.empty());
        // The streamed at(0) runs only when the expectation fails, which is when the folder holds
        // at least one name.
        EXPECT_TRUE(namesIn(dir / "out").empty()) << namesIn(dir / "out").at(0);
    }
    // A skipped input must not be rewritten, so its modification time stays the same.
    EXPECT_EQ(std::filesystem::last_write_time(tidy), before);
}

// An input named like a word of its reason is still named in Copy Report.
TEST(CleanRun, AnInputNamedLikeItsReasonIsStillNamed) {
    TempDir dir;
    // The file names have no extension and match words in the skip reason; the Copy Report text
    // must still show each name next to its reason.
    for (const std::string name : {"options", "these options", "change"}) {
        const auto tidy = writeBook(dir / name, row(1, {inlineCell("A1", "Head")}) + row(2, {inlineCell("A2", "x")}));
        const std::string text = cleanWorkbooks({tidy}, dir / "out", CleanOptions{}, RunControl{}).text();
        EXPECT_NE(text.find("\n  skipped " + name + ": nothing to change with these options.\n"), std::string::npos)
            << text;
    }
}

TEST(CleanRun, TheNotesOfSkippedWorkbooksStillReachTheReport) {
    TempDir dir;
    const auto codes = writeBook(dir / "codes.xlsx", row(1, {inlineCell("A1", "Code")}) +
                                                         row(2, {inlineCell("A2", "123456789012")}));
    CleanOptions o;
    o.textNumbersToNumbers = true;
    const OperationReport report = cleanWorkbooks({codes}, dir / "out", o, RunControl{});
    ASSERT_EQ(report.notes.size(), 1U);
    EXPECT_EQ(report.notes[0].file, "codes.xlsx");
    EXPECT_EQ(report.notes[0].sheet, std::optional<std::string>("S1"));
    EXPECT_TRUE(report.notes[0].message.starts_with("1 long digit code"));
}

TEST(CleanRun, MacroWorkbooksKeepTheirExtensionAndGetTheMacroNote) {
    TempDir dir;
    WorkbookPackage macro = WorkbookPackage::minimal({"S1"});
    macro.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" +
                                             row(2, {inlineCell("A2", " x ")}) + "</sheetData></worksheet>");
    // Only the presence of this part matters for the macro handling; its contents are not a real
    // project.
    macro.set("xl/vbaProject.bin", "not really a macro project");
    macro.writeTo(dir / "Sales.xlsm");
    writeBook(dir / "Plain.xlsx", row(2, {inlineCell("A2", " x ")}));
    const OperationReport report = cleanWorkbooks({dir / "Sales.xlsm", dir / "Plain.xlsx"}, dir / "out",
                                                  CleanOptions{}, RunControl{});
    // The .xlsm extension is kept for the macro book, and only that book gets the macro note.
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"Plain (cleaned).xlsx", "Sales (cleaned).xlsm"}));
    std::vector<ReportNote> macroNotes;
    for (const ReportNote& n : report.notes)
        if (n.message.starts_with("Macros were kept unchanged.")) macroNotes.push_back(n);
    ASSERT_EQ(macroNotes.size(), 1U);
    EXPECT_EQ(macroNotes[0], (ReportNote{NoteSeverity::warning, "Sales.xlsm", std::nullopt,
                                         "Macros were kept unchanged. A macro that refers to cells, rows or text by "
                                         "position may behave differently after rows, columns or text changed."}));
    // The summary counts both books, so the macro book is cleaned, not skipped.
    EXPECT_EQ(report.summary, "Cleaned 2 file(s).");
}

TEST(CleanRun, SameNamesTakeTheNextFreeNameAndCountsAreDescribedByKey) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    // Rows 3 and 5 are empty, the text dates in B2 and B4 are converted, and " x " and " y " are
    // trimmed: two of each per book.
    const std::string rows = row(1, {inlineCell("A1", "H"), inlineCell("B1", "When")}) +
                             row(2, {inlineCell("A2", " x "), inlineCell("B2", "2026-03-25")}) +
                             row(4, {inlineCell("A4", " y "), inlineCell("B4", "2026-03-26")}) +
                             row(6, {inlineCell("A6", "z")});
    writeBook(dir / "a" / "book.xlsx", rows);
    writeBook(dir / "b" / "book.xlsx", rows);
    CleanOptions o;
    o.standardiseDates = true;
    o.removeEmptyRows = true;
    const OperationReport report =
        cleanWorkbooks({dir / "a" / "book.xlsx", dir / "b" / "book.xlsx"}, dir / "out", o, RunControl{});
    // The second book with the same name gets "(2)"; it sorts first because a space sorts before a
    // period.
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"book (cleaned) (2).xlsx", "book (cleaned).xlsx"}));
    ASSERT_EQ(report.outputs.size(), 2U);
    // The description lists the counts as "key value" pairs in key order, for the first book only.
    EXPECT_EQ(report.outputs[0].description, "dates 2, emptyRows 2, rowsRemoved 2, trimmed 2");
    EXPECT_EQ(report.stats, (std::map<std::string, std::int64_t>{
                                {"dates", 4}, {"emptyRows", 4}, {"files", 2}, {"rowsRemoved", 4}, {"trimmed", 4}}));
    const Output out(dir / "out" / "book (cleaned).xlsx");
    EXPECT_EQ(out.grid.value(2, 1), CellValue::string("x"));
    EXPECT_EQ(out.grid.value(3, 1), CellValue::string("y"));
    // Removing rows 3 and 5 moves the old row 4 up to row 3 and the old row 6 up to row 4.
    EXPECT_EQ(out.grid.value(4, 1), CellValue::string("z"));
    // 46107 is the serial of 2026-03-26, the text date from the old row 4, now stored as a number.
    EXPECT_EQ(out.grid.value(3, 2), CellValue::number(46107));
    EXPECT_EQ(out.numFmt(3, 2), std::optional<std::string>("yyyy-mm-dd"));
}

TEST(CleanRun, ExistingDatesTakeTheChosenFormatWithTheirTimes) {
    TempDir dir;
    const auto book = writeStyledBook(
        dir / "dates.xlsx",
        row(1, {numberCell("A1", "46106", xfDayMonth)}) +
            row(2, {numberCell("A2", "46106", xfDayMonth), numberCell("B2", "46106.5", xfDate),
                    numberCell("C2", "0.25", xfTime), formulaCell("D2", "A2", "46106")}));
    CleanOptions o;
    o.standardiseDates = true;
    const OperationReport report = cleanWorkbooks({book}, dir / "out", o, RunControl{});
    // Only A2 and B2 change format: the header row, the time-only cell and the formula are left as
    // they are.
    EXPECT_EQ(report.stats.at("dateFormats"), 2);
    const Output out(dir / "out" / "dates (cleaned).xlsx");
    // Row 1 keeps the dd/mm/yyyy format it started with.
    EXPECT_EQ(out.numFmt(1, 1), std::optional<std::string>("dd/mm/yyyy"));
    EXPECT_EQ(out.numFmt(2, 1), std::optional<std::string>("yyyy-mm-dd"));
    // A date with a fractional part is given a format that keeps its time, and the value itself is
    // unchanged.
    EXPECT_EQ(out.numFmt(2, 2), std::optional<std::string>("yyyy-mm-dd hh:mm:ss"));
    EXPECT_EQ(out.grid.value(2, 2), CellValue::number(46106.5));
    EXPECT_NE(out.numFmt(2, 3), std::optional<std::string>("yyyy-mm-dd"));
    EXPECT_TRUE(out.grid.cell(2, 4)->formula());
}

TEST(CleanRun, FillsCreateTheCellsTheSheetLacksWithTheirStyle) {
    TempDir dir;
    const auto book = writeStyledBook(
        dir / "merged.xlsx",
        row(1, {inlineCell("A1", "Region")}) + row(2, {inlineCell("A2", "North", xfFilled), inlineCell("B2", "a")}) +
            row(3, {inlineCell("B3", "b")}),
        "<mergeCells count=\"1\"><mergeCell ref=\"A2:A3\"/></mergeCells>");
    CleanOptions o;
    o.unmergeAndFill = true;
    cleanWorkbooks({book}, dir / "out", o, RunControl{});
    const Output out(dir / "out" / "merged (cleaned).xlsx");
    EXPECT_TRUE(out.grid.merges.empty());
    ASSERT_NE(out.grid.cell(3, 1), nullptr);
    EXPECT_EQ(out.grid.value(3, 1), CellValue::string("North"));
    // The new A3 takes the text and the style of A2, the first cell of the merge.
    EXPECT_EQ(out.grid.cell(3, 1)->style(), xfFilled);
}

TEST(CleanRun, MergedCellsInRowsTheSheetDoesNotHaveAreReportedAsLeftEmpty) {
    TempDir dir;
    const auto book = writeStyledBook(dir / "gaps.xlsx", row(2, {inlineCell("A2", "North")}),
                                      "<mergeCells count=\"1\"><mergeCell ref=\"A2:A4\"/></mergeCells>");
    CleanOptions o;
    o.unmergeAndFill = true;
    const OperationReport report = cleanWorkbooks({book}, dir / "out", o, RunControl{});
    EXPECT_EQ(report.stats.at("unmerged"), 1);
    EXPECT_EQ(report.notes, (std::vector<ReportNote>{{NoteSeverity::warning, "gaps.xlsx", "S1",
                                                      "2 cells in rows the sheet does not have could not be filled "
                                                      "in and were left empty."}}));
    const Output out(dir / "out" / "gaps (cleaned).xlsx");
    EXPECT_TRUE(out.grid.merges.empty());
    EXPECT_EQ(out.grid.cell(3, 1), nullptr);
}

TEST(CleanRun, ADamagedSheetSkipsItsWorkbookAndTheOthersAreWritten) {
    TempDir dir;
    writeBook(dir / "one.xlsx", row(2, {inlineCell("A2", " x ")}));
    WorkbookPackage broken = WorkbookPackage::minimal({"S1"});
    broken.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" +
                                              row(2, {inlineCell("A2", " x ")}));
    broken.writeTo(dir / "two.xlsx");
    writeBook(dir / "three.xlsx", row(2, {inlineCell("A2", " x ")}));
    const OperationReport report = cleanWorkbooks({dir / "one.xlsx", dir / "two.xlsx", dir / "three.xlsx"},
                                                  dir / "out", CleanOptions{}, RunControl{});
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"one (cleaned).xlsx", "three (cleaned).xlsx"}));
    ASSERT_EQ(report.skippedInputs.size(), 1U);
    EXPECT_EQ(report.skippedInputs[0].file, "two.xlsx");
    // The reason for skipping the damaged book explains why it could not be read, and the books
    // before and after it are still written.
    EXPECT_NE(report.skippedInputs[0].reason.text.find("the XML ends early"), std::string::npos)
        << report.skippedInputs[0].reason.text;
}

TEST(CleanRun, CancellingLeavesNothingBehind) {
    TempDir dir;
    writeBook(dir / "one.xlsx", row(2, {inlineCell("A2", " x ")}));
    writeBook(dir / "two.xlsx", row(2, {inlineCell("A2", " y ")}));
    for (int after = 1; after <= 12; ++after) {
        int asked = 0;
        RunControl control;
        // The run is cancelled at the call to isCancelled that has the number "after", so each
        // pass stops one check later than the pass before.
        control.isCancelled = [&] { return ++asked >= after; };
        const auto out = dir / ("out" + std::to_string(after));
        try {
            cleanWorkbooks({dir / "one.xlsx", dir / "two.xlsx"}, out, CleanOptions{}, control);
        } catch (const CorvalenError& e) {
            // Any error must be a cancellation; a run that finished without throwing would also
            // have written files.
            EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
        }
        // The folder must be empty for every value from 1 to 12, so no partial output may be left
        // behind; the streamed at(0) runs only when the expectation fails.
        EXPECT_TRUE(namesIn(out).empty()) << after << ": " << namesIn(out).at(0);
    }
}
