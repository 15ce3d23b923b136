/*
 * Exercises the end of a sheet copy: registering the output sheet, its content types and
 * relationships, failing on broken XML, and turning transform statistics and dropped parts into
 * report notes. Each copy goes through the fixture's `copy`, which runs `copySheet`, streams the
 * transformed sheet into the output zip and then calls `finishSheet`. Notes pile up on the output
 * workbook until `takeNotes` empties them, so tests that loop over cases call it first. Print
 * titles are checked through `setPrintTitles` alone, with no sheet copied.
 */
#include "output/SheetCopyFixture.h"

#include "base/CorvalenError.h"

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

using SheetCopyFinishTest = SheetCopyFixture;

// The package's relationships go only to its first sheet, "Linked", so "Plain" has none. The plain
// sheet is copied first, which lets the test check the state before any relationships part exists.
TEST_F(SheetCopyFinishTest, FinishingRegistersTheSheetAndWritesRelationshipsOnlyWhenThereAreAny) {
    SourceBinding& b = bind(open(package({"Linked", "Plain"}, "<sheetData/>",
                                         {{"rId1", "hyperlink", "https://example.com", "External"}})));
    // The second sheet has no relationships part.
    const SheetRef linked = b.src->sheets()[0];
    const SheetRef plain = b.src->sheets()[1];
    // Output sheets are numbered in the order they are copied, so "Plain" becomes sheet1.xml even
    // though it is the second sheet of the source.
    copy(b, plain);
    // Nothing has needed a relationships part yet, so no "rels" default content type is
    // registered.
    EXPECT_FALSE(wb->defaults().contains("rels"));
    EXPECT_EQ(wb->sheets(), (std::vector<OutputWorkbook::Sheet>{{"Plain", "xl/worksheets/sheet1.xml", "visible"}}));
    EXPECT_EQ(wb->overrides().at("xl/worksheets/sheet1.xml"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    // The linked sheet becomes sheet2, and its relationships part brings in the "rels" default.
    copy(b, linked);
    EXPECT_EQ(wb->defaults().at("rels"), "application/vnd.openxmlformats-package.relationships+xml");
    // `finished` finishes and drops the output workbook, then reopens the written file as a zip
    // archive.
    auto out = finished();
    // The sheet without relationships gets no empty .rels part in the output.
    EXPECT_FALSE(out->contains("xl/worksheets/_rels/sheet1.xml.rels"));
    EXPECT_TRUE(contains(out->data("xl/worksheets/_rels/sheet2.xml.rels", 1 << 20), "https://example.com"));
}

// The sheet XML stops after the first row, with no closing tags for sheetData or worksheet.
TEST_F(SheetCopyFinishTest, ASheetCutOffInsideItsDataFailsAsEndingEarly) {
    WorkbookPackage p = WorkbookPackage::minimal({"S"});
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + mainNS +
                                          "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // This is the fixture's first opened source, so its path, and the error's location, use
    // "source1.xlsx".
    SourceBinding& b = bind(open(p));
    try {
        copy(b, b.src->sheets()[0]);
        FAIL() << "no error";
    } catch (const CorvalenError& error) {
        // The error names the source file and the part, and reports the XML as corrupt because it
        // ends early.
        EXPECT_EQ(error, CorvalenError::corrupt("source1.xlsx: xl/worksheets/sheet1.xml", "the XML ends early"));
    }
    // The failed copy leaves no sheet registered in the output.
    EXPECT_TRUE(wb->sheets().empty());
}

// Each counter set to 1 and then to 2 shows how its note's wording changes with the count.
TEST_F(SheetCopyFinishTest, StatisticsNotesTakeTheSingularOrThePlural) {
    struct Case {
        std::int64_t n;
        std::vector<std::string> messages;
    } cases[] = {
        {1,
         {"1 formula points at content that is not in the result, and the file has no saved result to use instead "
          "(it was never calculated). It was left as formula and may show #REF! or ask Excel to repair the file. "
          "Open the original in Excel, save it, and run again to get values.",
          "1 text value(s) were cut to Excel's 32,767-character limit.",
          "1 row beyond Excel's limit of 1,048,576 rows were not written.",
          "1 cell beyond Excel's limit of 16,384 columns were not written.",
          "1 cell contains a formula that starts a link to another program (the form program|topic!item). Excel "
          "asks before running such links. Check where this file came from."}},
        {2,
         {"2 formulas point at content that is not in the result, and the file has no saved result to use instead "
          "(it was never calculated). They were left as formulas and may show #REF! or ask Excel to repair the "
          "file. Open the original in Excel, save it, and run again to get values.",
          "2 text value(s) were cut to Excel's 32,767-character limit.",
          "2 rows beyond Excel's limit of 1,048,576 rows were not written.",
          "2 cells beyond Excel's limit of 16,384 columns were not written.",
          "2 cells contain a formula that starts a link to another program (the form program|topic!item). Excel "
          "asks before running such links. Check where this file came from."}},
    };
    // The same output is reused, so each round empties the notes first and sees only its own five.
    for (const Case& c : cases) {
        wb->takeNotes();
        SheetTransformStats stats;
        // The chained assignment gives all five counters the value n.
        stats.formulasKeptNoResult = stats.stringsTruncated = stats.rowsBeyondLimit = stats.cellsBeyondLimit =
            stats.ddeFormulas = c.n;
        wb->noteSheetStats(stats, "S");
        // For n = 1 against n = 2, the formula and link notes switch both noun and verb ("formula
        // points" / "formulas point"). The row and cell notes switch only the noun, and the text
        // note keeps "value(s)" either way.
        EXPECT_EQ(messages(), c.messages) << c.n;
        // One note comes for each nonzero counter, in this order. Kept formulas and links to other
        // programs are warnings, while rows past the limit count as dropped content. The sheet
        // name passed in is recorded on the note.
        ASSERT_EQ(wb->notes().size(), 5u);
        EXPECT_EQ(wb->notes()[0].severity, ReportNote::Severity::warning);
        EXPECT_EQ(wb->notes()[2].severity, ReportNote::Severity::dropped);
        EXPECT_EQ(wb->notes()[4].severity, ReportNote::Severity::warning);
        EXPECT_EQ(wb->notes()[4].sheet, std::optional<std::string>("S"));
    }
}

// Without a collector, the merge count becomes a note of its own. Once a collector is set, it gets
// the statistics and that summary note is no longer written, while the feature notes are written
// just as before.
TEST_F(SheetCopyFinishTest, ACollectorTakesTheSummaryButTheSheetNotesStay) {
    SheetTransformStats stats;
    stats.mergesDropped = 2;
    // The features are given out of order, and their notes come out sorted by name.
    stats.droppedFeatures = {"sparklines", "data tables"};
    wb->noteSheetStats(stats, "S");
    EXPECT_EQ(messages(), (std::vector<std::string>{"2 merged range(s) no longer exist.", "Not copied: data tables.",
                                                    "Not copied: sparklines."}));
    // Clears the first round's notes so the second round's can be compared alone.
    wb->takeNotes();
    std::vector<std::pair<std::string, std::int64_t>> collected;
    // The collector gets the sheet name and the whole statistics; here it records only the merge
    // count, in the vector captured by reference.
    wb->setStatsCollector([&](const std::string& sheet, const SheetTransformStats& s) {
        collected.emplace_back(sheet, s.mergesDropped);
    });
    wb->noteSheetStats(stats, "S");
    EXPECT_EQ(collected, (std::vector<std::pair<std::string, std::int64_t>>{{"S", 2}}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not copied: data tables.", "Not copied: sparklines."}));
}

// What the copy leaves behind by its relationship and the transform removes from the sheet is one
// thing, noted once, in the copier's words.
TEST_F(SheetCopyFinishTest, EachThingLeftBehindIsNotedOnce) {
    // This is the markup-compatibility namespace for the cases that wrap objects in
    // mc:AlternateContent, the form Excel writes.
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    // An extension list whose first entry holds a slicer list pointing at rId1, followed by an
    // empty entry.
    const std::string slicerList = "<extLst><ext uri=\"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}\"><x14:slicerList "
                                   "xmlns:x14=\"x14\"><x14:slicer r:id=\"rId1\"/></x14:slicerList></ext>"
                                   "<ext uri=\"{7E03D99C-DC04-49d9-9315-930204A7B6E9}\"/></extLst>";
    // Each case gives a label, the inner XML of the sheet, its single relationship (id, type,
    // target and an optional target mode), the part that relationship points at (empty for links,
    // which have no part), whether drawings are to be dropped, and the one note expected.
    struct Case {
        std::string label, inner;
        std::vector<std::string> rel;
        std::string partName;
        bool dropDrawings;
        std::string message;
    } cases[] = {
        {"printer settings", "<sheetData/><pageSetup paperSize=\"9\" r:id=\"rId1\"/>",
         {"rId1", "printerSettings", "../printerSettings/printerSettings1.bin"},
         "xl/printerSettings/printerSettings1.bin", false,
         "Printer settings were not copied (paper size and margins are kept)."},
        {"embedded object", "<sheetData/><oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId1\"/>"
                            "</oleObjects>",
         {"rId1", "oleObject", "../embeddings/oleObject1.bin"}, "xl/embeddings/oleObject1.bin", false,
         "Embedded objects on this sheet were not copied. Insert them again in Excel if you still need them."},
        {"embedded object in alternate content",
         "<sheetData/><mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"x14\"><oleObjects>"
         "<oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId1\"/></oleObjects></mc:Choice>"
         "</mc:AlternateContent>",
         {"rId1", "package", "../embeddings/Package1.docx"}, "xl/embeddings/Package1.docx", false,
         "Embedded objects on this sheet were not copied. Insert them again in Excel if you still need them."},
        {"form control", "<sheetData/><controls><control shapeId=\"1025\" r:id=\"rId1\" name=\"Button\"/></controls>",
         {"rId1", "http://schemas.microsoft.com/office/2006/relationships/activeXControl", "../activeX/activeX1.xml"},
         "xl/activeX/activeX1.xml", false,
         "Form controls (buttons, check boxes) on this sheet were not copied. Add them again in Excel if you still "
         "need them."},
        {"form control as Excel writes it",
         "<sheetData/><mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"x14\"><controls>"
         "<control shapeId=\"1025\" r:id=\"rId1\" name=\"Check Box 1\"/></controls></mc:Choice>"
         "</mc:AlternateContent>",
         {"rId1", "ctrlProp", "../ctrlProps/ctrlProp1.xml"}, "xl/ctrlProps/ctrlProp1.xml", false,
         "Form controls (buttons, check boxes) on this sheet were not copied. Add them again in Excel if you still "
         "need them."},
        {"custom properties", "<sheetData/><customProperties><customPr name=\"Id\" r:id=\"rId1\"/></customProperties>",
         {"rId1", "customProperty", "../customProperty1.bin"}, "xl/customProperty1.bin", false,
         "Not copied: custom properties."},
        {"slicers and timelines", "<sheetData/>" + slicerList,
         {"rId1", "http://schemas.microsoft.com/office/2007/relationships/slicer", "../slicers/slicer1.xml"},
         "xl/slicers/slicer1.xml", false,
         "Slicers and timelines were not copied. Add them again in Excel after recreating the pivot or table."},
        {"link to a file", "<sheetData/><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>",
         {"rId1", "hyperlink", "file:///C:/q1.pdf", "External"}, "", false,
         "Hyperlinks that start with file: were not copied, because they can open local files or other programs. "
         "Only web and mail links are kept."},
        {"link to a file written without its mode",
         "<sheetData/><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>",
         {"rId1", "hyperlink", "reports/q1.pdf"}, "", false, "Not copied: links to files and folders."},
        {"drawings not wanted", "<sheetData/><drawing r:id=\"rId1\"/>",
         {"rId1", "drawing", "../drawings/drawing1.xml"}, "xl/drawings/drawing1.xml", true,
         "Images and charts on this sheet were not copied."},
    };
    // Every case copies a new source into the same output, so the first case (printer settings)
    // becomes sheet1.xml and is checked after the loop.
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> parts;
        // A placeholder part is added only where a target part exists, so the relationship
        // resolves to something in the package.
        if (!c.partName.empty()) parts.emplace_back(c.partName, "<x/>");
        SourceBinding& b = bind(open(package({"S"}, c.inner, {c.rel}, parts)));
        // Empties the notes so each case is compared only with its own.
        wb->takeNotes();
        CopyOptions options;
        options.dropDrawings = c.dropDrawings;
        SheetTransformStats stats;
        copy(b, b.src->sheets()[0], options, &stats);
        // Exactly one note per case: the copier's wording, and no second note for the same thing
        // from the transform's statistics.
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.label;
        // Dropped file links count as left behind by the copier, not as transform drops, so no
        // "hyperlink(s)" note is added for them.
        EXPECT_EQ(stats.hyperlinksDropped, 0) << c.label;
    }
    auto out = finished();
    // The printer-settings sheet keeps its paper size, and its pageSetup loses the r:id of the
    // part that was left behind.
    EXPECT_TRUE(contains(out->data("xl/worksheets/sheet1.xml", 1 << 20), "<pageSetup paperSize=\"9\"/>"));
}

// A sheet that only the transform changed keeps the transform's notes; the same statistics after a
// copy that noted other kinds keep theirs too.
TEST_F(SheetCopyFinishTest, TheTransformsOwnDropsAreStillNoted) {
    // These statistics go straight to `noteSheetStats` without a copy, so nothing else has already
    // noted these kinds.
    SheetTransformStats stats;
    stats.droppedFeatures = {"printer settings", "embedded objects or form controls", "a drawing part", "slicers"};
    stats.hyperlinksDropped = 2;
    wb->noteSheetStats(stats, "S");
    // The hyperlink count comes first, then one "Not copied" note for each feature, sorted by
    // name.
    EXPECT_EQ(messages(), (std::vector<std::string>{"2 hyperlink(s) were not copied.", "Not copied: a drawing part.",
                                                    "Not copied: embedded objects or form controls.",
                                                    "Not copied: printer settings.", "Not copied: slicers."}));
}

// Of the sheet-scoped defined names, only print titles are carried over, and only when the sheet
// they refer to can be renamed into the result.
TEST_F(SheetCopyFinishTest, OnlyPrintTitlesTravelAndOnlyWhenTheyCanBeRewritten) {
    WorkbookPackage p = WorkbookPackage::minimal({"S", "T"});
    std::string& book = p.at("xl/workbook.xml");
    // The 9 skips past the "</sheets>" tag itself, so the definedNames element goes right after
    // it.
    book.insert(book.find("</sheets>") + 9,
                "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$C$9</definedName>"
                "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\" hidden=\"1\" comment=\"c\">S!$1:$2</definedName>"
                "<definedName name=\"Local\" localSheetId=\"0\">S!$A$1</definedName>"
                "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"1\">Gone!$1:$1</definedName></definedNames>");
    SourceBinding& b = bind(open(p));
    // Rename and unavailable entries are keyed by lower-case sheet name: source "S" is written as
    // "S (2)", and "Gone" is not in the result.
    b.formulaCtx.renames["s"] = "S (2)";
    b.formulaCtx.unavailable.insert("gone");
    // Takes the binding, the source sheet's index and the output sheet's position. The position is
    // used as the kept name's localSheetId (3 here).
    wb->setPrintTitles(b, 0, 3);
    // Sheet 1's print titles point at Gone. The test expects them to leave no defined name and no
    // note of their own.
    wb->setPrintTitles(b, 1, 4);
    // The print area and the plain local name are not carried over, leaving only sheet 0's print
    // titles.
    ASSERT_EQ(wb->definedNames().size(), 1u);
    // The kept name keeps its hidden flag and its extra comment attribute. Its formula is
    // rewritten to the new sheet name, quoted because the name has a space.
    EXPECT_EQ(wb->definedNames()[0],
              (OutputWorkbook::Name{"_xlnm.Print_Titles", 3, true, {{"comment", "c"}}, "'S (2)'!$1:$2"}));
    // The single note is for the print area, tied to source sheet "S".
    ASSERT_EQ(wb->notes().size(), 1u);
    EXPECT_EQ(wb->notes()[0].sheet, std::optional<std::string>("S"));
    EXPECT_EQ(wb->notes()[0].message,
              "The print area was not copied, because the rows in this file are different from the original.");
}

} // namespace
