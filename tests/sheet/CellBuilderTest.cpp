/*
 * Tests CellBuilder, which builds one Cell from the events of a c element. Each document is parsed
 * once, its events copied into owned RecordedEvent values and replayed as XEvent views. The first
 * event's attributes go to the constructor with a default row and column, 5 and 2 unless given,
 * and the rest go to feed one at a time. Most results are compared as describeCell text, so one
 * expected string covers position, style, type, value and any formula or extra attributes.
 */
#include "sheet/CellBuilder.h"

#include "package/XMLPushParser.h"
#include "support/AllocationCounter.h"
#include "support/CellDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;
using Corvalen::TestSupport::describeCell;

namespace {

// The events of a document, owned, so they can be replayed into a builder.
struct Recorded {
    // Owned copies of each event's kind, name, attributes and text.
    std::vector<CellBuilder::RecordedEvent> events;
    // The views read the strings held in events, so the Recorded must outlive them, as build keeps
    // r beside its views.
    std::vector<XEvent> views() const {
        std::vector<XEvent> out;
        for (const auto& e : events) {
            XEvent x;
            x.kind = e.kind;
            x.name = e.name;
            x.attrs = e.attrs;
            x.text = e.text;
            out.push_back(x);
        }
        return out;
    }
};

// Names, attributes and text are copied into owned strings inside the handler, so the events can
// be replayed after parsing ends.
Recorded record(const std::string& xml) {
    Recorded r;
    auto handler = [&](const XEvent& e) {
        r.events.push_back({e.kind, std::string(e.name), {e.attrs.begin(), e.attrs.end()}, std::string(e.text)});
    };
    XMLPushParser parser("test", handler);
    parser.feed(xml);
    parser.finish();
    return r;
}

// Builds the cell of a document whose root is the c element, checking that feed answers
// true on the last event only.
Cell build(const std::string& xml, std::int64_t row = 5, std::int64_t col = 2) {
    const Recorded r = record(xml);
    const std::vector<XEvent> events = r.views();
    EXPECT_FALSE(events.empty());
    // The start event of the root c is used only for its attributes; feeding starts at the second
    // event.
    CellBuilder builder(events.front().attrs, row, col);
    for (std::size_t k = 1; k < events.size(); ++k) {
        const bool closed = builder.feed(events[k]);
        // feed answers true only on the last event, the end of c, so a true on an earlier one
        // fails here.
        EXPECT_EQ(closed, k + 1 == events.size()) << xml << " at event " << k;
    }
    // After the closing event the builder's depth is back to 0.
    EXPECT_EQ(builder.depth, 0);
    return std::move(builder.cell);
}

struct Case {
    const char* xml;
    const char* expected;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(describeCell(build(c.xml)), c.expected) << c.xml;
}

} // namespace

TEST(CellBuilder, PositionAndAttributesOfTheStartTag) {
    // A missing r, and text that is no reference such as 9B, keep the given 5, 2; $ signs are
    // accepted, and x:r after r overrides it. s takes digits after an optional + or -: 4294967301
    // is 2^32 + 5, so its low 32 bits give 5, while a value past 64 bits, a space or text leaves
    // 0. t gives 2 for s, 1 for n and 0 when empty; an unknown type gives 255 and keeps its text.
    // cm and vm are kept as extra attributes with entities decoded.
    expectCases({
        {R"(<c/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c r="B9"/>)", "r9 c2 s0 t0 v(none)"},
        {R"(<c r="9B"/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c r="$C$3"/>)", "r3 c3 s0 t0 v(none)"},
        {R"(<c r="A1" x:r="C3"/>)", "r3 c3 s0 t0 v(none)"},
        {R"(<c s="7"/>)", "r5 c2 s7 t0 v(none)"},
        {R"(<c s=""/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c s="abc"/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c s="7x"/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c s=" 7"/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c s="+4"/>)", "r5 c2 s4 t0 v(none)"},
        {R"(<c s="+-4"/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c s="-3"/>)", "r5 c2 s-3 t0 v(none)"},
        {R"(<c s="4294967301"/>)", "r5 c2 s5 t0 v(none)"},            // low 32 bits
        {R"(<c s="99999999999999999999"/>)", "r5 c2 s0 t0 v(none)"},  // past 64 bits
        {R"(<c x:s="7"/>)", "r5 c2 s7 t0 v(none)"},
        {R"(<c t="s"/>)", "r5 c2 s0 t2 v(none)"},
        {R"(<c t="n"/>)", "r5 c2 s0 t1 v(none)"},
        {R"(<c t=""/>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c t="weird"/>)", "r5 c2 s0 t255 v(none) other'weird'"},
        {R"(<c r="D4" cm="1" vm="a&amp;b" t="e"/>)", "r4 c4 s0 t5 v(none) @cm='1' @vm='a&b'"},
    });
}

TEST(CellBuilder, AReferenceOutsideTheSheetIsMarkedAndNeverTakesTheExpectedPlace) {
    // The expected place belongs to the next cell: a cell placed there would take it. Text that is
    // no reference at all keeps the expected place, as a missing r does.
    const struct Case {
        const char* r;
        bool outside;
        std::int32_t row, col;
    } cases[] = {
        {"XFE1", true, 1, 16385},         {"AAAA3", true, 3, 16385},
        {"A0", true, 0, 1},               {"$b$000", true, 0, 2},
        {"C1048577", true, 1048577, 3},   {"A99999999999999999999", true, 1048577, 1},
        {"B9", false, 9, 2},              {"9B", false, 5, 2},
        {"", false, 5, 2},                {"A1 ", false, 5, 2},
    };
    // XFE is column 16385, one past XFD, and rows 0 and 1048577 lie outside the sheet; a
    // twenty-digit row is held as 1048577 and is still outside. Text with a trailing space, or
    // leading digits, is no reference, so 5, 2 is kept.
    for (const Case& c : cases) {
        const std::vector<XAttr> attrs = {{"r", c.r}};
        const CellBuilder builder(attrs, 5, 2);
        EXPECT_EQ(builder.outsideGrid, c.outside) << c.r;
        EXPECT_EQ(builder.cell.rowS, c.row) << c.r;
        EXPECT_EQ(builder.cell.colS, c.col) << c.r;
    }
    // A later r overrides an earlier one, either way.
    const std::vector<XAttr> inside = {{"r", "XFE1"}, {"x:r", "B2"}}, outside = {{"r", "B2"}, {"x:r", "A0"}};
    EXPECT_FALSE(CellBuilder(inside, 5, 2).outsideGrid);
    EXPECT_TRUE(CellBuilder(outside, 5, 2).outsideGrid);
}

TEST(CellBuilder, ValueAndFormulaChildren) {
    // The text of v is entity-decoded, with comments dropped and CDATA kept, and a second v
    // replaces the first. v and f under another child are not read, and extLst is passed over. A
    // prefixed f and v are read, and the xmlns declaration is kept as an extra attribute. f's t,
    // ref and si fill their own fields, except t="normal", which leaves ft unset; x:t and the
    // other f attributes are kept as f@ attributes.
    expectCases({
        {R"(<c><v>42</v></c>)", "r5 c2 s0 t0 v'42'"},
        {R"(<c><v>1&amp;2&#x41;</v></c>)", "r5 c2 s0 t0 v'1&2A'"},
        {R"(<c><v/></c>)", "r5 c2 s0 t0 v''"},
        {R"(<c><v>1<!--x-->2</v></c>)", "r5 c2 s0 t0 v'12'"},
        {R"(<c><v><![CDATA[a<b]]></v></c>)", "r5 c2 s0 t0 v'a<b'"},
        {R"(<c><v>1</v><v>2</v></c>)", "r5 c2 s0 t0 v'2'"},
        {R"(<c><x><v>9</v><f>A1</f></x></c>)", "r5 c2 s0 t0 v(none)"},
        {R"(<c><extLst><ext/></extLst><v>3</v></c>)", "r5 c2 s0 t0 v'3'"},
        {R"(<x:c xmlns:x="u"><x:f>B1</x:f><x:v>3</x:v></x:c>)", "r5 c2 s0 t0 v'3' f'B1' ft(none) ref(none) si(none) @xmlns:x='u'"},
        {R"(<c><f t="normal" aca="1">A1&lt;2</f><v>0</v></c>)",
         "r5 c2 s0 t0 v'0' f'A1<2' ft(none) ref(none) si(none) f@aca='1'"},
        {R"(<c t="str"><f t="shared" ref="C7:C9" si="0">A1&amp;B1</f><v>xy</v></c>)",
         "r5 c2 s0 t3 v'xy' f'A1&B1' ft'shared' ref'C7:C9' si'0'"},
        {R"(<c><f t="shared" si="0"/></c>)", "r5 c2 s0 t0 v(none) f'' ft'shared' ref(none) si'0'"},
        {R"(<c><f x:t="array" ca="1" dt2D="0">A1</f></c>)",
         "r5 c2 s0 t0 v(none) f'A1' ft(none) ref(none) si(none) f@x:t='array' f@ca='1' f@dt2D='0'"},
    });
}

TEST(CellBuilder, InlineStrings) {
    expectCases({
        // One plain t (xml:space allowed): the text goes to v.
        {R"(<c t="inlineStr"><is><t xml:space="preserve"> a </t></is></c>)", "r5 c2 s0 t6 v' a '"},
        {R"(<c t="inlineStr"><is><t>a&amp;_x0041_b</t></is></c>)", "r5 c2 s0 t6 v'a&Ab'"},
        {R"(<c t="inlineStr"><is><t>a<!--n-->b</t></is></c>)", "r5 c2 s0 t6 v'ab'"},
        {R"(<x:c t="inlineStr" xmlns:x="u"><x:is><x:t>hi</x:t></x:is></x:c>)", "r5 c2 s0 t6 v'hi' @xmlns:x='u'"},
        // Anything else keeps its XML, entities still encoded, the first prefix taken off.
        {R"(<c t="inlineStr"><is><r><rPr><b/></rPr><t>a&lt;b</t></r><r><t>cd</t></r><rPh sb="0" eb="1"><t>x</t></rPh></is></c>)",
         R"(r5 c2 s0 t6 v(none) is'<is><r><rPr><b/></rPr><t>a&lt;b</t></r><r><t>cd</t></r><rPh sb="0" eb="1"><t>x</t></rPh></is>')"},
        {R"(<x:c t="inlineStr" xmlns:x="u"><x:is><x:r><x:t>a</x:t></x:r><y:t>b</y:t></x:is></x:c>)",
         "r5 c2 s0 t6 v(none) is'<is><r><t>a</t></r><y:t>b</y:t></is>' @xmlns:x='u'"},
        {R"(<c t="inlineStr"><is><t/></is></c>)", "r5 c2 s0 t6 v(none) is'<is><t/></is>'"},
        {R"(<c t="inlineStr"><is a="1"><t>x</t></is></c>)", R"(r5 c2 s0 t6 v(none) is'<is a="1"><t>x</t></is>')"},
        {R"(<c t="inlineStr"><is><t foo="&quot;"/></is></c>)", R"(r5 c2 s0 t6 v(none) is'<is><t foo="&quot;"/></is>')"},
        {R"(<c t="inlineStr"><is><t>a</t><t>b</t></is></c>)", "r5 c2 s0 t6 v(none) is'<is><t>a</t><t>b</t></is>'"},
        {R"(<c t="inlineStr"><is><t>a<b/>c</t></is></c>)", "r5 c2 s0 t6 v(none) is'<is><t>a<b/>c</t></is>'"},
        // Children of is are not read as f or v.
        {R"(<c t="inlineStr"><is><v>1</v></is></c>)", "r5 c2 s0 t6 v(none) is'<is><v>1</v></is>'"},
    });
}

// Rich runs join to abcd in the value, while the text of rPh is left out.
TEST(CellBuilder, RichInlineStringReadsAsTheJoinedRunTexts) {
    const Cell cell = build(R"(<c t="inlineStr"><is><r><t>ab</t></r><r><t>cd</t></r><rPh><t>x</t></rPh></is></c>)");
    // NoItems gives value() an item list of size zero.
    struct NoItems {
        std::size_t size() const { return 0; }
        struct Item { std::string plain; };
        Item operator[](std::size_t) const { return {}; }
    };
    EXPECT_EQ(cell.value(NoItems{}).text(), "abcd");
}

TEST(CellBuilder, OtherEventsAndWholeCellEventsAreIgnored) {
    const std::vector<XAttr> attrs = {{"r", "C3"}};
    // The r of C3 overrides the given 1, 1.
    CellBuilder builder(attrs, 1, 1);
    Cell other(9, 9);
    other.v = "9";
    XEvent e;
    e.kind = XEvent::Kind::cell;
    e.cell = &other;
    // A whole-cell event and an other event each answer false and leave the cell as the start tag
    // built it.
    EXPECT_FALSE(builder.feed(e));
    e = {};
    e.kind = XEvent::Kind::other;
    e.text = "<!--x-->";
    EXPECT_FALSE(builder.feed(e));
    e = {};
    e.kind = XEvent::Kind::end;
    e.name = "c";
    // Only the end of c closes the builder.
    EXPECT_TRUE(builder.feed(e));
    EXPECT_EQ(describeCell(builder.cell), "r3 c3 s0 t0 v(none)");
}

TEST(CellBuilder, CommonCellAllocatesNothingWhileBuilt) {
    const Recorded r = record(R"(<c r="B2" s="3" t="s"><v>12</v></c>)");
    const std::vector<XEvent> events = r.views();
    const std::size_t before = TestSupport::allocationCount();
    {
        CellBuilder builder(events.front().attrs, 1, 1);
        for (std::size_t k = 1; k < events.size(); ++k) builder.feed(events[k]);
        EXPECT_EQ(builder.cell.v, "12");
    }
    // The count after the scope covers construction, each feed and destruction; equal counts mean
    // the position, style, type and the v of 12 were built without allocating.
    EXPECT_EQ(TestSupport::allocationCount(), before);
}
