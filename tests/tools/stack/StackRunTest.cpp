/*
 * Runs the stack operation end to end on small workbooks written into scratch folders, then checks
 * the report, the files left behind and the single sheet read back. Each test builds its inputs
 * with writeWorkbook, rowsXML or a WorkbookPackage and calls stack with StackOptions and a
 * RunControl. It then reads the result with readStacked and compares cell text, cell styles,
 * formulas and fragments of the sheet XML. The local helpers table, stackError and hasNote keep
 * the inputs, the expected failures and the note lookups short. Failing runs are checked for their
 * CorvalenError kind and text, and for leaving the output folder empty.
 */
#include "tools/stack/StackOptions.h"

#include "base/CorvalenError.h"
#include "tools/stack/StackFixtures.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using namespace StackTesting;
using Severity = ReportNote::Severity;

// A header of `headers` on row `headerRow`, then `count` data rows whose cells read "<header><row>".
std::string table(std::int64_t headerRow, const std::vector<std::string>& headers, std::int64_t count) {
    // The header list is the first row, so the sheet spans rows headerRow to headerRow + count;
    // table(1, {"Id"}, 2) gives Id, Id2, Id3.
    std::vector<std::vector<std::string>> rows = {headers};
    for (std::int64_t r = 1; r <= count; ++r) {
        std::vector<std::string> row;
        // An empty header gives empty cells below it, so a column can be left with neither a name
        // nor data.
        for (const std::string& h : headers) row.push_back(h.empty() ? "" : h + std::to_string(headerRow + r));
        rows.push_back(row);
    }
    return rowsXML(headerRow, rows);
}

// Returns the error a run is expected to throw. A run that returns instead records a test failure
// and hands back a cancelled error, so the caller's own checks still run.
CorvalenError stackError(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& out,
                         const StackOptions& options = {}, const RunControl& control = {}) {
    try {
        stack(inputs, out, options, control);
    } catch (const CorvalenError& e) {
        return e;
    }
    ADD_FAILURE() << "the run did not fail";
    return CorvalenError::cancelled();
}

// Compares whole notes: severity, file, sheet and message must all match, wherever the note stands
// in the list.
bool hasNote(const OperationReport& report, const ReportNote& note) {
    return std::find(report.notes.begin(), report.notes.end(), note) != report.notes.end();
}

TEST(StackRunTest, TwoWorkbooksUnderOneHeaderWithSourceColumns) {
    TestSupport::ScratchFolder dir;
    const std::vector<std::string> headers = {"Id", "Name", "Region", "Amount", "Date"};
    // a.xlsx gives data rows 2 to 11 and b.xlsx rows 12 to 15, since b's first data row follows
    // a's last. b's cell texts still carry b's own row numbers, so row 12 reads Id2.
    writeWorkbook(dir / "a.xlsx", {{"Sales", table(1, headers, 10)}});
    writeWorkbook(dir / "b.xlsx", {{"Sales", table(1, headers, 4)}});
    std::filesystem::create_directory(dir / "out");
    const OperationReport report = stack({dir / "a.xlsx", dir / "b.xlsx"}, dir / "out", StackOptions{}, RunControl{});

    EXPECT_EQ(report.operation, "Merge into one sheet");
    ASSERT_EQ(report.outputs.size(), 1u);
    EXPECT_EQ(report.outputs[0].url.filename(), "Stacked.xlsx");
    // The description counts heading columns only: five, not the seven written with the two source
    // columns.
    EXPECT_EQ(report.outputs[0].description, "14 data rows, 5 columns from 2 sheets");
    EXPECT_EQ(report.stats, (std::map<std::string, std::int64_t>{{"files", 2}, {"rows", 14}, {"sheets", 2}}));
    EXPECT_EQ(report.summary, "Stacked 2 sheets from 2 files into Stacked.xlsx.");
    EXPECT_EQ(TestSupport::namesIn(dir / "out"), std::vector<std::string>{"Stacked.xlsx"});

    const StackedSheet out = readStacked(report.outputs[0].url);
    EXPECT_EQ(out.workbook->worksheets().size(), 1u);
    EXPECT_EQ(out.at("A1"), "Id");
    EXPECT_EQ(out.at("F1"), "Source file");
    EXPECT_EQ(out.at("G1"), "Source sheet");
    // The two generated headings share one non-default style, while the source-file cells below
    // them stay at style 0.
    EXPECT_NE(out.cells.at("F1").style, 0);
    EXPECT_EQ(out.cells.at("F1").style, out.cells.at("G1").style);
    EXPECT_EQ(out.at("A2"), "Id2");
    EXPECT_EQ(out.at("E11"), "Date11");
    EXPECT_EQ(out.at("F11"), "a.xlsx");
    EXPECT_EQ(out.cells.at("F11").style, 0);
    EXPECT_EQ(out.at("A12"), "Id2");
    EXPECT_EQ(out.at("D15"), "Amount5");
    EXPECT_EQ(out.at("F15"), "b.xlsx");
    EXPECT_EQ(out.at("G15"), "Sales");
    EXPECT_EQ(out.at("A16"), "");
    // Fifteen rows (the header and 14 data rows) by seven columns: every cell is written, none is
    // left out.
    EXPECT_EQ(out.cells.size(), 15u * 7u);
    // The filter covers A1 to the last written row and column, and the header row is frozen.
    EXPECT_NE(out.xml.find("<autoFilter ref=\"A1:G15\"/>"), std::string::npos);
    EXPECT_NE(out.xml.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
              std::string::npos);
    // Columns 6 and 7, the source columns, get width 24; the inputs declare no widths of their
    // own.
    EXPECT_NE(out.xml.find("<cols><col min=\"6\" max=\"6\" width=\"24\" customWidth=\"1\"/><col min=\"7\" max=\"7\" "
                           "width=\"24\" customWidth=\"1\"/></cols>"),
              std::string::npos)
        << out.xml.substr(0, 600);
    ASSERT_FALSE(report.notes.empty());
    // The note on what is not carried over is attached to b.xlsx with no sheet, and it stands
    // first in the list.
    EXPECT_EQ(report.notes.front(),
              (ReportNote{Severity::info, "b.xlsx", std::nullopt,
                          "Conditional formatting, data validation, tables, images, charts, comments and defined names "
                          "are not carried into a stacked sheet; cell formats, formulas where they can follow, merged "
                          "cells and column widths are."}));
}

TEST(StackRunTest, ColumnsMatchByHeaderWhereverTheyStand) {
    TestSupport::ScratchFolder dir;
    // First: a title and a blank row above the header on row 3, an unnamed column C with a styled
    // empty header cell, no Region. Second: header on row 2, other order, Region, no Name.
    const std::string first = rowsXML(1, {{"Quarterly report"}}) + "<row r=\"3\">" + cellXML("A3", "Name") +
                              cellXML("B3", "Amount") + "<c r=\"C3\" s=\"0\"/></row>" +
                              rowsXML(4, {{"ann", "#10", "note1"}, {"bob", "#20"}});
    // "amount " with its trailing space and lower case lands in the Amount column, while "ID"
    // opens a new column of its own.
    const std::string second = rowsXML(1, {{"Title"}, {"amount ", "Region", "ID"}, {"#30", "north", "#7"}});
    writeWorkbook(dir / "first.xlsx", {{"Q1", first}});
    writeWorkbook(dir / "second.xlsx", {{"Q2", second}});
    std::filesystem::create_directory(dir / "out");
    StackOptions options;
    // The source file column comes before the data columns and the source sheet column is left
    // out, so A holds the file name.
    options.sourceColumnsFirst = true;
    options.addSourceSheet = false;
    const OperationReport report =
        stack({dir / "first.xlsx", dir / "second.xlsx"}, dir / "out", options, RunControl{});
    const StackedSheet out = readStacked(report.outputs[0].url);
    // Source file first, then Name, Amount, Column C, Region, ID.
    const std::vector<std::string> header = {out.at("A1"), out.at("B1"), out.at("C1"), out.at("D1"), out.at("E1"), out.at("F1")};
    EXPECT_EQ(header, (std::vector<std::string>{"Source file", "Name", "Amount", "Column C", "Region", "ID"}));
    // D1 is made up by the run, and E1 and F1 first appear in the second source; all of them share
    // A1's non-default style.
    for (const char* generated : {"A1", "D1", "E1", "F1"}) EXPECT_EQ(out.cells.at(generated).style, out.cells.at("A1").style) << generated;
    EXPECT_NE(out.cells.at("A1").style, 0);
    EXPECT_EQ(out.at("B2"), "ann");
    // Cells written as "#10" come back as 10.
    EXPECT_EQ(out.at("C2"), "10");
    EXPECT_EQ(out.at("D2"), "note1");
    EXPECT_EQ(out.at("A2"), "first.xlsx");
    EXPECT_EQ(out.at("B3"), "bob");
    // second.xlsx has no Name column, so its row leaves B4 empty.
    EXPECT_EQ(out.at("B4"), "");
    EXPECT_EQ(out.at("C4"), "30");
    EXPECT_EQ(out.at("E4"), "north");
    EXPECT_EQ(out.at("F4"), "7");
    EXPECT_EQ(out.at("A4"), "second.xlsx");
    // Three data rows in all: first's rows 4 and 5, then second's row 3, with nothing after row 4.
    EXPECT_FALSE(out.cells.contains("A5"));
    EXPECT_EQ(report.stats.at("rows"), 3);
    // Five heading columns, Name to ID; the source-file column is not counted.
    EXPECT_EQ(report.outputs[0].description, "3 data rows, 5 columns from 2 sheets");

    EXPECT_TRUE(hasNote(report, {Severity::info, "first.xlsx", "Q1",
                                 "Column C has data but no header, so it was named \"Column <letter>\"."}));
    // Missing columns are judged against every heading gathered so far, including the made-up
    // Column C.
    EXPECT_TRUE(hasNote(report, {Severity::info, "second.xlsx", "Q2", "Columns missing in second.xlsx: Name, Column C"}));
    EXPECT_TRUE(hasNote(report, {Severity::dropped, "second.xlsx", "Q2",
                                 "The 1 row above the header (for example a title) was not copied."}));
    // The first source's note comes last.
    EXPECT_EQ(report.notes.back(), (ReportNote{Severity::dropped, "first.xlsx", "Q1",
                                               "The 2 rows above the header (for example a title) were not copied."}));
}

TEST(StackRunTest, FormulasFollowTheirCellsOrKeepTheirValues) {
    TestSupport::ScratchFolder dir;
    // a.xlsx fills rows 2 to 100, so b's row 2 lands on row 101, an offset of 99.
    writeWorkbook(dir / "a.xlsx", {{"S", table(1, {"A", "B"}, 99)}});
    const std::string formulas = rowsXML(1, {{"A", "B"}}) +
                                 "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f>SUM(A2:A10)</f><v>45</v></c></row>"
                                 "<row r=\"3\"><c r=\"B3\"><f>Other!A1</f><v>7</v></c></row>"
                                 "<row r=\"4\"><c r=\"B4\"><f>B2/SUM(A:A)</f><v>0.5</v></c></row>"
                                 "<row r=\"5\"><c r=\"B5\"><f>SUM(2:2)</f><v>46</v></c></row>";
    writeWorkbook(dir / "b.xlsx", {{"S", formulas}, {"Other", rowsXML(1, {{"#7"}})}});
    // With the two source columns first, A and B move to C and D, and a followed formula's
    // references move with them.
    for (const bool sourceFirst : {false, true}) {
        TestSupport::ScratchFolder out;
        StackOptions options;
        options.sourceColumnsFirst = sourceFirst;
        const OperationReport report = stack({dir / "a.xlsx", dir / "b.xlsx"}, out.path(), options, RunControl{});
        const StackedSheet sheet = readStacked(report.outputs[0].url);
        const std::string b = sourceFirst ? "D" : "B";
        // SUM(A2:A10) moves down 99 rows; with source columns first, its column also shifts by
        // two, from A to C.
        EXPECT_EQ(sheet.cells.at(b + "101").formula, sourceFirst ? "SUM(C101:C109)" : "SUM(A101:A109)");
        // Another sheet, a whole column and a whole row cannot follow: the stored values stay.
        for (const auto& [row, value] : std::vector<std::pair<std::string, std::string>>{{"102", "7"}, {"103", "0.5"}, {"104", "46"}}) {
            EXPECT_EQ(sheet.cells.at(b + row).formula, "") << row;
            EXPECT_EQ(sheet.at(b + row), value) << row;
        }
    }
}

TEST(StackRunTest, SharedFormulaGroupsFollowTheirCells) {
    TestSupport::ScratchFolder dir;
    // a.xlsx fills rows 2 to 5, so b's rows move down by 4.
    writeWorkbook(dir / "a.xlsx", {{"S", table(1, {"A", "B"}, 4)}});
    // A group whose master stands on the header row, and one below it.
    const std::string shared = "<row r=\"1\">" + cellXML("A1", "A") + cellXML("B1", "B") +
                               "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">A1&amp;\"!\"</f><v>0</v></c></row>"
                               "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"1\">A2*2</f>"
                               "<v>2</v></c><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
                               "<row r=\"3\"><c r=\"A3\"><v>5</v></c><c r=\"B3\"><f t=\"shared\" si=\"1\"/><v>10</v></c>"
                               "<c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
    writeWorkbook(dir / "b.xlsx", {{"S", shared}});
    StackOptions options;
    // Every sheet is taken in, whatever its workbook and name.
    options.include = [](const std::string&, const std::string&) { return true; };
    const OperationReport report = stack({dir / "a.xlsx", dir / "b.xlsx"}, dir.path(), options, RunControl{});
    const StackedSheet out = readStacked(report.outputs[0].url);
    // b's rows 2 and 3 become rows 6 and 7; its header names columns A and B only.
    EXPECT_EQ(out.cells.at("B6").formula, "A6*2");
    EXPECT_EQ(out.cells.at("B7").formula, "A7*2");
    EXPECT_EQ(out.at("B7"), "10");
}

TEST(StackRunTest, RowGapsStayAndTheNextSourceFollowsTheLastRow) {
    TestSupport::ScratchFolder dir;
    // a fills rows 2 to 9.
    writeWorkbook(dir / "a.xlsx", {{"S", table(1, {"k"}, 8)}});
    // b has data on rows 2, 3 and 6, so rows 4 and 5 form a gap of two rows.
    writeWorkbook(dir / "b.xlsx", {{"S", rowsXML(1, {{"k"}, {"b2"}, {"b3"}}) + rowsXML(6, {{"b6"}})}});
    writeWorkbook(dir / "c.xlsx", {{"S", rowsXML(1, {{"k"}})}, {"T", rowsXML(4, {{"k"}, {"t5"}})}});
    const OperationReport report =
        stack({dir / "a.xlsx", dir / "b.xlsx", dir / "c.xlsx"}, dir.path(), StackOptions{}, RunControl{});
    const StackedSheet out = readStacked(report.outputs[0].url);
    EXPECT_EQ(out.at("A10"), "b2");
    EXPECT_EQ(out.at("A11"), "b3");
    // b's empty rows 4 and 5 become empty rows 12 and 13: gaps keep their height in the output.
    EXPECT_FALSE(out.cells.contains("A12"));
    EXPECT_FALSE(out.cells.contains("A13"));
    EXPECT_EQ(out.at("A14"), "b6");
    // c.xlsx's S has a header only: it writes nothing; T's row 5 follows right after.
    EXPECT_EQ(out.at("A15"), "t5");
    EXPECT_EQ(out.at("C15"), "T");
    // 8 rows from a, 5 for b's span from row 2 to row 6 including its gap, none from c's S and 1
    // from T: 14.
    EXPECT_EQ(report.stats.at("rows"), 14);
    // All four sheets count, c's header-only S included.
    EXPECT_EQ(report.stats.at("sheets"), 4);
    EXPECT_EQ(report.summary, "Stacked 4 sheets from 3 files into Stacked.xlsx.");
}

TEST(StackRunTest, WidthsFromTheFirstSourceWithColsAndMergesFromAll) {
    TestSupport::ScratchFolder dir;
    // a's column 2 (y) has width 30 and a merge A2:B2.
    writeWorkbook(dir / "a.xlsx", {{"S", table(1, {"x", "y"}, 2), "<cols><col min=\"2\" max=\"2\" width=\"30\" customWidth=\"1\"/></cols>",
                                    "<mergeCells count=\"1\"><mergeCell ref=\"A2:B2\"/></mergeCells>"}});
    // b declares width 5 for its column 1 and merges A3:A4; its headers stand in the other order.
    writeWorkbook(dir / "b.xlsx", {{"S", table(1, {"y", "x"}, 3), "<cols><col min=\"1\" max=\"1\" width=\"5\"/></cols>",
                                    "<mergeCells count=\"1\"><mergeCell ref=\"A3:A4\"/></mergeCells>"}});
    StackOptions options;
    options.addSourceSheet = false;
    // Without the source sheet column, the only source column is the source file in column 3.
    const OperationReport report = stack({dir / "a.xlsx", dir / "b.xlsx"}, dir.path(), options, RunControl{});
    const StackedSheet out = readStacked(report.outputs[0].url);
    // Column 2 keeps a's width of 30 and column 3 gets 24; b's width of 5 does not appear.
    EXPECT_NE(out.xml.find("<cols><col min=\"2\" max=\"2\" width=\"30\" customWidth=\"1\"/><col min=\"3\" max=\"3\" "
                           "width=\"24\" customWidth=\"1\"/></cols>"),
              std::string::npos)
        << out.xml.substr(0, 700);
    // b's A3:A4 (column y) moves to column B and rows 5 to 6.
    EXPECT_NE(out.xml.find("<mergeCells count=\"2\"><mergeCell ref=\"A2:B2\"/><mergeCell ref=\"B5:B6\"/></mergeCells>"),
              std::string::npos)
        << out.xml.substr(out.xml.find("</sheetData>"));
}

// Only the first rows of a sheet are read before the copy: a column without header text or a
// shared formula further down still comes out as if every row had been read first.
TEST(StackRunTest, WhatLiesPastTheFirstRowsReadComesOutAsIfReadFirst) {
    TestSupport::ScratchFolder dir;
    writeWorkbook(dir / "first.xlsx", {{"S", table(1, {"Id", "Name"}, 3)}});
    std::string shared = rowsXML(1, {{"Id", "Calc"}});
    // shared.xlsx has a value in A on every row up to 1,200, and a shared group B1100:B1102 lies
    // far past the first rows.
    for (int r = 2; r <= 1'200; ++r) {
        const std::string n = std::to_string(r);
        shared += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
        if (r == 1'100)
            shared += "<c r=\"B1100\"><f t=\"shared\" ref=\"B1100:B1102\" si=\"0\">A1100*2</f><v>2200</v></c>";
        if (r == 1'101 || r == 1'102) shared += "<c r=\"B" + n + "\"><f t=\"shared\" si=\"0\"/><v>0</v></c>";
        shared += "</row>";
    }
    writeWorkbook(dir / "shared.xlsx", {{"S", shared}});
    std::string late = table(1, {"Id", "Name"}, 1'500);
    // Replaces the six-character "</row>" that ends row 1,400 with an extra cell C1400 and the
    // same tag, so a cell past both headers appears only late.
    late.replace(late.find("</row><row r=\"1401\">"), 6, cellXML("C1400", "late") + "</row>");
    writeWorkbook(dir / "late.xlsx", {{"S", late}});

    // Each on its own: either alone must bring the run back to reading every sheet through.
    TestSupport::ScratchFolder sharedOut;
    const OperationReport sharedReport =
        stack({dir / "first.xlsx", dir / "shared.xlsx"}, sharedOut.path(), StackOptions{}, RunControl{});
    const StackedSheet sharedSheet = readStacked(sharedReport.outputs[0].url);
    // shared.xlsx's rows 2 to 1,200 are rows 5 to 1,203.
    EXPECT_EQ(sharedSheet.at("B1"), "Name");
    // Calc gets its own column C, since first.xlsx's B is Name.
    EXPECT_EQ(sharedSheet.at("C1"), "Calc");
    // Rows 1,100 to 1,102 move down 3; the two child cells get the master's formula moved to their
    // own rows.
    EXPECT_EQ(sharedSheet.cells.at("C1103").formula, "A1103*2");
    EXPECT_EQ(sharedSheet.cells.at("C1104").formula, "A1104*2");
    EXPECT_EQ(sharedSheet.cells.at("C1105").formula, "A1105*2");
    // Nothing but Stacked.xlsx is left in the folder.
    EXPECT_EQ(TestSupport::namesIn(sharedOut.path()), std::vector<std::string>{"Stacked.xlsx"});

    TestSupport::ScratchFolder lateOut;
    const OperationReport lateReport =
        stack({dir / "first.xlsx", dir / "late.xlsx"}, lateOut.path(), StackOptions{}, RunControl{});
    const StackedSheet lateSheet = readStacked(lateReport.outputs[0].url);
    // late.xlsx's row 1,400 is row 1,403.
    EXPECT_EQ(lateSheet.at("C1"), "Column C");
    EXPECT_EQ(lateSheet.at("C1403"), "late");
    EXPECT_EQ(lateSheet.at("D1403"), "late.xlsx");
    // Every row of both sources counts, 3 plus 1,500.
    EXPECT_EQ(lateReport.stats.at("rows"), 3 + 1'500);
    EXPECT_TRUE(hasNote(lateReport, {Severity::info, "late.xlsx", "S",
                                     "Column C has data but no header, so it was named \"Column <letter>\"."}));
    EXPECT_EQ(TestSupport::namesIn(lateOut.path()), std::vector<std::string>{"Stacked.xlsx"});
}

TEST(StackRunTest, SkippedInputsAndNothingToStack) {
    TestSupport::ScratchFolder dir;
    TestSupport::writeText(dir / "a.csv", "x,y\n");
    TestSupport::writeText(dir / "b.TXT", "x\n");
    // A .xlsx name over text that is not a zip archive.
    TestSupport::writeText(dir / "bad.xlsx", "not a zip at all");
    // A sheet whose only row is row 40; the run finds no header row in it.
    writeWorkbook(dir / "late.xlsx", {{"S", rowsXML(40, {{"a", "b"}})}});
    std::filesystem::create_directory(dir / "out");

    // When every input is a text file, the run fails with invalidOptions and names each file, in
    // input order, in one description.
    const CorvalenError onlyText = stackError({dir / "a.csv", dir / "b.TXT"}, dir / "out");
    EXPECT_EQ(onlyText.kind(), CorvalenError::Kind::invalidOptions);
    EXPECT_EQ(onlyText.description(),
              "Nothing could be stacked. a.csv is a text file. Stack works on workbooks: convert it to .xlsx first "
              "(Convert tool, CSV to XLSX), then stack the results. b.TXT is a text file. Stack works on workbooks: "
              "convert it to .xlsx first (Convert tool, CSV to XLSX), then stack the results.");

    const CorvalenError noHeader = stackError({dir / "late.xlsx"}, dir / "out");
    EXPECT_EQ(noHeader.description(), "No sheet with a header row was found.");

    // No inputs at all is an error too.
    EXPECT_EQ(stackError({}, dir / "out").description(), "Add at least one workbook to merge.");
    // None of the three failed runs left a file in the output folder.
    EXPECT_TRUE(TestSupport::namesIn(dir / "out").empty());

    writeWorkbook(dir / "good.xlsx", {{"S", table(1, {"a"}, 2)}});
    // The text file and the broken workbook are skipped. late.xlsx is opened but its sheet is
    // dropped with a note, and good.xlsx gives the only two rows.
    const OperationReport report =
        stack({dir / "a.csv", dir / "bad.xlsx", dir / "late.xlsx", dir / "good.xlsx"}, dir / "out", StackOptions{}, RunControl{});
    ASSERT_EQ(report.skippedInputs.size(), 2u);
    EXPECT_EQ(report.skippedInputs[0].file, "a.csv");
    EXPECT_EQ(report.skippedInputs[1].file, "bad.xlsx");
    // The broken workbook's reason names the file itself.
    EXPECT_TRUE(report.skippedInputs[1].reason.namesFile) << report.skippedInputs[1].reason.text;
    EXPECT_TRUE(hasNote(report, {Severity::dropped, "late.xlsx", "S",
                                 "This sheet was left out because no header row was found. Set the header row number "
                                 "under Options and try again."}));
    EXPECT_EQ(report.stats.at("rows"), 2);
}

// A text file's name in its reason is shown as every sentence shows names: a line feed in it never
// splits a line of Copy Report, and the file is named once.
TEST(StackRunTest, ATextFileIsSkippedWithItsNameAsShown) {
    TestSupport::ScratchFolder dir;
    // A file name that holds a line feed.
    TestSupport::writeText(dir / "a\nb.csv", "x,y\n");
    writeWorkbook(dir / "good.xlsx", {{"S", table(1, {"a"}, 2)}});
    const std::string text =
        stack({dir / "a\nb.csv", dir / "good.xlsx"}, dir / "out", StackOptions{}, RunControl{}).text();
    // The skipped line holds the name with its line feed not written raw, so the whole reason
    // stays on one line of the report text.
    EXPECT_NE(text.find("\n  skipped: a\xEF\xBF\xBD"
                        "b.csv is a text file. Stack works on workbooks: convert it to .xlsx first (Convert tool, CSV "
                        "to XLSX), then stack the results.\n"),
              std::string::npos)
        << text;
    // No line starts with the name's second half, so the name is neither split nor repeated.
    EXPECT_EQ(text.find("\nb.csv"), std::string::npos) << text;
}

TEST(StackRunTest, ASheetReadAgainListsEachSkippedInputOnce) {
    // A cell past the header's columns below the rows read first makes the run collect its sources
    // again, reading every sheet through: the inputs it skips are met twice but listed once.
    TestSupport::ScratchFolder dir;
    TestSupport::writeText(dir / "a.csv", "x,y\n");
    TestSupport::writeText(dir / "bad.xlsx", "not a zip at all");
    writeWorkbook(dir / "first.xlsx", {{"S", table(1, {"Id", "Name"}, 3)}});
    std::string late = table(1, {"Id", "Name"}, 1'020);
    // Row 1,010's closing tag gets C1010 before it, a cell past the two headers.
    late.replace(late.find("</row><row r=\"1011\">"), 6, cellXML("C1010", "late") + "</row>");
    writeWorkbook(dir / "late.xlsx", {{"S", late}});
    std::filesystem::create_directory(dir / "out");

    const OperationReport report = stack({dir / "a.csv", dir / "first.xlsx", dir / "bad.xlsx", dir / "late.xlsx"},
                                         dir / "out", StackOptions{}, RunControl{});
    std::vector<std::string> skipped;
    for (const auto& input : report.skippedInputs) skipped.push_back(input.file);
    // Each skipped input is listed once, in input order, though the second pass meets both again.
    EXPECT_EQ(skipped, (std::vector<std::string>{"a.csv", "bad.xlsx"}));
    // The late cell came out, so the sheet was read again.
    EXPECT_EQ(readStacked(report.outputs.at(0).url).at("C1013"), "late");
    // 3 + 1,020: rows are counted once, not again on the second pass.
    EXPECT_EQ(report.stats.at("rows"), 3 + 1'020);
}

TEST(StackRunTest, SheetLimits) {
    TestSupport::ScratchFolder dir;
    // 16,383 headings with two source columns are one too many; with one source column they fit.
    std::string wide = "<row r=\"1\">";
    // Headings h1 to h16383 fill the first 16,383 columns of row 1.
    for (std::int64_t c = 1; c <= 16383; ++c) wide += cellXML(A1::columnLetters(c) + "1", "h" + std::to_string(c));
    wide += "</row>";
    writeWorkbook(dir / "wide.xlsx", {{"S", wide}});
    const CorvalenError columns = stackError({dir / "wide.xlsx"}, dir.path());
    EXPECT_EQ(columns.kind(), CorvalenError::Kind::tooLarge);
    EXPECT_EQ(columns.description(),
              "These sheets have 16383 different column headings (plus 2 source columns), and Excel's limit is 16,384 "
              "columns. Check that the header row is the right one, or stack fewer sheets.");
    StackOptions one;
    one.addSourceSheet = false;
    // 16,383 headings plus the single source-file column make exactly 16,384, the limit.
    EXPECT_NO_THROW(stack({dir / "wide.xlsx"}, dir.path(), one, RunControl{}));

    // A dimension that claims two million rows over ten real ones passes after the exact count.
    writeWorkbook(dir / "claims.xlsx", {{"S", table(1, {"a"}, 10), "<dimension ref=\"A1:A2000001\"/>"}});
    // The rows stat counts the ten real rows, not the dimension's claim.
    EXPECT_EQ(stack({dir / "claims.xlsx"}, dir.path(), StackOptions{}, RunControl{}).stats.at("rows"), 10);

    // 1,048,576 real data rows over two sheets fail before anything is written.
    std::string many = rowsXML(1, {{"a"}});
    // Each sheet has a header and the empty rows 2 to 524,289, which is 524,288 rows. Two sheets
    // reach 1,048,576 data rows, and with the header row that is one past the limit.
    for (std::int64_t r = 2; r <= 524'289; ++r) many += "<row r=\"" + std::to_string(r) + "\"/>";
    writeWorkbook(dir / "half.xlsx", {{"S", many}, {"T", many}});
    TestSupport::ScratchFolder out;
    const CorvalenError rows = stackError({dir / "half.xlsx"}, out.path());
    EXPECT_EQ(rows.kind(), CorvalenError::Kind::tooLarge);
    EXPECT_EQ(rows.description(),
              "These sheets add up to 1,048,576 data rows and Excel's limit is 1,048,576 rows in one sheet. Nothing was "
              "written. Stack the files in smaller groups, or use Split first.");
    // The size check fails before any output file is made.
    EXPECT_TRUE(TestSupport::namesIn(out.path()).empty());

    // Few rows far apart pass the count and still run past the last row while copying.
    writeWorkbook(dir / "far.xlsx", {{"S", rowsXML(1, {{"a"}}) + rowsXML(1'048'576, {{"last"}})}});
    writeWorkbook(dir / "next.xlsx", {{"S", table(1, {"a"}, 1)}});
    const CorvalenError far = stackError({dir / "far.xlsx", dir / "next.xlsx"}, out.path());
    EXPECT_EQ(far.kind(), CorvalenError::Kind::tooLarge);
    EXPECT_EQ(far.description(), "The result would not fit in one Excel sheet (1,048,576 rows by 16,384 columns). "
                                 "Nothing was written. Stack the files in smaller groups.");
    EXPECT_TRUE(TestSupport::namesIn(out.path()).empty());
}

TEST(StackRunTest, CancelledOrFailedRunsLeaveNothing) {
    TestSupport::ScratchFolder dir;
    writeWorkbook(dir / "a.xlsx", {{"S", table(1, {"a"}, 3)}});
    writeWorkbook(dir / "b.xlsx", {{"S", table(1, {"a"}, 3)}});
    RunControl control;
    bool stop = false;
    // The first progress report sets stop, so the next cancellation check ends the run.
    control.progress = [&stop](double, const std::string&) { stop = true; };
    control.isCancelled = [&stop] { return stop; };
    TestSupport::ScratchFolder out;
    // A cancelled run leaves the output folder empty.
    EXPECT_EQ(stackError({dir / "a.xlsx", dir / "b.xlsx"}, out.path(), {}, control).kind(), CorvalenError::Kind::cancelled);
    EXPECT_TRUE(TestSupport::namesIn(out.path()).empty());

    // A sheet part that ends early ends the run.
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"S"});
    // The sheet part ends after the rows, with no closing sheetData or worksheet tag.
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + table(1, {"a"}, 3));
    p.writeTo(dir / "damaged.xlsx");
    const CorvalenError damaged = stackError({dir / "a.xlsx", dir / "damaged.xlsx"}, out.path());
    // a.xlsx before it reads fine, yet the run fails as corrupt and leaves nothing behind.
    EXPECT_EQ(damaged.kind(), CorvalenError::Kind::corrupt);
    EXPECT_TRUE(TestSupport::namesIn(out.path()).empty());
}

TEST(StackRunTest, NamesCountsAndProgress) {
    TestSupport::ScratchFolder dir;
    std::filesystem::create_directories(dir / "x");
    std::filesystem::create_directories(dir / "y");
    // Two inputs from different folders share the file name Sales.xlsx: three sheets in all.
    writeWorkbook(dir / "x" / "Sales.xlsx", {{"Jan", table(1, {"a"}, 1)}, {"Feb", table(1, {"a"}, 1)}});
    writeWorkbook(dir / "y" / "Sales.xlsx", {{"Mar", table(1, {"a"}, 1)}});
    // A file already named Merged.xlsx stands in the output folder.
    TestSupport::writeText(dir / "Merged.xlsx", "taken");
    std::vector<std::pair<double, std::string>> progress;
    RunControl control;
    control.progress = [&progress](double f, const std::string& text) { progress.emplace_back(f, text); };
    StackOptions options;
    options.outputName = "Merged";
    options.sheetName = "All rows";
    options.freezeHeader = false;
    const OperationReport report = stack({dir / "x" / "Sales.xlsx", dir / "y" / "Sales.xlsx"}, dir.path(), options, control);
    // The taken name gets " (2)" before the extension.
    EXPECT_EQ(report.outputs[0].url.filename(), "Merged (2).xlsx");
    // The two inputs named Sales.xlsx count as one file in the stats and in the summary.
    EXPECT_EQ(report.stats.at("files"), 1);
    EXPECT_EQ(report.summary, "Stacked 3 sheets from 1 file into Merged (2).xlsx.");
    // One report before each sheet, at the fraction of sheets done so far (0, 1/3 and 2/3),
    // labelled file name - sheet name.
    const std::vector<std::pair<double, std::string>> expected = {
        {0.0, "Sales.xlsx - Jan"}, {1.0 / 3.0, "Sales.xlsx - Feb"}, {2.0 / 3.0, "Sales.xlsx - Mar"}};
    EXPECT_EQ(progress, expected);
    const StackedSheet out = readStacked(report.outputs[0].url, "All rows");
    // Jan fills row 2 and Feb row 3; column C is the source-sheet column.
    EXPECT_EQ(out.at("C3"), "Feb");
    // With freezeHeader off, the sheet view has no pane.
    EXPECT_EQ(out.xml.find("<pane"), std::string::npos);
}

// Counts this process's open descriptors by listing /proc/self/fd, which exists on Linux.
std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Each open workbook holds its file and its shared strings: however many inputs, one at a time.
TEST(StackRunTest, HoldsOneInputOpenAtATime) {
    TestSupport::ScratchFolder dir;
    std::vector<std::filesystem::path> inputs;
    for (int i = 0; i < 20; ++i) {
        inputs.push_back(dir / ("in" + std::to_string(i) + ".xlsx"));
        writeWorkbook(inputs.back(), {{"S", table(1, {"a", "b"}, 3)}});
    }
    TestSupport::ScratchFolder out;
    const std::size_t before = openDescriptors();
    std::size_t most = 0;
    RunControl control;
    // Both callbacks sample the descriptor count while the run is under way and keep the highest
    // count seen.
    control.isCancelled = [&most] {
        most = std::max(most, openDescriptors());
        return false;
    };
    control.progress = [&most](double, const std::string&) { most = std::max(most, openDescriptors()); };
    const OperationReport report = stack(inputs, out.path(), StackOptions{}, control);
    // Twenty inputs of three data rows each.
    EXPECT_EQ(report.stats.at("rows"), 60);
    // Twenty inputs, yet at most four descriptors above the count taken before the run, so the
    // inputs are not held open together.
    EXPECT_LE(most, before + 4);
}

TEST(StackRunTest, PivotNotesOncePerStackedSheet) {
    TestSupport::ScratchFolder dir;
    std::vector<std::string> names = {"Jan", "Feb"};
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal(names);
    std::string& workbook = p.at("xl/workbook.xml");
    // Inserts a pivot cache list right after "</sheets>", nine characters long, so the workbook
    // declares a pivot cache.
    workbook.insert(workbook.find("</sheets>") + 9, "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId9\"/></pivotCaches>");
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
        p.set(part, std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + table(1, {"a"}, 2) +
                        "</sheetData></worksheet>");
    p.writeTo(dir / "p.xlsx");
    const OperationReport report = stack({dir / "p.xlsx"}, dir.path(), StackOptions{}, RunControl{});
    const std::string pivot = "Pivot tables were not copied. The cells they showed are copied as plain values. "
                              "Recreate the pivot in Excel from the stacked data.";
    // Each stacked sheet of the workbook gets the pivot note, and both sheets' rows are still
    // copied, 2 + 2.
    EXPECT_TRUE(hasNote(report, {Severity::dropped, "p.xlsx", "Jan", pivot}));
    EXPECT_TRUE(hasNote(report, {Severity::dropped, "p.xlsx", "Feb", pivot}));
    EXPECT_EQ(report.stats.at("rows"), 4);
}


TEST(StackRunTest, MacroNoteOncePerStackedSheetOfAMacroWorkbook) {
    TestSupport::ScratchFolder dir;
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"Jan", "Feb"});
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
        p.set(part, std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + table(1, {"a"}, 2) +
                        "</sheetData></worksheet>");
    // Adds a VBA project part to a package saved as .xlsm.
    p.set("xl/vbaProject.bin", "VBA");
    p.writeTo(dir / "m.xlsm");
    writeWorkbook(dir / "plain.xlsx", {{"Mar", table(1, {"a"}, 2)}});
    const OperationReport report = stack({dir / "m.xlsm", dir / "plain.xlsx"}, dir.path(), StackOptions{}, RunControl{});
    // The result is still an .xlsx file.
    EXPECT_EQ(report.outputs[0].url.extension(), ".xlsx");
    std::vector<std::string> macroNotes;
    // Collects every note starting with "Macros" as severity|file|sheet|message, with "-" where no
    // sheet is set.
    for (const ReportNote& note : report.notes)
        if (note.message.starts_with("Macros"))
            macroNotes.push_back(std::string(rawValue(note.severity)) + "|" + note.file + "|" + note.sheet.value_or("-") +
                                 "|" + note.message);
    const std::string macros = "Macros were not copied because the result is an .xlsx file. Keep the original .xlsm "
                               "if you still need them.";
    // One note per sheet of m.xlsm and none for plain.xlsx.
    EXPECT_EQ(macroNotes, (std::vector<std::string>{"dropped|m.xlsm|Jan|" + macros, "dropped|m.xlsm|Feb|" + macros}));
    EXPECT_EQ(report.stats.at("rows"), 6);
}

// A workbook of one sheet whose cell format 1 shows dates (format 14): a header, then one row
// holding 45000 as a date in A and as a plain number in B.
void writeDatedWorkbook(const std::filesystem::path& path, bool date1904) {
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"S"});
    std::string& workbook = p.at("xl/workbook.xml");
    // A workbookPr with date1904 placed before <sheets> switches the workbook to the 1904 date
    // system.
    if (date1904) workbook.insert(workbook.find("<sheets>"), "<workbookPr date1904=\"1\"/>");
    // The rels list the styles part beside the sheet, so the cell formats are found.
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                          {"rId2", "styles", "styles.xml"}}));
    p.set("xl/styles.xml", std::string("<styleSheet xmlns=\"") + Testing::mainNS +
                               "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" +
                                          rowsXML(1, {{"When", "Amount"}}) +
                                          "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45000</v></c><c r=\"B2\"><v>45000</v></c>"
                                          "</row></sheetData></worksheet>");
    p.writeTo(path);
}

// The first source decides the date system; dates of a source in the other one move by 1,462 days.
TEST(StackRunTest, DatesOfASourceInTheOtherDateSystemMove) {
    struct Case {
        bool first1904;
        bool second1904;
        std::string secondDate;
    };
    // With a 1900 first source and a 1904 second, 45000 becomes 45000 + 1,462 = 46462. The other
    // way round it becomes 45000 - 1,462 = 43538, and the same system on both sides leaves it at
    // 45000.
    for (const Case& c : std::vector<Case>{{false, true, "46462"}, {true, false, "43538"}, {true, true, "45000"}}) {
        TestSupport::ScratchFolder dir;
        writeDatedWorkbook(dir / "first.xlsx", c.first1904);
        writeDatedWorkbook(dir / "second.xlsx", c.second1904);
        const OperationReport report = stack({dir / "first.xlsx", dir / "second.xlsx"}, dir.path(), StackOptions{}, RunControl{});
        const StackedSheet out = readStacked(report.outputs[0].url);
        // The output takes the first source's date system.
        EXPECT_EQ(out.workbook->date1904(), c.first1904);
        EXPECT_EQ(out.at("A2"), "45000");
        EXPECT_EQ(out.at("A3"), c.secondDate) << c.first1904 << c.second1904;
        // B holds the same number without a date format, and it does not move in any case.
        EXPECT_EQ(out.at("B3"), "45000");
    }
}

} // namespace
} // namespace Corvalen
