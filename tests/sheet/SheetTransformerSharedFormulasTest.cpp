/*
 * Tests how the sheet transformer expands shared formula groups, and the scan that collects group
 * masters from a worksheet part. A shared child carries only si, so its formula is rebuilt from
 * the master recorded in cfg.sharedMasters. The master's text is shifted by the distance between
 * the two cells, then through the grid map. Groups stay shared under identity maps unless
 * expandShared is set. Under a moving map, each member is written as a plain formula or, failing
 * that, as its value.
 */
#include "sheet/SharedFormulaScan.h"
#include "sheet/SheetTransformer.h"

#include "support/SheetTransformRun.h"
#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// B2 is the master for B2:B4 with text A2*2; B3 and B4 hold only si 0 and their values.
const std::string group = "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" si=\"0\">A2*2</f><v>2</v></c></row>"
                          "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
                          "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>";

// The recorded master for si 0 is row 2, column 2 with its text, matching group's B2.
const SharedMasters groupMasters = {{"0", SharedMaster{2, 2, "A2*2"}}};

SheetTransformConfig config(const GridMap& grid) {
    SheetTransformConfig cfg("Sheet1", identityStyles());
    cfg.grid = grid;
    // formulaCtx gets the map only when it moves something, keyed by the lower-case sheet name.
    if (!grid.isIdentity()) cfg.formulaCtx.gridMaps["sheet1"] = grid;
    cfg.sharedMasters = groupMasters;
    return cfg;
}

} // namespace

TEST(SheetTransformerSharedFormulasTest, GroupsAreExpandedFromSourcePositionsWhenRowsMove) {
    // Deleting row 1 moves each cell up one. B3's formula is the master's A2*2 shifted down one
    // row, A3*2, then mapped to A2*2 at B2. The master counts among the three expanded.
    const TransformOutput out = transform(sheetWithRows(group), config({AxisMap::deleted({1}), AxisMap::identity()}));
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"B1\"><f>A1*2</f><v>2</v></c></row>"
                                       "<row r=\"2\"><c r=\"B2\"><f>A2*2</f><v>4</v></c></row>"
                                       "<row r=\"3\"><c r=\"B3\"><f>A3*2</f><v>6</v></c></row>"));
    EXPECT_EQ(out.stats.sharedExpanded, 3);
    EXPECT_EQ(out.stats.formulasToValues, 0);
}

TEST(SheetTransformerSharedFormulasTest, GroupsStayUnderIdentityMapsUnlessExpansionIsAsked) {
    const TransformOutput kept = transform(sheetWithRows(group), config({}));
    // Under identity maps the group is written back as it came.
    EXPECT_EQ(sheetDataOf(kept.xml), sd(group));
    EXPECT_EQ(kept.stats.sharedExpanded, 0);

    SheetTransformConfig cfg = config({});
    cfg.expandShared = true;
    const TransformOutput expanded = transform(sheetWithRows(group), cfg);
    EXPECT_EQ(sheetDataOf(expanded.xml), sd("<row r=\"2\"><c r=\"B2\"><f>A2*2</f><v>2</v></c></row>"
                                            "<row r=\"3\"><c r=\"B3\"><f>A3*2</f><v>4</v></c></row>"
                                            "<row r=\"4\"><c r=\"B4\"><f>A4*2</f><v>6</v></c></row>"));
    EXPECT_EQ(expanded.stats.sharedExpanded, 3);
}

TEST(SheetTransformerSharedFormulasTest, AKeptMasterThatBecameAValueTakesItsLaterChildrenWithIt) {
    const std::string rows = "<row r=\"1\"><c r=\"C1\"><f t=\"shared\" si=\"1\"/><v>0</v></c></row>"
                             "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" ref=\"C2:C3\" si=\"1\">Gone!A1</f><v>1</v></c></row>"
                             "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"1\"/><v>2</v></c>"
                             "<c r=\"D3\"><f t=\"shared\" ref=\"D3\" si=\"2\">A3</f><v>3</v></c></row>";
    SheetTransformConfig cfg = config({});
    cfg.formulaCtx.unavailable.insert("gone");
    const TransformOutput out = transform(sheetWithRows(rows), cfg);
    // C1 comes before its master and is left as a shared child. The master names an unavailable
    // sheet and becomes its value, and C3 after it follows, giving two in formulasToValues. D3's
    // own group, si 2, is untouched.
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"C1\"><f t=\"shared\" si=\"1\"/><v>0</v></c></row>"
                                       "<row r=\"2\"><c r=\"C2\"><v>1</v></c></row><row r=\"3\"><c r=\"C3\"><v>2</v></c>"
                                       "<c r=\"D3\"><f t=\"shared\" ref=\"D3\" si=\"2\">A3</f><v>3</v></c></row>"));
    EXPECT_EQ(out.stats.formulasToValues, 2);
}

TEST(SheetTransformerSharedFormulasTest, ChildrenWithoutAMasterOrMovedOffTheSheetKeepTheirValues) {
    // With offset(0, 1) the group must be expanded. With no master, the child keeps its value. A
    // master at row 5 holding A1 is two rows below B3, so the shifted reference would fall above
    // row 1 and the value is kept. A master recorded at B3 itself gives its text unchanged.
    struct Case {
        const char* name;
        SharedMasters masters;
        const char* expected;
        std::int64_t toValues, expanded;
    } const cases[] = {
        {"no master", {}, "<c r=\"B3\"><v>4</v></c>", 1, 0},
        {"shift leaves the sheet", {{"0", SharedMaster{5, 2, "A1*2"}}}, "<c r=\"B3\"><v>4</v></c>", 1, 0},
        {"at the master's own place", {{"0", SharedMaster{3, 2, "Z9+1"}}}, "<c r=\"B3\"><f>Z9+1</f><v>4</v></c>", 0, 1},
    };
    for (const Case& c : cases) {
        SheetTransformConfig cfg = config({AxisMap::offset(0, 1), AxisMap::identity()});
        cfg.sharedMasters = c.masters;
        const TransformOutput out =
            transform(sheetWithRows("<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"), cfg);
        EXPECT_EQ(sheetDataOf(out.xml), sd(std::string("<row r=\"3\">") + c.expected + "</row>")) << c.name;
        EXPECT_EQ(out.stats.formulasToValues, c.toValues) << c.name;
        EXPECT_EQ(out.stats.sharedExpanded, c.expanded) << c.name;
    }
}

TEST(SheetTransformerSharedFormulasTest, WithoutAStoredValueAGroupMemberStaysAsAPlainFormula) {
    SheetTransformConfig cfg = config({AxisMap::identity(), AxisMap::identity()});
    cfg.formulaCtx.unavailable.insert("gone");
    // The master names the unavailable sheet and no cell has a value. Both cells are written as
    // plain formulas, A2's shifted one row to Gone!B2, and counted as kept without a result.
    cfg.sharedMasters = {{"4", SharedMaster{1, 1, "Gone!B1"}}};
    const TransformOutput out = transform(
        sheetWithRows("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"4\">Gone!B1</f></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"4\"/></c></row>"),
        cfg);
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"A1\"><f>Gone!B1</f></c></row>"
                                       "<row r=\"2\"><c r=\"A2\"><f>Gone!B2</f></c></row>"));
    EXPECT_EQ(out.stats.formulasKeptNoResult, 2);
    EXPECT_EQ(out.stats.formulasToValues, 0);
}

TEST(SheetTransformerSharedFormulasTest, ScanFindsEveryMasterOfThePartAndTheLaterOfTwoWins) {
    TempDir dir;
    WorkbookPackage p = WorkbookPackage::minimal();
    // Row 3 has no r and follows row 2, and its cell without r after D3 is E3. So the later si 0
    // master LATER, at row 3, column 5, replaces B2's. The commented C2 is read through events and
    // still found. D3 has no text and G3 no si, so neither is a master.
    p.set("xl/worksheets/sheet1.xml",
          worksheet("<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2</f></c>"
                    "<c><!--read from events--><f t=\"shared\" si=\"1\" ref=\"C2\">A2+1</f></c></row>"
                    "<row><c r=\"D3\"><f t=\"shared\" si=\"0\"/></c><c><f t=\"shared\" si=\"0\">LATER</f></c>"
                    "<c r=\"G3\"><f t=\"shared\">NOSI</f></c></row></sheetData>"));
    p.writeTo(dir / "b.xlsx");
    const auto book = SourceWorkbook::open(dir / "b.xlsx");
    const SharedMasters masters = SharedFormulaScan::scan(*book, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(masters, (SharedMasters{{"0", SharedMaster{3, 5, "LATER"}}, {"1", SharedMaster{2, 3, "A2+1"}}}));

    // The unclosed row makes the part end early, and scan reports this as a CorvalenError.
    p.set("xl/worksheets/sheet1.xml", worksheet("<sheetData><row r=\"1\">"));
    p.writeTo(dir / "c.xlsx");
    const auto broken = SourceWorkbook::open(dir / "c.xlsx");
    try {
        SharedFormulaScan::scan(*broken, "xl/worksheets/sheet1.xml");
        FAIL() << "no error";
    } catch (const CorvalenError& e) {
        EXPECT_NE(e.description().find("the XML ends early"), std::string::npos) << e.description();
    }
}
