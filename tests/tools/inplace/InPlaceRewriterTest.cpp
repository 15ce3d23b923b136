/*
 * Exercises InPlaceRewriter from end to end. Each test builds a package with the fixture's
 * builders, runs it through rewrite or through a hand-built InPlaceRewriter, then reopens the
 * output with readPackage and compares parts, zip entries and report notes. A SheetPlan keyed by
 * sheet name chooses what happens to a sheet: rewrite=true re-streams it, hook edits each cell,
 * and grid.rows removes rows. Copied parts are checked byte for byte through their method, CRC,
 * compressed size and stored bytes, while rebuilt parts are checked by searching their XML.
 * Failures must arrive as a CorvalenError with a kind, text and detail, and must leave no output
 * file behind.
 */
#include "InPlaceFixture.h"

#include "base/CorvalenError.h"
#include "sheet/AxisMap.h"
#include "support/RawZipBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

namespace fs = std::filesystem;
using Severity = ReportNote::Severity;

// The parts the rewriter always writes anew.
const std::set<std::string> rebuilt = {"[Content_Types].xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                       "xl/sharedStrings.xml", "xl/styles.xml"};

// Builds a plan that streams the sheet and drops the given 1-based rows through AxisMap::deleted,
// so rowsRemoved({2}) removes row 2 only. Without rewrite=true the row map alone would not make
// the sheet be streamed.
SheetPlan rowsRemoved(std::vector<std::int64_t> rows) {
    SheetPlan plan;
    plan.grid.rows = AxisMap::deleted(std::move(rows));
    plan.rewrite = true;
    return plan;
}

// Needs an exact match on all three fields. Workbook-wide notes carry std::nullopt as their sheet,
// so a note for "Sheet1" never matches a nullopt query, and the reverse holds too.
bool hasNote(const std::vector<ReportNote>& notes, Severity severity, std::optional<std::string> sheet,
             const std::string& message) {
    return std::any_of(notes.begin(), notes.end(), [&](const ReportNote& n) {
        return n.severity == severity && n.sheet == sheet && n.message == message;
    });
}

// With no plans nothing may change, so the run must produce no notes and the untouched parts must
// keep their bytes.
TEST(InPlaceRewriter, AnIdentityRewriteCopiesEveryOtherPartAsStored) {
    TempDir dir;
    RawZipBuilder zip = richBook().builder();
    // A stored entry would come back deflated if it were written anew.
    zip.stored("customXml/item1.xml", "<root>kept exactly</root>");
    zip.writeTo(dir / "in.xlsx");
    const std::vector<ReportNote> notes = rewrite(dir / "in.xlsx", dir / "out.xlsx");
    EXPECT_TRUE(notes.empty());

    const Written in = readPackage(dir / "in.xlsx");
    const Written out = readPackage(dir / "out.xlsx");
    // The expected order is every source entry that is not rebuilt, in source order, followed by
    // the five rebuilt parts in the fixed order below. Any other placement of the rebuilt parts
    // fails the equality.
    std::vector<std::string> expectedOrder;
    for (const std::string& name : in.names)
        if (!rebuilt.contains(name)) expectedOrder.push_back(name);
    for (const char* name : {"xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "[Content_Types].xml"})
        expectedOrder.push_back(name);
    EXPECT_EQ(out.names, expectedOrder);

    // For each copied entry, method, CRC, compressed size and raw stored bytes must all match,
    // which proves it was copied and not recompressed. The decompressed text is also compared.
    for (const std::string& name : in.names) {
        if (rebuilt.contains(name)) continue;
        const ZipArchive::Entry* a = in.entry(name);
        const ZipArchive::Entry* b = out.entry(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->method, a->method) << name;
        EXPECT_EQ(b->crc, a->crc) << name;
        EXPECT_EQ(b->compressedSize, a->compressedSize) << name;
        EXPECT_EQ(storedBytes(dir / "out.xlsx", *b), storedBytes(dir / "in.xlsx", *a)) << name;
        EXPECT_EQ(out.part(name), in.part(name)) << name;
    }
    // Nothing changed: no recalculation, the calculation chain stays, names as they were.
    const std::string workbook = out.part("xl/workbook.xml");
    // No calcPr means no recalculation was forced, and the Gone name keeps its original cell
    // reference.
    EXPECT_EQ(workbook.find("calcPr"), std::string::npos);
    EXPECT_NE(workbook.find("<definedName name=\"Gone\" hidden=\"1\">Sheet1!$A$2</definedName>"), std::string::npos);
    EXPECT_NE(out.part("xl/_rels/workbook.xml.rels").find("calcChain.xml"), std::string::npos);
    EXPECT_NE(out.part("[Content_Types].xml").find("/xl/calcChain.xml"), std::string::npos);
}

// The planned sheet holds three shared-string cells with indices 0, 1 and 1. The hook sees each of
// them once.
TEST(InPlaceRewriter, AHookThatChangesOneTextAddsOneNewSharedString) {
    TempDir dir;
    WorkbookPackage book = richBook();
    book.set("xl/worksheets/sheet2.xml",
             sheetXML("<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                      "<c r=\"C1\" t=\"s\"><v>1</v></c></row></sheetData>"));
    book.writeTo(dir / "in.xlsx");
    SheetPlan plan;
    plan.rewrite = true;
    int seen = 0;
    plan.hook = [&seen](Cell& cell) {
        ++seen;
        // Both cells that show "Value" become "Key": a text that the source table already holds.
        if (cell.tcode == Cell::typeShared && cell.v.view() == "1") cell.setNewString("Key");
        return true;
    };
    rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet2", std::move(plan)}});
    // One call per cell: three cells give 3.
    EXPECT_EQ(seen, 3);

    const Written out = readPackage(dir / "out.xlsx");
    const std::string sheet = out.part("xl/worksheets/sheet2.xml");
    // The source table holds 0 = Key and 1 = Value. The new "Key" is not matched to item 0 but
    // appended as item 2, and both edited cells share that one new item. That gives B1 = 2, C1 = 2
    // and uniqueCount 3.
    EXPECT_NE(sheet.find("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\" t=\"s\"><v>2</v>"),
              std::string::npos)
        << sheet;
    const std::string sst = out.part("xl/sharedStrings.xml");
    // The source's items keep their places; the new text is added once, after them.
    EXPECT_NE(sst.find("uniqueCount=\"3\"><si><t>Key</t></si><si><t>Value</t></si><si><t>Key</t></si></sst>"),
              std::string::npos)
        << sst;
    // The sheet that was not planned is copied as stored; the chain goes, the workbook recalculates.
    EXPECT_EQ(out.entry("xl/worksheets/sheet1.xml")->crc, readPackage(dir / "in.xlsx").entry("xl/worksheets/sheet1.xml")->crc);
    // Once a sheet is rewritten, calcChain.xml is removed along with its relationship and its
    // content-type override.
    EXPECT_EQ(out.entry("xl/calcChain.xml"), nullptr);
    EXPECT_EQ(out.part("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(out.part("[Content_Types].xml").find("calcChain"), std::string::npos);
}

// Row 2 of Sheet1 is removed, and every dependent part must follow the move.
TEST(InPlaceRewriter, RemovedRowsCarryFormulasTablesChartsCommentsAndNames) {
    TempDir dir;
    richBook().writeTo(dir / "in.xlsx");
    const std::vector<ReportNote> notes = rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", rowsRemoved({2})}});
    const Written out = readPackage(dir / "out.xlsx");

    // The formula on the row after the removed one keeps only B2, because its range shrank with
    // the removal.
    const std::string sheet1 = out.part("xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet1.find("<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f>SUM(B2:B2)</f>"), std::string::npos)
        << sheet1;
    // A sheet without a plan still follows the cells it points at.
    EXPECT_NE(out.part("xl/worksheets/sheet2.xml").find("<f>Sheet1!B2</f>"), std::string::npos);

    // The table range, the chart series and the Data name each lose one row.
    const std::string table = out.part("xl/tables/table1.xml");
    EXPECT_NE(table.find("ref=\"A1:B3\""), std::string::npos) << table;
    const std::string chart = out.part("xl/charts/chart1.xml");
    EXPECT_NE(chart.find("Sheet1!$B$2:$B$3"), std::string::npos) << chart;
    const std::string comments = out.part("xl/comments1.xml");
    // The comment on the removed row is dropped, while the one below it moves up to B2.
    EXPECT_EQ(comments.find("gone"), std::string::npos);
    EXPECT_NE(comments.find("ref=\"B2\""), std::string::npos) << comments;
    const std::string vml = out.part("xl/drawings/vmlDrawing1.vml");
    // One VML shape is left. Its x:Row is zero-based, so row 1 is B2.
    EXPECT_EQ(occurrences(vml, "<v:shape "), 1u);
    EXPECT_NE(vml.find("<x:Row>1</x:Row>"), std::string::npos) << vml;
    const std::string drawing = out.part("xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<xdr:row>3</xdr:row>"), std::string::npos) << drawing;

    const std::string workbook = out.part("xl/workbook.xml");
    EXPECT_NE(workbook.find("<definedName name=\"Data\">Sheet1!$B$2:$B$3</definedName>"), std::string::npos) << workbook;
    // A name that pointed only at removed cells becomes #REF!, while Print_Area is dropped
    // altogether. Both cases are reported in the notes below.
    EXPECT_NE(workbook.find("<definedName name=\"Gone\" hidden=\"1\">#REF!</definedName>"), std::string::npos);
    EXPECT_EQ(workbook.find("Print_Area"), std::string::npos);
    // A rewrite forces a full recalculation on load, and calcPr must follow directly after
    // definedNames.
    EXPECT_NE(workbook.find("</definedNames><calcPr fullCalcOnLoad=\"1\"/>"), std::string::npos) << workbook;

    EXPECT_TRUE(hasNote(notes, Severity::dropped, "Sheet1", "1 comment(s) belonged to removed cells."));
    EXPECT_TRUE(hasNote(notes, Severity::warning, std::nullopt,
                        "Defined name Gone pointed at removed cells; it now refers to #REF! (as Excel does). Check it, "
                        "or define it again."));
    EXPECT_TRUE(hasNote(notes, Severity::dropped, std::nullopt,
                        "The print setting Print_Area pointed at removed cells and was removed."));
}

// The thread on B2, with its reply, sits on the removed row. The thread on C4 must move to C3.
TEST(InPlaceRewriter, ThreadedCommentsFollowTheirCells) {
    const std::string threads =
        "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\">"
        "<threadedComment ref=\"B2\" id=\"{1}\" personId=\"{9}\"><text>gone</text></threadedComment>"
        "<threadedComment ref=\"B2\" id=\"{2}\" personId=\"{9}\" parentId=\"{1}\"><text>reply</text></threadedComment>"
        "<threadedComment ref=\"C4\" id=\"{3}\" personId=\"{9}\"><text>moves</text></threadedComment>"
        "</ThreadedComments>";
    // The second pass erases the whole rId2 relationship entry, everything up to rId3, so the
    // comment-removal note must come out the same with and without it.
    for (const bool withNotes : {true, false}) {
        TempDir dir;
        WorkbookPackage book = richBook();
        book.set("xl/threadedComments/threadedComment1.xml", threads);
        std::string& rels = book.at("xl/worksheets/_rels/sheet1.xml.rels");
        rels.insert(rels.find("</Relationships>"),
                    "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/"
                    "threadedComment\" Target=\"../threadedComments/threadedComment1.xml\"/>");
        if (!withNotes) {
            // The erase length is the distance from rId2 to rId3, which assumes rId3 follows rId2
            // in the text.
            rels.erase(rels.find("<Relationship Id=\"rId2\""), rels.find("<Relationship Id=\"rId3\"") - rels.find("<Relationship Id=\"rId2\""));
        }
        book.writeTo(dir / "in.xlsx");
        const std::vector<ReportNote> notes = rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", rowsRemoved({2})}});
        const std::string moved = readPackage(dir / "out.xlsx").part("xl/threadedComments/threadedComment1.xml");
        // Removing a parent thread also removes its reply.
        EXPECT_EQ(moved.find("gone"), std::string::npos) << moved;
        EXPECT_EQ(moved.find("reply"), std::string::npos) << moved;
        EXPECT_NE(moved.find("<threadedComment ref=\"C3\" id=\"{3}\""), std::string::npos) << moved;
        // One removed thread is one removed comment, whichever part tells of it.
        const auto count = std::count_if(notes.begin(), notes.end(), [](const ReportNote& n) {
            return n.message.ends_with("comment(s) belonged to removed cells.");
        });
        EXPECT_EQ(count, 1) << withNotes;
        EXPECT_TRUE(hasNote(notes, Severity::dropped, "Sheet1", "1 comment(s) belonged to removed cells."));
    }
}

// The plan only re-streams and removes no rows, yet the theme and chart are still repaired.
TEST(InPlaceRewriter, ThemesAreCompletedAndChartsPutInSchemaOrderWhenNothingMoves) {
    TempDir dir;
    WorkbookPackage book = richBook();
    std::string& theme = book.at("xl/theme/theme1.xml");
    // Removes one of the empty East Asian font entries from the theme. The output must hold two
    // again, so the missing one is restored.
    theme.erase(theme.find("<a:ea typeface=\"\"/>"), std::string("<a:ea typeface=\"\"/>").size());
    std::string& chart = book.at("xl/charts/chart1.xml");
    const std::string axes = "<c:axId val=\"1\"/><c:axId val=\"2\"/>";
    // Moves the axis ids in front of the first series. The output must put the series back before
    // the axes.
    chart.erase(chart.find(axes), axes.size());
    chart.insert(chart.find("<c:ser>"), axes);
    book.writeTo(dir / "in.xlsx");
    SheetPlan plan;
    plan.rewrite = true;
    rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", std::move(plan)}});
    const Written out = readPackage(dir / "out.xlsx");
    const std::string written = out.part("xl/charts/chart1.xml");
    EXPECT_LT(written.find("<c:ser>"), written.find("<c:axId val=\"1\"/>")) << written;
    // No rows moved, so the chart range stays B2:B4.
    EXPECT_NE(written.find("Sheet1!$B$2:$B$4"), std::string::npos);
    const std::string repaired = out.part("xl/theme/theme1.xml");
    EXPECT_EQ(occurrences(repaired, "<a:ea typeface=\"\"/>"), 2u) << repaired;
}

// Two stored entries with the same name make the reader skip the part. Whether that skip stops the
// run depends on whether a relationship names the part.
TEST(InPlaceRewriter, APartTheReaderRefusedStopsTheCopyBeforeAnyFileWhenSomethingNamesIt) {
    for (const bool named : {true, false}) {
        TempDir dir;
        WorkbookPackage book = WorkbookPackage::minimal({"Sheet1"});
        // In the named case, the sheet's relationships point at the skipped image.
        if (named) book.set("xl/worksheets/_rels/sheet1.xml.rels", relsXML({{"rId1", "image", "../media/image1.png"}}));
        RawZipBuilder zip = book.builder();
        zip.stored("xl/media/image1.png", "first");
        zip.stored("xl/media/image1.png", "second");
        zip.writeTo(dir / "in.xlsx");
        const std::shared_ptr<SourceWorkbook> source = SourceWorkbook::open(dir / "in.xlsx");
        ASSERT_FALSE(source->skippedParts().empty());
        const std::string reason = source->skippedParts()[0].reason;
        if (named) {
            // The constructor itself must throw, so the discard and FAIL run only if a copy was
            // started.
            try {
                InPlaceRewriter rewriter(source, dir / "out.xlsx");
                rewriter.zip.discard();
                FAIL() << "an incomplete copy was started";
            } catch (const CorvalenError& e) {
                EXPECT_EQ(e.kind(), CorvalenError::Kind::corrupt);
                EXPECT_EQ(e.text(), "in.xlsx");
                EXPECT_EQ(e.detail(), "part xl/media/image1.png could not be read safely (" + reason +
                                          "), so a copy would be incomplete");
            }
            // The refusal happens before out.xlsx is created.
            EXPECT_FALSE(fs::exists(dir / "out.xlsx"));
        } else {
            // With no reference to it, the part is only left out, and a warning names it together
            // with the reader's reason.
            const std::vector<ReportNote> notes = rewrite(dir / "in.xlsx", dir / "out.xlsx");
            EXPECT_TRUE(hasNote(notes, Severity::warning, std::nullopt,
                                "Part xl/media/image1.png in the original file was ignored (" + reason +
                                    ") and is not in the copy; nothing else in the workbook refers to it."))
                << (notes.empty() ? "no notes" : notes[0].message);
        }
    }
}

// Removing row 1 takes the table's header. The table is then not rewritten but copied as stored,
// which is proven by the unchanged CRC and compressed size.
TEST(InPlaceRewriter, ATableThatLosesItsHeaderKeepsItsBytesWithAWarning) {
    TempDir dir;
    richBook().writeTo(dir / "in.xlsx");
    const std::vector<ReportNote> notes = rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", rowsRemoved({1})}});
    const Written in = readPackage(dir / "in.xlsx");
    const Written out = readPackage(dir / "out.xlsx");
    EXPECT_EQ(out.entry("xl/tables/table1.xml")->crc, in.entry("xl/tables/table1.xml")->crc);
    EXPECT_EQ(out.entry("xl/tables/table1.xml")->compressedSize, in.entry("xl/tables/table1.xml")->compressedSize);
    EXPECT_TRUE(hasNote(notes, Severity::warning, "Sheet1",
                        "A table's header row or columns were removed; check the table in Excel."));
}

// Part names are compared without regard to letter case: the relationship's "Sheet1.xml" still
// reaches the entry "sheet1.xml".
TEST(InPlaceRewriter, PartNamesThatDifferOnlyInCaseAreOnePart) {
    TempDir dir;
    WorkbookPackage book = WorkbookPackage::minimal({"Sheet1"});
    // The relationship names the sheet in other letters than its entry.
    book.set("xl/_rels/workbook.xml.rels", relsXML({{"rId1", "worksheet", "worksheets/Sheet1.xml"}}));
    book.set("xl/worksheets/sheet1.xml",
             sheetXML("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c></row></sheetData>"));
    // a.bin comes first and is kept. A.bin differs only in case, so it is left out with a warning.
    book.set("xl/media/a.bin", "first");
    book.set("xl/media/A.bin", "second");
    // This entry collides with the rebuilt xl/workbook.xml and must not appear in the output.
    book.set("XL/Workbook.xml", "a stale copy");
    book.writeTo(dir / "in.xlsx");
    SheetPlan plan;
    plan.rewrite = true;
    plan.hook = [](Cell& cell) {
        cell.setNewString("new");
        return true;
    };
    const std::vector<ReportNote> notes = rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", std::move(plan)}});
    const Written out = readPackage(dir / "out.xlsx");
    // The inline string became shared string 0 in a new table, which shows that the hook ran on
    // the case-mismatched sheet.
    EXPECT_NE(out.part("xl/worksheets/sheet1.xml").find("<c r=\"A1\" t=\"s\"><v>0</v></c>"), std::string::npos);
    EXPECT_NE(out.part("xl/sharedStrings.xml").find("<si><t>new</t></si>"), std::string::npos);
    EXPECT_EQ(std::count(out.names.begin(), out.names.end(), "xl/media/A.bin"), 0);
    EXPECT_EQ(out.part("xl/media/a.bin"), "first");
    EXPECT_EQ(std::count(out.names.begin(), out.names.end(), "XL/Workbook.xml"), 0);
    EXPECT_TRUE(hasNote(notes, Severity::warning, std::nullopt,
                        "Part xl/media/A.bin was left out because another part has the same name apart from letter case."));
}

// The workbook has no shared strings relationship, so the new table needs a part name, a
// relationship and a content type.
TEST(InPlaceRewriter, AddedPartsTakeAFreeNameAndGetTheirRelationshipAndType) {
    TempDir dir;
    WorkbookPackage book = WorkbookPackage::minimal({"Sheet1"});
    book.set("xl/worksheets/sheet1.xml",
             sheetXML("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"));
    // An entry that nothing names holds the name a new table would take.
    book.set("xl/sharedStrings.xml", "unrelated");
    book.writeTo(dir / "in.xlsx");
    SheetPlan plan;
    plan.rewrite = true;
    plan.hook = [](Cell& cell) {
        cell.setNewString("text");
        return true;
    };
    // "xl/sharedStrings.xml" is taken by the unrelated entry, so the new table gets the first free
    // numbered name, sharedStrings2.xml. The unrelated entry is copied unchanged.
    rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", std::move(plan)}});
    const Written out = readPackage(dir / "out.xlsx");
    EXPECT_EQ(out.part("xl/sharedStrings.xml"), "unrelated");
    EXPECT_NE(out.part("xl/sharedStrings2.xml").find("<si><t>text</t></si>"), std::string::npos);
    EXPECT_NE(out.part("xl/_rels/workbook.xml.rels").find("relationships/sharedStrings\" Target=\"sharedStrings2.xml\""),
              std::string::npos)
        << out.part("xl/_rels/workbook.xml.rels");
    EXPECT_NE(out.part("[Content_Types].xml").find("PartName=\"/xl/sharedStrings2.xml\""), std::string::npos);
    // No format was added: a package without styles gets none.
    EXPECT_EQ(out.entry("xl/styles.xml"), nullptr);
}

// A workbook with a vbaProject relationship must keep the project bytes as stored and get the
// macro-enabled main content type.
TEST(InPlaceRewriter, AMacroWorkbookKeepsItsProjectAndIsMarkedMacroEnabled) {
    TempDir dir;
    WorkbookPackage book = WorkbookPackage::minimal({"Sheet1"});
    book.set("xl/_rels/workbook.xml.rels",
             relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                      {"rId2", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}}));
    book.set("xl/vbaProject.bin", std::string("\xD0\xCF\x11\xE0 macro bytes", 16));
    book.writeTo(dir / "in.xlsx");
    // An identity run with no plans is enough to trigger the content-type change.
    rewrite(dir / "in.xlsx", dir / "out.xlsx");
    const Written in = readPackage(dir / "in.xlsx");
    const Written out = readPackage(dir / "out.xlsx");
    EXPECT_EQ(out.entry("xl/vbaProject.bin")->crc, in.entry("xl/vbaProject.bin")->crc);
    EXPECT_EQ(out.entry("xl/vbaProject.bin")->compressedSize, in.entry("xl/vbaProject.bin")->compressedSize);
    EXPECT_NE(out.part("[Content_Types].xml")
                  .find("PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\""),
              std::string::npos);
    EXPECT_NE(out.part("xl/_rels/workbook.xml.rels").find("vbaProject.bin"), std::string::npos);
}

// A hidden sheet must not stay the selected tab. Each case records whether the sheet is expected
// to be streamed with the selection cleared or copied as stored.
TEST(InPlaceRewriter, AHiddenSheetThatSelectsItsTabIsStreamedWithTheSelectionCleared) {
    struct Case {
        std::string view;
        bool streamed;
    };
    // tabSelected "1" and "true" both count as selected, and "0" does not. When sheetViews comes
    // after sheetData, the sheet is expected to be copied unchanged.
    const std::vector<Case> cases = {
        {"<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews><sheetData/>", true},
        {"<sheetViews><sheetView tabSelected=\"true\" workbookViewId=\"0\"/></sheetViews><sheetData/>", true},
        {"<sheetViews><sheetView tabSelected=\"0\" workbookViewId=\"0\"/></sheetViews><sheetData/>", false},
        {"<sheetData/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkbookPackage book = WorkbookPackage::minimal({"Sheet1", "Hidden"});
        book.set("xl/workbook.xml",
                 workbookXML("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Hidden\" "
                             "sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/></sheets>"));
        book.set("xl/worksheets/sheet2.xml", sheetXML(c.view));
        book.writeTo(dir / "in.xlsx");
        rewrite(dir / "in.xlsx", dir / "out.xlsx");
        const Written in = readPackage(dir / "in.xlsx");
        const Written out = readPackage(dir / "out.xlsx");
        const std::string sheet = out.part("xl/worksheets/sheet2.xml");
        if (c.streamed) {
            // A streamed sheet loses the selection flag but keeps the rest of the view.
            EXPECT_EQ(sheet.find("tabSelected=\"1\""), std::string::npos) << c.view;
            EXPECT_EQ(sheet.find("tabSelected=\"true\""), std::string::npos) << c.view;
            EXPECT_NE(sheet.find("workbookViewId=\"0\""), std::string::npos) << c.view;
        } else {
            // The unchanged cases must come out with the same stored size and the same text.
            EXPECT_EQ(out.entry("xl/worksheets/sheet2.xml")->compressedSize,
                      in.entry("xl/worksheets/sheet2.xml")->compressedSize)
                << c.view;
            EXPECT_EQ(sheet, in.part("xl/worksheets/sheet2.xml"));
        }
    }
}

// Sheet2 gains its own table, but only Sheet1 has a plan, so the hook must see only table1.
TEST(InPlaceRewriter, TheTableHookSeesOnlyTablesOfPlannedSheets) {
    TempDir dir;
    WorkbookPackage book = richBook();
    book.set("xl/worksheets/sheet2.xml",
             sheetXML("<sheetData/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>"));
    book.set("xl/worksheets/_rels/sheet2.xml.rels", relsXML({{"rId1", "table", "../tables/table2.xml"}}));
    book.set("xl/tables/table2.xml", std::string("<table xmlns=\"") + mainNS +
                                         "\" id=\"2\" name=\"Other\" displayName=\"Other\" ref=\"A1:A2\"><tableColumns "
                                         "count=\"1\"><tableColumn id=\"1\" name=\"A\"/></tableColumns></table>");
    std::string& types = book.at("[Content_Types].xml");
    types.insert(types.find("</Types>"), "<Override PartName=\"/xl/tables/table2.xml\" ContentType=\"application/"
                                         "vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>");
    book.writeTo(dir / "in.xlsx");

    InPlaceRewriter rewriter(SourceWorkbook::open(dir / "in.xlsx"), dir / "out.xlsx");
    std::vector<std::string> hooked;
    // The hook returns replacement bytes, and whatever it returns is written as the part.
    rewriter.tableHook = [&hooked](std::string_view bytes) -> std::optional<std::string> {
        hooked.emplace_back(bytes);
        return std::string("<table/>");
    };
    SheetPlan plan;
    plan.rewrite = true;
    rewriter.run({{"Sheet1", std::move(plan)}});
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_NE(hooked[0].find("name=\"Table1\""), std::string::npos);
    const Written out = readPackage(dir / "out.xlsx");
    EXPECT_EQ(out.part("xl/tables/table1.xml"), "<table/>");
    // The unplanned sheet's table keeps its source content.
    EXPECT_NE(out.part("xl/tables/table2.xml").find("name=\"Other\""), std::string::npos);
}

// The predicate returns false for the first three polls and true from the fourth on, so the run
// must stop with a cancelled error partway through.
TEST(InPlaceRewriter, CancellingStopsTheRunAndDiscardingRemovesTheFile) {
    TempDir dir;
    richBook().writeTo(dir / "in.xlsx");
    InPlaceRewriter rewriter(SourceWorkbook::open(dir / "in.xlsx"), dir / "out.xlsx");
    int polls = 0;
    rewriter.cancelled = [&polls] { return ++polls > 3; };
    try {
        rewriter.run({});
        FAIL() << "the run went on";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
    }
    // After cancelling, the caller has to discard the partial zip itself, and discarding deletes
    // the output file.
    rewriter.zip.discard();
    EXPECT_FALSE(fs::exists(dir / "out.xlsx"));
}

// The planned sheet's XML is cut off inside an open row.
TEST(InPlaceRewriter, ADamagedPlannedSheetEndsTheRunAsCorrupt) {
    TempDir dir;
    WorkbookPackage book = WorkbookPackage::minimal({"Sheet1"});
    book.set("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + std::string(mainNS) + "\"><sheetData><row r=\"1\">");
    book.writeTo(dir / "in.xlsx");
    try {
        SheetPlan plan;
        plan.rewrite = true;
        rewrite(dir / "in.xlsx", dir / "out.xlsx", {{"Sheet1", std::move(plan)}});
        FAIL() << "a damaged sheet was written";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::corrupt);
        // The error text names the file and the part, joined by ": ".
        EXPECT_EQ(e.text(), "in.xlsx: xl/worksheets/sheet1.xml");
        EXPECT_EQ(e.detail(), "the XML ends early");
    }
    EXPECT_FALSE(fs::exists(dir / "out.xlsx"));
    // Without a plan the same sheet is only copied.
    EXPECT_NO_THROW(rewrite(dir / "in.xlsx", dir / "copy.xlsx"));
}

// Flipping the lowest bit of the recorded CRC makes the stored image fail its check. Even a plain
// copy with no plans must stop as corrupt.
TEST(InPlaceRewriter, ADamagedStoredPartEndsTheRunAsCorrupt) {
    TempDir dir;
    RawZipBuilder zip = WorkbookPackage::minimal({"Sheet1"}).builder();
    RawEntry& media = zip.stored("xl/media/image1.png", "picture bytes");
    media.crc ^= 1;
    zip.writeTo(dir / "in.xlsx");
    try {
        rewrite(dir / "in.xlsx", dir / "out.xlsx");
        FAIL() << "a damaged part was copied";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::corrupt) << e.description();
    }
}

} // namespace
