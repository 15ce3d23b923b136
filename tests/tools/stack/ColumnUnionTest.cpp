/*
 * Checks how headings from several sheets merge into one column list, how columns that have data
 * but no heading get a "Column <letter>" name, which worksheets a stack run takes, and how the
 * note about unnamed columns is worded. The unionColumns cases build HeaderInfo values in memory.
 * The nameUnnamedColumns and stackSheets cases write small workbooks to a temporary folder with
 * the StackFixtures helpers and reopen them through SourceWorkbook. nameUnnamedColumns edits the
 * HeaderInfo it is given, returns the columns it named, and fills a SheetScanFacts record when one
 * is passed.
 */
#include "tools/stack/ColumnUnion.h"
#include "tools/stack/StackSheets.h"
#include "tools/stack/UnnamedColumns.h"

#include "base/CorvalenError.h"
#include "tools/stack/StackFixtures.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using namespace StackTesting;

// Builds a header on row 1 from cell texts keyed by column number.
HeaderInfo header(std::map<std::int64_t, std::string> cells) { return HeaderInfo{1, std::move(cells)}; }

TEST(ColumnUnionTest, MatchesOnTrimmedLowerCasedTextInFirstSeenOrder) {
    const ColumnUnion u = unionColumns({header({{1, "Amount"}, {2, "Region"}}), header({{1, " amount  "}, {3, "Date"}}),
                                        header({{2, "AMOUNT"}, {4, "region"}, {5, "Straße"}}), header({{1, "STRASSE"}})});
    // Each name keeps its first-seen spelling, and "Straße" and "STRASSE" stay apart because
    // lowercasing gives "straße" and "strasse", which differ.
    EXPECT_EQ(u.names, (std::vector<std::string>{"Amount", "Region", "Date", "Straße", "STRASSE"}));
    EXPECT_EQ(u.keys[0], "amount");
    // There is one map per input header, in input order.
    ASSERT_EQ(u.perSource.size(), 4u);
    // Each map takes a source column number to a 1-based union position: " amount  " in column 1
    // trims and lowercases to "amount", which is position 1, while "Date" in column 3 is new and
    // takes position 3.
    EXPECT_EQ(u.perSource[1], (std::map<std::int64_t, std::int64_t>{{1, 1}, {3, 3}}));
    // Positions do not follow column numbers: column 2 "AMOUNT" goes to 1, column 4 "region" to 2,
    // and the new "Straße" in column 5 to 4.
    EXPECT_EQ(u.perSource[2], (std::map<std::int64_t, std::int64_t>{{2, 1}, {4, 2}, {5, 4}}));
    EXPECT_EQ(u.perSource[3], (std::map<std::int64_t, std::int64_t>{{1, 5}}));
}

TEST(ColumnUnionTest, RepeatedHeadingsMatchByRank) {
    const ColumnUnion u = unionColumns({header({{1, "Amount"}, {2, "Amount"}}), header({{4, "amount"}}),
                                        header({{1, "Amount"}, {2, "x"}, {3, "AMOUNT"}, {4, "amount"}})});
    // A heading repeated within one source matches by its rank, so the second "amount" gets the
    // key "amount", a NUL and "2". The explicit length 8 keeps the NUL inside the literal. Keys
    // are added in first-seen order, so "x" from source 2 sits between the second and third
    // amount.
    EXPECT_EQ(u.keys, (std::vector<std::string>{"amount", std::string("amount\0" "2", 8), "x", std::string("amount\0" "3", 8)}));
    // Source 1's only "amount" is its first one, so it maps to position 1 despite being in column
    // 4.
    EXPECT_EQ(u.perSource[1], (std::map<std::int64_t, std::int64_t>{{4, 1}}));
    // Ranks count in column order within source 2: column 1 is first (1) and column 3 second (2).
    // Column 4 is the third, which no earlier source had, so it becomes the new position 4.
    EXPECT_EQ(u.perSource[2], (std::map<std::int64_t, std::int64_t>{{1, 1}, {2, 3}, {3, 2}, {4, 4}}));
}

TEST(ColumnUnionTest, NoHeadersGiveNothing) {
    const ColumnUnion u = unionColumns({});
    EXPECT_TRUE(u.keys.empty());
    EXPECT_TRUE(u.perSource.empty());
}

TEST(UnnamedColumnsTest, NamesColumnsWithDataOrFormulasBelowTheHeaderOnly) {
    Testing::TempDir dir;
    // C: a value; E: only a formula; F: an empty text; G: only an empty styled cell; AB: a value;
    // D: text above the header only.
    const std::string data = "<row r=\"1\">" + cellXML("D1", "title") + "</row>" +
                             rowsXML(2, {{"Name", "Amount"}}) +
                             "<row r=\"3\">" + cellXML("A3", "x") + cellXML("C3", "#5") + cellXML("E3", "=A3") +
                             "<c r=\"F3\" t=\"inlineStr\"><is><t></t></is></c><c r=\"G3\" s=\"1\"/>" +
                             cellXML("AB3", "y") + "</row>";
    writeWorkbook(dir / "u.xlsx", {{"S", data}});
    const auto wb = SourceWorkbook::open(dir / "u.xlsx");
    HeaderInfo h{2, {{1, "Name"}, {2, "Amount"}}};
    const auto named = nameUnnamedColumns(h, *wb, wb->worksheets()[0]);
    // The column numbers come back in rising order, and AB is 28 (26 single letters, then AA 27,
    // AB 28). F is named even though its text is empty, while G's styled cell without a value is
    // not.
    EXPECT_EQ(named, (std::vector<std::int64_t>{3, 5, 6, 28}));
    EXPECT_EQ(h.cells.at(3), "Column C");
    EXPECT_EQ(h.cells.at(28), "Column AB");
    // D holds text only above the header, so it stays unnamed, and existing header texts are left
    // as they were.
    EXPECT_FALSE(h.cells.contains(4));
    EXPECT_FALSE(h.cells.contains(7));
    EXPECT_EQ(h.cells.at(1), "Name");
}

TEST(UnnamedColumnsTest, RowLimitStopsTheScan) {
    Testing::TempDir dir;
    std::vector<std::vector<std::string>> rows = {{"a", "b"}};
    for (int i = 0; i < 5; ++i) rows.push_back({"1", "2"});
    rows.push_back({"1", "2", "late"}); // row 7: 6 rows below the header
    writeWorkbook(dir / "l.xlsx", {{"S", rowsXML(1, rows)}});
    const auto wb = SourceWorkbook::open(dir / "l.xlsx");
    HeaderInfo limited{1, {{1, "a"}, {2, "b"}}};
    // The first field is sharedFormulaSeen. wholeSheet starts true, so a false after the call must
    // have been written by the scan.
    SheetScanFacts facts{false, true};
    // After the sheet come a cancel check ({} for none), the number of rows to scan below the
    // header, and the facts to fill. With 5 the scan covers rows 2 to 6 and never reaches "late"
    // on row 7.
    EXPECT_TRUE(nameUnnamedColumns(limited, *wb, wb->worksheets()[0], {}, 5, &facts).empty());
    EXPECT_FALSE(facts.wholeSheet) << "row 7 lies past the limit";
    HeaderInfo all{1, {{1, "a"}, {2, "b"}}};
    // facts still holds wholeSheet false from the previous call, so a true here was written by
    // this scan.
    EXPECT_EQ(nameUnnamedColumns(all, *wb, wb->worksheets()[0], {}, 6, &facts), (std::vector<std::int64_t>{3}));
    EXPECT_TRUE(facts.wholeSheet) << "the last row is the sixth below the header";
}

TEST(UnnamedColumnsTest, TellsWhetherTheRowsFromTheHeaderOnHoldASharedFormula) {
    // A shared-formula master cell in column B, where each % becomes the row number, both in the
    // cell reference and at the start of the ref range.
    const std::string master = "<c r=\"B%\"><f t=\"shared\" ref=\"B%:B9\" si=\"0\">A1</f><v>0</v></c>";
    auto at = [&](int row) {
        std::string xml = master;
        // Replaces one % per pass until none remain.
        for (std::size_t p; (p = xml.find('%')) != std::string::npos;) xml.replace(p, 1, std::to_string(row));
        return "<row r=\"" + std::to_string(row) + "\">" + cellXML("A" + std::to_string(row), "x") + xml + "</row>";
    };
    struct Case {
        const char* what;
        std::string rows;
        bool expected;
    };
    // The header is on row 2 in every case, and only shared formulas from the header row downward
    // count. "none" has a plain formula, =A3, below the header, which does not count.
    const std::vector<Case> cases = {
        {"none", rowsXML(1, {{"t"}, {"a", "b"}, {"1", "=A3"}}), false},
        {"above the header only", at(1) + rowsXML(2, {{"a", "b"}, {"1", "2"}}), false},
        {"on the header row", rowsXML(1, {{"t"}}) + at(2) + rowsXML(3, {{"1", "2"}}), true},
        {"below the header", rowsXML(1, {{"t"}, {"a", "b"}}) + at(3), true},
    };
    for (const Case& c : cases) {
        Testing::TempDir dir;
        writeWorkbook(dir / "s.xlsx", {{"S", c.rows}});
        const auto wb = SourceWorkbook::open(dir / "s.xlsx");
        HeaderInfo h{2, {{1, "a"}, {2, "b"}}};
        // sharedFormulaSeen starts as the opposite of the expected answer and wholeSheet starts
        // false, so the checks pass only if the scan writes both. std::nullopt removes the row
        // limit.
        SheetScanFacts facts{!c.expected, false};
        nameUnnamedColumns(h, *wb, wb->worksheets()[0], {}, std::nullopt, &facts);
        EXPECT_EQ(facts.sharedFormulaSeen, c.expected) << c.what;
        EXPECT_TRUE(facts.wholeSheet) << c.what;
    }
}

TEST(UnnamedColumnsTest, DamagedOrCancelledScansThrow) {
    Testing::TempDir dir;
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"S"});
    // The part stops after the rows, without closing sheetData or worksheet.
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" +
                                          rowsXML(1, {{"a"}, {"1"}}));
    p.writeTo(dir / "t.xlsx");
    const auto wb = SourceWorkbook::open(dir / "t.xlsx");
    HeaderInfo h{1, {{1, "a"}}};
    try {
        nameUnnamedColumns(h, *wb, wb->worksheets()[0]);
        FAIL() << "expected corrupt";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::corrupt);
        // The message names both the file and the part inside the package.
        EXPECT_NE(e.description().find("t.xlsx: xl/worksheets/sheet1.xml"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("the XML ends early"), std::string::npos) << e.description();
    }
    try {
        // On the same damaged sheet, a cancel check that always answers true must give a cancelled
        // error, not a corrupt one.
        nameUnnamedColumns(h, *wb, wb->worksheets()[0], [] { return true; });
        FAIL() << "expected cancelled";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
    }
}

TEST(StackSheetsTest, VisibleWorksheetsThatIncludeAccepts) {
    Testing::TempDir dir;
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"A", "Hidden", "Very", "B"});
    std::string& wb = p.at("xl/workbook.xml");
    // Inserting state before the sheet's name attribute marks Hidden as hidden and Very as
    // veryHidden.
    wb.insert(wb.find("name=\"Hidden\""), "state=\"hidden\" ");
    wb.insert(wb.find("name=\"Very\""), "state=\"veryHidden\" ");
    p.writeTo(dir / "s.xlsx");
    const auto workbook = SourceWorkbook::open(dir / "s.xlsx");
    auto names = [](const std::vector<SheetRef>& sheets) {
        std::vector<std::string> out;
        for (const SheetRef& s : sheets) out.push_back(s.name);
        return out;
    };
    StackOptions options;
    // Default options drop both hidden states and keep workbook order.
    EXPECT_EQ(names(stackSheets(*workbook, "s.xlsx", options)), (std::vector<std::string>{"A", "B"}));
    options.includeHiddenSheets = true;
    EXPECT_EQ(names(stackSheets(*workbook, "s.xlsx", options)), (std::vector<std::string>{"A", "Hidden", "Very", "B"}));
    // includeHiddenSheets is still true, so the predicate filters on top of it. It receives the
    // file label given to stackSheets, not the path on disk.
    options.include = [](const std::string& file, const std::string& sheet) { return file == "s.xlsx" && sheet != "A"; };
    EXPECT_EQ(names(stackSheets(*workbook, "s.xlsx", options)), (std::vector<std::string>{"Hidden", "Very", "B"}));
}

TEST(StackSheetsTest, UnnamedColumnsMessageInBothTenses) {
    // One column gives the singular and several joined by ", " give the plural, while the flag
    // switches to past tense.
    EXPECT_EQ(unnamedColumnsMessage({3}, false), "Column C has data but no header, so it is named \"Column <letter>\".");
    EXPECT_EQ(unnamedColumnsMessage({3, 6}, false),
              "Columns C, F have data but no header, so they are named \"Column <letter>\".");
    EXPECT_EQ(unnamedColumnsMessage({5}, true), "Column E has data but no header, so it was named \"Column <letter>\".");
    EXPECT_EQ(unnamedColumnsMessage({5, 7}, true),
              "Columns E, G have data but no header, so they were named \"Column <letter>\".");
}

} // namespace
} // namespace Corvalen
