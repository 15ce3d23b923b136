/*
 * Tests WorkbookInspection, which opens a spreadsheet package and reports its sheets in workbook
 * order. For each sheet it gives the state, whether it is a worksheet, and its dimension and
 * approximate row count. It also reports a sorted list of features, each listed once, a
 * macro-enabled flag and any opening error. Each test starts from a minimal WorkbookPackage,
 * replaces parts with set, writes the result into the fixture's directory and inspects that file.
 * The last test drives scanDimension and the EstimateRows handler directly to show that the
 * dimension is read without parsing the whole sheet.
 */
#include "workbook/WorkbookInspection.h"

#include "support/WorkbookPackage.h"
#include "workbook/OPCPackage.h"
#include "support/ErrorPrinting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using Corvalen::CorvalenError;
using Corvalen::OPCPackage;
using Corvalen::WorkbookInspection;
using namespace Corvalen::Testing;

namespace {

// Wraps inner markup in a worksheet root in the spreadsheet main namespace.
std::string sheet(const std::string& inner) { return std::string("<worksheet xmlns='") + mainNS + "'>" + inner + "</worksheet>"; }

class WorkbookInspectionTest : public ::testing::Test {
protected:
    // Holds every file the fixture's tests write and inspect.
    TempDir dir;

    // The file is written first and then inspected by path; the name given here is what
    // result.file reports.
    WorkbookInspection inspect(const WorkbookPackage& p, const std::string& name = "book.xlsx") {
        p.writeTo(dir / name);
        return WorkbookInspection::inspect(dir / name);
    }
};

TEST_F(WorkbookInspectionTest, SheetsOfEveryKindAreListedInWorkbookOrder) {
    WorkbookPackage p = WorkbookPackage::minimal({"Data", "Hidden"});
    // Workbook order (Data, Chart, Hidden) differs from sheetId order, and the result follows the
    // workbook order.
    p.set("xl/workbook.xml", workbookXML("<sheets><sheet name='Data' sheetId='1' r:id='rId1'/>"
                                         "<sheet name='Chart' sheetId='3' r:id='rId3'/>"
                                         "<sheet name='Hidden' sheetId='2' state='hidden' r:id='rId2'/></sheets>"));
    p.set("xl/_rels/workbook.xml.rels", relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                 {"rId2", "worksheet", "worksheets/sheet2.xml"},
                                                 {"rId3", "chartsheet", "chartsheets/sheet1.xml"}}));
    // This chartsheet has a dimension, but only worksheets report one.
    p.set("xl/chartsheets/sheet1.xml", "<chartsheet><dimension ref='A1:A9'/></chartsheet>");
    p.set("xl/worksheets/sheet1.xml", sheet("<sheetPr/><dimension ref='A1:D20'/><sheetData/>"));
    p.set("xl/worksheets/sheet2.xml", sheet("<sheetData/>"));
    const WorkbookInspection result = inspect(p);
    // Each Sheet is name, state, is-worksheet, dimension and approximate rows. A1:D20 spans rows 1
    // to 20, and the hidden sheet has no dimension element.
    const std::vector<WorkbookInspection::Sheet> expected = {
        {"Data", "visible", true, "A1:D20", 20},
        {"Chart", "visible", false, std::nullopt, std::nullopt},
        {"Hidden", "hidden", true, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(result.file, "book.xlsx");
    EXPECT_EQ(result.sheets, expected);
    // The chart tab is the only feature found.
    EXPECT_EQ(result.features, std::vector<std::string>{"chart sheets or other non-worksheet tabs"});
    EXPECT_FALSE(result.isMacroEnabled);
    EXPECT_EQ(result.error, std::nullopt);
}

TEST_F(WorkbookInspectionTest, TheDimensionGivesTheApproximateRowCount) {
    // Rows are the distance between the two row numbers plus one, in either order: C10:A2 gives
    // 10-2+1 = 9. A single cell counts 1 and $ signs are ignored. An unparsable ref keeps its text
    // but gives no count, and a prefixed dimension is matched by local name.
    struct Case {
        std::string xml;
        std::optional<std::string> dimension;
        std::optional<std::int64_t> rows;
    } cases[] = {
        {sheet("<dimension ref='A1'/><sheetData/>"), "A1", 1},
        {sheet("<dimension ref='B3:B3'/>"), "B3:B3", 1},
        {sheet("<dimension ref='$A$1:$C$5'/>"), "$A$1:$C$5", 5},
        {sheet("<dimension ref='C10:A2'/>"), "C10:A2", 9},
        {sheet("<dimension ref='not a range'/>"), "not a range", std::nullopt},
        {sheet("<dimension/><sheetData/>"), std::nullopt, std::nullopt},
        {sheet("<sheetData><row r='1'/></sheetData><dimension ref='A1:A5'/>"), std::nullopt, std::nullopt},
        {sheet("<x:dimension xmlns:x='y' ref='A1:A2'/>"), "A1:A2", 2},
        {"<worksheet><sheetPr", std::nullopt, std::nullopt},             // damaged before the dimension
        {sheet("<dimension ref='A1:A3'/><sheetData><oops"), "A1:A3", 3}, // damaged after it
        {"<!DOCTYPE x><worksheet/>", std::nullopt, std::nullopt},
    };
    // A dimension placed after sheetData is not picked up, and damage after the dimension still
    // leaves it readable. Damage before the dimension, or a DOCTYPE, gives neither value.
    for (const auto& c : cases) {
        WorkbookPackage p = WorkbookPackage::minimal();
        p.set("xl/worksheets/sheet1.xml", c.xml);
        const WorkbookInspection result = inspect(p);
        // The sheet is listed in every case, even when its part cannot be read.
        ASSERT_EQ(result.sheets.size(), 1u) << c.xml;
        EXPECT_EQ(result.sheets[0].dimension, c.dimension) << c.xml;
        EXPECT_EQ(result.sheets[0].approxRows, c.rows) << c.xml;
    }
}

TEST_F(WorkbookInspectionTest, FeaturesComeOnceEachAndSorted) {
    WorkbookPackage p = WorkbookPackage::minimal({"A", "B"});
    // lockStructure yields "workbook structure protection". Pivots are named both here and in
    // sheet1's relationships, yet "pivot tables" appears once.
    p.set("xl/workbook.xml", workbookXML("<workbookProtection lockStructure='1'/>"
                                         "<sheets><sheet name='A' sheetId='1' r:id='rId1'/>"
                                         "<sheet name='B' sheetId='2' r:id='rId2'/></sheets>"
                                         "<pivotCaches><pivotCache cacheId='1' r:id='rId5'/></pivotCaches>"));
    p.set("xl/_rels/workbook.xml.rels",
          relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                   {"rId2", "worksheet", "worksheets/sheet2.xml"},
                   {"rId3", "externalLink", "externalLinks/externalLink1.xml"},
                   {"rId4", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}}));
    // The ddeLink gives "DDE or OLE links", and the externalLink relationship itself gives "links
    // to other workbooks".
    p.set("xl/externalLinks/externalLink1.xml", "<externalLink><ddeLink/></externalLink>");
    p.set("xl/vbaProject.bin", "VBA");
    // The two table relationships produce a single "tables" entry, and the external hyperlink adds
    // no feature.
    p.set("xl/worksheets/_rels/sheet1.xml.rels",
          relsXML({{"rId1", "table", "../tables/table1.xml"},
                   {"rId2", "table", "../tables/table2.xml"},
                   {"rId3", "comments", "../comments1.xml"},
                   {"rId4", "pivotTable", "../pivotTables/pivotTable1.xml"},
                   {"rId5", "hyperlink", "https://example.com", "External"}}));
    p.set("xl/worksheets/_rels/sheet2.xml.rels",
          relsXML({{"rId1", "drawing", "../drawings/drawing1.xml"},
                   {"rId2", "http://schemas.microsoft.com/office/2006/relationships/activeXControl", "../x.xml"}}));
    const WorkbookInspection result = inspect(p);
    // The order is plain byte order, so the upper-case "DDE" sorts ahead of the lower-case
    // entries.
    EXPECT_EQ(result.features, (std::vector<std::string>{"DDE or OLE links", "comments", "drawings, images or charts",
                                                         "embedded objects or controls", "links to other workbooks",
                                                         "macros", "pivot tables", "tables",
                                                         "workbook structure protection"}));
    EXPECT_FALSE(result.isMacroEnabled); // a VBA project alone does not make the workbook macro-enabled
}

TEST_F(WorkbookInspectionTest, MacroEnabledIsTheContentTypeAlone) {
    WorkbookPackage p = WorkbookPackage::minimal();
    // at returns the part text by reference, so it can be edited in place.
    std::string& types = p.at("[Content_Types].xml");
    const std::string main = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    types.replace(types.find(main), main.size(), "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    const WorkbookInspection result = inspect(p, "book.xlsm");
    EXPECT_TRUE(result.isMacroEnabled);
    // The minimal package has no VBA project or other parts, so no feature is reported.
    EXPECT_TRUE(result.features.empty());
}

TEST_F(WorkbookInspectionTest, ADamagedSheetRelationshipsPartAddsNothing) {
    WorkbookPackage p = WorkbookPackage::minimal();
    // A truncated relationships part is skipped without an error, and the sheet still reports its
    // one row.
    p.set("xl/worksheets/_rels/sheet1.xml.rels", "<Relationships><Relationship Type='");
    const WorkbookInspection result = inspect(p);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_TRUE(result.features.empty());
    EXPECT_EQ(result.sheets.at(0).approxRows, 1);
}

TEST_F(WorkbookInspectionTest, FilesThatCannotBeOpenedKeepTheirErrorAndNothingElse) {
    // A 1024-byte buffer that opens with an eight-byte signature and carries the marker string at
    // offset 100; inspect reports it as encrypted.
    std::string compound(1024, '\0');
    const std::string signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    compound.replace(0, 8, signature);
    const std::string marker = std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    compound.replace(100, marker.size(), marker);
    std::ofstream(dir / "locked.xlsx", std::ios::binary) << compound;
    // A named pipe gives a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo((dir / "pipe.xlsx").c_str(), 0600), 0);
    struct Case {
        const char* name;
        CorvalenError error;
    } cases[] = {
        {"locked.xlsx", CorvalenError::encrypted("locked.xlsx")},
        {"pipe.xlsx", CorvalenError::cannotOpen("pipe.xlsx", "it is not a regular file")},
    };
    for (const auto& c : cases) {
        const WorkbookInspection result = WorkbookInspection::inspect(dir / c.name);
        // A failed open keeps only the file name and the error: no sheets, no features, and the
        // macro flag false.
        EXPECT_EQ(result, (WorkbookInspection{c.name, {}, {}, false, c.error})) << c.name;
    }
}

TEST_F(WorkbookInspectionTest, TheDimensionScanStopsAtTheProlog) {
    // A worksheet whose cell data is damaged far past its dimension: the scan never reaches it.
    std::string xml = sheet("<dimension ref='A1:A100000'/><sheetData>");
    // 100000 rows follow the dimension, and a truncated tag at the very end makes the sheet
    // damaged.
    for (int r = 1; r <= 100000; ++r) xml += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
    xml += "<broken";
    WorkbookPackage p = WorkbookPackage::minimal();
    p.set("xl/worksheets/sheet1.xml", xml);
    p.writeTo(dir / "big.xlsx");
    const OPCPackage pkg(dir / "big.xlsx");
    // The ref comes from the prolog despite the damaged tail, and a part that does not exist gives
    // nullopt.
    EXPECT_EQ(WorkbookInspection::scanDimension(pkg, "xl/worksheets/sheet1.xml"), "A1:A100000");
    EXPECT_EQ(WorkbookInspection::scanDimension(pkg, "xl/worksheets/none.xml"), std::nullopt);

    // Counts the bytes actually handed to the parser.
    std::size_t fed = 0;
    WorkbookInspection::EstimateRows handler;
    Corvalen::XMLPushParser parser("x", handler);
    auto feed = [&](OPCPackage::Chunk c) {
        fed += c.size();
        parser.feed(reinterpret_cast<const char*>(c.data()), c.size());
    };
    // Reading ends with an exception before the damaged tail is reached. The ref is already
    // captured, and fewer bytes were fed than the part holds.
    EXPECT_ANY_THROW(pkg.readPart("xl/worksheets/sheet1.xml", {}, feed));
    EXPECT_EQ(handler.ref, "A1:A100000");
    EXPECT_LT(fed, xml.size());
}

} // namespace
