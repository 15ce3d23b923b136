/*
 * Tests how rows and cells pass through the sheet transformer. It covers row and cell numbering,
 * removal of rows and cells that land outside the sheet, attribute and style rewriting, added
 * extra and trailing cells, shared strings and their 32,767-unit limit, date shifting and formula
 * rewriting. Each test builds a worksheet from row XML and runs transform with a config from
 * plain(), adjusted per case. It then compares the sheet data and the counters in stats. Several
 * tests send one input down two paths and expect equal results, such as both values of transform's
 * third argument, or a column map that only forces sorting.
 */
#include "sheet/SheetTransformer.h"

#include "support/SheetTransformRun.h"
#include "workbook/StyleBook.h"
#include "workbook/StyleMerger.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Returns only the sheet data of the output, so the rest of the worksheet stays out of
// comparisons.
std::string dataOf(const std::string& rows, const SheetTransformConfig& cfg) {
    return sheetDataOf(transform(sheetWithRows(rows), cfg).xml);
}

// Loads a stylesheet holding just the given cellXfs, so a source style index picks an xf element
// by position.
std::shared_ptr<StyleBook> styleBook(const std::string& cellXfs) {
    return StyleBook::load("<styleSheet xmlns='" + std::string(sheetNS) + "'><cellXfs>" + cellXfs + "</cellXfs></styleSheet>",
                           Theme(), "s");
}

} // namespace

TEST(SheetTransformerRowsTest, RowNumbersFollowTheRowAttributeOrTheRowBefore) {
    // Each case gives the r attribute of the second row. The row before is 7, so a value not read
    // as a whole number falls back to 7 plus one, 8. A leading plus is accepted, trailing text is
    // not, and a number too large to hold counts as absent.
    struct Case {
        const char* r;
        const char* expected;
    } const cases[] = {
        {"", "8"}, {"r=\"\"", "8"}, {"r=\"abc\"", "8"}, {"r=\"9x\"", "8"}, {"r=\"+12\"", "12"}, {"r=\"99999999999999999999\"", "8"},
    };
    for (const Case& c : cases) {
        const std::string rows = "<row r=\"7\"/><row " + std::string(c.r) + "><c><v>1</v></c></row>";
        const std::string n = c.expected;
        // The cell has no r of its own, so it takes column A of whatever row number was chosen.
        EXPECT_EQ(dataOf(rows, plain()), sd("<row r=\"7\"/><row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c></row>")) << c.r;
    }
}

TEST(SheetTransformerRowsTest, RowAttributesKeepHeightsDropSpansAndPrefixedHintsAndRemapTheStyle) {
    auto source = styleBook("<xf/><xf numFmtId='14'/><xf numFmtId='2'/>");
    // The merger starts from a stylesheet loaded from nullopt, and StyleMap translates source xf
    // indices into the merger's output.
    StyleMerger merger(StyleBook::load(std::nullopt, Theme(), "d"));
    StyleMap styles(source, merger);
    // The expected indices come from the same StyleMap the config uses, so the test does not
    // depend on which numbers it hands out.
    const std::int64_t mapped = styles.xf(2);
    // Row 1 keeps ht and customFormat, loses spans and the prefixed dyDescent hint, and has its
    // style remapped. Row 2's unreadable s is written as the mapping of style 0.
    const std::string rows = "<row r=\"1\" spans=\"1:3\" x14ac:dyDescent=\"0.25\" ht=\"20\" s=\"2\" customFormat=\"1\"/>"
                             "<row r=\"2\" s=\"zz\"/>";
    const std::int64_t zero = styles.xf(0);
    SheetTransformConfig cfg("Sheet1", styles);
    EXPECT_EQ(dataOf(rows, cfg), sd("<row r=\"1\" ht=\"20\" s=\"" + std::to_string(mapped) +
                                    "\" customFormat=\"1\"/><row r=\"2\" s=\"" + std::to_string(zero) + "\"/>"));
}

TEST(SheetTransformerRowsTest, RowsOutsideTheSheetAreDroppedAndCountedWhileRowsTheMapDropsVanish) {
    // beyond is the expected rowsBeyondLimit. Rows pushed past 1,048,576 or below 1 are counted,
    // while rows the map deletes are dropped uncounted. offset(1048576 - 2, 1) sends row 2 to
    // 1,048,576 and row 3 one past it; offset(-5, 1) sends row 3 to -2 and row 9 to 4.
    struct Case {
        const char* name;
        AxisMap rows;
        const char* sheetRows;
        const char* expected;
        std::int64_t beyond;
    } const cases[] = {
        {"past the last row", AxisMap::offset(1048576 - 2, 1),
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>1</v></c></row>",
         "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>", 1},
        {"deleted by the map", AxisMap::deleted({2}),
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>1</v></c></row>",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>", 0},
        // A damaged row number below 1 would write cells such as A0.
        {"row zero", AxisMap::identity(), "<row r=\"0\"><c r=\"A1\"><v>1</v></c></row><row r=\"-3\"/><row r=\"4\"/>",
         "<row r=\"4\"/>", 2},
        {"moved below 1", AxisMap::offset(-5, 1), "<row r=\"3\"><c r=\"A3\"><v>1</v></c></row><row r=\"9\"/>",
         "<row r=\"4\"/>", 1},
    };
    for (const Case& c : cases) {
        SheetTransformConfig cfg = plain();
        cfg.grid.rows = c.rows;
        // Both values of transform's third argument must give the same output and counters.
        for (bool share : {true, false}) {
            const TransformOutput out = transform(sheetWithRows(c.sheetRows), cfg, share);
            EXPECT_EQ(sheetDataOf(out.xml), sd(c.expected)) << c.name;
            EXPECT_EQ(out.stats.rowsBeyondLimit, c.beyond) << c.name;
            EXPECT_EQ(out.stats.cellsBeyondLimit, 0) << c.name;
            // Exactly one cell is written when the expected XML holds a cell, none otherwise.
            EXPECT_EQ(out.stats.cellsWritten, std::string(c.expected).find("<c ") == std::string::npos ? 0 : 1) << c.name;
        }
    }
}

TEST(SheetTransformerRowsTest, CellsWhoseReferenceLiesOutsideTheSheetAreDroppedAndCountedNeverWrittenInAnotherPlace) {
    SheetTransformConfig sorted = plain();
    sorted.grid.cols = AxisMap::deleted({26}); // moves nothing here, but rows are sorted
    // Each reference is past column XFD, at row 0, past row 1,048,576, or too long to read. The
    // cell is counted once and never written under any other reference, and the cell without r
    // after B2 still takes C2.
    for (const char* r : {"XFE2", "AAAA2", "A0", "$B$0", "A1048577", "c99999999999"}) {
        const std::string rows = std::string("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"") + r +
                                 "\"><v>9</v></c><c r=\"B2\"><v>2</v></c><c><v>3</v></c></row>";
        // The plain config and the sorting config must agree.
        for (const SheetTransformConfig& cfg : {plain(), sorted}) {
            const TransformOutput out = transform(sheetWithRows(rows), cfg);
            EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c>"
                                               "<c r=\"C2\"><v>3</v></c></row>"))
                << r;
            EXPECT_EQ(out.stats.cellsBeyondLimit, 1) << r;
            EXPECT_EQ(out.stats.cellsWritten, 3) << r;
        }
    }
}

TEST(SheetTransformerRowsTest, SourceCellsAndRowsOutsideTheSheetAreNeverMappedIntoIt) {
    // The cell after XFD2 and row 1,048,577 would move into the sheet when column A and row 1 go.
    SheetTransformConfig cfg = plain();
    cfg.grid.rows = AxisMap::deleted({1});
    cfg.grid.cols = AxisMap::deleted({1});
    const TransformOutput out = transform(sheetWithRows("<row r=\"2\"><c r=\"XFD2\"><v>1</v></c><c><v>2</v></c></row>"
                                                        "<row r=\"1048577\"><c><v>3</v></c><c><v>4</v></c></row>"),
                                          cfg);
    // Only XFD2 survives, as XFC1. The cell without r after it is still past the last column and
    // is the one cell counted. Row 1,048,577 counts as one row, and its cells are not counted as
    // cells.
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"XFC1\"><v>1</v></c></row>"));
    EXPECT_EQ(out.stats.cellsBeyondLimit, 1);
    EXPECT_EQ(out.stats.rowsBeyondLimit, 1);
    EXPECT_EQ(out.stats.cellsWritten, 1);
}

TEST(SheetTransformerRowsTest, TheGroupOfASharedMasterOutsideTheSheetKeepsOnlyItsValues) {
    // The children's formula lives in the dropped master alone.
    const std::string rows = "<row r=\"1\"><c r=\"C0\"><f t=\"shared\" ref=\"C0:C2\" si=\"0\">A1*2</f><v>2</v></c></row>"
                             "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>";
    const TransformOutput out = transform(sheetWithRows(rows), plain());
    // Row 1 is still written, empty, once its only cell C0 is dropped. The child C2 has no formula
    // text of its own, so it falls back to its value, counted in formulasToValues.
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"/><row r=\"2\"><c r=\"C2\"><v>4</v></c></row>"));
    EXPECT_EQ(out.stats.cellsBeyondLimit, 1);
    EXPECT_EQ(out.stats.formulasToValues, 1);
}

TEST(SheetTransformerRowsTest, DeletedRowRenumbersRowsAndCellsAndAColumnMapSortsCells) {
    SheetTransformConfig cfg = plain();
    // Row 2 is deleted, so row 3 becomes row 2. The column table sends A to C, C to A and B to
    // 16,385, past the last column. D is not in the table and vanishes without being counted.
    cfg.grid.rows = AxisMap::deleted({2});
    cfg.grid.cols = AxisMap::table({{1, 3}, {3, 1}, {2, 16385}});
    const TransformOutput out = transform(
        sheetWithRows("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c><c r=\"D1\"><v>4</v></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>5</v></c></row><row r=\"3\"><c><v>6</v></c><c><v>7</v></c></row>"),
        cfg);
    // Output cells are sorted by new column, so the value from C1 is written first, at A1.
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"C1\"><v>1</v></c></row>"
                                       "<row r=\"2\"><c r=\"C2\"><v>6</v></c></row>"));
    EXPECT_EQ(out.stats.cellsBeyondLimit, 2); // B1 and the second cell of row 3
    EXPECT_EQ(out.stats.cellsWritten, 3);
    // maxCol is the largest output column written, C.
    EXPECT_EQ(out.stats.maxCol, 3);
}

TEST(SheetTransformerRowsTest, ExtraCellsFillOnlyColumnsNoSourceCellTookEvenOneTheHookDropped) {
    // The hook returns false for column 3, so C1 is dropped.
    auto dropC = [](Cell& c) { return c.col() != 3; };
    SheetTransformConfig cfg = plain();
    cfg.hook = dropC;
    Cell one(0, 0);
    one.v = "x1";
    Cell three(0, 0);
    three.v = "x3";
    // Extra cells are placed by their row and column keys, not by the Cell's own (0, 0), as the A1
    // in the expected output shows.
    cfg.extraCells[1][3] = three;
    cfg.extraCells[1][1] = one;
    const TransformOutput out =
        transform(sheetWithRows("<row r=\"1\"><c r=\"B1\"><v>b</v></c><c r=\"C1\"><v>c</v></c></row>"), cfg);
    // A source cell took column 3, so that extra is not written even though the hook dropped the
    // source cell. Column A was empty and gets x1. Extra cells count in cellsWritten.
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"A1\"><v>x1</v></c><c r=\"B1\"><v>b</v></c></row>"));
    EXPECT_EQ(out.stats.cellsWritten, 2);

    SheetTransformConfig keep = plain();
    keep.extraCells[1][3] = three;
    keep.extraCells[1][1] = one;
    // Without the hook, C1 keeps its own value and the column-3 extra is again ignored.
    EXPECT_EQ(dataOf("<row r=\"1\"><c r=\"B1\"><v>b</v></c><c r=\"C1\"><v>c</v></c></row>", keep),
              sd("<row r=\"1\"><c r=\"A1\"><v>x1</v></c><c r=\"B1\"><v>b</v></c><c r=\"C1\"><v>c</v></c></row>"));
}

TEST(SheetTransformerRowsTest, ExtraCellsAreWrittenInColumnOrderAmongTheRowsOwn) {
    // The added cells come after the row's own, which are in order or not; either way the row goes
    // out by column.
    const struct Case {
        const char* name;
        const char* row;
        std::vector<std::int64_t> extras;
        const char* expected;
    } cases[] = {
        {"between each", "<c r=\"B1\"><v>b</v></c><c r=\"D1\"><v>d</v></c><c r=\"F1\"><v>f</v></c>", {1, 3, 5, 7},
         "A1=x1 B1=b C1=x3 D1=d E1=x5 F1=f G1=x7"},
        {"all after", "<c r=\"A1\"><v>a</v></c><c r=\"B1\"><v>b</v></c>", {4, 6}, "A1=a B1=b D1=x4 F1=x6"},
        {"all before", "<c r=\"E1\"><v>e</v></c><c r=\"F1\"><v>f</v></c>", {1, 2}, "A1=x1 B1=x2 E1=e F1=f"},
        {"own cells out of order", "<c r=\"D1\"><v>d</v></c><c r=\"B1\"><v>b</v></c>", {1, 3},
         "A1=x1 B1=b C1=x3 D1=d"},
    };
    // Turns a list such as "A1=x1 B1=b" into row 1 XML; each space-separated item splits at its
    // first '=' into reference and value.
    auto expectedXML = [](std::string_view cells) {
        std::string xml = "<row r=\"1\">";
        for (std::size_t at = 0; at < cells.size();) {
            const std::size_t space = std::min(cells.find(' ', at), cells.size());
            const std::string_view cell = cells.substr(at, space - at);
            const std::size_t eq = cell.find('=');
            xml += "<c r=\"" + std::string(cell.substr(0, eq)) + "\"><v>" + std::string(cell.substr(eq + 1)) + "</v></c>";
            // The last item has no space after it, so space is the text length and at moves past
            // the end, ending the loop.
            at = space + 1;
        }
        return xml + "</row>";
    };
    for (const Case& c : cases) {
        SheetTransformConfig cfg = plain();
        for (const std::int64_t col : c.extras) {
            Cell extra(0, 0);
            // Each extra's value names its column, such as x3 for column 3, so the expected
            // strings show where each one landed.
            extra.v = "x" + std::to_string(col);
            cfg.extraCells[1][col] = extra;
        }
        EXPECT_EQ(dataOf(std::string("<row r=\"1\">") + c.row + "</row>", cfg), sd(expectedXML(c.expected))) << c.name;
    }
}

TEST(SheetTransformerRowsTest, TrailingCellsAreAppendedInOutputTermsAndNotCountedAsWritten) {
    auto tail = [](std::int64_t row) {
        // TailCell holds column, text and style. Column 5 gets t3 with style 4, column 16,385 lies
        // past the last column, and column 1 holds text the table refuses.
        return std::vector<SheetTransformConfig::TailCell>{{5, "t" + std::to_string(row), 4}, {16385, "far", 0}, {1, "a<", 0}};
    };
    auto add = [](std::string_view text) -> std::optional<std::int64_t> {
        // Refusing "a<" forces that tail cell to be written inline and escaped; every other text
        // gets index 42.
        if (text == "a<") return std::nullopt;
        return 42;
    };
    SheetTransformConfig cfg = plain();
    cfg.rowTail = tail;
    cfg.sstAddPlain = add;
    const TransformOutput out = transform(sheetWithRows("<row r=\"3\"><c r=\"B3\"><v>1</v></c></row>"), cfg);
    EXPECT_EQ(sheetDataOf(out.xml),
              sd("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&lt;</t></is></c>"
                 "<c r=\"B3\"><v>1</v></c><c r=\"E3\" s=\"4\" t=\"s\"><v>42</v></c></row>"));
    // Tail columns are output columns, and tail cells sit in column order beside B3 without
    // counting as written. The one past the last column is counted in cellsBeyondLimit, and maxCol
    // rises to the tail's column 5. Style 0 writes no s attribute.
    EXPECT_EQ(out.stats.cellsWritten, 1);
    EXPECT_EQ(out.stats.cellsBeyondLimit, 1);
    EXPECT_EQ(out.stats.maxCol, 5);
}

TEST(SheetTransformerRowsTest, MarkersOfDynamicArraysAndRichValuesGoInANewWorkbookAndStayInPlace) {
    // The cm on A1 and the vm on B1 are the markers removed in a new workbook. The unknown x
    // attribute is kept, and the array formula stays as written.
    const std::string rows = "<row r=\"1\"><c r=\"A1\" cm=\"1\" x=\"y\"><f t=\"array\" ref=\"A1\">SEQUENCE(1)</f><v>1</v></c>"
                             "<c r=\"B1\" t=\"e\" vm=\"2\"><v>#VALUE!</v></c></row>";
    const TransformOutput out = transform(sheetWithRows(rows), plain());
    EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"A1\" x=\"y\"><f t=\"array\" ref=\"A1\">SEQUENCE(1)</f><v>1</v></c>"
                                       "<c r=\"B1\" t=\"e\"><v>#VALUE!</v></c></row>"));
    EXPECT_EQ(out.stats.droppedFeatures,
              (std::set<std::string>{"dynamic-array markers (formulas such as FILTER, SORT or SEQUENCE keep their results and "
                                     "stay array formulas)",
                                     "in-cell pictures and other rich values (the cell shows its stored value)"}));
    SheetTransformConfig inPlace = plain();
    inPlace.inPlace = true;
    const TransformOutput kept = transform(sheetWithRows(rows), inPlace);
    // In place, the row XML comes back unchanged and nothing is reported.
    EXPECT_EQ(sheetDataOf(kept.xml), sd(rows));
    EXPECT_TRUE(kept.stats.droppedFeatures.empty());
}

TEST(SheetTransformerRowsTest, StringsMoveIntoTheOutputTableOrStayInline) {
    std::vector<std::string> plainOffered, richOffered;
    // Records each plain text offered; "refused" gets nullopt, and every other text gets index 10.
    auto addPlain = [&](std::string_view t) -> std::optional<std::int64_t> {
        plainOffered.emplace_back(t);
        if (t == "refused") return std::nullopt;
        return 10;
    };
    auto addRaw = [&](std::string_view t) -> std::optional<std::int64_t> {
        richOffered.emplace_back(t);
        return 11;
    };
    // Source index 0 maps to table index 7, index 1 to plain text and any other index to a rich
    // entry. Both text forms are written inline rather than offered to the table.
    auto map = [](std::int64_t i) {
        if (i == 0) return SheetTransformConfig::SSTRef::ofIndex(7);
        if (i == 1) return SheetTransformConfig::SSTRef::ofText("plain & text");
        return SheetTransformConfig::SSTRef::ofRich("<si><r><t>x</t></r></si>");
    };
    const std::string longText(40000, 'w');
    // Puts 40,000 characters into A3, an error cell, so the text must be cut before it is offered.
    auto setLong = [&](Cell& c) {
        if (c.col() == 1 && c.row() == 3) c.setNewString(longText);
        return true;
    };
    SheetTransformConfig cfg = plain();
    cfg.sstAddPlain = addPlain;
    cfg.sstAddRaw = addRaw;
    cfg.sstMap = map;
    cfg.hook = setLong;
    // A1 is rich and goes to the raw table. B1 and C1 are plain. D2's value is not an index and is
    // left as it is.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>bo</t></r><r><t>ld</t></r></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>hello</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>refused</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"s\"><v>2</v></c>"
        "<c r=\"D2\" t=\"s\"><v>x</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"e\"><v>#N/A</v></c></row>";
    const TransformOutput out = transform(sheetWithRows(rows), cfg);
    EXPECT_EQ(sheetDataOf(out.xml),
              sd("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>11</v></c><c r=\"B1\" t=\"s\"><v>10</v></c>"
                 "<c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">refused</t></is></c></row>"
                 "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c>"
                 "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">plain &amp; text</t></is></c>"
                 "<c r=\"C2\" t=\"inlineStr\"><is><r><t>x</t></r></is></c><c r=\"D2\" t=\"s\"><v>x</v></c></row>"
                 "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>10</v></c></row>"));
    // Only A1 is offered raw, its runs moved from is into si.
    EXPECT_EQ(richOffered, (std::vector<std::string>{"<si><r><rPr><b/></rPr><t>bo</t></r><r><t>ld</t></r></si>"}));
    // The texts are offered in order: hello, refused, then the long text already cut to 32,767.
    ASSERT_EQ(plainOffered.size(), 3u);
    EXPECT_EQ(plainOffered[2].size(), 32767u);
    EXPECT_EQ(out.stats.stringsTruncated, 1);
}

TEST(SheetTransformerRowsTest, AFullTableLeavesTextsInlineWholeOrCutToTheCellLimit) {
    // A full table takes nothing: each text stays inline as it is, or cut once to 32,767 units.
    const std::string longText(40'000, 'w'), cut(32'767, 'w');
    struct Case {
        const char* what;
        std::string cell;      // the source cell at A1
        std::string newString; // what the hook sets, when not empty
        std::string offered;    // the text the table is offered
        std::string inlineText; // as written
        std::int64_t truncated;
    };
    // Entities are decoded before a text is offered and escaped again on output, so the table sees
    // "kept & whole". The hook's text has both < and > escaped when written.
    const std::vector<Case> cases = {
        {"an inline string", R"(<c r="A1" t="inlineStr"><is><t>kept &amp; whole</t></is></c>)", "", "kept & whole",
         "kept &amp; whole", 0},
        {"a long inline string", "<c r=\"A1\" t=\"inlineStr\"><is><t>" + longText + "</t></is></c>", "", cut, cut, 1},
        {"a text the hook sets", R"(<c r="A1"><v>1</v></c>)", "set <by> hook", "set <by> hook", "set &lt;by&gt; hook", 0},
        {"a long text the hook sets", R"(<c r="A1"><v>1</v></c>)", longText, cut, cut, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> offered;
        // A full table: each text is recorded, then refused.
        auto full = [&](std::string_view t) -> std::optional<std::int64_t> {
            offered.emplace_back(t);
            return std::nullopt;
        };
        auto setText = [&](Cell& cell) {
            if (!c.newString.empty()) cell.setNewString(c.newString);
            return true;
        };
        SheetTransformConfig cfg = plain();
        cfg.sstAddPlain = full;
        cfg.hook = setText;
        const TransformOutput out = transform(sheetWithRows("<row r=\"1\">" + c.cell + "</row>"), cfg);
        EXPECT_EQ(sheetDataOf(out.xml), sd("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                                           c.inlineText + "</t></is></c></row>"))
            << c.what;
        EXPECT_EQ(out.stats.stringsTruncated, c.truncated) << c.what;
        // Each case offers exactly one text, the cut form when the source was long. That same cut
        // text is written inline, so truncation is counted once.
        EXPECT_EQ(offered, std::vector<std::string>{c.offered}) << c.what;
    }
}

TEST(SheetTransformerRowsTest, ALongInlineStringIsCutBeforeItEntersTheTable) {
    std::vector<std::string> offered;
    auto addPlain = [&](std::string_view t) -> std::optional<std::int64_t> {
        offered.emplace_back(t);
        return 4;
    };
    SheetTransformConfig cfg = plain();
    cfg.sstAddPlain = addPlain;
    // A1 is one unit over the limit and is cut. B1 is exactly 32,767 and is offered whole, so
    // stringsTruncated is 1.
    const std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(32'768, 'x') +
                             "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>" + std::string(32'767, 'y') +
                             "</t></is></c></row>";
    const TransformOutput out = transform(sheetWithRows(rows), cfg);
    EXPECT_EQ(sheetDataOf(out.xml),
              sd("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>4</v></c><c r=\"B1\" t=\"s\"><v>4</v></c></row>"));
    EXPECT_EQ(offered, (std::vector<std::string>{std::string(32'767, 'x'), std::string(32'767, 'y')}));
    EXPECT_EQ(out.stats.stringsTruncated, 1);
}

TEST(SheetTransformerRowsTest, DatesShiftOnlyForCellsWhoseSourceStyleShowsADate) {
    SheetTransformConfig cfg = plain();
    cfg.date1904Shift = 1462;
    // dateKinds is indexed by source style: 0 none, 1 date, 2 time.
    cfg.dateKinds = {NumFmt::DateKind::none, NumFmt::DateKind::date, NumFmt::DateKind::time};
    const std::string rows = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>100</v></c><c r=\"B1\" s=\"1\" t=\"n\"><v>0.5</v></c>"
                             "<c r=\"C1\" s=\"2\"><v>100</v></c><c r=\"D1\" s=\"1\" t=\"str\"><v>100</v></c>"
                             "<c r=\"E1\" s=\"0\"><v>100</v></c><c r=\"F1\" s=\"9\"><v>100</v></c><c r=\"G1\" s=\"1\"><v>x</v></c></row>";
    const TransformOutput out = transform(sheetWithRows(rows), cfg);
    EXPECT_EQ(sheetDataOf(out.xml),
              sd("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1562</v></c><c r=\"B1\" s=\"1\" t=\"n\"><v>1462.5</v></c>"
                 "<c r=\"C1\" s=\"2\"><v>100</v></c><c r=\"D1\" s=\"1\" t=\"str\"><v>100</v></c>"
                 "<c r=\"E1\"><v>100</v></c><c r=\"F1\" s=\"9\"><v>100</v></c><c r=\"G1\" s=\"1\"><v>x</v></c></row>"));
    // Only A1 (100 to 1562) and B1 (0.5 to 1462.5, t="n") shift. C1 has a time style and D1 is a
    // string. E1 is style 0, whose s is dropped on output. F1's style 9 lies past the table, and
    // G1's value is not a number.
    EXPECT_EQ(out.stats.dateShifted, 2);
}

TEST(SheetTransformerRowsTest, FormulasAreRewrittenKeptOrTurnedIntoTheirValues) {
    struct Case {
        const char* name;
        AxisMap rows;
        const char* cell;
        const char* expected;
        // The expected formulasToValues, formulasKeptNoResult and formulasRewritten. Under
        // kept({1, 2, 4, 5, 6}, 1) row 3 is gone, so the array B2:B5 loses a row inside it. It
        // becomes its value, or a plain formula when it has none. offset(8, 1) moves the array
        // whole to B10:B13 without counting a rewrite. A data table keeps its formula only under
        // identity.
        std::int64_t toValues, keptNoResult, rewritten;
    } const cases[] = {
        {"unchanged", AxisMap::identity(), "<c r=\"A2\"><f>SUM(A1:A3)</f><v>6</v></c>",
         "<c r=\"A2\"><f>SUM(A1:A3)</f><v>6</v></c>", 0, 0, 0},
        {"renamed sheet", AxisMap::identity(), "<c r=\"A2\"><f>Data!A1</f><v>6</v></c>",
         "<c r=\"A2\"><f>'Q1 Data'!A1</f><v>6</v></c>", 0, 0, 1},
        {"dropped sheet with value", AxisMap::identity(), "<c r=\"A2\"><f>Gone!A1+1</f><v>6</v></c>",
         "<c r=\"A2\"><v>6</v></c>", 1, 0, 0},
        {"dropped sheet without value", AxisMap::identity(), "<c r=\"A2\"><f>Gone!A1+1</f></c>",
         "<c r=\"A2\"><f>Gone!A1+1</f></c>", 0, 1, 0},
        {"array, a row inside not kept", AxisMap::kept({1, 2, 4, 5, 6}, 1), "<c r=\"B2\"><f t=\"array\" ref=\"B2:B5\">A2:A5*2</f><v>1</v></c>",
         "<c r=\"B2\"><v>1</v></c>", 1, 0, 0},
        {"array moved", AxisMap::offset(8, 1), "<c r=\"B2\"><f t=\"array\" ref=\"B2:B5\">1</f><v>1</v></c>",
         "<c r=\"B10\"><f t=\"array\" ref=\"B10:B13\">1</f><v>1</v></c>", 0, 0, 0},
        {"array without value under a map", AxisMap::kept({1, 2, 4, 5, 6}, 1), "<c r=\"B2\"><f t=\"array\" ref=\"B2:B5\">1</f></c>",
         "<c r=\"B2\"><f>1</f></c>", 0, 1, 0},
        {"data table under a map", AxisMap::offset(0, 1), "<c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"1\"/><v>3</v></c>",
         "<c r=\"B2\"><v>3</v></c>", 1, 0, 0},
        {"data table under identity", AxisMap::identity(), "<c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"1\"/><v>3</v></c>",
         "<c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"1\"/><v>3</v></c>", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SheetTransformConfig cfg = plain();
        cfg.grid.rows = c.rows;
        // The new name has a space and is written quoted, as 'Q1 Data'.
        cfg.formulaCtx.renames["data"] = "Q1 Data";
        cfg.formulaCtx.unavailable.insert("gone");
        const TransformOutput out = transform(sheetWithRows(std::string("<row r=\"2\">") + c.cell + "</row>"), cfg);
        const std::string data = sheetDataOf(out.xml);
        // Checks only that the cell appears within the sheet data.
        EXPECT_NE(data.find(c.expected), std::string::npos) << c.name << ": " << data;
        EXPECT_EQ(out.stats.formulasToValues, c.toValues) << c.name;
        EXPECT_EQ(out.stats.formulasKeptNoResult, c.keptNoResult) << c.name;
        EXPECT_EQ(out.stats.formulasRewritten, c.rewritten) << c.name;
    }
}

TEST(SheetTransformerRowsTest, DDELinksAreCountedOnlyForTheirShape) {
    // These cases are counted: a name, a pipe and a quoted or plain topic with a ! reference, even
    // after leading spaces. These are not: A1|B1 with no !, a pipe inside a string literal, and a
    // plain call.
    struct Case {
        const char* formula;
        std::int64_t dde;
    } const cases[] = {
        {"'Book 1'|'Topic'!A1", 1}, {"  Excel|Sheet1!R1C1", 1}, {"A1|B1", 0}, {"\"a|b\"&Sheet1!A1", 0}, {"SUM(A1)", 0},
    };
    for (const Case& c : cases) {
        Cell cell(1, 1);
        CellFormula f;
        f.text = c.formula;
        cell.setFormula(f);
        cell.v = "0";
        SheetTransformConfig cfg = plain();
        // The formula enters as an extra cell at A1, so no source XML has to hold it.
        cfg.extraCells[1][1] = cell;
        EXPECT_EQ(transform(sheetWithRows("<row r=\"1\"/>"), cfg).stats.ddeFormulas, c.dde) << c.formula;
    }
}

TEST(SheetTransformerRowsTest, CellsReadFromEventsAreTreatedLikeFastCells) {
    // A cell with a comment inside is not read by the fast path.
    const std::string rows = "<row r=\"2\"><c r=\"B2\" t=\"s\"><!--x--><v>0</v></c><c><!--y--><v>5</v></c>"
                             "<c r=\"D2\"><f>Data!A1</f><!--z--><v>1</v></c></row>";
    SheetTransformConfig cfg = plain();
    // offset(1, 1) moves row 2 to 3. Each cell's comment sends it down the event path, yet the
    // cell without r still takes column C and D2's formula is renamed as on the fast path.
    cfg.grid.rows = AxisMap::offset(1, 1);
    cfg.formulaCtx.renames["data"] = "New";
    auto map = [](std::int64_t) { return SheetTransformConfig::SSTRef::ofIndex(3); };
    cfg.sstMap = map;
    EXPECT_EQ(dataOf(rows, cfg), sd("<row r=\"3\"><c r=\"B3\" t=\"s\"><v>3</v></c><c r=\"C3\"><v>5</v></c>"
                                    "<c r=\"D3\"><f>'New'!A1</f><v>1</v></c></row>"));
}
