/*
 * Tests the push parser's fast cell path, which reads a whole c element inside a row in one step
 * instead of delivering it as start, text and end events. Each case is parsed twice through
 * SheetCellCollector, with fastCells on and off, and the described cells must match. The
 * collector's fastCells count shows how many cells the fast path built. Other tests cut the input
 * at every byte, end it mid-cell, push values past buffer and pending-token limits, count heap
 * allocations in a warm parser, and check the byte scanners findByte and isPlainText beneath the
 * fast path.
 */
#include "package/XMLPushParser.h"

#include "package/XMLBytes.h"

#include "package/Cell.h"
#include "support/AllocationCounter.h"
#include "support/CellDescription.h"
#include "support/SheetCellCollector.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Corvalen::Cell;
using Corvalen::CorvalenError;
using Corvalen::XMLPushParser;
using Corvalen::TestSupport::describeCell;
using Corvalen::TestSupport::CollectedCells;
using Corvalen::TestSupport::SheetCellCollector;

namespace {

// Wraps row markup in a worksheet with the XML declaration and the main namespace, so each case
// reaches the parser the way a real sheet part does.
std::string sheet(const std::string& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// Puts the given c markup in row 4, which is why a cell without r comes out with row 4.
std::string oneCell(const std::string& c) { return sheet("<row r=\"4\">" + c + "</row>"); }

// Feeds the document in the given chunk sizes (the last size repeats) and collects its cells.
CollectedCells read(const std::string& xml, bool fast, std::vector<std::size_t> chunks = {}) {
    // The collector is both the event handler and the source of the skip signal, so any skip it
    // requests is honoured during the test as in real reading.
    SheetCellCollector reader;
    XMLPushParser parser("test.xlsx: xl/worksheets/sheet1.xml", reader);
    parser.fastCells = fast;
    parser.skipSignal = &reader.skipSignal();
    // An empty size list means the whole document is fed in one call.
    if (chunks.empty()) chunks.push_back(xml.size());
    std::size_t at = 0, k = 0;
    while (at < xml.size()) {
        // The k-th feed takes chunks[k], reusing the last entry once k runs past the list, clipped
        // to the bytes left. For example, sizes {3, 10} on 25 bytes feed 3, 10, 10 and then 2.
        const std::size_t size = std::min(chunks[std::min(k++, chunks.size() - 1)], xml.size() - at);
        parser.feed(xml.data() + at, size);
        at += size;
    }
    // finish must follow the last feed; it is where input that stops inside a token fails.
    parser.finish();
    return {std::move(reader.cells), reader.fastCells};
}

std::vector<std::string> describe(const std::vector<Cell>& cells) {
    std::vector<std::string> out;
    for (const Cell& c : cells) out.push_back(describeCell(c));
    return out;
}

// One row of the shape table: the cell markup, whether the fast path must take it, the expected
// description, and how many cells must come out.
struct Shape {
    const char* xml;
    bool fast;              // read by the fast path
    const char* expected;   // the cell's description, or nullptr to compare with the ordinary path only
    std::size_t cells = 1;  // 0 for a reference outside the sheet: the reader drops that cell
};

// Every c element below sits in row 4; a cell without r is placed at column 1.
const std::vector<Shape> shapes = {
    // Read whole.
    {R"(<c r="B2" s="3" t="s"><v>7</v></c>)", true, "r2 c2 s3 t2 v'7'"},
    {R"(<c r="C5" s="1"/>)", true, "r5 c3 s1 t0 v(none)"},
    {R"(<c/>)", true, "r4 c1 s0 t0 v(none)"},
    {R"(<c></c>)", true, "r4 c1 s0 t0 v(none)"},
    {R"(<c />)", true, "r4 c1 s0 t0 v(none)"},
    {R"(<c r="XFD1048576"><v>1</v></c>)", true, "r1048576 c16384 s0 t0 v'1'"},
    {R"(<c r="A01"><v>1</v></c>)", true, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="B0000000000000000000000001048576"><v>1</v></c>)", true, "r1048576 c2 s0 t0 v'1'"},
    {R"(<c r="A1"s="2"t="n"><v>1.5</v></c>)", true, "r1 c1 s2 t1 v'1.5'"},
    {"<c r=\"A1\"\t\n s=\"12345678\" >\r\n<v>1</v>\n</c>", true, "r1 c1 s12345678 t0 v'1'"},
    {R"(<c r="A1" r="B3"><v>1</v></c>)", true, "r3 c2 s0 t0 v'1'"},
    {R"(<c r="A1" t="b"><v>1</v></c>)", true, "r1 c1 s0 t4 v'1'"},
    {R"(<c r="A1" t="e"><v>#N/A</v></c>)", true, "r1 c1 s0 t5 v'#N/A'"},
    {R"(<c r="A1" t="d"><v>2024-01-31</v></c>)", true, "r1 c1 s0 t7 v'2024-01-31'"},
    {R"(<c r="A1" t="str"><f>A2&amp;"x"</f><v>1x</v></c>)", true,
     "r1 c1 s0 t3 v'1x' f'A2&\"x\"' ft(none) ref(none) si(none)"},
    {R"(<c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>4</v></c>)", true,
     "r1 c1 s0 t0 v'4' f'B1*2' ft'shared' ref'A1:A3' si'0'"},
    {R"(<c r="A2"><f t="shared" si="0"/><v>6</v></c>)", true,
     "r2 c1 s0 t0 v'6' f'' ft'shared' ref(none) si'0'"},
    {R"(<c r="A1"><f t="normal" aca="1" ca="1">1+1</f></c>)", true,
     "r1 c1 s0 t0 v(none) f'1+1' ft(none) ref(none) si(none) f@aca='1' f@ca='1'"},
    {R"(<c r="A1"><f t="array" ref="A1" x:dt2D="&lt;1">{1}</f></c>)", true,
     "r1 c1 s0 t0 v(none) f'{1}' ft'array' ref'A1' si(none) f@x:dt2D='<1'"},
    {R"(<c r="A1"><v>4</v><f>B1</f></c>)", true, "r1 c1 s0 t0 v'4' f'B1' ft(none) ref(none) si(none)"},
    {R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"> a </t></is></c>)", true, "r1 c1 s0 t6 v' a '"},
    {R"(<c r="A1" t="inlineStr"><is><t>x_x000D_y</t></is></c>)", true, "r1 c1 s0 t6 v'x\ry'"},
    {R"(<c r="A1" t="inlineStr"><is><t>a &amp; b_x005F_x0041_</t></is></c>)", true, "r1 c1 s0 t6 v'a & b_x0041_'"},
    {R"(<c r="A1" t="inlineStr"><v>1</v><is><t>later</t></is></c>)", true, "r1 c1 s0 t6 v'later'"},
    {R"(<c r="A1" t="inlineStr"><is><t>first</t></is><v>later</v></c>)", true, "r1 c1 s0 t6 v'later'"},
    {R"(<c r="A1"><v/></c>)", true, "r1 c1 s0 t0 v''"},
    {R"(<c r="A1"><v></v></c>)", true, "r1 c1 s0 t0 v''"},
    {R"(<c r="A1"><v>&lt;&#65;&amp;&#x42;</v></c>)", true, "r1 c1 s0 t0 v'<A&B'"},
    {R"(<c r="A1"><v>a>b</v></c>)", true, "r1 c1 s0 t0 v'a>b'"},
    // References beside combining marks, in a value, an inline string and a formula attribute.
    {"<c r=\"A1\" t=\"str\"><v>&gt;\xCC\x81</v></c>", true, "r1 c1 s0 t3 v'>\xCC\x81'"},
    {"<c r=\"A1\" t=\"inlineStr\"><is><t>&amp;\xCC\x81</t></is></c>", true, "r1 c1 s0 t6 v'&\xCC\x81'"},
    {"<c r=\"A1\"><f x=\"&lt;\xCC\x81\">1</f></c>", true,
     "r1 c1 s0 t0 v(none) f'1' ft(none) ref(none) si(none) f@x='<\xCC\x81'"},
    {"<c r=\"A1\"><v>\xC3\xA9\xFF</v></c>", true, "r1 c1 s0 t0 v'\xC3\xA9\xEF\xBF\xBD'"},
    {"<c r=\"A1\"><v>12345678901234567890</v></c>", true, "r1 c1 s0 t0 v'12345678901234567890'"},
    // Line ends as XML reads them: CR LF and a lone CR are LF in text; an attribute's literal
    // line ends and tabs are spaces, while a character reference keeps its character.
    {"<c r=\"A1\" t=\"str\"><f>A2&amp;\"\r\n\"</f><v>a\r\nb\rc</v></c>", true,
     "r1 c1 s0 t3 v'a\nb\nc' f'A2&\"\n\"' ft(none) ref(none) si(none)"},
    {"<c r=\"A1\" t=\"inlineStr\"><is><t>a\r\r\nb&#13;</t></is></c>", true, "r1 c1 s0 t6 v'a\n\nb\r'"},
    {"<c r=\"A1\"><f x=\"a\r\nb\tc&#10;\">1</f></c>", true,
     "r1 c1 s0 t0 v(none) f'1' ft(none) ref(none) si(none) f@x='a b c\n'"},
    // Refused: they come as ordinary events and are built from them.
    {R"(<c r='A1'><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {"<c r='A1' t='str'><v>&gt;\xCC\x81</v></c>", false, "r1 c1 s0 t3 v'>\xCC\x81'"},
    {"<c r='A1' t='inlineStr'><is><t xml:space='default'>&amp;\xCC\x81</t></is></c>", false, "r1 c1 s0 t6 v'&\xCC\x81'"},
    {R"(<c r = "A1"><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1" cm="1"><v>1</v></c>)", false, "r1 c1 s0 t0 v'1' @cm='1'"},
    {R"(<c r="A1" s="123456789"><v>1</v></c>)", false, "r1 c1 s123456789 t0 v'1'"},
    {R"(<c r="A1" s=""><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1" s="-1"><v>1</v></c>)", false, "r1 c1 s-1 t0 v'1'"},
    {R"(<c r="XFE1"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r="A1048577"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r="A00000000000000000000001048577"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r="A18446744073709551617"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r="A0"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r="a1"><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="$A$1"><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="AAAA1"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r="A1x"><v>1</v></c>)", false, nullptr},
    {R"(<c r="A"><v>1</v></c>)", false, nullptr},
    {R"(<c r="A99999999999999999999"><v>1</v></c>)", false, nullptr, 0},
    {R"(<c r=""><v>1</v></c>)", false, nullptr},
    {R"(<c t=""><v>1</v></c>)", false, "r4 c1 s0 t0 v'1'"},
    {R"(<c t="x"><v>1</v></c>)", false, "r4 c1 s0 t255 v'1' other'x'"},
    {R"(<c t="S"><v>1</v></c>)", false, nullptr},
    {R"(<c x:r="A1"><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><v>1</v><v>2</v></c>)", false, nullptr},
    {R"(<c r="A1"><f>1</f><f>2</f></c>)", false, nullptr},
    {R"(<c r="A1"><v><![CDATA[1]]></v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><v>1<!-- x --></v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><v >1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><v>1</v ></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><v>1</x></c>)", false, "r1 c1 s0 t0 v(none)"},
    {R"(<c r="A1"><vm>1</vm></c>)", false, "r1 c1 s0 t0 v(none)"},
    {R"(<c r="A1"><fx>1</fx></c>)", false, "r1 c1 s0 t0 v(none)"},
    {R"(<c r="A1"><fo="1">x</fo></c>)", false, "r1 c1 s0 t0 v(none)"},
    {R"(<c r="A1"><f t='shared'>1</f></c>)", false, nullptr},
    {R"(<c r="A1"><f t="shared" t="normal">1</f></c>)", false, nullptr},
    {R"(<c r="A1"><f a"b="1" c"d="2">1</f></c>)", false, nullptr},
    {R"(<c r="A1"><f>1</f ></c>)", false, nullptr},
    {R"(<c r="A1">x<v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><!-- note --><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><extLst/><v>1</v></c>)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1"><v>1</v></c >)", false, "r1 c1 s0 t0 v'1'"},
    {R"(<c r="A1" t="s"><is><t>x</t></is></c>)", false, "r1 c1 s0 t2 v'x'"},
    {R"(<c r="A1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c>)", false,
     "r1 c1 s0 t6 v(none) is'<is><r><t>a</t></r><r><t>b</t></r></is>'"},
    {R"(<c r="A1" t="inlineStr"><is><t>a</t><rPh><t>x</t></rPh></is></c>)", false, nullptr},
    {R"(<c r="A1" t="inlineStr"><is><t>a</t><t>b</t></is></c>)", false, nullptr},
    {R"(<c r="A1" t="inlineStr"><is><t xml:space="default">a</t></is></c>)", false, "r1 c1 s0 t6 v'a'"},
    {R"(<c r="A1" t="inlineStr"><is><t xml:space='preserve'>a</t></is></c>)", false, "r1 c1 s0 t6 v'a'"},
    {R"(<c r="A1" t="inlineStr"><is a="1"><t>a</t></is></c>)", false, nullptr},
    {R"(<c r="A1" t="inlineStr"><x:is><x:t>a</x:t></x:is></c>)", false, "r1 c1 s0 t6 v'a'"},
    {R"(<c r="A1" t="inlineStr"><is><t>a</t></is><is><t>b</t></is></c>)", false, "r1 c1 s0 t6 v'b'"},
    // White space around the t element or an empty text: the ordinary path keeps the XML,
    // so the fast path must not read these.
    {"<c r=\"A1\" t=\"inlineStr\"><is>\n<t>a</t>\n</is></c>", false, "r1 c1 s0 t6 v(none) is'<is>\n<t>a</t>\n</is>'"},
    {R"(<c r="A1" t="inlineStr"><is><t></t></is></c>)", false, "r1 c1 s0 t6 v(none) is'<is><t/></is>'"},
    {R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"></t></is></c>)", false, nullptr},
    {R"(<c r="A1" t="inlineStr"><is><t/></is></c>)", false, nullptr},
};

} // namespace

// For every shape both paths must produce identical descriptions, so a shape the fast path refuses
// still comes out exactly as the ordinary events would build it. The fast count must be 1 or 0 as
// the table says, and always 0 with the fast path off. The ASSERT on the cell count stops the loop
// before cells[0] is read for a shape that yields none.
TEST(XMLFastCell, ReadsTheCommonShapesAndRefusesTheRestAsTheOrdinaryPathWouldBuildThem) {
    for (const Shape& shape : shapes) {
        const std::string xml = oneCell(shape.xml);
        const CollectedCells fast = read(xml, true);
        const CollectedCells ordinary = read(xml, false);
        ASSERT_EQ(fast.cells.size(), shape.cells) << shape.xml;
        EXPECT_EQ(fast.fastCells, shape.fast ? 1 : 0) << shape.xml;
        EXPECT_EQ(ordinary.fastCells, 0);
        EXPECT_EQ(describe(fast.cells), describe(ordinary.cells)) << shape.xml;
        // A null expectation checks only that the two paths agree, which covers shapes whose
        // result the table does not spell out.
        if (shape.expected) {
            EXPECT_EQ(describeCell(fast.cells[0]), shape.expected) << shape.xml;
        }
    }
}

// Each formula cell from the fast path must get its own extension object with a use count of one.
// The object must have no raw inline string and no extra attributes, so reusing buffers across
// cells cannot leak one cell's formula into the next.
TEST(XMLFastCell, AFormulaCellOwnsItsExtension) {
    const CollectedCells fast = read(oneCell(R"(<c r="A1"><f>1</f></c><c r="B1"><f>2</f></c>)"), true);
    ASSERT_EQ(fast.cells.size(), 2u);
    EXPECT_EQ(fast.fastCells, 2);
    EXPECT_TRUE(fast.cells[0].ext.unique());
    EXPECT_NE(fast.cells[0].ext.get(), fast.cells[1].ext.get());
    EXPECT_FALSE(fast.cells[0].ext->inlineRaw);
    EXPECT_TRUE(fast.cells[0].ext->extra.empty());
}

// Only a c start tag directly inside a row can be taken. col and cfRule start with the same letter
// but are other elements. A2 holds a nested x element and is refused, and the c inside that x is
// not directly in a row.
TEST(XMLFastCell, OnlyCellsDirectlyInsideARowAreRead) {
    const std::string xml = sheet(
        "<row r=\"1\"><c\tr=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
        "<row r=\"2\"><col r=\"A2\"/><cfRule/><c r=\"A2\"><x><c r=\"B2\"><v>9</v></c></x><v>3</v></c></row>");
    const CollectedCells fast = read(xml, true);
    EXPECT_EQ(fast.fastCells, 1); // B1 only: a TAB after "<c" and the nested c never reach it
    EXPECT_EQ(describe(fast.cells), describe(read(xml, false).cells));
    // A c element outside a row is ordinary markup.
    SheetCellCollector reader;
    // Without a row, both c elements arrive as ordinary starts. The starts are worksheet, c, v,
    // sheetData and c, five in all, and no cell is read fast.
    int starts = 0;
    auto handler = [&](const Corvalen::XEvent& e) {
        if (e.kind == Corvalen::XEvent::Kind::start) ++starts;
        reader(e);
    };
    XMLPushParser parser("t", handler);
    parser.fastCells = true;
    parser.feed(std::string_view("<worksheet><c r=\"A1\"><v>1</v></c><sheetData><c r=\"A1\"/></sheetData></worksheet>"));
    parser.finish();
    EXPECT_EQ(reader.fastCells, 0);
    EXPECT_EQ(starts, 5);
}

// Mixes fast and refused cells: shared formulas, a preserved inline string with an escape, a cm
// attribute, non-ASCII text, rich runs and a trailing comment. Of the nine cells, D1 (cm), D2
// (runs) and E2 (comment) are refused, leaving six fast. The cells and the fast count must not
// depend on where chunks end, so a cell split across feeds must be completed, not dropped or read
// twice.
TEST(XMLFastCell, EveryChunkSplitGivesTheSameCells) {
    const std::string xml = sheet(
        "<row r=\"1\" spans=\"1:4\"><c r=\"A1\" s=\"3\" t=\"s\"><v>7</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" "
        "si=\"0\">A1*2</f><v>14</v></c><c t=\"inlineStr\"><is><t xml:space=\"preserve\"> x &amp; y_x000D_</t></is></c>"
        "<c r=\"D1\" cm=\"1\"><v>1</v></c></row>\n"
        "<row r=\"2\"><c r=\"A2\"><v>\xC3\xA9</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>&lt;</v></c><c/>"
        "<c r=\"D2\" t=\"inlineStr\"><is><r><t>a</t></r></is></c><c r=\"E2\"><v>1</v><!-- n --></c></row>");
    const CollectedCells whole = read(xml, true);
    ASSERT_EQ(whole.cells.size(), 9u);
    EXPECT_EQ(whole.fastCells, 6);
    const std::vector<std::string> expected = describe(whole.cells);
    EXPECT_EQ(describe(read(xml, false).cells), expected);
    for (std::size_t k = 1; k < xml.size(); ++k) {
        // {k, xml.size()} feeds the first k bytes, then everything left in one call.
        const CollectedCells split = read(xml, true, {k, xml.size()});
        ASSERT_EQ(describe(split.cells), expected) << "split at " << k;
        ASSERT_EQ(split.fastCells, whole.fastCells) << "split at " << k;
    }
    for (std::size_t size : {1u, 2u, 3u, 7u, 13u}) {
        const CollectedCells chunked = read(xml, true, {size});
        EXPECT_EQ(describe(chunked.cells), expected) << "chunks of " << size;
        EXPECT_EQ(chunked.fastCells, whole.fastCells) << "chunks of " << size;
    }
}

// A cell cut off by the end of input must fail with the same corrupt error ordinary markup gives,
// whether fed whole or byte by byte. Waiting for the rest of a cell must not hide the truncation.
// The cases end inside the c start tag, after a value with c still open, and inside the c end tag.
TEST(XMLFastCell, ACellCutOffByTheEndOfInputFailsAsOrdinaryMarkup) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<worksheet><sheetData><row><c r=\"A1\"", "unterminated tag"},
        {"<worksheet><sheetData><row><c r=\"A1\"><v>1</v>", "the XML ends early"},
        {"<worksheet><sheetData><row><c r=\"A1\"><v>1</v></c", "unterminated tag"},
    };
    for (const auto& [xml, detail] : cases) {
        for (std::size_t chunk : {std::size_t{1}, xml.size()}) {
            try {
                read(xml, true, {chunk});
                ADD_FAILURE() << "no error for " << xml;
            } catch (const CorvalenError& e) {
                EXPECT_EQ(e, CorvalenError::corrupt("test.xlsx: xl/worksheets/sheet1.xml", detail)) << xml;
            }
        }
    }
}

// A 5 MiB value arriving in 4096-byte pieces keeps the cell waiting under the pending-token limit.
// The fast path still reads it as one cell with its full text, and the next cell follows normally.
TEST(XMLFastCell, ALongCellStillComesWhole) {
    const std::string text(5u << 20, '7');
    const std::string xml = oneCell("<c r=\"A1\"><v>" + text + "</v></c><c r=\"B1\"><v>2</v></c>");
    const CollectedCells reader = read(xml, true, {4096});
    ASSERT_EQ(reader.cells.size(), 2u);
    EXPECT_EQ(reader.fastCells, 2);
    EXPECT_EQ(reader.cells[0].v.view(), text);
}

TEST(XMLFastCell, ACellWaitingBeyondThePendingTokenLimitComesAsOrdinaryEvents) {
    // In one chunk the cell is read whole; arriving in pieces it gives up once it waits
    // beyond the limit, and its text is then an ordinary text node over the limit.
    const std::string text(2 * XMLPushParser::pendingTokenLimit + 100, '7');
    const std::string xml = oneCell("<c r=\"A1\"><v>" + text + "</v></c>");
    const CollectedCells whole = read(xml, true);
    ASSERT_EQ(whole.cells.size(), 1u);
    EXPECT_EQ(whole.fastCells, 1);
    try {
        read(xml, true, {1u << 20});
        ADD_FAILURE() << "no error";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::corrupt("test.xlsx: xl/worksheets/sheet1.xml", "a text node is too large"));
    }
}

// Fifty repetitions of four common shapes give 200 cells per feed: a shared string, a long number,
// a shared formula with its value, and an inline string.
TEST(XMLFastCell, AWarmParserAllocatesNothingPerCell) {
    // Every common shape, long values and formulas included; the handler keeps nothing.
    std::string row = "<row r=\"1\">";
    for (int k = 0; k < 50; ++k) {
        row += "<c r=\"A1\" s=\"3\" t=\"s\"><v>" + std::to_string(k) + "</v></c>";
        row += "<c r=\"B1\"><v>0.30000000000000004441</v></c>";
        row += "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C300\" si=\"12\">SUM(A1:B1)*VLOOKUP(A1,Data!A:Z,3,FALSE)</f>"
               "<v>123456.78901234567</v></c>";
        row += "<c r=\"D1\" t=\"inlineStr\"><is><t>a longer inline text of some length</t></is></c>";
    }
    row += "</row>";
    const std::string part = row;
    std::size_t cells = 0;
    auto handler = [&](const Corvalen::XEvent& e) {
        if (e.kind == Corvalen::XEvent::Kind::cell) ++cells;
    };
    XMLPushParser parser("t", handler);
    parser.fastCells = true;
    parser.feed(std::string_view("<worksheet><sheetData>"));
    parser.feed(part); // warms the buffers
    // Allocations are counted only across the next 20 feeds, after buffers have grown to fit the
    // first one.
    const std::size_t before = Corvalen::TestSupport::allocationCount();
    for (int k = 0; k < 20; ++k) parser.feed(part);
    const std::size_t after = Corvalen::TestSupport::allocationCount();
    parser.feed(std::string_view("</sheetData></worksheet>"));
    parser.finish();
    // 21 feeds of the row, each with 200 cells.
    EXPECT_EQ(cells, 21u * 200u);
    EXPECT_EQ(after - before, 0u);
    // The counter does see allocations.
    auto probe = std::make_unique<std::string>(100, 'x');
    EXPECT_GT(Corvalen::TestSupport::allocationCount(), after);
}

// At 512 attributes on c or on f the cell is still read fast and matches the ordinary path. At 513
// both paths must throw the same too-large error, so the fast path enforces the ordinary attribute
// limit rather than bypassing it. The repeated r is allowed since a later duplicate simply wins.
TEST(XMLFastCell, ElementsOverTheAttributeLimitAreLeftToTheOrdinaryPath) {
    auto repeated = [](const std::string& attr, int count) {
        std::string out;
        for (int k = 0; k < count; ++k) out += attr;
        return out;
    };
    const std::vector<std::pair<std::string, std::string>> elements = {
        {"<c" + repeated(" r=\"A1\"", 512) + "><v>1</v></c>", "<c" + repeated(" r=\"A1\"", 513) + "><v>1</v></c>"},
        {"<c><f" + repeated(" a=\"1\"", 512) + ">1</f></c>", "<c><f" + repeated(" a=\"1\"", 513) + ">1</f></c>"},
    };
    for (const auto& [atLimit, overLimit] : elements) {
        const CollectedCells fast = read(oneCell(atLimit), true);
        EXPECT_EQ(fast.fastCells, 1);
        EXPECT_EQ(describe(fast.cells), describe(read(oneCell(atLimit), false).cells));
        for (bool fastCells : {true, false}) {
            try {
                read(oneCell(overLimit), fastCells);
                ADD_FAILURE() << "no error";
            } catch (const CorvalenError& e) {
                EXPECT_EQ(e, CorvalenError::tooLarge("test.xlsx: xl/worksheets/sheet1.xml has an element with too many "
                                                     "attributes.")
                                 .naming("test.xlsx: xl/worksheets/sheet1.xml"));
            }
        }
    }
}

TEST(XMLFastCell, AQuoteInAFormulaAttributeNameIsLeftToTheOrdinaryTagScan) {
    // The ordinary scan takes the quote as opening a value, so the tag ends elsewhere
    // (here it never closes properly); the fast path must not read such a cell either.
    const std::vector<std::string> cells = {
        R"(<c r="A1"><f a"b="1">x</f></c><c r="B1"><v>"</v></c>)",
        R"(<c r="A1"><f a'b="1">x</f></c><c r="B1"><v>'</v></c>)",
    };
    for (const std::string& c : cells) {
        // Outcomes are compared as error descriptions and described cells, so the two paths must
        // agree whether or not the parse fails.
        std::string fastError, ordinaryError;
        std::vector<std::string> fastCells, ordinaryCells;
        try {
            fastCells = describe(read(oneCell(c), true).cells);
        } catch (const CorvalenError& e) {
            fastError = e.description();
        }
        try {
            ordinaryCells = describe(read(oneCell(c), false).cells);
        } catch (const CorvalenError& e) {
            ordinaryError = e.description();
        }
        EXPECT_EQ(fastError, ordinaryError) << c;
        EXPECT_EQ(fastCells, ordinaryCells) << c;
    }
}

// The byte helpers beneath the fast path.
// Every length up to a few words, each byte of interest at every place, and a second one after
// it: the word loops must find the first one and never read past the text or the bound.
TEST(XMLBytesTest, FindByteFindsTheFirstMatchAtEveryPlace) {
    // For every length up to 40 and every start, a '<' is placed at each position with a second
    // one three bytes later. The expected answer is the first match at or after from, else n. For
    // example, with n 10, from 5 and at 3, the '<' at 3 lies before from and the one at 6 is
    // found.
    for (std::size_t n = 0; n <= 40; ++n) {
        for (std::size_t from = 0; from <= n; ++from) {
            const std::string plain(n, 'a');
            EXPECT_EQ(Corvalen::findByte(plain.data(), from, n, '<'), n) << n << " " << from;
            for (std::size_t at = 0; at < n; ++at) {
                std::string s = plain;
                s[at] = '<';
                if (at + 3 < n) s[at + 3] = '<';
                const std::size_t want = at >= from ? at : (at + 3 < n && at + 3 >= from ? at + 3 : n);
                EXPECT_EQ(Corvalen::findByte(s.data(), from, n, '<'), want) << n << " " << from << " " << at;
                // A match beyond the bound is not seen.
                EXPECT_EQ(Corvalen::findByte(s.data(), from, at, '<'), at) << n << " " << from << " " << at;
            }
        }
    }
}

TEST(XMLBytesTest, FindByteMatchesHighBytesExactly) {
    // A byte just above or below the one sought, or with its top bit flipped, is no match.
    const std::string s = std::string("\x7f\x81\x01\xff", 4) + "\x80" + std::string(20, '\xfe') + "\x80";
    // The first 0x80 is at index 4. Starting at 5 skips the twenty 0xfe bytes to the final 0x80,
    // and searching for zero finds nothing, giving the size.
    EXPECT_EQ(Corvalen::findByte(s.data(), 0, s.size(), '\x80'), 4u);
    EXPECT_EQ(Corvalen::findByte(s.data(), 5, s.size(), '\x80'), s.size() - 1);
    EXPECT_EQ(Corvalen::findByte(s.data(), 0, s.size(), '\0'), s.size());
}

// isPlainText is false for any CR, '&' or byte with the top bit set, tried at every place in every
// length up to 40. LF, tab, nearby control bytes and DEL must still count as plain.
TEST(XMLBytesTest, PlainTextIsAsciiWithoutCarriageReturnOrAmpersand) {
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::string plain(n, 'x');
        EXPECT_TRUE(Corvalen::isPlainText(plain)) << n;
        for (std::size_t at = 0; at < n; ++at) {
            for (const char special : {'\r', '&', '\x80', '\xc3', '\xff'}) {
                std::string s = plain;
                s[at] = special;
                EXPECT_FALSE(Corvalen::isPlainText(s)) << n << " " << at << " " << int(special);
            }
            // Neighbours of the special bytes and the other control bytes are plain.
            for (const char other : {'\n', '\t', '\x0c', '\x0e', '%', '\'', '\x7f', '\x01'}) {
                std::string s = plain;
                s[at] = other;
                EXPECT_TRUE(Corvalen::isPlainText(s)) << n << " " << at << " " << int(other);
            }
        }
    }
    // Only the text's own bytes count, not those around it.
    const std::string around = "&&&&&&&&abc&&&&&&&&";
    EXPECT_TRUE(Corvalen::isPlainText(std::string_view(around).substr(8, 3)));
}
