/*
 * Tests splitRows end to end. Each case writes input workbooks into the in folder, runs the split
 * into the out folder and reads every output back through cellsOf. It then compares cells, file
 * names, report notes and skipped inputs. Beyond grouping and renumbering, the cases cover name
 * cleaning and clashes with existing files, formulas kept only where they still compute the same,
 * and many, large or wide groups. They also cover malformed row numbers and end tags, inputs with
 * nothing to split, dropped macros and pivots, and that a failure or a cancel at any point leaves
 * the out folder empty.
 */
#include "tools/splitrows/SplitRowsOptions.h"

#include "base/CorvalenError.h"
#include "base/Sentences.h"
#include "sheet/SheetGrid.h"
#include "support/ScratchFolder.h"
#include "tools/splitrows/SplitBook.h"
#include "workbook/SourceWorkbook.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Corvalen;
using namespace Corvalen::SplitTesting;
using TestSupport::namesIn;
using TestSupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Mode = SplitRowsOptions::Mode;

// One output sheet as rows of "value" or "=formula" texts, keyed by row number and column.
using Cells = std::map<std::int64_t, std::map<std::int64_t, std::string>>;

Cells cellsOf(const fs::path& file) {
    // Each output must hold one worksheet, which is loaded whole, with 10,000,000 as the limit
    // passed to the grid loader.
    const auto workbook = SourceWorkbook::open(file);
    const std::vector<SheetRef> sheets = workbook->worksheets();
    EXPECT_EQ(sheets.size(), 1u) << file;
    const SheetGrid grid = SheetGrid::load(*workbook, sheets.front(), 10'000'000, 0, true);
    Cells cells;
    for (const Cell& c : grid.cells) {
        std::string text = grid.valueOfCell(c).text();
        // A formula replaces the value text with "=" plus its text, so a test can tell a kept
        // formula from a value written in its place.
        if (const CellFormula* f = c.formula()) text = "=" + f->text;
        cells[c.row()][c.col()] = text;
    }
    return cells;
}

Names fileNames(const OperationReport& report) {
    Names names;
    // Only the final path components are kept, in report order, which is the order the groups were
    // planned.
    for (const OutputFile& o : report.outputs) names.push_back(o.url.filename().string());
    return names;
}

class SplitRowsRun : public ::testing::Test {
protected:
    ScratchFolder in;
    ScratchFolder out;
    RunControl control;

    fs::path book(const std::string& name, const std::string& sheetData, const std::string& sheetName = "Data",
                  const std::string& workbookExtra = "", const std::vector<BookSheet>& more = {}) {
        // The named first sheet is the one split by default; further sheets only supply other
        // content, such as a sheet that formulas refer to.
        std::vector<BookSheet> sheets{{sheetName, sheetData}};
        sheets.insert(sheets.end(), more.begin(), more.end());
        writeBook(in / name, sheets, {}, workbookExtra);
        return in / name;
    }
    std::string failure(const std::vector<fs::path>& inputs, const SplitRowsOptions& options) {
        try {
            // A successful run's files stay in out, so a case that calls failure again starts with
            // them present.
            splitRows(inputs, out.path(), options, control);
        } catch (const CorvalenError& error) {
            return error.description();
        }
        return "";
    }
};

std::string salesSheet() {
    // In column C, North, "north " and " NORTH" meet. Row 6 has no C cell and row 7 has an empty
    // inline C, so both go to the blank group.
    return row(1, str("A1", "Name") + str("B1", "Amount") + str("C1", "Region")) +
           row(2, str("A2", "a") + num("B2", "1") + str("C2", "North")) +
           row(3, str("A3", "b") + num("B3", "2") + str("C3", "north ")) +
           row(4, str("A4", "c") + num("B4", "3") + str("C4", "South")) +
           row(5, str("A5", "d") + num("B5", "4") + str("C5", " NORTH")) +
           row(6, str("A6", "e") + num("B6", "5")) + row(7, str("A7", "f") + num("B7", "6") + str("C7", ""));
}

} // namespace

TEST_F(SplitRowsRun, EachGroupGetsAFileWithTheHeaderAndItsOwnRowsRenumbered) {
    const fs::path sales = book("Sales.xlsx", salesSheet());
    // The source rows 2, 3 and 5 become rows 2, 3 and 4 of the North file and keep their own
    // spellings in the cells, while the file name takes the first spelling.
    const OperationReport report = splitRows({sales}, out.path(), SplitRowsOptions(Mode::byColumn(3)), control);
    EXPECT_EQ(report.operation, "Split by rows");
    EXPECT_EQ(fileNames(report), (Names{"Sales - North.xlsx", "Sales - South.xlsx", "Sales - (blank).xlsx"}));
    ASSERT_EQ(report.outputs.size(), 3u);
    EXPECT_EQ(report.outputs[0].description, "3 row(s)");
    EXPECT_EQ(report.outputs[1].description, "1 row(s)");
    EXPECT_EQ(report.outputs[2].description, "2 row(s)");
    EXPECT_EQ(report.summary, "Wrote 3 file(s).");
    EXPECT_EQ(report.stats.at("files"), 3);

    const Cells north = cellsOf(report.outputs[0].url);
    EXPECT_EQ(north, (Cells{{1, {{1, "Name"}, {2, "Amount"}, {3, "Region"}}},
                            {2, {{1, "a"}, {2, "1"}, {3, "North"}}},
                            {3, {{1, "b"}, {2, "2"}, {3, "north "}}},
                            {4, {{1, "d"}, {2, "4"}, {3, " NORTH"}}}}));
    EXPECT_EQ(cellsOf(report.outputs[1].url),
              (Cells{{1, {{1, "Name"}, {2, "Amount"}, {3, "Region"}}}, {2, {{1, "c"}, {2, "3"}, {3, "South"}}}}));
    EXPECT_EQ(cellsOf(report.outputs[2].url), (Cells{{1, {{1, "Name"}, {2, "Amount"}, {3, "Region"}}},
                                                     {2, {{1, "e"}, {2, "5"}}},
                                                     {3, {{1, "f"}, {2, "6"}, {3, ""}}}}));
}

TEST_F(SplitRowsRun, NamesAreCleanedAndNeverTakeAnExistingFile) {
    const fs::path sales = book("Sales.xlsx", row(1, str("A1", "Region")) + row(2, str("A2", "North")) +
                                                  row(3, str("A3", "a/b:c")) + row(4, str("A4", "a_b_c")));
    // A file already named "Sales - North.xlsx" sits in out, so North's output takes "(2)" and the
    // existing file keeps its content.
    TestSupport::writeText(out / "Sales - North.xlsx", "mine");
    const OperationReport report = splitRows({sales}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    const Names names = fileNames(report);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Sales - North (2).xlsx");
    EXPECT_EQ(TestSupport::readText(out / "Sales - North.xlsx"), "mine");
    // The two names that clean to the same text stay two files.
    EXPECT_NE(names[1], names[2]);
    for (const std::string& name : names) EXPECT_EQ(name.find_first_of("/:"), std::string::npos) << name;
}

TEST_F(SplitRowsRun, FormulasStayOnlyWhereTheyStillComputeTheSame) {
    const std::string data =
        row(1, str("A1", "Key") + str("B1", "N") + str("C1", "F")) +
        row(2, str("A2", "x") + num("B2", "1") + cellXML("C2", "<f>B5*2</f><v>8</v>")) +
        row(3, str("A3", "y") + num("B3", "2") + cellXML("C3", "<f>B5*2</f><v>8</v>")) +
        row(4, str("A4", "x") + num("B4", "3") + cellXML("C4", "<f>ROW()</f><v>4</v>")) +
        row(5, str("A5", "y") + num("B5", "4") + cellXML("C5", "<f>Other!A1</f><v>7</v>")) +
        row(6, str("A6", "x") + num("B6", "5") + cellXML("C6", "<f>SUM(B2:B2)</f><v>1</v>"));
    const fs::path input = book("F.xlsx", data, "Data", "", {{"Other", row(1, num("A1", "7"))}});
    // Column A splits the rows into x (2, 4, 6) and y (3, 5); the other sheet gives Other!A1 a
    // value to show as 7.
    const OperationReport report = splitRows({input}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    ASSERT_EQ(report.outputs.size(), 2u);
    const Cells x = cellsOf(report.outputs[0].url);
    const Cells y = cellsOf(report.outputs[1].url);
    EXPECT_EQ(x.at(2).at(3), "8");         // row 5 went to the other file
    EXPECT_EQ(y.at(2).at(3), "=B3*2");     // row 5 is row 3 of this file
    EXPECT_EQ(x.at(3).at(3), "4");         // ROW() would change
    EXPECT_EQ(y.at(3).at(3), "7");         // the other sheet is not in the file
    EXPECT_EQ(x.at(4).at(3), "=SUM(B2:B2)"); // row 2 is row 2 here too
    bool noted = false;
    // At least one note that mentions formulas must name both the input file and the sheet.
    for (const ReportNote& note : report.notes)
        if (note.message.find("formula") != std::string::npos) {
            EXPECT_EQ(note.file, "F.xlsx");
            EXPECT_EQ(note.sheet, "Data");
            noted = true;
        }
    EXPECT_TRUE(noted);
}

TEST_F(SplitRowsRun, ManyGroupsSpanSeveralBatchesAndEveryRowLandsOnceInOrder) {
    // 150 groups of two rows, the second row of each group far below the first.
    std::string data = row(1, str("A1", "Group") + str("B1", "Seq"));
    // Row r gets key g((r-2) mod 150), so g0 falls on rows 2 and 152 and g149 on rows 151 and 301.
    // Seq holds the row number, so group g holds g+2 and g+152.
    for (int r = 2; r < 302; ++r) data += row(r, str("A" + std::to_string(r), "g" + std::to_string((r - 2) % 150)) +
                                                    num("B" + std::to_string(r), std::to_string(r)));
    const fs::path input = book("Many.xlsx", data);
    const OperationReport report = splitRows({input}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    ASSERT_EQ(report.outputs.size(), 150u);
    std::vector<int> seen;
    for (std::size_t g = 0; g < 150; ++g) {
        const Cells cells = cellsOf(report.outputs[g].url);
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells.at(1).at(1), "Group");
        EXPECT_EQ(cells.at(2).at(1), "g" + std::to_string(g));
        EXPECT_EQ(cells.at(2).at(2), std::to_string(g + 2));
        EXPECT_EQ(cells.at(3).at(2), std::to_string(g + 152));
        seen.push_back(std::stoi(cells.at(2).at(2)));
        seen.push_back(std::stoi(cells.at(3).at(2)));
    }
    // Sorting the 300 Seq values and finding no equal neighbours shows that no row was written
    // twice; 300 values from 150 two-row files then cover every source row.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.size(), 300u);
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(SplitRowsRun, AGroupOverTheBudgetIsWrittenDirectlyWithTheSameCells) {
    // A cell in column XFD beside a 200-row group and a one-row group.
    std::string data = row(1, str("A1", "Key") + str("XFD1", "wide"));
    for (int r = 2; r < 202; ++r) data += row(r, str("A" + std::to_string(r), "big") + num("B" + std::to_string(r), std::to_string(r)));
    data += row(202, str("A202", "small") + num("B202", "202"));
    const fs::path input = book("Wide.xlsx", data);
    const OperationReport report = splitRows({input}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    ASSERT_EQ(report.outputs.size(), 2u);
    const Cells big = cellsOf(report.outputs[0].url);
    // These are the header plus the 200 big rows, which were already rows 2 to 201 and so keep
    // their numbers.
    ASSERT_EQ(big.size(), 201u);
    EXPECT_EQ(big.at(1).at(16'384), "wide");
    for (int r = 2; r < 202; ++r) EXPECT_EQ(big.at(r), (std::map<std::int64_t, std::string>{{1, "big"}, {2, std::to_string(r)}}));
    EXPECT_EQ(cellsOf(report.outputs[1].url).at(2).at(2), "202");
}

TEST_F(SplitRowsRun, LargeAndWideGroupsKeepEveryCell) {
    // A cell in column XFD, and a group whose sheet is many times the run in which an output's XML
    // is deflated, beside a group of one row.
    std::string data = row(1, str("A1", "Key") + str("XFD1", "wide"));
    // There are 6,000 big rows with long text in column C, then one small row; ASSERT_EQ stops at
    // the first wrong row instead of reporting thousands.
    for (int r = 2; r < 6002; ++r)
        data += row(r, str("A" + std::to_string(r), "big") + num("B" + std::to_string(r), std::to_string(r)) +
                           str("C" + std::to_string(r), "some text to make the row longer " + std::to_string(r)));
    data += row(6002, str("A6002", "small") + num("B6002", "6002"));
    const fs::path input = book("Wide.xlsx", data);
    const OperationReport report = splitRows({input}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    ASSERT_EQ(report.outputs.size(), 2u);
    const Cells big = cellsOf(report.outputs[0].url);
    ASSERT_EQ(big.size(), 6001u);
    EXPECT_EQ(big.at(1).at(16'384), "wide");
    for (int r = 2; r < 6002; ++r)
        ASSERT_EQ(big.at(r), (std::map<std::int64_t, std::string>{
                                 {1, "big"}, {2, std::to_string(r)}, {3, "some text to make the row longer " + std::to_string(r)}}));
    // The one-row group's file still carries the full header, including the cell in column 16,384.
    EXPECT_EQ(cellsOf(report.outputs[1].url),
              (Cells{{1, {{1, "Key"}, {16'384, "wide"}}}, {2, {{1, "small"}, {2, "6002"}}}}));
}

TEST_F(SplitRowsRun, ARowWithoutANumberFollowsThePreviousOne) {
    const std::string data = row(1, str("A1", "K")) + row(7, str("A7", "x")) + row(0, str("A8", "y")) +
                             row(0, str("A9", "x"), " r=\"bad\"");
    const fs::path input = book("R.xlsx", data);
    const OperationReport report = splitRows({input}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    ASSERT_EQ(report.outputs.size(), 2u);
    EXPECT_EQ(cellsOf(report.outputs[0].url), (Cells{{1, {{1, "K"}}}, {2, {{1, "x"}}}, {3, {{1, "x"}}}}));
    EXPECT_EQ(cellsOf(report.outputs[1].url), (Cells{{1, {{1, "K"}}}, {2, {{1, "y"}}}}));
}

TEST_F(SplitRowsRun, EndTagsThatMisnameTheirElementStillEndThem) {
    // The parser pairs ends with starts by depth: a row or the sheet data closed under another name
    // still ends there, and the next row goes only to its own file.
    const std::string data = row(1, str("A1", "K")) + "<row r=\"2\">" + str("A2", "x") + "</r>" + row(3, str("A3", "y")) +
                             row(4, str("A4", "x")) + "</sheetDat><sheetData>" + row(5, str("A5", "y"));
    // Row 2 closes with </r> and sheetData with </sheetDat>, and a second sheetData then holds row
    // 5. The x rows 2 and 4 land in the x file; the y file gets rows 3 and 5 and no x cell.
    const fs::path input = book("M.xlsx", data);
    const OperationReport report = splitRows({input}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    ASSERT_EQ(report.outputs.size(), 2u);
    EXPECT_EQ(cellsOf(report.outputs[0].url), (Cells{{1, {{1, "K"}}}, {2, {{1, "x"}}}, {3, {{1, "x"}}}}));
    const Cells y = cellsOf(report.outputs[1].url);
    EXPECT_EQ(y.at(2), (std::map<std::int64_t, std::string>{{1, "y"}}));
    EXPECT_EQ(y.count(3), 1u);
    for (const auto& [r, cells] : y) EXPECT_NE(cells.begin()->second, "x") << r;
}

TEST_F(SplitRowsRun, InputsWithNothingToSplitAreSkippedAndNoneAtAllFails) {
    const fs::path headerOnly = book("b.xlsx", row(1, str("A1", "Header")));
    const fs::path other = book("a.xlsx", row(1, str("A1", "H")) + row(2, str("A2", "x")), "Data");
    TestSupport::writeText(in / "c.xlsx", "not a workbook");
    SplitRowsOptions options(Mode::byColumn(1));
    options.sheet = "Missing";
    // a.xlsx lacks the sheet named in the options and c.xlsx is not a zip; both reasons join into
    // one message in input order.
    const std::string message = failure({other, in / "c.xlsx"}, options);
    EXPECT_EQ(message, "Nothing was split. a.xlsx (it has no sheet named \"Missing\"). c.xlsx is not an Excel workbook "
                       "(.xlsx or .xlsm).");

    // A workbook with only a header has nothing to split, and on its own it fails the run.
    EXPECT_EQ(failure({headerOnly}, SplitRowsOptions(Mode::byColumn(1))),
              "Nothing was split. b.xlsx (there are no rows below the header).");
    // The two failed runs left nothing in out.
    EXPECT_EQ(namesIn(out.path()), Names{});

    // A skipped input beside one that splits is listed in the report.
    const OperationReport report = splitRows({headerOnly, other}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    EXPECT_EQ(fileNames(report), (Names{"a - x.xlsx"}));
    ASSERT_EQ(report.skippedInputs.size(), 1u);
    EXPECT_EQ(report.skippedInputs[0].file, "b.xlsx");
    EXPECT_EQ(report.skippedInputs[0].reason, Sentences::Reason{"there are no rows below the header"});
}

// A sheet name inside a reason stands in quotes and stays one name, whatever it holds; an input
// named like a word of its reason is still named.
TEST_F(SplitRowsRun, NamesInTheReasonsOfSkippedInputsStayNames) {
    const fs::path special = book("special.xlsx", row(1, str("A1", "H")) + row(2, str("A2", "x")));
    const struct {
        const char* sheet;
        const char* message;
    } sheets[] = {
        {"Missing", "Nothing was split. special.xlsx (it has no sheet named \"Missing\")."},
        {"Q1. Sales", "Nothing was split. special.xlsx (it has no sheet named \"Q1. Sales\")."},
        {"Totals.", "Nothing was split. special.xlsx (it has no sheet named \"Totals.\")."},
        {"He said \"no\". Then", "Nothing was split. special.xlsx (it has no sheet named \"He said \"no\". Then\")."},
        {"(draft). Q2", "Nothing was split. special.xlsx (it has no sheet named \"(draft). Q2\")."},
        {"Q1\nSales", "Nothing was split. special.xlsx (it has no sheet named \"Q1\xEF\xBF\xBDSales\")."},
    };
    // Sheet names holding full stops, quotes or parentheses stay inside one pair of quotes exactly
    // as given; the newline case expects a different byte sequence in place of the newline.
    for (const auto& c : sheets) {
        SplitRowsOptions options(Mode::byColumn(1));
        options.sheet = c.sheet;
        EXPECT_EQ(failure({special}, options), c.message) << c.sheet;
    }
    const struct {
        const char* file;
        const char* message;
    } files[] = {
        {"header", "Nothing was split. header (there are no rows below the header)."},
        {"rows", "Nothing was split. rows (there are no rows below the header)."},
        {"Q1. Sales.xlsx", "Nothing was split. Q1. Sales.xlsx (there are no rows below the header)."},
        {"x\"y. Z.xlsx", "Nothing was split. x\"y. Z.xlsx (there are no rows below the header)."},
    };
    // Inputs named like words of the reason, or with full stops and quotes, still appear by name
    // at the start of the reason.
    for (const auto& c : files)
        EXPECT_EQ(failure({book(c.file, row(1, str("A1", "Header")))}, SplitRowsOptions(Mode::byColumn(1))), c.message)
            << c.file;
}

TEST_F(SplitRowsRun, MacrosAndPivotTablesAreNotedOncePerInput) {
    // The workbook part lists a pivot cache and the package carries a vbaProject part; two files
    // are written, yet each dropped note appears once for the input.
    writeBook(in / "Macro.xlsm", {{"Data", row(1, str("A1", "K")) + row(2, str("A2", "x")) + row(3, str("A3", "y"))}}, {},
              "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId99\"/></pivotCaches>", {{"xl/vbaProject.bin", "binary"}});
    const OperationReport report =
        splitRows({in / "Macro.xlsm"}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
    EXPECT_EQ(fileNames(report), (Names{"Macro - x.xlsx", "Macro - y.xlsx"}));
    const std::vector<ReportNote> dropped = report.notesOfSeverity(ReportNote::Severity::dropped);
    EXPECT_EQ(dropped, (std::vector<ReportNote>{
                           {ReportNote::Severity::dropped, "Macro.xlsm", std::nullopt,
                            "Macros were not copied because each result is an .xlsx file. Keep the original .xlsm if "
                            "you still need them."},
                           {ReportNote::Severity::dropped, "Macro.xlsm", std::nullopt,
                            "Pivot tables were not copied. The cells they showed are copied as plain values. Recreate "
                            "the pivot in Excel from the data."}}));
}

TEST_F(SplitRowsRun, AnEmptyInputListFailsBeforeTheFolderIsTouched) {
    // The folder below out does not exist yet, and the empty input list must fail before it is
    // created.
    const fs::path folder = out / "not yet";
    try {
        splitRows({}, folder, SplitRowsOptions(Mode::byColumn(1)), control);
        FAIL() << "no error";
    } catch (const CorvalenError& error) {
        EXPECT_EQ(error.description(), "Add at least one workbook to split.");
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SplitRowsRun, FailuresAfterPlanningLeaveNothingBehind) {
    std::string data = row(1, str("A1", "Key") + str("XFD1", "wide"));
    // Rows 2 to 399 take keys g0 to g2 from r mod 3; the XFD cell makes the header as wide as a
    // sheet can be.
    for (int r = 2; r < 400; ++r) data += row(r, str("A" + std::to_string(r), "g" + std::to_string(r % 3)));
    const fs::path first = book("First.xlsx", data);
    // Damaged at the end: the first input's files are already committed when this one fails.
    Testing::WorkbookPackage damaged = Testing::WorkbookPackage::minimal({"Data"});
    // The sheet part has no closing worksheet tag, so reading it fails after First.xlsx has been
    // split, and First's files must go as well.
    damaged.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS +
                                                "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                                "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData>");
    damaged.writeTo(in / "Damaged.xlsx");
    const std::string message = failure({first, in / "Damaged.xlsx"}, SplitRowsOptions(Mode::byColumn(1)));
    EXPECT_NE(message.find("the XML ends early"), std::string::npos) << message;
    EXPECT_EQ(namesIn(out.path()), Names{});

    SplitRowsOptions byColumn9(Mode::byColumn(1));
    // First.xlsx has three keys, so a limit of 2 fails, and out must still be empty afterwards.
    byColumn9.maxGroups = 2;
    EXPECT_EQ(failure({first}, byColumn9),
              "Splitting by this column would create more than 2 files (the limit is 2). Pick another column or raise the limit.");
    EXPECT_EQ(namesIn(out.path()), Names{});
}

TEST_F(SplitRowsRun, ACancelAtAnyPointLeavesNothingBehind) {
    // The first input is one routed batch past the 4,096-row poll; the second (the wide cell makes
    // the budget 152 rows) takes five routed batches and one direct group.
    std::string narrow = row(1, str("A1", "Key"));
    // First holds 4,998 rows in three groups, and Second holds five g groups plus a big group;
    // that makes nine groups, the nine outputs expected when a run completes.
    for (int r = 2; r < 5000; ++r) narrow += row(r, str("A" + std::to_string(r), "g" + std::to_string(r % 3)));
    std::string wide = row(1, str("A1", "Key") + str("XFD1", "wide"));
    for (int r = 2; r < 602; ++r) wide += row(r, str("A" + std::to_string(r), "g" + std::to_string(r % 5)));
    for (int r = 602; r < 802; ++r) wide += row(r, str("A" + std::to_string(r), "big"));
    const fs::path first = book("First.xlsx", narrow);
    const fs::path second = book("Second.xlsx", wide);
    int completed = 0;
    // Attempt "after" cancels on the after-th call to isCancelled, counting from 1. Every
    // cancelled attempt must leave out empty, and the loop stops at the first attempt that
    // completes, which must come after more than 10 cancel points.
    for (int after = 1; after < 400 && completed == 0; ++after) {
        auto calls = std::make_shared<int>(0);
        // The counter is held in a shared_ptr, so every copy of the stored lambda counts on the
        // same int.
        control.isCancelled = [calls, after] { return ++*calls >= after; };
        try {
            const OperationReport report = splitRows({first, second}, out.path(), SplitRowsOptions(Mode::byColumn(1)), control);
            EXPECT_EQ(report.outputs.size(), 9u);
            completed = after;
        } catch (const CorvalenError& error) {
            EXPECT_EQ(error.kind(), CorvalenError::Kind::cancelled) << after;
            ASSERT_EQ(namesIn(out.path()), Names{}) << "cancelled at call " << after;
        }
    }
    EXPECT_GT(completed, 10);
}

TEST_F(SplitRowsRun, SharedStringsKeepTheirTextsInEveryOutput) {
    // Rows of shared-string indices, split by the first column. Strings are used by one group,
    // by several in turns, again by the group that used them first, twice in one row, by the
    // header and by rows; two source items hold the same text; 150 groups take two batches.
    struct Case {
        const char* what;
        std::vector<std::string> strings;
        std::vector<std::vector<int>> rows; // the first is the header
    };
    // In the first case, items 7 and 8 both read "same" and items 1 and 9 both read "Text", and
    // the row {4, 4, 2} uses "c" twice.
    std::vector<Case> cases = {
        {"three groups",
         {"Key", "Text", "a", "b", "c", "shared", "only a", "same", "same", "Text"},
         {{0, 1, 1}, {2, 5, 6}, {3, 5, 5}, {2, 5, 7}, {4, 8, 9}, {3, 7, 6}, {2, 8, 1}, {4, 4, 2}}},
        {"two batches", {"Key", "Text"}, {{0, 1}}},
    };
    Case& batches = cases.back();
    for (int g = 0; g < 150; ++g) batches.strings.push_back("g" + std::to_string(g));
    for (int t = 0; t < 40; ++t) batches.strings.push_back("t" + std::to_string(t));
    // The 600 rows take keys 2 + (r·7 mod 150); since 7 and 150 share no factor, every one of the
    // 150 g strings appears, and columns B and C draw from the 40 t strings.
    for (int r = 0; r < 600; ++r) batches.rows.push_back({2 + (r * 7) % 150, 152 + r % 40, 152 + (r * 3) % 40});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            for (std::size_t k = 0; k < c.rows[r].size(); ++k) {
                // Row r+1 gets cells in columns A, B, C and so on, one per index, every one of
                // them a shared-string reference.
                if (k == 0) data += "<row r=\"" + std::to_string(r + 1) + "\">";
                data += cellXML(std::string(1, static_cast<char>('A' + k)) + std::to_string(r + 1),
                                "<v>" + std::to_string(c.rows[r][k]) + "</v>", " t=\"s\"");
                if (k + 1 == c.rows[r].size()) data += "</row>";
            }
        const fs::path input = in / (std::string(c.what) + ".xlsx");
        writeBook(input, {{"Data", data}}, c.strings);
        // Each group's expected sheet, groups in the order their first rows come.
        std::vector<int> keys;
        std::map<int, Cells> expected;
        // A group's first row adds the header texts as row 1. Each row then takes the next number,
        // one past the rows already there, with its indices turned into texts, so items that hold
        // the same text compare equal.
        for (std::size_t r = 1; r < c.rows.size(); ++r) {
            const int key = c.rows[r][0];
            if (!expected.contains(key)) {
                keys.push_back(key);
                for (std::size_t k = 0; k < c.rows[0].size(); ++k) expected[key][1][k + 1] = c.strings[c.rows[0][k]];
            }
            Cells& cells = expected[key];
            const auto at = static_cast<std::int64_t>(cells.size() + 1);
            for (std::size_t k = 0; k < c.rows[r].size(); ++k) cells[at][k + 1] = c.strings[c.rows[r][k]];
        }
        // A fresh folder for each case keeps the earlier case's outputs out of this one.
        const ScratchFolder folder;
        const OperationReport report = splitRows({input}, folder.path(), SplitRowsOptions(Mode::byColumn(1)), control);
        ASSERT_EQ(report.outputs.size(), keys.size());
        for (std::size_t g = 0; g < keys.size(); ++g) {
            const Cells& want = expected[keys[g]];
            EXPECT_EQ(cellsOf(report.outputs[g].url), want) << g;
            // Each text once in the output's table, whichever source items held it.
            std::set<std::string> texts;
            for (const auto& [r, cells] : want)
                for (const auto& [k, text] : cells) texts.insert(text);
            // The output's string table must hold as many items as the sheet has distinct texts,
            // so "same" from items 7 and 8 counts once.
            EXPECT_EQ(SourceWorkbook::open(report.outputs[g].url)->sharedStrings().size(), texts.size()) << g;
        }
    }
}
