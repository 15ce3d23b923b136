/*
 * Tests for copying one source worksheet into an output workbook, checking the job that copySheet
 * returns and the output package the fixture builds when the copy is finished. Each test builds a
 * small source package, binds it through the fixture, calls copySheet (directly or through the
 * copy helper), then checks the job's output relationships, its relationship map and
 * configuration, and the report notes left on the output workbook. The fixture's wb is shared
 * state: notes collect on it across calls, and a sheet is registered on it only when its copy is
 * finished.
 */
#include "output/SheetCopyFixture.h"

#include "base/CorvalenError.h"
#include "workbook/RelType.h"

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

using SheetCopyTest = SheetCopyFixture;

// Prefix of the relationship types for threaded comments and persons, joined with a suffix in the
// threaded-comment test.
const std::string ms2017 = "http://schemas.microsoft.com/office/2017/10/relationships/";

TEST_F(SheetCopyTest, ASheetWithoutRelationshipsGivesAnEmptyJob) {
    // Minimal package with one sheet and no sheet relationships, so nothing is kept, dropped or
    // noted.
    SourceBinding& b = bind(open(WorkbookPackage::minimal({"Data"})));
    // The output name differs from the source name, so the job can be shown to keep both.
    const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "Out", {});
    EXPECT_EQ(job.part, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(job.outRels.items.empty());
    EXPECT_TRUE(job.cfg.relMap.empty());
    EXPECT_EQ(job.outName, "Out");
    EXPECT_EQ(job.sheet.name, "Data");
    EXPECT_TRUE(wb->notes().empty());
    // copySheet alone does not register the sheet; it appears in sheets() only after the job is
    // finished.
    EXPECT_TRUE(wb->sheets().empty()); // registered only when finished
}

// The source drawing part is numbered 5, but it is the first drawing written, so its output name
// becomes drawing1 while the sheet's r:id stays rId2.
TEST_F(SheetCopyTest, ADrawingGetsTheFirstOutputNameAndKeepsItsRelationshipId) {
    const std::string drawing = "<xdr:wsDr xmlns:xdr=\"" + drawingNS + "\"/>";
    SourceBinding& b = bind(open(package({"S"}, "<sheetData/><drawing r:id=\"rId2\"/>",
                                         {{"rId2", "drawing", "../drawings/drawing5.xml"}},
                                         {{"xl/drawings/drawing5.xml", drawing}})));
    const SheetCopyJob job = copy(b, b.src->sheets()[0]);
    ASSERT_EQ(job.outRels.items.size(), 1u);
    EXPECT_EQ(job.outRels.items[0].id, "rId2");
    EXPECT_EQ(job.outRels.items[0].target, "../drawings/drawing1.xml");
    // A kept relationship maps to its own id, so the sheet XML needs no rewrite of r:id.
    EXPECT_EQ(job.cfg.relMap.at("rId2"), std::optional<std::string>("rId2"));
    // Finishing writes the job into a package, so the parts, content types and sheet relationships
    // can be read back.
    auto zip = finished();
    EXPECT_TRUE(zip->contains("xl/drawings/drawing1.xml"));
    EXPECT_TRUE(contains(zip->data("xl/worksheets/sheet1.xml", 1 << 20), "<drawing r:id=\"rId2\"/>"));
    // The renamed drawing needs its own content type override under its new part name.
    EXPECT_TRUE(contains(zip->data("[Content_Types].xml", 1 << 20),
                         "<Override PartName=\"/xl/drawings/drawing1.xml\" "
                         "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"));
    // Parsing against the sheet's part resolves the relative target ../drawings/drawing1.xml to
    // the full part name checked below.
    const Relationships rels =
        Relationships::parse(zip->data("xl/worksheets/_rels/sheet1.xml.rels", 1 << 20), "rels", "xl/worksheets/sheet1.xml");
    ASSERT_EQ(rels.items.size(), 1u);
    EXPECT_EQ(rels.items[0].part, std::optional<std::string>("xl/drawings/drawing1.xml"));
}

// Each relationship's fate: the kept ones keep their id and target, every other one maps to no id,
// and each kind of dropped content gives one note.
TEST_F(SheetCopyTest, EveryRelationshipIsKeptOrDroppedWithTheNoteOfItsKind) {
    // The same pivot definition is stored under two parts, so two pivot relationships share the
    // name 'Sales pivot'.
    const std::string pivot = std::string("<pivotTableDefinition xmlns=\"") + mainNS + "\" name=\"Sales pivot\"/>";
    const std::string inner = "<sheetData/>";
    SourceBinding& b = bind(open(package(
        {"S"}, inner,
        {{"rId1", "hyperlink", "https://example.com/a", "External"},
         {"rId2", "hyperlink", "mailto:someone@example.com", "External"},
         {"rId3", "hyperlink", "javascript:alert(1)", "External"},
         {"rId4", "hyperlink", "reports/file.pdf", "External"},
         {"rId5", "oleObject", "file:///c:/x.bin", "External"},
         {"rId6", "printerSettings", "../printerSettings/printerSettings1.bin"},
         {"rId7", "pivotTable", "../pivotTables/pivotTable1.xml"},
         {"rId8", "pivotTable", "../pivotTables/pivotTable2.xml"},
         {"rId9", "pivotTable", "../pivotTables/broken.xml"},
         {"rId10", "http://schemas.microsoft.com/office/2007/relationships/slicer", "../slicers/slicer1.xml"},
         {"rId11", "http://schemas.microsoft.com/office/2011/relationships/timeline", "../timelines/timeline1.xml"},
         {"rId12", "../missing.xml", "../nowhere/missing.xml"},
         {"rId13", "customXml", "../custom/item.xml"}},
        {{"xl/printerSettings/printerSettings1.bin", "bin"},
         {"xl/pivotTables/pivotTable1.xml", pivot},
         {"xl/pivotTables/pivotTable2.xml", pivot},
         {"xl/pivotTables/broken.xml", "<pivotTableDefinition"},
         {"xl/slicers/slicer1.xml", "<x/>"},
         {"xl/timelines/timeline1.xml", "<x/>"},
         {"xl/custom/item.xml", "<x/>"}})));
    // Only the web and mail hyperlinks survive; the javascript:, relative external and file:
    // targets, the internal parts, the target that does not exist and the part that does not parse
    // are all dropped.
    const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "S", {});
    ASSERT_EQ(job.outRels.items.size(), 2u);
    EXPECT_EQ(job.outRels.items[0].id, "rId1");
    EXPECT_EQ(job.outRels.items[0].target, "https://example.com/a");
    EXPECT_TRUE(job.outRels.items[0].external);
    EXPECT_EQ(job.outRels.items[1].target, "mailto:someone@example.com");
    // The map holds all 13 source ids, kept or not, so every r:id in the sheet can be looked up.
    EXPECT_EQ(job.cfg.relMap.size(), 13u);
    for (int i = 3; i <= 13; ++i) EXPECT_EQ(job.cfg.relMap.at("rId" + std::to_string(i)), std::nullopt) << i;
    // Eight notes for eleven dropped relationships: the two pivots with the same name give one
    // named note, while the pivot part that does not parse gives the generic pivot note.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "Pivot table 'Sales pivot' was not copied. Corvalen copies the cells it shows as plain values, but "
                  "not the pivot itself. Recreate it in Excel from the data.",
                  "Not copied: a part of type customXml.",
                  "Not copied: an external link target.",
                  "Hyperlinks that start with javascript: were not copied, because they can open local files or "
                  "other programs. Only web and mail links are kept.",
                  "Not copied: links to files and folders.",
                  "Not copied: pivot tables.",
                  "Printer settings were not copied (paper size and margins are kept).",
                  "Slicers and timelines were not copied. Add them again in Excel after recreating the pivot or table."}));
    // Every dropped-content note names the sheet it came from and carries the dropped severity.
    for (const ReportNote& n : wb->notes()) {
        EXPECT_EQ(n.sheet, std::optional<std::string>("S"));
        EXPECT_EQ(n.severity, ReportNote::Severity::dropped);
    }
}

// The comments part does not parse, yet the note about threaded comments is still the converted
// one and is the only note.
TEST_F(SheetCopyTest, ThreadedCommentsGiveTheConvertedNoteWhateverBecameOfTheComments) {
    SourceBinding& b = bind(open(package({"S"}, "<sheetData/>",
                                         {{"rId1", "comments", "../comments1.xml"},
                                          {"rId2", ms2017 + "threadedComment", "../threadedComments/t1.xml"},
                                          {"rId3", ms2017 + "person", "../persons/person.xml"}},
                                         {{"xl/comments1.xml", "<comments"}, // does not parse
                                          {"xl/threadedComments/t1.xml", "<x/>"},
                                          {"xl/persons/person.xml", "<x/>"}})));
    const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "S", {});
    // Neither the threaded comment part nor the person part is carried as a relationship of the
    // output sheet.
    EXPECT_TRUE(job.outRels.items.empty());
    ASSERT_EQ(wb->notes().size(), 1u);
    EXPECT_EQ(wb->notes()[0].severity, ReportNote::Severity::converted);
    EXPECT_EQ(wb->notes()[0].message,
              "Threaded comments became plain notes. The text of each thread is kept inside the note; the replies are "
              "no longer threaded.");
}

// With both drop options set, drawings and tables give one note per kind, even though there are
// two tables.
TEST_F(SheetCopyTest, DroppedDrawingsAndTablesAreNotedAsKinds) {
    SourceBinding& b = bind(open(package({"S"}, "<sheetData/>",
                                         {{"rId1", "drawing", "../drawings/drawing1.xml"},
                                          {"rId2", "table", "../tables/table1.xml"},
                                          {"rId3", "table", "../tables/table2.xml"}},
                                         {{"xl/drawings/drawing1.xml", "<x/>"},
                                          {"xl/tables/table1.xml", "<x/>"},
                                          {"xl/tables/table2.xml", "<x/>"}})));
    CopyOptions options;
    options.dropDrawings = true;
    options.dropTables = true;
    const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "S", options);
    EXPECT_TRUE(job.outRels.items.empty());
    // Nothing is copied into the output, so the dropped parts leave no output part behind.
    EXPECT_TRUE(wb->copied().empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "Tables on this sheet became plain ranges. Cell formatting is kept; table features "
                              "(filter buttons, banded styles, formulas that use column names) are not.",
                              "Images and charts on this sheet were not copied."}));
}

// One image part is present but flagged as encrypted; the other is named in the relationships but
// absent from the package.
TEST_F(SheetCopyTest, AMissingPartIsNotedOnlyWhenTheReaderSetItAside) {
    WorkbookPackage p = package({"S"}, "<sheetData/>",
                                {{"rId1", "image", "../media/image1.png"}, {"rId2", "image", "../media/gone.png"}},
                                {{"xl/media/image1.png", "PNG"}}, "<Default Extension=\"png\" ContentType=\"image/png\"/>");
    RawZipBuilder zip = p.builder();
    for (RawEntry& e : zip.entries)
        if (e.name == "xl/media/image1.png") e.flags = 1, e.localFlags = 1; // encrypted: set aside
    SourceBinding& b = bind(open(zip));
    // Opening the package already added a note for the set-aside entry; taking it here leaves only
    // the notes from copySheet.
    wb->takeNotes(); // the binding's own note about the entry
    const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "S", {});
    EXPECT_TRUE(job.outRels.items.empty());
    // Both image ids still get map entries although neither is kept.
    EXPECT_EQ(job.cfg.relMap.size(), 2u);
    // Only the set-aside part gives a warning; the part that was never in the package gives none.
    ASSERT_EQ(wb->notes().size(), 1u);
    EXPECT_EQ(wb->notes()[0].severity, ReportNote::Severity::warning);
    EXPECT_EQ(wb->notes()[0].message,
              "A part this sheet uses (xl/media/image1.png) could not be read (encrypted entry) and was not copied.");
}

TEST_F(SheetCopyTest, OnlyTheFirstVisibleSheetHasItsTabSelectedAndPartsFollowTheRegisteredSheets) {
    WorkbookPackage p = WorkbookPackage::minimal({"Hidden", "First", "Second"});
    std::string& book = p.at("xl/workbook.xml");
    // The 13 characters of name="Hidden" are replaced, so the first sheet gains state="hidden".
    book.replace(book.find("name=\"Hidden\""), 13, "name=\"Hidden\" state=\"hidden\"");
    SourceBinding& b = bind(open(p));
    std::vector<std::string> parts;
    std::vector<std::optional<bool>> selected;
    // Each sheet is copied through the helper, so it is registered before the next one is copied,
    // and part numbers count up from sheet1.
    for (const SheetRef& sheet : b.src->sheets()) {
        const SheetCopyJob job = copy(b, sheet);
        parts.push_back(job.part);
        selected.push_back(job.cfg.tabSelected);
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                               "xl/worksheets/sheet3.xml"}));
    // The hidden sheet comes first, so the tab selection passes to the second sheet, the first
    // visible one, and only that one is selected.
    EXPECT_EQ(selected, (std::vector<std::optional<bool>>{false, true, false}));
    EXPECT_EQ(wb->sheets()[0].state, "hidden");
    EXPECT_EQ(wb->sheets()[1].state, "visible");
}

// Shared formula with master A1, si 0 and text B1, followed by A2 that uses it, so a moved grid
// has a master to find.
TEST_F(SheetCopyTest, TheConfigurationFollowsTheGridAndTheBinding) {
    const std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">B1</f><v>1</v></c></row>"
                              "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row></sheetData>";
    SourceBinding& b = bind(open(package({"Data"}, sheet, {})));
    // The rename set on the binding must reach the job's formula context.
    b.formulaCtx.renames["other"] = "Other (2)";

    // With no grid change, no extensions are dropped, no shared masters are scanned and no grid
    // map is added.
    const SheetCopyJob same = wb->copySheet(b, b.src->sheets()[0], "Data", {});
    EXPECT_FALSE(same.cfg.dropAllExtensions);
    EXPECT_TRUE(same.cfg.sharedMasters.empty());
    EXPECT_TRUE(same.cfg.formulaCtx.gridMaps.empty());
    EXPECT_EQ(same.cfg.formulaCtx.renames.at("other"), "Other (2)");
    EXPECT_TRUE(same.cfg.dateKinds.empty());
    // The shared-string callbacks and the cancel check are all set on the configuration.
    EXPECT_TRUE(same.cfg.sstMap && same.cfg.sstAddPlain && same.cfg.sstAddRaw && same.cfg.cancelled);

    CopyOptions moved;
    moved.grid.rows = AxisMap::offset(5, 1);
    // A moved grid drops all extensions, scans the sheet's shared masters and adds a grid map
    // under the lower-cased sheet name.
    const SheetCopyJob scanned = wb->copySheet(b, b.src->sheets()[0], "Data", moved);
    EXPECT_TRUE(scanned.cfg.dropAllExtensions);
    ASSERT_EQ(scanned.cfg.sharedMasters.size(), 1u);
    EXPECT_EQ(scanned.cfg.sharedMasters.at("0").text, "B1");
    EXPECT_TRUE(scanned.cfg.formulaCtx.gridMaps.contains("data"));
    // The grid map goes into the job's own copy of the formula context, not into the binding's.
    EXPECT_TRUE(b.formulaCtx.gridMaps.empty()); // the binding's context stays as it was

    // Masters passed in the options replace the scan, so only id 7 is present, not the 0 found in
    // the sheet.
    moved.sharedMasters = SharedMasters{{"7", SharedMaster{3, 3, "C3"}}};
    const SheetCopyJob given = wb->copySheet(b, b.src->sheets()[0], "Data", moved);
    ASSERT_EQ(given.cfg.sharedMasters.size(), 1u);
    EXPECT_TRUE(given.cfg.sharedMasters.contains("7"));
}

TEST_F(SheetCopyTest, ASourceInTheOtherDateSystemCarriesItsDateKinds) {
    WorkbookPackage p = WorkbookPackage::minimal({"S"});
    std::string& book = p.at("xl/workbook.xml");
    // date1904 puts the source in the other date system.
    book.insert(book.find("<sheets>"), "<workbookPr date1904=\"1\"/>");
    // Two cell formats: the first uses format 0 and the second format 14 with applyNumberFormat,
    // which the test below expects to be read as none and date.
    p.set("xl/styles.xml", std::string("<styleSheet xmlns=\"") + mainNS + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                               "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    // The styles part is reachable only through a workbook relationship, so one is added next to
    // the worksheet.
    p.at("xl/_rels/workbook.xml.rels") = relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId9", "styles", "styles.xml"}});
    SourceBinding& b = bind(open(p));
    const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "S", {});
    // 1462 is the day gap between the 1900 and 1904 date systems, carried so date serials can be
    // shifted.
    EXPECT_EQ(job.cfg.date1904Shift, 1462);
    EXPECT_EQ(job.cfg.dateKinds, (std::vector<NumFmt::DateKind>{NumFmt::DateKind::none, NumFmt::DateKind::date}));
}

TEST_F(SheetCopyTest, ACancelledOutputStopsBeforeTheCopy) {
    SourceBinding& b = bind(open(WorkbookPackage::minimal({"S"})));
    // The cancel check always answers true, so copySheet must throw before any copy work.
    wb->setCancelled([] { return true; });
    try {
        wb->copySheet(b, b.src->sheets()[0], "S", {});
        FAIL() << "no error";
    } catch (const CorvalenError& error) {
        // The error must equal the cancelled error, not just be of the same type.
        EXPECT_EQ(error, CorvalenError::cancelled());
    }
}

} // namespace
