/*
 * Tests SheetGrid, which loads one sheet part into cells kept in document order. A sorted row
 * index, hidden rows, merges, the shared strings and a truncation point come with them. parsePart
 * is the streaming layer beneath, and it reports row starts and ends, cells and shared-formula
 * masters through SheetPartCallbacks. Book writes and opens a one-sheet workbook named Data, and
 * load calls SheetGrid::load with a large cell cap and no row limit. The cases cover where cells
 * without usable references land, off-sheet cells, preview and size limits, shared formulas,
 * failures, value text, reservation sizing, and a fast path that allocates nothing per cell.
 */
#include "sheet/SheetGrid.h"

#include "package/XMLPushParser.h"
#include "support/AllocationCounter.h"
#include "support/CellDescription.h"
#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;
using Corvalen::Testing::TempDir;
using Corvalen::Testing::WorkbookPackage;

namespace {

// before and after are spliced around sheetData, for parts such as dimension or mergeCells that
// sit outside it.
std::string worksheet(const std::string& sheetData, const std::string& before = "", const std::string& after = "") {
    return std::string("<worksheet xmlns=\"") + Testing::mainNS + "\">" + before + "<sheetData>" + sheetData +
           "</sheetData>" + after + "</worksheet>";
}

// A workbook of one sheet named Data with the given sheet part and shared-string items.
struct Book {
    TempDir dir;
    std::shared_ptr<SourceWorkbook> workbook;

    explicit Book(const std::string& sheetPart, const std::vector<std::string>& strings = {}) {
        WorkbookPackage p = WorkbookPackage::minimal({"Data"});
        p.set("xl/worksheets/sheet1.xml", sheetPart);
        // The shared-string part is reached only through a relationship, so the workbook's
        // relationships are rewritten to list both the sheet and the string table.
        if (!strings.empty()) {
            std::string sst = std::string("<sst xmlns=\"") + Testing::mainNS + "\">";
            for (const std::string& s : strings) sst += "<si><t>" + s + "</t></si>";
            p.set("xl/sharedStrings.xml", sst + "</sst>");
            p.set("xl/_rels/workbook.xml.rels", Testing::relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                                 {"rId2", "sharedStrings", "sharedStrings.xml"}}));
        }
        p.writeTo(dir / "book.xlsx");
        workbook = SourceWorkbook::open(dir / "book.xlsx");
    }
    const SheetRef& sheet() const { return workbook->sheets().at(0); }
    // maxRows 0 with unlimited true reads every row, and the ten-million-cell cap keeps ordinary
    // cases far from the size error.
    SheetGrid load(std::int64_t maxCells = 10'000'000, std::int64_t maxRows = 0, bool unlimited = true) const {
        return SheetGrid::load(*workbook, sheet(), maxCells, maxRows, unlimited);
    }
};

std::vector<std::string> refsOf(const std::vector<Cell>& cells) {
    std::vector<std::string> out;
    for (const Cell& c : cells) out.push_back(CellAddr{c.row(), c.col()}.description());
    return out;
}

// The span overload copies into a vector, so cellsInRow results compare the same way as whole cell
// lists.
std::vector<std::string> refsOf(std::span<const Cell> cells) { return refsOf(std::vector<Cell>(cells.begin(), cells.end())); }

} // namespace

// rows, rowStarts and rowEnds are parallel arrays sorted by row number. Each pair gives a
// half-open slice of cells: row 2 is index 3 up to 4 and row 3 is 1 up to 3, although row 3 came
// first in the part. maxRow and maxCol come from the cells read.
TEST(SheetGrid, RowsOutOfOrderAreIndexedAscendingWhileCellsKeepDocumentOrder) {
    const Book book(worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
                              R"(<row r="3"><c r="A3"><v>3</v></c><c r="C3"><v>33</v></c></row>)"
                              R"(<row r="2"><c r="B2"><v>2</v></c></row>)"));
    const SheetGrid grid = book.load();
    EXPECT_EQ(refsOf(grid.cells), (std::vector<std::string>{"A1", "A3", "C3", "B2"}));
    EXPECT_EQ(grid.rows, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(grid.rowStarts, (std::vector<std::int32_t>{0, 3, 1}));
    EXPECT_EQ(grid.rowEnds, (std::vector<std::int32_t>{1, 4, 3}));
    for (const auto& [row, col, value] : std::vector<std::tuple<int, int, double>>{{1, 1, 1}, {2, 2, 2}, {3, 1, 3}, {3, 3, 33}})
        EXPECT_EQ(grid.value(row, col), CellValue::number(value)) << row << "," << col;
    EXPECT_EQ(grid.cell(3, 2), nullptr);
    EXPECT_EQ(grid.cell(4, 1), nullptr);
    EXPECT_TRUE(grid.value(9, 9).isEmpty());
    EXPECT_EQ(refsOf(grid.cellsInRow(3)), (std::vector<std::string>{"A3", "C3"}));
    EXPECT_TRUE(grid.cellsInRow(4).empty());
    EXPECT_EQ(grid.maxRow, 3);
    EXPECT_EQ(grid.maxCol, 3);
}

// The second element for row 5 takes over the index. A5 stays in cells, but it can no longer be
// found by address.
TEST(SheetGrid, ARepeatedRowOwnsOnlyItsLaterCells) {
    const Book book(worksheet(R"(<row r="5"><c r="A5"><v>1</v></c></row><row r="5"><c r="B5"><v>2</v></c></row>)"));
    const SheetGrid grid = book.load();
    EXPECT_EQ(grid.cells.size(), 2u);
    EXPECT_EQ(grid.rows, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(refsOf(grid.cellsInRow(5)), (std::vector<std::string>{"B5"}));
    EXPECT_EQ(grid.cell(5, 1), nullptr);
}

TEST(SheetGrid, PositionsOfCellsAndRowsWithoutUsableReferences) {
    // Rows without r count on; cells without r follow the previous cell; a bad r keeps the
    // expected place; a cell outside a row takes the current row. The inline string goes
    // through the builder, the others through the fast path.
    const Book book(worksheet(R"(<row><c><v>1</v></c><c r="D1"><v>2</v></c><c><v>3</v></c></row>)"
                              R"(<row r="x"><c r="9B" t="inlineStr"><is><r><t>a</t></r></is></c><c/></row>)"
                              R"(<row r="7"><c r="C7"/></row><x><c><v>8</v></c></x>)"));
    const SheetGrid grid = book.load();
    // Traced: A1, then D1 by its r, then E1 after D1. The row with r="x" counts on to 2, the bad
    // 9B keeps its expected A2, and the empty cell is B2. Row 7 gives C7, and the cell inside <x>
    // follows it as D7.
    EXPECT_EQ(refsOf(grid.cells), (std::vector<std::string>{"A1", "D1", "E1", "A2", "B2", "C7", "D7"}));
    EXPECT_EQ(grid.rows, (std::vector<std::int64_t>{1, 2, 7}));
    EXPECT_EQ(grid.value(2, 1), CellValue::string("a"));
}

// The off-sheet cell is dropped without moving the next cell. B2 arrives by its own r and the cell
// after it is C2, so maxCol stays 3.
TEST(SheetGrid, CellsWhoseReferenceLiesOutsideTheSheetAreLeftOutAndTakeNoOtherCellsPlace) {
    for (const char* r : {"XFE2", "AAAA2", "A0", "$B$0", "A1048577", "c99999999999"}) {
        const Book book(worksheet(std::string(R"(<row r="2"><c r="A2"><v>1</v></c><c r=")") + r +
                                  R"("><v>9</v></c><c r="B2"><v>2</v></c><c><v>3</v></c></row>)"));
        const SheetGrid grid = book.load();
        EXPECT_EQ(refsOf(grid.cells), (std::vector<std::string>{"A2", "B2", "C2"})) << r;
        EXPECT_EQ(grid.value(2, 2), CellValue::number(2)) << r;
        EXPECT_EQ(grid.maxCol, 3) << r;
    }
}

TEST(SheetGrid, CellsPlacedOutsideTheSheetByTheCellBeforeOrByTheirRowAreLeftOut) {
    // A row number past 32 bits must not wrap round onto a row of the sheet either.
    const Book book(worksheet(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)"
                              R"(<row r="0"><c><v>3</v></c><c r="C3"><v>4</v></c></row>)"
                              R"(<row r="4294967298"><c><v>5</v></c></row><row r="1048577"><c><v>6</v></c></row>)"
                              R"(<row r="2"><c><v>7</v></c></row>)"));
    // Only rows 1 and 2 are started. Row 0, the row past 32 bits and row 1048577 are never
    // reported.
    std::vector<std::int64_t> started;
    auto rowStart = [&](std::int64_t row, bool) {
        started.push_back(row);
        return true;
    };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    SheetGrid::parsePart(*book.workbook, book.sheet(), {}, callbacks);
    EXPECT_EQ(started, (std::vector<std::int64_t>{1, 2}));

    const SheetGrid grid = book.load();
    // After XFD1 the next cell would be past the last column, so it is left out. Row 0 takes all
    // its cells with it, even the one naming C3. Row 2's cell lands on A2, and maxCol still
    // reaches the last column.
    EXPECT_EQ(refsOf(grid.cells), (std::vector<std::string>{"XFD1", "A2"}));
    EXPECT_EQ(grid.rows, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(grid.value(2, 1), CellValue::number(7));
    EXPECT_EQ(grid.maxCol, A1::maxColumns);
}

// hidden counts as 1 or true but not TRUE, 0 or a prefixed attribute. An empty hidden row is still
// recorded, while rows lists only rows that hold cells.
TEST(SheetGrid, HiddenRowsAreRecordedEvenWithoutCells) {
    const Book book(worksheet(R"(<row r="1" hidden="1"/><row r="2" hidden="true"><c r="A2"/></row>)"
                              R"(<row r="3" hidden="TRUE"><c r="A3"/></row><row r="4" hidden="0"/><row r="5" x:hidden="1"/>)"));
    const SheetGrid grid = book.load();
    EXPECT_EQ(grid.hiddenRows, (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(grid.rows, (std::vector<std::int64_t>{2, 3}));
}

// The cases show that maxRows counts row elements that hold cells, repeats included. The stop
// comes when a row with a new number starts after that count is reached, and truncatedAtRow is
// that row, even when it is empty. With unlimited, maxRows is ignored.
TEST(SheetGrid, PreviewStopsBeforeTheRowPastTheLimit) {
    const std::string rows = R"(<row r="1"><c r="A1"/></row><row r="2"/><row r="3"><c r="A3"/></row>)"
                             R"(<row r="3"><c r="B3"/></row><row r="4"><c r="A4"/></row><row r="5"><c r="A5"/></row>)";
    const Book book(worksheet(rows));
    const struct {
        std::int64_t maxRows;
        bool unlimited;
        std::vector<std::int64_t> rows;
        std::optional<std::int64_t> truncatedAt;
    } cases[] = {
        {2, false, {1, 3}, 4},          // an empty row does not count; row 3 again continues
        {1, false, {1}, 2},             // the next row started names the stop, empty or not
        {3, false, {1, 3}, 4},          // each occurrence of row 3 counts
        {4, false, {1, 3, 4}, 5},
        {5, false, {1, 3, 4, 5}, std::nullopt},
        {1, true, {1, 3, 4, 5}, std::nullopt},
    };
    for (const auto& c : cases) {
        const SheetGrid grid = book.load(10'000'000, c.maxRows, c.unlimited);
        EXPECT_EQ(grid.rows, c.rows) << c.maxRows;
        EXPECT_EQ(grid.truncatedAtRow, c.truncatedAt) << c.maxRows;
    }
}

TEST(SheetGrid, TooManyCellsFailsWithTheSheetsName) {
    const Book book(worksheet(R"(<row r="1"><c r="A1"/><c r="B1"/></row><row r="2"><c r="A2"/></row>)"));
    // Three cells fit a cap of three; a cap of two throws tooLarge with the sheet's name and the
    // cap in the message.
    EXPECT_EQ(book.load(3).cells.size(), 3u);
    try {
        book.load(2);
        FAIL() << "loaded past the limit";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::tooLarge);
        EXPECT_EQ(e.description(), "The sheet Data has more than 2 cells; it is too large for this operation. "
                                   "Split it into smaller sheets or files first.");
    }
}

// D1 asks for si 1 before D2 gives its text, so D1 keeps empty text. A child gets its master's
// text shifted by its offset from the master, with absolute parts fixed. D3 is one row below D2,
// so $A$1+A1 becomes $A$1+A2. An unknown si leaves empty text, and a shared formula without si
// stays an ordinary formula.
TEST(SheetGrid, SharedFormulaChildrenGetTheMastersTextMoved) {
    const Book book(worksheet(R"(<row r="1"><c r="D1"><f t="shared" si="1"/></c></row>)"
                              R"(<row r="2"><c r="C2"><f t="shared" ref="C2:C4" si="0">A2+B2</f><v>3</v></c>)"
                              R"(<c r="D2"><f t="shared" si="1">$A$1+A1</f></c></row>)"
                              R"(<row r="3"><c r="C3"><f t="shared" si="0"/><v>5</v></c><c r="D3"><f t="shared" si="1"/></c></row>)"
                              R"(<row r="4"><c r="C4"><f t="shared" si="9"/></c><c r="D4"><f t="shared">A1</f></c></row>)"));
    std::vector<std::string> masters;
    auto onMaster = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
        masters.push_back(std::string(si) + "@" + std::to_string(row) + "," + std::to_string(col) + ":" + std::string(text));
    };
    SheetPartCallbacks callbacks;
    callbacks.sharedMaster = onMaster;
    SheetGrid::parsePart(*book.workbook, book.sheet(), {}, callbacks);
    // sharedMaster fires once for each master, in document order, with its si, row, column and
    // text.
    EXPECT_EQ(masters, (std::vector<std::string>{"0@2,3:A2+B2", "1@2,4:$A$1+A1"}));

    const SheetGrid grid = book.load();
    const struct {
        int row, col;
        const char* text;
    } cases[] = {
        {1, 4, ""},          // before its master
        {2, 3, "A2+B2"},     // the master itself
        {3, 3, "A3+B3"},
        {3, 4, "$A$1+A2"},
        {4, 3, ""},          // no such master
        {4, 4, "A1"},        // shared without si: an ordinary formula
    };
    for (const auto& c : cases) {
        const Cell* cell = grid.cell(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->formula(), nullptr);
        EXPECT_EQ(cell->formula()->text, c.text) << c.row << "," << c.col;
    }
    // The child keeps its shared type and si, but it has no ref.
    EXPECT_EQ(TestSupport::describeCell(*grid.cell(3, 3)), "r3 c3 s0 t0 v'5' f'A3+B3' ft'shared' ref(none) si'0'");
}

// Going from the master B2 to the child A2 is one column left, which would move A1 into column 0.
// The shift fails, and the child keeps empty text rather than a wrong formula.
TEST(SheetGrid, ASharedChildThatWouldLeaveTheSheetKeepsItsEmptyText) {
    const Book book(worksheet(R"(<row r="2"><c r="B2"><f t="shared" ref="A1:B2" si="0">A1</f></c></row>)"
                              R"(<row r="2"><c r="A2"><f t="shared" si="0"/></c></row>)"));
    const SheetGrid grid = book.load();
    EXPECT_EQ(grid.cell(2, 1)->formula()->text, "");
}

// The reversed B2:A1 becomes rows 1 to 2 and columns 1 to 2, C1: is skipped, and D4 becomes a
// one-cell range. Merges create no cells and leave maxRow at 0.
TEST(SheetGrid, MergedRangesInDocumentOrderSkippingBadRefs) {
    const Book book(worksheet("", "", R"(<mergeCells><mergeCell ref="B2:A1"/><mergeCell ref="C1:"/><mergeCell ref="D4"/></mergeCells>)"));
    const SheetGrid grid = book.load();
    EXPECT_EQ(grid.merges, (std::vector<CellRange>{{1, 1, 2, 2}, {4, 4, 4, 4}}));
    EXPECT_TRUE(grid.cells.empty());
    EXPECT_EQ(grid.maxRow, 0);
}

// A rowStart that returns false skips that row's cells and its rowEnd, inline string included,
// while later rows read on. An exception thrown by a callback leaves parsePart unchanged.
TEST(SheetGrid, ReadingEndsWithCallbackErrorsAndSkipsRows) {
    const Book book(worksheet(R"(<row r="1"><c r="A1"/></row><row r="2"><c r="A2"/><c r="B2" t="inlineStr"><is><r><t>x</t></r></is></c></row>)"
                              R"(<row r="3"><c r="A3"/></row>)"));
    std::vector<std::string> seen;
    auto rowStart = [&](std::int64_t row, bool) { seen.push_back("start " + std::to_string(row)); return row != 2; };
    auto onCell = [&](Cell& c) { seen.push_back(CellAddr{c.row(), c.col()}.description()); };
    auto rowEnd = [&](std::int64_t row) { seen.push_back("end " + std::to_string(row)); };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    callbacks.cell = onCell;
    callbacks.rowEnd = rowEnd;
    SheetGrid::parsePart(*book.workbook, book.sheet(), {}, callbacks);
    EXPECT_EQ(seen, (std::vector<std::string>{"start 1", "A1", "end 1", "start 2", "start 3", "A3", "end 3"}));

    auto failing = [&](Cell&) { throw CorvalenError::unsupported("stop"); };
    SheetPartCallbacks throwing;
    throwing.cell = failing;
    EXPECT_THROW(SheetGrid::parsePart(*book.workbook, book.sheet(), {}, throwing), CorvalenError);
}

// A part cut off mid-row fails as corrupt, named by file and part.
TEST(SheetGrid, DamagedOrCancelledReadsFail) {
    const Book cut(R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c>)");
    try {
        cut.load();
        FAIL() << "an unfinished part loaded";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::corrupt("book.xlsx: xl/worksheets/sheet1.xml", "the XML ends early"));
    }
    // A real cancellation is not taken for the preview's stop, even in a preview.
    const Book book(worksheet(R"(<row r="1"><c r="A1"/></row><row r="2"><c r="A2"/></row>)"));
    auto cancel = [] { return true; };
    try {
        // maxCells 10, maxRows 1 and no unlimited make this a preview that would stop at row 2,
        // yet the always-true cancel check must still raise cancelled.
        SheetGrid::load(*book.workbook, book.sheet(), 10, 1, false, cancel);
        FAIL() << "a cancelled load returned";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
    }
}

// t="s" values index the shared strings from zero, so 1 reads the second item. Index 2 lies past
// the two items and reads empty. t="b" with 1 reads true.
TEST(SheetGrid, ValuesGoThroughTheSharedStrings) {
    const Book book(worksheet(R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>2</v></c><c r="C1" t="b"><v>1</v></c></row>)"),
                    {"zero", "one"});
    const SheetGrid grid = book.load();
    ASSERT_EQ(grid.sst->size(), 2u);
    EXPECT_EQ(grid.value(1, 1), CellValue::string("one"));
    EXPECT_TRUE(grid.value(1, 2).isEmpty());
    EXPECT_EQ(grid.value(1, 3), CellValue::boolean(true));
}

TEST(SheetGrid, GridsOfOneWorkbookShareItsOneStringTable) {
    const Book book(worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"), {"zero"});
    const SheetGrid first = book.load();
    const SheetGrid second = book.load();
    // Both grids point at the workbook's own string table, so loading a sheet never copies it.
    EXPECT_EQ(first.sst.get(), &book.workbook->sharedStrings());
    EXPECT_EQ(second.sst.get(), first.sst.get());
    EXPECT_EQ(second.value(1, 1), CellValue::string("zero"));
}

TEST(SheetGrid, AStringTableTheZipReaderSetAsideFailsTheLoad) {
    // Its cells would otherwise all read as blanks.
    WorkbookPackage p = WorkbookPackage::minimal({"Data"});
    p.set("xl/worksheets/sheet1.xml", worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"));
    p.set("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + Testing::mainNS + "\"><si><t>zero</t></si></sst>");
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                         {"rId2", "sharedStrings", "sharedStrings.xml"}}));
    Testing::RawZipBuilder zip = p.builder();
    // Changing the stored compression method of the string part makes the zip reader set that
    // entry aside. The load must then fail as corrupt, naming the part.
    for (Testing::RawEntry& e : zip.entries)
        if (e.name == "xl/sharedStrings.xml") e.method = 12;
    const TempDir dir;
    zip.writeTo(dir / "book.xlsx");
    const auto workbook = SourceWorkbook::open(dir / "book.xlsx");
    try {
        const SheetGrid grid = SheetGrid::load(*workbook, workbook->sheets().at(0), 10'000'000, 0, true);
        FAIL() << "loaded with A1 \"" << grid.value(1, 1).text() << "\"";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::corrupt("book.xlsx: xl/sharedStrings.xml", "unsupported compression"));
    }
}

// text formats a cell by the DateKind at its style index, using 1900 or 1904 dates. A whole serial
// gives a date, a fraction adds the time of day, and a duration of 1.5 days prints as 36 hours. A
// negative value outside the calendar, or a style index outside the kinds, falls back to the raw
// number. Text, boolean and error types keep their own text, and an empty cell gives an empty
// string.
TEST(SheetGrid, TextByDateKindOfTheCellsStyle) {
    using K = NumFmt::DateKind;
    const std::vector<K> kinds = {K::none, K::date, K::time, K::duration};
    SheetGrid grid;
    grid.sst = std::make_shared<const SharedStringList>();
    // Builds a cell at A1 with the given style, raw value and type attribute.
    auto cell = [](int style, const char* v, const char* type = "") {
        Cell c(1, 1);
        c.styleS = style;
        c.setTypeAttribute(type);
        c.v = v;
        return c;
    };
    const struct {
        Cell cell;
        bool date1904;
        const char* text;
    } cases[] = {
        {cell(0, "45000.5"), false, "45000.5"},
        {cell(1, "45000"), false, "2023-03-15"},
        {cell(1, "45000.5", "n"), false, "2023-03-15 12:00:00"},
        {cell(1, "0"), true, "1904-01-01"},
        {cell(1, "-1"), false, "-1"},                  // outside the calendar
        {cell(2, "0.75"), false, "18:00:00"},
        {cell(3, "1.5"), false, "36:00:00"},
        {cell(3, "-1"), false, "-1"},
        {cell(4, "45000"), false, "45000"},            // style past the kinds
        {cell(-1, "45000"), false, "45000"},
        {cell(1, "45000", "str"), false, "45000"},     // a formula's text result
        {cell(1, "1", "b"), false, "TRUE"},
        {cell(1, "#N/A", "e"), false, "#N/A"},
        {Cell(1, 1), false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.text(c.cell, kinds, c.date1904), c.text) << TestSupport::describeCell(c.cell);
}

// The cases show that reservation takes the smallest of the dimension's cell count, maxCells,
// maxRows times the dimension's columns in a preview, and the part size at four bytes a cell. If
// that is still past twelve million, it reserves nothing; no dimension reserves nothing too.
// A1:J100 in a 400-byte part reserves 100, not 1000.
TEST(SheetGrid, ReservationNeverTrustsTheDimensionBeyondThePartsSize) {
    const auto range = [](const char* ref) { return A1::parseRange(ref); };
    const struct {
        std::optional<CellRange> dimension;
        std::int64_t partBytes, maxCells, maxRows;
        bool unlimited;
        std::int64_t expected;
    } cases[] = {
        {range("A1:J100"), 1 << 20, 10'000'000, 0, true, 1000},
        {range("A1:J100"), 1 << 20, 500, 0, true, 500},
        {range("A1:J100"), 1 << 20, 10'000'000, 20, false, 200},
        {range("A1:J100"), 400, 10'000'000, 0, true, 100},                // 4 bytes a cell at the least
        {range("A1:XFD1048576"), 4000, 10'000'000, 0, true, 1000},
        {range("A1:XFD1048576"), std::int64_t{1} << 40, 20'000'000, 0, true, 0}, // past 12,000,000: nothing
        {range("A1:J100"), 3, 10'000'000, 0, true, 0},
        {std::nullopt, 1 << 20, 10'000'000, 0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetGrid::reservation(c.dimension, c.partBytes, c.maxCells, c.maxRows, c.unlimited), c.expected);

    // A small part declaring the whole sheet reserves for what it can hold, not for ten million cells.
    const Book book(worksheet(R"(<row r="1"><c r="A1"/></row>)", R"(<dimension ref="A1:XFD1048576"/>)"));
    const SheetGrid grid = book.load();
    EXPECT_EQ(grid.cells.size(), 1u);
    EXPECT_LT(grid.cells.capacity(), 1000u);
    EXPECT_GE(grid.cells.capacity(), 1u);
}

// The parser is driven directly, with fastCells on and the reader's skipSignal attached. One feed
// of the rows warms the buffers, after which ten more feeds must allocate nothing. Eleven feeds of
// 50 rows with four cells each give 2200 cells and 550 row ends.
TEST(SheetGrid, TheStreamingReaderAllocatesNothingPerCommonCell) {
    // Rows of shared strings, numbers, styled cells and cells without r; the callbacks keep nothing.
    std::string rows;
    for (int r = 1; r <= 50; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + n + "</v></c><c s=\"3\"><v>0.30000000000000004</v></c>"
                "<c r=\"C" + n + "\" t=\"b\"><v>1</v></c><c/></row>";
    }
    std::size_t cells = 0, ends = 0;
    auto onCell = [&](Cell&) { ++cells; };
    auto onRowEnd = [&](std::int64_t) { ++ends; };
    SheetPartCallbacks callbacks;
    callbacks.cell = onCell;
    callbacks.rowEnd = onRowEnd;
    SheetPartReader reader(callbacks);
    XMLPushParser parser("t", reader);
    parser.fastCells = true;
    parser.skipSignal = &reader.skipSignal;
    parser.feed(std::string_view("<worksheet><sheetData>"));
    parser.feed(rows); // warms the buffers
    const std::size_t before = TestSupport::allocationCount();
    for (int k = 0; k < 10; ++k) parser.feed(rows);
    const std::size_t after = TestSupport::allocationCount();
    parser.feed(std::string_view("</sheetData></worksheet>"));
    parser.finish();
    EXPECT_EQ(cells, 11u * 200u);
    EXPECT_EQ(ends, 11u * 50u);
    EXPECT_EQ(after - before, 0u);
}

TEST(SheetGrid, AReadOnlyCalleeGetsEveryCellWhereACopyingCalleeGetsIt) {
    // Fast-path cells with and without r, cells the fast path leaves to the builder, a cell naming
    // another row, one outside the sheet, a skipped row and shared formulas.
    const Book book(worksheet(R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c><v>7</v></c><c r="D2" s="3"><v>1.5</v></c>)"
                              R"(<c cm="1"><v>8</v></c><c r="XFE2"><v>9</v></c><c r="G2" t="inlineStr"><is><t>x</t></is></c></row>)"
                              R"(<row><c r="B9" t="b"><v>1</v></c><c><f t="shared" ref="C3:C5" si="0">A3</f><v>2</v></c></row>)"
                              R"(<row r="4"><c r="A4"><v>5</v></c></row>)"
                              R"(<row r="5"><c r="C5"><f t="shared" si="0"/><v>4</v></c><c r="E5"><f>A1</f></c></row>)"));
    struct Run {
        std::vector<std::string> cells, masters;
    };
    // Each run reads the whole part, through cellView when view is true and through cell
    // otherwise; row 4 is skipped both times.
    auto read = [&](bool view) {
        Run run;
        auto describe = [&](const Cell& c) {
            run.cells.push_back(CellAddr{c.row(), c.col()}.description() + " s" + std::to_string(c.style()) + " t" +
                                std::to_string(c.tcode) + " v'" + std::string(c.v.view()) + "'" +
                                (c.formula() ? " f" : ""));
        };
        auto onCell = [&](Cell& c) { describe(c); };
        auto onView = [&](const Cell& c) { describe(c); };
        auto onRow = [](std::int64_t row, bool) { return row != 4; };
        auto onMaster = [&](std::string_view si, std::int64_t row, std::int64_t col, std::string_view text) {
            run.masters.push_back(std::string(si) + "@" + std::to_string(row) + "," + std::to_string(col) + ":" +
                                  std::string(text));
        };
        SheetPartCallbacks callbacks;
        if (view) callbacks.cellView = onView;
        else callbacks.cell = onCell;
        callbacks.rowStart = onRow;
        callbacks.sharedMaster = onMaster;
        SheetGrid::parsePart(*book.workbook, book.sheet(), {}, callbacks);
        return run;
    };
    const Run copied = read(false), lent = read(true);
    EXPECT_EQ(lent.cells, copied.cells);
    EXPECT_EQ(lent.masters, copied.masters);
    // The cm cell follows D2 as E2, XFE2 is dropped, and G2 keeps its r. The third row element has
    // no r and becomes row 3. B9 keeps the row it names, yet the next cell without r lands in C3,
    // taking its row element's row and the next column.
    EXPECT_EQ(copied.cells, (std::vector<std::string>{"A2 s0 t2 v'0'", "B2 s0 t0 v'7'", "D2 s3 t0 v'1.5'", "E2 s0 t0 v'8'",
                                                      "G2 s0 t6 v'x'", "B9 s0 t4 v'1'", "C3 s0 t0 v'2' f", "C5 s0 t0 v'4' f",
                                                      "E5 s0 t0 v'' f"}));
    EXPECT_EQ(copied.masters, (std::vector<std::string>{"0@3,3:A3"}));
}
