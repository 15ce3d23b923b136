/*
 * Exercises copying the parts a sheet points at: drawings with their charts and images, links on
 * pictures, tables, legacy note drawings, comments and threaded comments. Small builders put
 * together the XML of each part. A test packs these into a source workbook, binds it to the
 * fixture's output, copies a sheet, and checks the job, the notes and the finished zip. Some tests
 * inject damage by flipping a stored CRC. Others mark sheets unavailable or renamed, or pass a row
 * or column map through `CopyOptions`, to steer how references are rewritten.
 */
#include "output/SheetCopyFixture.h"

#include "base/CorvalenError.h"

#include <regex>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

using SheetCopyPartsTest = SheetCopyFixture;

// Adds the PNG default content type to the source's [Content_Types].xml.
const std::string pngType = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
// Registers the source chart part under its own name, chart3.xml.
const std::string chartType = "<Override PartName=\"/xl/charts/chart3.xml\" "
                              "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";

// Wraps `content` in a two-cell anchor from column 1, row 1 to column 4, row 9, with the
// clientData that ends an anchor.
std::string anchor(const std::string& content) {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
           "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" +
           content + "<xdr:clientData/></xdr:twoCellAnchor>";
}
// A chart frame whose chart is relationship rId1 of the drawing's relationships.
const std::string chartFrame = anchor("<xdr:graphicFrame><a:graphic><a:graphicData uri=\"" + cNS +
                                      "\"><c:chart r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame>");
// A picture whose image is embedded through relationship rId2.
const std::string picture =
    anchor("<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture\"/></xdr:nvPicPr><xdr:blipFill>"
           "<a:blip r:embed=\"rId2\"/></xdr:blipFill></xdr:pic>");

// A drawing root that declares every prefix the anchors above use: xdr, a, r and c.
std::string drawing(const std::string& anchors) {
    return "<xdr:wsDr xmlns:xdr=\"" + drawingNS + "\" xmlns:a=\"" + aNS + "\" xmlns:r=\"" + relNS + "\" xmlns:c=\"" +
           cNS + "\">" + anchors + "</xdr:wsDr>";
}

// A bar chart whose values come from `values` and, when given, categories from a multi-level reference.
std::string chart(const std::string& values, const std::string& categories = "") {
    // Categories are added only when given, as a multi-level string reference.
    std::string cat;
    if (!categories.empty()) cat = "<c:cat><c:multiLvlStrRef><c:f>" + categories + "</c:f></c:multiLvlStrRef></c:cat>";
    // One bar series with one cached point (value 4). The numCache gives a copy values to fall
    // back on when the reference cannot be kept.
    return "<c:chartSpace xmlns:c=\"" + cNS + "\"><c:chart><c:plotArea><c:barChart><c:ser><c:idx val=\"0\"/>"
           "<c:order val=\"0\"/>" + cat + "<c:val><c:numRef><c:f>" + values +
           "</c:f><c:numCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>4</c:v></c:pt></c:numCache></c:numRef>"
           "</c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
}

// A source whose sheets S1 and S2 both show one drawing with a chart and a picture.
WorkbookPackage sharedDrawingSource(const std::string& chartXML) {
    // The source numbers (drawing4, chart3, image7) differ from the output's, so renumbering to 1
    // shows in the results.
    WorkbookPackage p = SheetCopyFixture::package(
        {"S1", "S2"}, "<sheetData/><drawing r:id=\"rId1\"/>", {{"rId1", "drawing", "../drawings/drawing4.xml"}},
        {{"xl/drawings/drawing4.xml", drawing(chartFrame + picture)},
         {"xl/drawings/_rels/drawing4.xml.rels",
          relsXML({{"rId1", "chart", "../charts/chart3.xml"}, {"rId2", "image", "../media/image7.png"}})},
         {"xl/charts/chart3.xml", chartXML},
         {"xl/media/image7.png", "PNG!"}},
        pngType + chartType);
    // Sheet 2 gets sheet 1's XML and relationships, so both sheets point at the same drawing4.
    p.set("xl/worksheets/sheet2.xml", p.at("xl/worksheets/sheet1.xml"));
    p.set("xl/worksheets/_rels/sheet2.xml.rels", p.at("xl/worksheets/_rels/sheet1.xml.rels"));
    return p;
}

// Two sheets that point at one drawing end with one drawing, one chart and one image in the
// output, all renumbered to 1.
TEST_F(SheetCopyPartsTest, SheetsSharingADrawingShareOneCopyOfItAndOfWhatItShows) {
    SourceBinding& b = bind(open(sharedDrawingSource(chart("S1!$A$1"))));
    const SheetCopyJob first = copy(b, b.src->sheets()[0]);
    const SheetCopyJob second = copy(b, b.src->sheets()[1]);
    // Both jobs' drawing relationships target the same output drawing.
    EXPECT_EQ(first.outRels.items.at(0).target, "../drawings/drawing1.xml");
    EXPECT_EQ(second.outRels.items.at(0).target, "../drawings/drawing1.xml");
    // The chart's data on S1 is in the result, so no note is written.
    EXPECT_TRUE(wb->notes().empty());
    auto zip = finished();
    std::vector<std::string> copiedParts;
    for (const auto& e : zip->entries())
        if (e.name.starts_with("xl/drawings") || e.name.starts_with("xl/charts") || e.name.starts_with("xl/media"))
            copiedParts.push_back(e.name);
    // Sorted, so the check does not depend on the order of the zip entries.
    std::sort(copiedParts.begin(), copiedParts.end());
    EXPECT_EQ(copiedParts, (std::vector<std::string>{"xl/charts/chart1.xml", "xl/drawings/_rels/drawing1.xml.rels",
                                                     "xl/drawings/drawing1.xml", "xl/media/image1.png"}));
    const std::string types = zip->data("[Content_Types].xml", 1 << 20);
    EXPECT_TRUE(contains(types, "<Override PartName=\"/xl/charts/chart1.xml\" ContentType=\"application/"
                                "vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"));
    // The picture keeps its relationship id rId2 in the copied drawing.
    EXPECT_TRUE(contains(zip->data("xl/drawings/drawing1.xml", 1 << 20), "r:embed=\"rId2\""));
}

// The chart here also takes its categories from a multi-level reference to Gone, and it is left
// out. With values alone pointing at Gone, the later test keeps the chart with fixed values. The
// damaged image is left out as well, and both anchors go with them.
TEST_F(SheetCopyPartsTest, AChartWithoutItsDataLeavesItsFrameAndADamagedImageLeavesItsPicture) {
    WorkbookPackage p = sharedDrawingSource(chart("Gone!$A$1", "Gone!$A$1:$B$2"));
    RawZipBuilder zip = p.builder();
    // Flipping the lowest bit of the stored CRC makes the image fail its checksum when it is read.
    for (RawEntry& e : zip.entries)
        if (e.name == "xl/media/image7.png") e.crc ^= 1;
    SourceBinding& b = bind(open(zip));
    // Marks sheet "Gone" as not in the result (lower-case key).
    b.formulaCtx.unavailable.insert("gone");
    copy(b, b.src->sheets()[0]);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "A chart refers to data that is not in the result and was not copied.",
                              "Part xl/media/image7.png is damaged (it fails its checksum) and was not copied.",
                              "Some drawing objects (diagrams, embedded objects) were not copied."}));
    // The chart and damage notes are not tied to a sheet, and damage is a warning. The note about
    // dropped drawing objects names the sheet being copied.
    EXPECT_EQ(wb->notes()[0].sheet, std::nullopt);
    EXPECT_EQ(wb->notes()[1].severity, ReportNote::Severity::warning);
    EXPECT_EQ(wb->notes()[2].sheet, std::optional<std::string>("S1"));
    auto out = finished();
    EXPECT_FALSE(out->contains("xl/charts/chart1.xml"));
    EXPECT_FALSE(out->contains("xl/media/image1.png"));
    // With both the chart and the image gone, the drawing keeps no relationships, and no .rels
    // part is written for it.
    EXPECT_FALSE(out->contains("xl/drawings/_rels/drawing1.xml.rels"));
    const std::string drawingXML = out->data("xl/drawings/drawing1.xml", 1 << 20);
    // Neither anchor is left: the chart's frame and the picture are both removed.
    EXPECT_FALSE(contains(drawingXML, "twoCellAnchor")) << drawingXML;
}

TEST_F(SheetCopyPartsTest, AChartThatIsNotXMLIsLeftOutWithItsFrame) {
    // The reader takes this as an element named with a quote; written again it would be no XML at all.
    SourceBinding& b = bind(open(sharedDrawingSource("<\" \"=\"\">></>")));
    copy(b, b.src->sheets()[0]);
    // A chart that cannot be read is reported with the same note as one whose data is gone.
    EXPECT_EQ(messages(), (std::vector<std::string>{"A chart refers to data that is not in the result and was not copied.",
                                                    "Some drawing objects (diagrams, embedded objects) were not copied."}));
    auto out = finished();
    EXPECT_FALSE(out->contains("xl/charts/chart1.xml"));
    // Unlike the chart, the undamaged image is still copied, under its new name.
    EXPECT_TRUE(out->contains("xl/media/image1.png"));
    const std::string drawingXML = out->data("xl/drawings/drawing1.xml", 1 << 20);
    // The trailing space matches only the start tag of a chart reference, not the c prefix
    // declaration on the root.
    EXPECT_FALSE(contains(drawingXML, "c:chart ")) << drawingXML;
    EXPECT_TRUE(contains(drawingXML, "r:embed=\"rId2\"")) << drawingXML;
}

// A picture with a hyperlink: the picture always comes; the link is kept (and follows the renamed
// sheet) for a place in the workbook and for the web, and stays behind for files, other programs
// and places that are not in the result.
TEST_F(SheetCopyPartsTest, PicturesTravelWithTheirSheetAndOnlyTheirLinksFollowTheLinkRules) {
    // Builds picture n with shape id n + 1, name Pn and a click link. The argument is the id's
    // suffix after "rIdL": for "rIdLplace", substr(4) is "place", and the click id comes out as
    // rIdLplace again.
    auto linked = [](int n, const std::string& link) {
        return anchor("<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(n + 1) + "\" name=\"P" +
                      std::to_string(n) + "\"><a:hlinkClick r:id=\"rIdL" + link +
                      "\"/></xdr:cNvPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId2\"/></xdr:blipFill></xdr:pic>");
    };
    // Each entry holds the link's relationship id, its target, and its target mode (empty when the
    // mode is not written).
    struct Link {
        std::string id, target, mode;
    } links[] = {
        {"rIdLplace", "#Data!B3", ""},                     // internal, as Excel writes it
        {"rIdLhere", "#'Data'!$A$1", "External"},          // the same kind, marked external
        {"rIdLgone", "#Gone!A1", ""},                      // a sheet that is not in the result
        {"rIdLfile", "file:///C:/reports/q1.pdf", "External"},
        {"rIdLpath", "../reports/q1.pdf", "External"},
        {"rIdLweb", "https://example.com/q1", "External"},
    };
    std::string anchors;
    std::vector<std::vector<std::string>> rels = {{"rId2", "image", "../media/image1.png"}};
    // Each picture gets its own hyperlink relationship. The mode is added as a fourth field only
    // when one is given.
    for (int n = 0; n < 6; ++n) {
        anchors += linked(n, links[n].id.substr(4));
        std::vector<std::string> rel = {links[n].id, "hyperlink", links[n].target};
        if (!links[n].mode.empty()) rel.push_back(links[n].mode);
        rels.push_back(rel);
    }
    WorkbookPackage p = package({"Data"}, "<sheetData/><drawing r:id=\"rId1\"/>",
                                {{"rId1", "drawing", "../drawings/drawing1.xml"}},
                                {{"xl/drawings/drawing1.xml", drawing(anchors)},
                                 {"xl/drawings/_rels/drawing1.xml.rels", relsXML(rels)},
                                 {"xl/media/image1.png", "PNG!"}},
                                pngType);
    SourceBinding& b = bind(open(p));
    // The sheet is copied under its source name "Data", but links to it are rewritten to "Data
    // (2)". "gone" marks sheet Gone as not in the result.
    b.formulaCtx.renames["data"] = "Data (2)";
    b.formulaCtx.unavailable.insert("gone");
    copy(b, b.src->sheets()[0]);
    // Three kinds of link stay behind, each with one note: file: links, relative paths to files,
    // and places not in the result.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Hyperlinks that start with file: were not copied, because they can open local "
                                        "files or other programs. Only web and mail links are kept.",
                                        "Not copied: links to files and folders.",
                                        "Not copied: links to places that are not in the result."}));
    // Every link note counts as dropped content and names the copied sheet.
    for (const ReportNote& n : wb->notes()) {
        EXPECT_EQ(n.severity, ReportNote::Severity::dropped);
        EXPECT_EQ(n.sheet, std::optional<std::string>("Data"));
    }
    auto out = finished();
    const XElement root = XElement::parse(out->data("xl/drawings/drawing1.xml", 1 << 20), "drawing");
    std::vector<std::string> pictures;
    for (const XElement& a : root.elements()) {
        // Each anchor here holds a picture, so the chain of child lookups always finds cNvPr.
        const XElement nv = a.child("pic")->child("nvPicPr")->child("cNvPr").value();
        const std::optional<XElement> click = nv.child("hlinkClick");
        // Records each picture's name, followed by "->" and the click's relationship id when the
        // link was kept.
        pictures.push_back(*nv.attr("name") + (click ? "->" + click->attr("r:id").value_or("?") : ""));
    }
    // All six pictures are copied. P2, P3 and P4 lose only their click links.
    EXPECT_EQ(pictures, (std::vector<std::string>{"P0->rIdLplace", "P1->rIdLhere", "P2", "P3", "P4", "P5->rIdLweb"}));
    // The relationships are read relative to the drawing part they belong to.
    const Relationships kept = Relationships::parse(out->data("xl/drawings/_rels/drawing1.xml.rels", 1 << 20), "rels",
                                                    "xl/drawings/drawing1.xml");
    std::vector<std::string> targets;
    for (const Relationship& r : kept.items)
        targets.push_back(r.id + " " + r.target + (r.external ? " external" : ""));
    // Dropped links leave no relationship, and kept ones keep their ids. Internal targets are
    // rewritten to the quoted new sheet name, and the external mode stays on rIdLhere.
    EXPECT_EQ(targets, (std::vector<std::string>{"rId2 ../media/image1.png", "rIdLplace #'Data (2)'!B3",
                                                 "rIdLhere #'Data (2)'!$A$1 external",
                                                 "rIdLweb https://example.com/q1 external"}));
}

// A link to a place on the copied sheet follows its rows; one to a row that is gone stays behind.
TEST_F(SheetCopyPartsTest, APictureLinkToTheCopiedSheetFollowsItsRows) {
    // Picture P's click link goes to Data!B5, and picture Q's hover link goes to Data!B2.
    const std::string pictures =
        anchor("<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"><a:hlinkClick r:id=\"rId3\"/></xdr:cNvPr>"
               "</xdr:nvPicPr></xdr:pic>") +
        anchor("<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"Q\"><a:hlinkHover r:id=\"rId4\"/></xdr:cNvPr>"
               "</xdr:nvPicPr></xdr:pic>");
    WorkbookPackage p = package({"Data"}, "<sheetData/><drawing r:id=\"rId1\"/>",
                                {{"rId1", "drawing", "../drawings/drawing1.xml"}},
                                {{"xl/drawings/drawing1.xml", drawing(pictures)},
                                 {"xl/drawings/_rels/drawing1.xml.rels",
                                  relsXML({{"rId3", "hyperlink", "#Data!B5"}, {"rId4", "hyperlink", "#Data!B2"}})}});
    SourceBinding& b = bind(open(p));
    CopyOptions options;
    // Deleting row 2 moves B5 up to B4 and removes B2, so Q's link has nowhere to go.
    options.grid.rows = AxisMap::deleted({2});
    copy(b, b.src->sheets()[0], options);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not copied: links to places that are not in the result."}));
    auto out = finished();
    const std::string drawingXML = out->data("xl/drawings/drawing1.xml", 1 << 20);
    // P keeps its click link and its relationship id.
    EXPECT_TRUE(contains(drawingXML, "name=\"P\"><a:hlinkClick r:id=\"rId3\"/>")) << drawingXML;
    // With its hover link gone, Q's cNvPr is left with no children.
    EXPECT_TRUE(contains(drawingXML, "name=\"Q\"/>")) << drawingXML;
    const std::string rels = out->data("xl/drawings/_rels/drawing1.xml.rels", 1 << 20);
    // No rename is set, so the moved target stays unquoted: "#Data!B4".
    EXPECT_TRUE(contains(rels, "Target=\"#Data!B4\"")) << rels;
    EXPECT_FALSE(contains(rels, "rId4")) << rels;
}

// Only the values point at Gone, so the chart is kept. Its series keep their cached values in
// place of the reference.
TEST_F(SheetCopyPartsTest, ChartSeriesWithoutTheirCellsKeepTheirValuesAndAreCounted) {
    SourceBinding& b = bind(open(sharedDrawingSource(chart("Gone!$A$1"))));
    b.formulaCtx.unavailable.insert("gone");
    copy(b, b.src->sheets()[0]);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "1 chart series now use fixed values because their source cells are not in the result."}));
    // Swapping references for fixed values is reported as a conversion, not as a drop.
    EXPECT_EQ(wb->notes()[0].severity, ReportNote::Severity::converted);
    auto out = finished();
    EXPECT_FALSE(contains(out->data("xl/charts/chart1.xml", 1 << 20), "<c:f>"));
}

// A two-column table (Item, Amount) with id 9, whose name is also its display name. `extra` adds
// attributes to the root, and `filter` goes before the columns.
std::string table(const std::string& name, const std::string& ref, const std::string& extra = "",
                  const std::string& filter = "") {
    return std::string("<table xmlns=\"") + mainNS + "\" id=\"9\" name=\"" + name + "\" displayName=\"" + name +
           "\" ref=\"" + ref + "\"" + extra + ">" + filter +
           "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Item\"/><tableColumn id=\"2\" name=\"Amount\"/>"
           "</tableColumns></table>";
}

// Cell D9 holds a formula on the table with the cached value 7, and the sheet points at table1
// through rId1.
WorkbookPackage tableSource(const std::string& tableXML, const std::string& formula = "SUM(Sales[Amount])") {
    return SheetCopyFixture::package({"S"},
                                     "<sheetData><row r=\"9\"><c r=\"D9\"><f>" + formula +
                                         "</f><v>7</v></c></row></sheetData><tableParts count=\"1\"><tablePart "
                                         "r:id=\"rId1\"/></tableParts>",
                                     {{"rId1", "table", "../tables/table1.xml"}},
                                     {{"xl/tables/table1.xml", tableXML}});
}

// Takes a table name in the output, as the table of an earlier source does.
void reserveTableName(OutputWorkbook& wb, SourceBinding& binding) { wb.copyTables(binding, binding.src->sheets()); }

// The first source takes "sales" in lower case, and the two later "Sales" tables are still
// renamed, so names clash regardless of case. Each clash takes the next free suffix: Sales_2, then
// Sales_3.
TEST_F(SheetCopyPartsTest, ATableNameAlreadyTakenIsRenamedAndFormulasFollowIt) {
    reserveTableName(*wb, bind(open(tableSource(table("sales", "A1:B5")))));
    std::vector<std::string> sheetsXML;
    for (int i = 0; i < 2; ++i) {
        SourceBinding& b = bind(open(tableSource(table("Sales", "A1:B5"))));
        copy(b, b.src->sheets()[0]);
    }
    // The only notes come from the two copies; taking the name produced none.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Table Sales was renamed Sales_2 because the name was already used.",
                                                    "Table Sales was renamed Sales_3 because the name was already used."}));
    // Taking the name uses no table id or part. The copied tables are numbered from 1 and replace
    // the source's id 9, so the counter ends at 2.
    EXPECT_EQ(wb->tableIdCounter(), 2);
    auto out = finished();
    const std::string first = out->data("xl/tables/table1.xml", 1 << 20);
    EXPECT_TRUE(contains(first, "id=\"1\" name=\"Sales_2\" displayName=\"Sales_2\"")) << first;
    EXPECT_TRUE(contains(out->data("xl/tables/table2.xml", 1 << 20), "id=\"2\" name=\"Sales_3\""));
    // Structured references in formulas follow the table's new name.
    EXPECT_TRUE(contains(out->data("xl/worksheets/sheet1.xml", 1 << 20), "<f>SUM(Sales_2[Amount])</f>"));
    EXPECT_TRUE(contains(out->data("xl/worksheets/sheet2.xml", 1 << 20), "<f>SUM(Sales_3[Amount])</f>"));
}

// Removing the header row or a column of the table's range means the table cannot be kept as it
// is.
TEST_F(SheetCopyPartsTest, ATableThatCannotKeepItsRangeBecomesAPlainRange) {
    struct Case {
        std::string name;
        // The brace order is rows first, columns second.
        GridMap grid;
    } cases[] = {
        {"header row removed", {AxisMap::deleted({1}), {}}},
        {"inner column removed", {{}, AxisMap::deleted({1})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh output, so table names and notes do not carry over from the
        // previous case.
        restart();
        SourceBinding& b = bind(open(tableSource(table("Sales", "A1:B5"))));
        CopyOptions options;
        options.grid = c.grid;
        // Only `copySheet` runs. The job can be checked before anything is streamed or finished.
        const SheetCopyJob job = wb->copySheet(b, b.src->sheets()[0], "S", options);
        // The table's relationship is not written, and rId1 maps to no target, so the sheet's
        // tablePart reference is dropped.
        EXPECT_TRUE(job.outRels.items.empty());
        EXPECT_EQ(job.cfg.relMap.at("rId1"), std::nullopt);
        EXPECT_EQ(messages(), (std::vector<std::string>{"Table Sales could not be kept and became a plain range."}));
        // The given-up table is recorded, by lower-case name, both in the binding's formula
        // context and in the one the job carries.
        EXPECT_TRUE(b.formulaCtx.droppedTables.contains("sales"));
        EXPECT_TRUE(job.cfg.formulaCtx.droppedTables.contains("sales"));
    }
}

// A renamed table that is then given up: formulas must not be sent to the new name, which will
// not exist in the result.
TEST_F(SheetCopyPartsTest, FormulasOfARenamedTableThatIsGivenUpKeepTheirValues) {
    // Here the table starts at row 2, so deleting row 2 removes its header. The rename comes
    // first, so the table is given up under its new name.
    reserveTableName(*wb, bind(open(tableSource(table("sales", "A1:B5")))));
    SourceBinding& b = bind(open(tableSource(table("Sales", "A2:B5"))));
    CopyOptions options;
    options.grid.rows = AxisMap::deleted({2});
    SheetTransformStats stats;
    copy(b, b.src->sheets()[0], options, &stats);
    // The notes come in order: the rename, giving up the renamed table, then the formula replaced
    // by its saved value.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Table Sales was renamed Sales_2 because the name was already used.",
                                                    "Table Sales_2 could not be kept and became a plain range.",
                                                    "1 formula pointed at content that is not in the result (or at "
                                                    "rows that went to other files) and was replaced by its last "
                                                    "saved value. The numbers are the same today but will no longer "
                                                    "update."}));
    EXPECT_EQ(stats.formulasToValues, 1);
    auto out = finished();
    const std::string sheet = out->data("xl/worksheets/sheet1.xml", 1 << 20);
    // The formula is not sent to Sales_2, a table that does not exist in the result. The cell
    // keeps its saved value 7.
    EXPECT_FALSE(contains(sheet, "Sales_2")) << sheet;
    EXPECT_TRUE(contains(sheet, "<v>7</v>"));
}

// A table over rows 1 to 5 with one totals row, whose filter covers rows 1 to 4 with one
// condition.
TEST_F(SheetCopyPartsTest, AMovedTableWithATotalsRowEndsItsFilterAboveTheTotals) {
    SourceBinding& b = bind(open(tableSource(
        table("Sales", "A1:B5", " totalsRowCount=\"1\"",
              "<autoFilter ref=\"A1:B4\"><filterColumn colId=\"0\"><filters><filter val=\"x\"/></filters></filterColumn></autoFilter>"))));
    CopyOptions options;
    // The expected result moves every row down by two: A1:B5 becomes A3:B7.
    options.grid.rows = AxisMap::offset(2, 1);
    copy(b, b.src->sheets()[0], options);
    auto out = finished();
    const std::string t = out->data("xl/tables/table1.xml", 1 << 20);
    EXPECT_TRUE(contains(t, "ref=\"A3:B7\"")) << t;
    // The moved filter ends at row 6, just above the totals row at 7. The expected filter element
    // has no filterColumn left.
    EXPECT_TRUE(contains(t, "<autoFilter ref=\"A3:B6\"/>")) << t;
}

// The opening of a VML note drawing. Its shape layout claims block 1, and a copy writes its own
// block list in place of it.
const std::string vmlHead = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                            "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\">"
                            "<o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>";

// A note shape numbered `id`, for column 0 at `row`, whose anchor spans rows row to row + 3.
std::string noteShape(int id, int row) {
    return "<v:shape id=\"_x0000_s" + std::to_string(id) + "\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\">"
           "<x:Anchor>1, 15, " + std::to_string(row) + ", 2, 3, 15, " + std::to_string(row + 3) +
           ", 16</x:Anchor><x:Row>" + std::to_string(row) + "</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>";
}

// The sheet's legacy drawing is rId1. When comments are given, they are added as rId2 with their
// own part, and the VML default content type is registered.
WorkbookPackage notesSource(const std::string& vml, const std::string& comments = "") {
    std::vector<std::vector<std::string>> rels = {{"rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml"}};
    std::vector<std::pair<std::string, std::string>> parts = {{"xl/drawings/vmlDrawing1.vml", vml}};
    if (!comments.empty()) {
        rels.push_back({"rId2", "comments", "../comments1.xml"});
        parts.push_back({"xl/comments1.xml", comments});
    }
    return SheetCopyFixture::package({"S"}, "<sheetData/><legacyDrawing r:id=\"rId1\"/>", rels, parts,
                                     "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-"
                                     "officedocument.vmlDrawing\"/>");
}

// Lists, in document order, each idmap block list as "data N" and each shape number that follows
// "_x0000_s".
std::vector<std::string> idmapsAndShapes(const std::string& vml) {
    std::vector<std::string> found;
    const std::regex pattern("data=\"([0-9,]+)\"|_x0000_s([0-9]+)");
    for (auto it = std::sregex_iterator(vml.begin(), vml.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].matched ? "data " + (*it)[1].str() : (*it)[2].str());
    return found;
}

// Each note drawing claims blocks of 1,024 shape numbers of its own, starting at block 2; one whose
// shapes span two blocks keeps two, so the next drawing starts after both.
TEST_F(SheetCopyPartsTest, NoteDrawingsGetBlocksOfTheirOwnAsManyAsTheirShapesSpan) {
    std::string many = vmlHead;
    // 1,030 shapes are more than one block of 1,024 can number.
    for (int i = 0; i < 1030; ++i) many += noteShape(1025 + i, i);
    many += "</xml>";
    const std::string few = vmlHead + noteShape(1025, 0) + "</xml>";
    struct Case {
        std::string name;
        std::string vml;
        std::vector<std::string> expected;
    } cases[] = {
        {"one block", few, {"data 2", "2049"}},
        {"a second one block", few, {"data 3", "3073"}},
        {"two blocks", many, {}},
        {"after two blocks", few, {"data 6", "6145"}},
    };
    std::vector<std::string> parts;
    for (const Case& c : cases) {
        SourceBinding& b = bind(open(notesSource(c.vml)));
        const SheetCopyJob job = copy(b, b.src->sheets()[0]);
        parts.push_back(job.outRels.items.at(0).target);
    }
    // The last block given out is 5, to the two-block drawing.
    EXPECT_EQ(wb->vmlBlock(), 5);
    auto out = finished();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string vml = out->data("xl/drawings/vmlDrawing" + std::to_string(i + 1) + ".vml", 1 << 24);
        const std::vector<std::string> found = idmapsAndShapes(vml);
        if (!cases[i].expected.empty()) {
            EXPECT_EQ(found, cases[i].expected);
            continue;
        }
        // One idmap entry plus 1,030 shape numbers.
        ASSERT_EQ(found.size(), 1031u);
        // The drawing lists both of its blocks in its idmap.
        EXPECT_EQ(found[0], "data 4,5");
        std::set<std::string> distinct(found.begin() + 1, found.end());
        EXPECT_EQ(distinct.size(), 1030u); // no shape number given twice
        // Block 4 numbers shapes 4097 to 5120, the first 1,024 shapes. The 1,025th shape, 5121,
        // starts block 5.
        EXPECT_EQ(found[1], "4097");
        EXPECT_EQ(found[1024], "5120");
        EXPECT_EQ(found[1025], "5121");
    }
    const std::string types = out->data("[Content_Types].xml", 1 << 20);
    EXPECT_TRUE(contains(types, "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"));
}

// A drawing that cannot be read still uses up a block. The readable drawing copied after it gets
// block 3 rather than 2.
TEST_F(SheetCopyPartsTest, AnUnreadableNoteDrawingStillTakesItsBlock) {
    WorkbookPackage p = notesSource(vmlHead + noteShape(1025, 0) + "</xml>");
    RawZipBuilder zip = p.builder();
    // Flipping a bit of the stored CRC makes the VML part fail its checksum when it is read.
    for (RawEntry& e : zip.entries)
        if (e.name == "xl/drawings/vmlDrawing1.vml") e.crc ^= 1;
    SourceBinding& damaged = bind(open(zip));
    const SheetCopyJob job = copy(damaged, damaged.src->sheets()[0]);
    // The damaged drawing writes no relationship, and rId1 maps to no target.
    EXPECT_TRUE(job.outRels.items.empty());
    EXPECT_EQ(job.cfg.relMap.at("rId1"), std::nullopt);
    SourceBinding& fine = bind(open(p));
    copy(fine, fine.src->sheets()[0]);
    auto out = finished();
    // No part was written for the damaged drawing, so vmlDrawing1 is the readable one, with block
    // 3 and first shape 3073.
    EXPECT_EQ(idmapsAndShapes(out->data("xl/drawings/vmlDrawing1.vml", 1 << 20)),
              (std::vector<std::string>{"data 3", "3073"}));
}

// A comments part with one author and the given comment list.
std::string commentsPart(const std::string& list) {
    return std::string("<comments xmlns=\"") + mainNS + "\"><authors><author>Ann</author></authors><commentList>" + list +
           "</commentList></comments>";
}
// One comment at `ref` by author 0, with a single run of text.
std::string comment(const std::string& ref, const std::string& text) {
    return "<comment ref=\"" + ref + "\" authorId=\"0\"><text><t>" + text + "</t></text></comment>";
}

// Under the identity grid, the comments part is copied exactly as stored. When rows move, it is
// rewritten, and a shared cache holds the result.
TEST_F(SheetCopyPartsTest, CommentsAreCopiedAsStoredUnderTheIdentityGridAndMovedOtherwise) {
    const std::string stored = commentsPart(comment("A1", "first") + comment("A3", "third"));
    SourceBinding& same = bind(open(notesSource(vmlHead + noteShape(1025, 0) + "</xml>", stored)));
    // No cells move, so no comment is lost and no note is written.
    copy(same, same.src->sheets()[0]);
    EXPECT_TRUE(wb->notes().empty());

    PartRewriters::AnnotationCache cache;
    CopyOptions options;
    // The cache is passed by pointer and kept across both copies of the moved source.
    options.annotations = &cache;
    // Deleting row 3 takes the comment on A3 with it.
    options.grid.rows = AxisMap::deleted({3});
    SourceBinding& moved = bind(open(notesSource(vmlHead + noteShape(1025, 0) + "</xml>", stored)));
    for (int i = 0; i < 2; ++i) copy(moved, moved.src->sheets()[0], options);
    // Two copies of the same source leave one entry each for its comments and its VML in the
    // cache.
    EXPECT_EQ(cache.comments.size(), 1u);
    EXPECT_EQ(cache.vml.size(), 1u);
    // The test expects a single note for the lost comment, though the source is copied twice.
    EXPECT_EQ(messages(), (std::vector<std::string>{"1 comment(s) belonged to removed cells and were not copied."}));

    auto out = finished();
    // The identity copy is byte-for-byte the source part.
    EXPECT_EQ(out->data("xl/comments1.xml", 1 << 20), stored);
    const std::string rewritten = out->data("xl/comments2.xml", 1 << 20);
    EXPECT_TRUE(contains(rewritten, "first"));
    EXPECT_FALSE(contains(rewritten, "third"));
    // The second moved copy still gets a comments part of its own, comments3.
    EXPECT_TRUE(contains(out->data("[Content_Types].xml", 1 << 20), "/xl/comments3.xml"));
}

// A threaded comment and its reply on A1 take the place of the plain note's text.
TEST_F(SheetCopyPartsTest, ThreadedCommentsReplaceTheTextsOfTheirNotes) {
    const std::string threads = "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
                                "<threadedComment ref=\"A1\" id=\"{1}\"><text>Question</text></threadedComment>"
                                "<threadedComment ref=\"A1\" id=\"{2}\" parentId=\"{1}\"><text>Answer</text></threadedComment>"
                                "</ThreadedComments>";
    WorkbookPackage p = notesSource(vmlHead + noteShape(1025, 0) + "</xml>",
                                    commentsPart(comment("A1", "[Threaded comment] Question")));
    // Adds the threaded comments relationship as rId3, inserted just before the closing
    // Relationships tag.
    std::string& rels = p.at("xl/worksheets/_rels/sheet1.xml.rels");
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rId3\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/"
                "threadedComment\" Target=\"../threadedComments/threadedComment1.xml\"/>");
    p.set("xl/threadedComments/threadedComment1.xml", threads);
    SourceBinding& b = bind(open(p));
    // The threads are gathered per cell from the sheet's relationships and package: the first
    // text, then each reply after a blank line, prefixed "Reply: ".
    EXPECT_EQ(sheetThreadedTexts(b.src->package().relationships("xl/worksheets/sheet1.xml"), b.src->package()),
              (PartRewriters::NoteTexts{{"A1", "Question\n\nReply: Answer"}}));
    copy(b, b.src->sheets()[0]);
    auto out = finished();
    const std::string comments = out->data("xl/comments1.xml", 1 << 20);
    EXPECT_TRUE(contains(comments, "Reply: Answer")) << comments;
    // The threaded comments part itself is not copied; its texts now live in the note.
    EXPECT_FALSE(out->contains("xl/threadedComments/threadedComment1.xml"));
}

} // namespace
