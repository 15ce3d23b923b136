/*
 * Tests SharedFormulaScan::scan. It reads a sheet part and records, for each shared-formula si,
 * the row, column and text of the shared formula that carries text. scanSheetData wraps the given
 * sheetData in a one-sheet package named Data, writes it to a temporary file and scans that
 * sheet's part.
 */
#include "sheet/SharedFormulaScan.h"

#include "support/WorkbookPackage.h"
#include "workbook/SourceWorkbook.h"

#include <gtest/gtest.h>

#include <string>

using namespace Corvalen;
using Corvalen::Testing::TempDir;
using Corvalen::Testing::WorkbookPackage;

namespace {

SharedMasters scanSheetData(const std::string& sheetData) {
    TempDir dir;
    WorkbookPackage p = WorkbookPackage::minimal({"Data"});
    p.set("xl/worksheets/sheet1.xml",
          std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + sheetData + "</sheetData></worksheet>");
    p.writeTo(dir / "book.xlsx");
    const auto workbook = SourceWorkbook::open(dir / "book.xlsx");
    return SharedFormulaScan::scan(*workbook, workbook->sheets().at(0).part);
}

} // namespace

// Cells and rows without r take the next place, so the text-carrying si 1 is C2 and si 2 is F3.
// The later master of si 0 at E3 replaces B2. The textless si 1 child records nothing.
TEST(SharedFormulaScan, MastersArePlacedLikeTheirCellsAndTheLaterOfTwoWins) {
    // The comment keeps the second master off the parser's fast path.
    const SharedMasters masters = scanSheetData(
        R"(<row r="2"><c r="B2"><f t="shared" ref="B2:B9" si="0">A2*2</f><v>1</v></c>)"
        R"(<c><!----><f t="shared" ref="C2:C9" si="1">A2+1</f></c><c><f t="shared" si="1"/></c></row>)"
        R"(<row><c r="E3"><f t="shared" ref="E3:E9" si="0">A3</f></c><c><f si="2" t="shared">A3</f></c></row>)");
    EXPECT_EQ(masters, (SharedMasters{{"0", {3, 5, "A3"}}, {"1", {2, 3, "A2+1"}}, {"2", {3, 6, "A3"}}}));
}

TEST(SharedFormulaScan, MastersOutsideTheSheetAreNotRecorded) {
    // Their cells are dropped; a master recorded at a made-up place would move its children's
    // formulas wrongly.
    const SharedMasters masters = scanSheetData(
        R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1</f></c>)"
        R"(<c r="XFE1"><f t="shared" ref="XFE1:XFE3" si="1">B1</f></c><c><f t="shared" si="2">C1</f></c></row>)"
        R"(<row r="0"><c><f t="shared" si="3">D1</f></c></row>)"
        R"(<row r="2"><c r="A0"><f t="shared" si="4">E1</f></c><c><f t="shared" si="5">F1</f></c></row>)");
    // XFE1 lies past the last column, and the cell after it would too. Row 0 and the cell A0 are
    // off the sheet. The cell after the bad A0 keeps its expected place, row 2 column 2, so si 5
    // survives.
    EXPECT_EQ(masters, (SharedMasters{{"0", {1, 1, "B1"}}, {"5", {2, 2, "F1"}}}));
}
