/*
 * Tests how InPlaceRewriter turns a sheet's SheetTransformStats into ReportNote entries, how it
 * reads table areas from a sheet's table parts, and how selectedWorksheets picks sheets. The note
 * tests write a minimal package into a temporary directory, build a rewriter over it through
 * Rewriter, call sheetNotes directly and read the rewriter's notes. The table and selection tests
 * open a SourceWorkbook from a written file and call the static readers, with no rewriter
 * involved.
 */
#include "InPlaceFixture.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

using Severity = ReportNote::Severity;

// rewriter is declared after dir, so it is destroyed first, while the temporary directory still
// exists; the destructor discards the output archive before either member goes.
struct Rewriter {
    TempDir dir;
    std::unique_ptr<InPlaceRewriter> rewriter;
    explicit Rewriter(const WorkbookPackage& book) {
        book.writeTo(dir / "in.xlsx");
        rewriter = std::make_unique<InPlaceRewriter>(SourceWorkbook::open(dir / "in.xlsx"), dir / "out.xlsx");
    }
    ~Rewriter() { rewriter->zip.discard(); }
};

// Keeps only the message text, so whole note lists can be compared in order.
std::vector<std::string> messages(const std::vector<ReportNote>& notes) {
    std::vector<std::string> m;
    for (const ReportNote& n : notes) m.push_back(n.message);
    return m;
}

TEST(InPlaceSheetNotes, EachCounterGivesItsSentenceInSingularAndPlural) {
    struct Case {
        // A pointer to a member, so one loop can set each counter in turn.
        std::int64_t SheetTransformStats::*counter;
        Severity severity;
        std::string one;
        std::string two;
    };
    // Every counter has a one and a two sentence; where the text says "(s)", the two differ only
    // in the number.
    const std::vector<Case> cases = {
        {&SheetTransformStats::formulasToValues, Severity::converted,
         "1 formula pointed at removed cells and was replaced by its last saved value.",
         "2 formulas pointed at removed cells and were replaced by their last saved values."},
        {&SheetTransformStats::formulasKeptNoResult, Severity::warning,
         "1 formula points at removed cells and the file has no saved result to use instead. It was left as formula "
         "and may show #REF!. Open the original in Excel, save it, and run again.",
         "2 formulas point at removed cells and the file has no saved result to use instead. They were left as "
         "formulas and may show #REF!. Open the original in Excel, save it, and run again."},
        {&SheetTransformStats::validationsDropped, Severity::dropped,
         "1 data validation rule(s) covered only removed cells.", "2 data validation rule(s) covered only removed cells."},
        {&SheetTransformStats::conditionalFormatsDropped, Severity::dropped,
         "1 conditional format range(s) covered only removed cells.",
         "2 conditional format range(s) covered only removed cells."},
        {&SheetTransformStats::hyperlinksDropped, Severity::dropped, "1 hyperlink(s) were on removed cells.",
         "2 hyperlink(s) were on removed cells."},
        {&SheetTransformStats::extrasSkipped, Severity::warning,
         "1 cell in rows the sheet does not have could not be filled in and was left empty.",
         "2 cells in rows the sheet does not have could not be filled in and were left empty."},
        {&SheetTransformStats::cfRulesDropped, Severity::dropped,
         "1 conditional formatting rule pointed at removed cells and was removed.",
         "2 conditional formatting rules pointed at removed cells and were removed."},
        {&SheetTransformStats::cfFormulasUnsure, Severity::warning,
         "1 conditional-format formula(s) may refer to moved cells; check them in Excel.",
         "2 conditional-format formula(s) may refer to moved cells; check them in Excel."},
        {&SheetTransformStats::stringsTruncated, Severity::warning,
         "1 text value(s) were cut to Excel's 32,767-character limit.",
         "2 text value(s) were cut to Excel's 32,767-character limit."},
        {&SheetTransformStats::ddeFormulas, Severity::warning,
         "1 cell contains a formula that starts a link to another program (the form program|topic!item). Excel asks "
         "before running such links. Check where this file came from.",
         "2 cells contain a formula that starts a link to another program (the form program|topic!item). Excel asks "
         "before running such links. Check where this file came from."},
    };
    for (const Case& c : cases) {
        for (const std::int64_t n : {1, 2}) {
            Rewriter r(WorkbookPackage::minimal());
            SheetTransformStats stats;
            // Only the counter under test is non-zero, apart from the line below.
            stats.*c.counter = n;
            // formulasRewritten has no note of its own, so exactly one note must still come out.
            stats.formulasRewritten = 5; // not a counter of these notes
            r.rewriter->sheetNotes(stats, "Data");
            ASSERT_EQ(r.rewriter->notes.size(), 1u) << c.one;
            const ReportNote& note = r.rewriter->notes[0];
            EXPECT_EQ(note.severity, c.severity);
            // The note names the input file by its file name only.
            EXPECT_EQ(note.file, "in.xlsx");
            EXPECT_EQ(note.sheet, "Data");
            EXPECT_EQ(note.message, n == 1 ? c.one : c.two);
        }
    }
}

TEST(InPlaceSheetNotes, NotesComeInListOrderOncePerSheet) {
    Rewriter r(WorkbookPackage::minimal());
    SheetTransformStats stats;
    // The comma expression calls sheetNotes first and then checks notes: stats that are all zero
    // add nothing.
    EXPECT_TRUE((r.rewriter->sheetNotes(stats, "Empty"), r.rewriter->notes.empty()));
    stats.ddeFormulas = 1;
    // Dropped features come out in byte order, so the capital-S Slicers sorts before data table
    // and sparklines.
    stats.droppedFeatures = {"sparklines", "data table", "Slicers"};
    stats.stringsTruncated = 3;
    r.rewriter->sheetNotes(stats, "A");
    r.rewriter->sheetNotes(stats, "A");
    r.rewriter->sheetNotes(stats, "B");
    // Five notes per sheet: the truncation count, then the three dropped features, then the link
    // warning.
    const std::vector<std::string> expected = {
        "3 text value(s) were cut to Excel's 32,767-character limit.", "Not kept: Slicers.", "Not kept: data table.",
        "Not kept: sparklines.",
        "1 cell contains a formula that starts a link to another program (the form program|topic!item). Excel asks "
        "before running such links. Check where this file came from."};
    std::vector<std::string> both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(messages(r.rewriter->notes), both);
    EXPECT_EQ(r.rewriter->notes[0].sheet, "A");
    // Calling sheetNotes twice for A still gives one set of five, so notes[5] is the first note
    // for B.
    EXPECT_EQ(r.rewriter->notes[5].sheet, "B");
}

TEST(InPlaceRewriterTables, TableAreasComeFromTheSheetsTableParts) {
    struct Case {
        std::string table; // attributes and children of the table root, or "" for a missing part
        std::optional<TableRange> expected;
    };
    // CellRange takes first row, first column, last row, last column, so A1:B4 is (1, 1, 4, 2). An
    // unreadable headerRowCount falls back to 1. The last list holds the sheet columns whose table
    // column has a totalsRowLabel, empty or not: ids 1 and 3 of C5:F20 are columns 3 and 5. Labels
    // are ignored when totalsRowCount is absent. A bad ref, malformed XML or a missing part drops
    // only that one table.
    const std::vector<Case> cases = {
        {"ref=\"A1:B4\"><tableColumns/>", TableRange{CellRange(1, 1, 4, 2), 1, 0, {}}},
        {"ref=\"B2:C3\" headerRowCount=\"0\">", TableRange{CellRange(2, 2, 3, 3), 0, 0, {}}},
        {"ref=\"A1:A2\" headerRowCount=\"x\">", TableRange{CellRange(1, 1, 2, 1), 1, 0, {}}},
        {"ref=\"C5:F20\" totalsRowCount=\"1\"><tableColumns><tableColumn id=\"1\" totalsRowLabel=\"Total\"/>"
         "<tableColumn id=\"2\"/><tableColumn id=\"3\" totalsRowLabel=\"\"/><tableColumn id=\"4\"/></tableColumns>",
         TableRange{CellRange(5, 3, 20, 6), 1, 1, {3, 5}}},
        {"ref=\"C5:F20\"><tableColumns><tableColumn id=\"1\" totalsRowLabel=\"Total\"/></tableColumns>",
         TableRange{CellRange(5, 3, 20, 6), 1, 0, {}}},
        {"ref=\"nonsense\">", std::nullopt},
        {"ref=\"A1:B2\"><unclosed>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WorkbookPackage book = WorkbookPackage::minimal({"Sheet1"});
        book.set("xl/worksheets/_rels/sheet1.xml.rels", relsXML({{"rId1", "table", "../tables/table1.xml"},
                                                                 {"rId2", "table", "../tables/table2.xml"}}));
        // An empty case leaves table1.xml out of the package, and the unclosed case is written
        // without its closing tag.
        if (!c.table.empty())
            book.set("xl/tables/table1.xml", std::string("<table xmlns=\"") + mainNS + "\" id=\"1\" " + c.table +
                                                 (c.table.ends_with("<unclosed>") ? "" : "</table>"));
        // table2 is always valid, so each case also shows that a bad table1 does not stop the next
        // table being read.
        book.set("xl/tables/table2.xml", std::string("<table xmlns=\"") + mainNS + "\" id=\"2\" ref=\"H1:H9\"/>");
        book.writeTo(dir / "in.xlsx");
        const std::shared_ptr<SourceWorkbook> workbook = SourceWorkbook::open(dir / "in.xlsx");
        const std::vector<TableRange> tables = InPlaceRewriter::readTables(*workbook, workbook->sheets()[0]);
        std::vector<TableRange> expected;
        if (c.expected) expected.push_back(*c.expected);
        // H1:H9 is column 8, rows 1 to 9, and it comes after table1 in relationship order.
        expected.push_back(TableRange{CellRange(1, 8, 9, 8), 1, 0, {}});
        EXPECT_EQ(tables, expected) << c.table;
    }
    TempDir dir;
    WorkbookPackage::minimal({"Sheet1"}).writeTo(dir / "plain.xlsx");
    const std::shared_ptr<SourceWorkbook> plain = SourceWorkbook::open(dir / "plain.xlsx");
    // A sheet with no table relationships gives an empty list.
    EXPECT_TRUE(InPlaceRewriter::readTables(*plain, plain->sheets()[0]).empty());
}

TEST(InPlaceRewriterTables, SelectedWorksheetsAreWorksheetsByExactName) {
    TempDir dir;
    WorkbookPackage book = WorkbookPackage::minimal({"One", "Two", "Three"});
    // The chartsheet sits between worksheets in the workbook's sheet list, but it is not a
    // worksheet and must never be selected.
    book.set("xl/workbook.xml",
             workbookXML("<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Chart\" sheetId=\"4\" "
                         "r:id=\"rId4\"/><sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"Three\" "
                         "sheetId=\"3\" r:id=\"rId3\"/></sheets>"));
    book.set("xl/_rels/workbook.xml.rels",
             relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "worksheet", "worksheets/sheet2.xml"},
                      {"rId3", "worksheet", "worksheets/sheet3.xml"}, {"rId4", "chartsheet", "chartsheets/sheet1.xml"}}));
    book.set("xl/chartsheets/sheet1.xml", "<chartsheet xmlns=\"" + std::string(mainNS) + "\"/>");
    book.writeTo(dir / "in.xlsx");
    const std::shared_ptr<SourceWorkbook> workbook = SourceWorkbook::open(dir / "in.xlsx");
    // Returns the selected sheets' names in the order selectedWorksheets gives them.
    auto names = [&](const std::optional<std::set<std::string>>& chosen) {
        std::vector<std::string> n;
        for (const SheetRef& s : selectedWorksheets(*workbook, chosen)) n.push_back(s.name);
        return n;
    };
    // With no choice, every worksheet is selected in workbook order; set order would put Three
    // before Two.
    EXPECT_EQ(names(std::nullopt), (std::vector<std::string>{"One", "Two", "Three"}));
    // An empty choice selects nothing; it does not mean all sheets.
    EXPECT_EQ(names(std::set<std::string>{}), std::vector<std::string>{});
    // Matching is exact: "one" selects nothing, "Chart" names a chartsheet and is skipped, and
    // "One" and "Three" are selected.
    EXPECT_EQ(names(std::set<std::string>{"Three", "Chart", "one", "One"}), (std::vector<std::string>{"One", "Three"}));
}

} // namespace
