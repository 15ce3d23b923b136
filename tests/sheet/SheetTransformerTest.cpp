/*
 * Tests for SheetTransformer, mostly through the transform helper, which takes a worksheet string
 * and a config and returns the written XML, the stats and, in rows-only mode, the collected
 * non-row elements. Other tests build the pipeline by hand: an XMLWriter around a sink, a
 * SheetTransformer writing to it and an XMLPushParser feeding the transformer. They then call
 * feed, finish and a final writer flush, so that buffered text reaches the sink before it is
 * checked. The allocation test also gives one skip signal to both parser and transformer. The
 * expected outputs show what the transformer drops (comments, instructions, whitespace between
 * elements, stray content in sheetData) and what it writes back byte for byte.
 */
#include "sheet/SheetTransformer.h"

#include "support/SheetTransformRun.h"
#include "support/AllocationCounter.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Root tags are built with this URI, so a prefix bound to it counts as the main namespace in the
// prefix tests below.
const std::string mainNamespace = sheetNS;

} // namespace

// The rows hold shared-string, number, formula-string, boolean, shared-formula, inline-string and
// error cells. Row 2 is absent, so 3 rows and 8 cells (4 + 2 + 2) are written, maxRow is 4, and
// maxCol is 4 from column D. The plain config leaves the shared group as it is, so nothing is
// expanded.
TEST(SheetTransformerTest, IdentityTransformWritesCellsAndRowsBackAsTheyWere) {
    const std::string rows =
        "<row r=\"1\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2.5</v></c>"
        "<c r=\"C1\" t=\"str\"><f>A1&amp;\"x\"</f><v>ax</v></c><c r=\"D1\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" ref=\"B3:B4\" si=\"0\">A3*2</f><v>4</v></c>"
        "<c r=\"C3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&lt;b</t></is></c></row>"
        "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>6</v></c><c r=\"C4\" t=\"e\"><v>#DIV/0!</v></c></row>";
    const std::string sheet = sheetWithRows(rows);
    // Each of the three chunk values and both share settings must give the same bytes and the same
    // counts.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{7}, std::size_t{1}}) {
        for (bool share : {true, false}) {
            const TransformOutput out = transform(sheet, plain(), share, chunk);
            EXPECT_EQ(out.xml, sheet) << "chunk " << chunk;
            EXPECT_EQ(out.stats.cellsWritten, 8);
            EXPECT_EQ(out.stats.rowsWritten, 3);
            EXPECT_EQ(out.stats.maxRow, 4);
            EXPECT_EQ(out.stats.maxCol, 4);
            EXPECT_EQ(out.stats.sharedExpanded, 0);
        }
    }
}

// Prefix x is bound to the main namespace, so the output adds a default declaration for it and
// writes cols, col, row, c and v without a prefix, while worksheet and sheetData keep x.
TEST(SheetTransformerTest, RootPrefixBoundToTheMainNamespaceIsKeptAndDeclaredAsDefault) {
    const std::string sheet = "<x:worksheet xmlns:x=\"" + mainNamespace + "\" xmlns:r=\"urn:r\"><x:cols><x:col min=\"1\" max=\"2\"/>"
                              "</x:cols><x:sheetData><x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row></x:sheetData>"
                              "</x:worksheet>";
    EXPECT_EQ(transform(sheet, plain()).xml,
              "<x:worksheet xmlns:x=\"" + mainNamespace + "\" xmlns:r=\"urn:r\" xmlns=\"" + mainNamespace +
                  "\"><cols><col min=\"1\" max=\"2\"/></cols><x:sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                  "</x:sheetData></x:worksheet>");
}

// When a default namespace is already declared, or when x is bound to another URI, the input comes
// back unchanged.
TEST(SheetTransformerTest, RootPrefixIsLeftAloneWithADefaultNamespaceOrAnotherBinding) {
    for (const std::string& attrs : {"xmlns:x=\"" + mainNamespace + "\" xmlns=\"" + mainNamespace + "\"", std::string("xmlns:x=\"urn:other\"")}) {
        const std::string sheet = "<x:worksheet " + attrs + "><x:cols><x:col min=\"1\" max=\"2\"/></x:cols>"
                                  "<x:sheetData/></x:worksheet>";
        EXPECT_EQ(transform(sheet, plain()).xml, sheet) << attrs;
    }
}

// Text inside v is kept. Only comments, processing instructions and whitespace between elements
// are left out.
TEST(SheetTransformerTest, CommentsInstructionsAndWhitespaceBetweenElementsAreNotReproduced) {
    const std::string sheet = "<worksheet xmlns=\"" + mainNamespace + "\">\n  <!-- note -->\n  <sheetPr><?pi x?><tabColor rgb=\"FF0000FF\"/>"
                              "<!-- c --></sheetPr>\n  <sheetData>\n    <row r=\"1\">\n      <!-- in row --><c r=\"A1\"><v>1</v></c>\n"
                              "    </row>\n  </sheetData>\n</worksheet>";
    EXPECT_EQ(transform(sheet, plain()).xml, "<worksheet xmlns=\"" + mainNamespace +
                                                 "\"><sheetPr><tabColor rgb=\"FF0000FF\"/></sheetPr><sheetData>"
                                                 "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
}

// Only rows placed directly in sheetData count: the row nested in foo, the text and bar all
// vanish, leaving sheetData empty and self-closed.
TEST(SheetTransformerTest, EmptySheetDataIsSelfClosedAndStrayContentInsideItVanishes) {
    EXPECT_EQ(transform(sheetWithRows(""), plain()).xml, worksheet("<sheetData/>"));
    EXPECT_EQ(transform(sheetWithRows("<foo><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></foo>text<bar/>"), plain()).xml,
              worksheet("<sheetData/>"));
}

// In rows-only mode the output holds just the rows, and each element after sheetData is collected
// whole, as one string, in document order.
TEST(SheetTransformerTest, RowsOnlyWritesRowsAndCollectsTheOtherElementsInOrder) {
    SheetTransformConfig cfg = plain();
    cfg.rowsOnly = true;
    const TransformOutput out =
        transform(sheetWithRows("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>",
                                "<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells><pageMargins left=\"1\"/>"),
                  cfg);
    EXPECT_EQ(out.xml, "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>");
    EXPECT_EQ(out.collected, (std::vector<std::string>{"<mergeCells count=\"1\"><mergeCell ref=\"A1:B2\"/></mergeCells>",
                                                       "<pageMargins left=\"1\"/>"}));
}

// Out of 10000 rows the callback is asked at rows 4096 and 8192, which gives 2 calls. When it
// answers true at row 4096, the cancelled error leaves feed before that row is written.
TEST(SheetTransformerTest, CancellationIsAskedEvery4096RowsAndStopsBeforeThatRowIsWritten) {
    std::string rows;
    for (int r = 1; r <= 10000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
    const std::string sheet = sheetWithRows(rows);

    int asked = 0;
    auto never = [&] { ++asked; return false; };
    SheetTransformConfig cfg = plain();
    cfg.cancelled = never;
    EXPECT_EQ(transform(sheet, cfg).stats.rowsWritten, 10000);
    EXPECT_EQ(asked, 2);

    std::string out;
    auto sink = [&](std::string_view s) { out += s; };
    auto now = [] { return true; };
    SheetTransformConfig stop = plain();
    stop.cancelled = now;
    // The pipeline is built by hand so that the transformer's stats and the sink's text can still
    // be read after the error leaves feed.
    XMLWriter writer(sink);
    SheetTransformer transformer(stop, writer);
    XMLPushParser parser("t", transformer);
    parser.fastCells = true;
    try {
        parser.feed(sheet);
        FAIL() << "no cancellation";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::cancelled());
    }
    // The flush moves rows still held in the writer's buffer into out, so 4095 written rows can be
    // found there.
    writer.flush();
    EXPECT_EQ(transformer.stats.rowsWritten, 4095);
    EXPECT_NE(out.find("<row r=\"4095\">"), std::string::npos);
    EXPECT_EQ(out.find("<row r=\"4096\">"), std::string::npos);
}

// Row 1 exists, so its extra cell joins A1 and 2 cells are written in every case. The two extras
// of row 7, which never arrives, count as skipped under the identity map and when row 7 is kept,
// but not when row 7 is deleted.
TEST(SheetTransformerTest, ExtraCellsOfARowThatNeverComesAreCountedOnlyWhenTheRowMapKeepsIt) {
    struct Case {
        const char* name;
        AxisMap rows;
        std::int64_t skipped;
    };
    const Case cases[] = {
        {"identity", AxisMap::identity(), 2},
        {"row 7 deleted", AxisMap::deleted({7}), 0},
        {"row 7 kept", AxisMap::kept({1, 7}, 1), 2},
    };
    for (const Case& c : cases) {
        SheetTransformConfig cfg = plain();
        cfg.grid.rows = c.rows;
        cfg.extraCells[7][1] = Cell(7, 1);
        cfg.extraCells[7][2] = Cell(7, 2);
        cfg.extraCells[1][3] = Cell(1, 3); // row 1 exists: placed, not skipped
        const TransformOutput out = transform(sheetWithRows("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), cfg);
        EXPECT_EQ(out.stats.extrasSkipped, c.skipped) << c.name;
        EXPECT_EQ(out.stats.cellsWritten, 2) << c.name;
    }
}

// merge takes the larger value of mergesDropped, validationsDropped, conditionalFormatsDropped,
// hyperlinksDropped, cfRulesDropped and formulasToValues. For example, max(2, 3) gives 3 and
// max(9, 1) gives 9. cellsWritten stays 5 rather than 105, and droppedFeatures and maxRow keep
// their default values.
TEST(SheetTransformerTest, StatsMergeKeepsTheLargerOfTheSixNoteCountersOnly) {
    SheetTransformStats into;
    into.mergesDropped = 2;
    into.cellsWritten = 5;
    into.formulasToValues = 9;
    SheetTransformStats other;
    other.mergesDropped = 3;
    other.validationsDropped = 1;
    other.conditionalFormatsDropped = 4;
    other.hyperlinksDropped = 6;
    other.cfRulesDropped = 7;
    other.formulasToValues = 1;
    other.cellsWritten = 100;
    other.droppedFeatures.insert("x");
    other.maxRow = 8;
    into.merge(other);
    SheetTransformStats expected;
    expected.mergesDropped = 3;
    expected.validationsDropped = 1;
    expected.conditionalFormatsDropped = 4;
    expected.hyperlinksDropped = 6;
    expected.cfRulesDropped = 7;
    expected.formulasToValues = 9;
    expected.cellsWritten = 5;
    EXPECT_EQ(into, expected);
}

// Any row or column map other than the identity case forces expansion, even deleted({}), which
// deletes nothing.
TEST(SheetTransformerTest, SharedGroupsAreExpandedWhenEitherMapMovesOrWhenAsked) {
    SheetTransformConfig cfg = plain();
    EXPECT_FALSE(cfg.expandsShared());
    cfg.expandShared = true;
    EXPECT_TRUE(cfg.expandsShared());
    SheetTransformConfig rows = plain();
    rows.grid.rows = AxisMap::offset(0, 1); // keeps every index, but is not the identity case
    EXPECT_TRUE(rows.expandsShared());
    SheetTransformConfig cols = plain();
    cols.grid.cols = AxisMap::deleted({});
    EXPECT_TRUE(cols.expandsShared());
}

// About 30000 rows of roughly 97 bytes each make close to 3 MB, so the writer must hand its buffer
// over at least twice. Each handover stays under 1 MiB plus 4096 bytes, and after the final flush
// the buffer is empty.
TEST(SheetTransformerTest, WholeOutputIsFlushedToTheSinkOnlyOnceRowsFillTheBuffer) {
    std::string rows;
    for (int r = 1; r <= 30000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" +
                std::string(30, 'x') + "</t></is></c></row>";
    std::size_t handOvers = 0;
    std::size_t largestBuffer = 0;
    XMLWriter* seen = nullptr;
    auto sink = [&](std::string_view s) {
        ++handOvers;
        largestBuffer = std::max(largestBuffer, s.size());
    };
    XMLWriter writer(sink);
    seen = &writer;
    SheetTransformer transformer(plain(), writer);
    XMLPushParser parser("t", transformer);
    parser.fastCells = true;
    parser.feed(sheetWithRows(rows));
    parser.finish();
    writer.flush();
    EXPECT_GE(handOvers, 2u);
    EXPECT_LT(largestBuffer, (std::size_t{1} << 20) + 4096); // a row past the threshold at most
    EXPECT_TRUE(seen->buf.empty());
}

namespace {

// Allocations made while streaming `rows` rows of numbers and strings under a row map
// that deletes every tenth row (the output is thrown away as it comes).
std::size_t allocationsFor(int rows) {
    std::vector<std::string> chunks;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        chunks.push_back("<row r=\"" + n + "\" ht=\"15\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                         "\" t=\"s\"><v>3</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>text of more than eighteen bytes</t></is></c></row>");
    }
    std::vector<std::int64_t> deleted;
    for (int r = 10; r <= rows; r += 10) deleted.push_back(r);
    SheetTransformConfig cfg = plain();
    cfg.grid.rows = AxisMap::deleted(deleted);
    cfg.formulaCtx.gridMaps["sheet1"] = cfg.grid;
    // This extra cell lies past the last row, so the transformer carries an unplaced extra through
    // every row of the run.
    cfg.extraCells[rows + 5][1] = Cell(0, 0); // a row that never comes
    const std::string head = "<worksheet xmlns=\"" + mainNamespace + "\"><sheetData>";
    const std::string tail = "</sheetData></worksheet>";
    std::size_t bytes = 0;
    auto sink = [&](std::string_view s) { bytes += s.size(); };
    XMLWriter writer(sink);
    SheetTransformer transformer(cfg, writer);
    // The same signal object is handed to both the transformer and the parser, and both pointers
    // are set before the first feed.
    XMLPushParser::SkipSignal signal;
    transformer.skipSignal = &signal;
    XMLPushParser parser("t", transformer);
    parser.fastCells = true;
    parser.skipSignal = &signal;
    parser.feed(head);
    // The first 50 rows let buffers reach their working size. Counting starts only after them, and
    // all chunks were built beforehand, so their strings are not counted.
    for (int r = 0; r < 50; ++r) parser.feed(chunks[static_cast<std::size_t>(r)]); // warm up
    const std::size_t before = TestSupport::allocationCount();
    for (std::size_t r = 50; r < chunks.size(); ++r) parser.feed(chunks[r]);
    const std::size_t used = TestSupport::allocationCount() - before;
    parser.feed(tail);
    parser.finish();
    // Every tenth row is deleted, so 1000 rows give 900 written rows.
    EXPECT_EQ(transformer.stats.rowsWritten, rows - rows / 10);
    return used;
}

} // namespace

TEST(SheetTransformerTest, StreamingHoldsNoMoreForATenTimesLongerSheet) {
    // Rows, cells and the bookkeeping reuse what the first rows allocated; only the output buffer
    // may grow a few times.
    EXPECT_LT(allocationsFor(1000), 40u);
    // Ten times the rows must stay under the same 40 allocations, so the count cannot grow with
    // the length of the sheet.
    EXPECT_LT(allocationsFor(10000), 40u);
}

TEST(SheetTransformerTest, ACellElementInsideACapturedElementStaysInIt) {
    // A c element inside extLst is copied as it stands, attributes included, rather than handled
    // as a sheet cell.
    const std::string ext = "<extLst><ext uri=\"{x}\"><c r=\"B2\" s=\"1\"><v>5</v></c></ext></extLst>";
    EXPECT_EQ(transform(sheetWithRows("", ext), plain()).xml, worksheet("<sheetData/>" + ext));
    // One without r gains none: it has no place of its own to write (A0 would lie outside the sheet).
    const std::string bare = "<extLst><ext uri=\"{x}\"><c><v>5</v></c><c t=\"s\"/></ext></extLst>";
    EXPECT_EQ(transform(sheetWithRows("", bare), plain()).xml, worksheet("<sheetData/>" + bare));
}

TEST(SheetTransformerTest, EndTagsAreWrittenWithTheNamesOfTheirStartTags) {
    // The parser pairs end tags with start tags by depth, whatever name they carry.
    const std::string damaged = "<worksheet xmlns=\"" + mainNamespace + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></bad>"
                                "</oops><pageMargins left=\"1\"></margins></wrong>";
    // Pairing by depth gives this result: </bad> closes row, </oops> closes sheetData, </margins>
    // closes pageMargins (which had no content and is therefore self-closed), and </wrong> closes
    // worksheet.
    EXPECT_EQ(transform(damaged, plain()).xml,
              worksheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><pageMargins left=\"1\"/>"));
}
