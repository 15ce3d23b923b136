/*
 * Checks how Cell::writeXML turns a cell into a c element: the r reference built from row and
 * column, the s, t and extra attributes, the f formula element, and v or inline is content, all
 * escaped. Most tests compare the output with literal XML. readCell feeds an element through
 * XMLPushParser into a CellBuilder, so reading followed by writing can be checked as a round trip.
 * The last test sends values that need escaping through both writeXML overloads and three
 * reference forms, and they must agree.
 */
#include "package/Cell.h"

#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/CellBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Corvalen;

namespace {

// Writes the cell into a fresh writer at the given place, which is C7 by default, and returns what
// the writer buffered.
std::string written(const Cell& cell, std::int64_t row = 7, std::int64_t col = 3) {
    XMLWriter writer;
    cell.writeXML(writer, row, col);
    return writer.buf;
}

// Reads a c element through the builder (the fast path off).
Cell readCell(const std::string& xml) {
    // The first parser event is taken as the c start tag and builds the CellBuilder from its
    // attributes; each later event is fed to the builder, and done keeps the result of the last
    // feed, which must be true once the element has closed.
    std::unique_ptr<CellBuilder> builder;
    bool done = false;
    auto handler = [&](const XEvent& e) {
        if (!builder) {
            builder = std::make_unique<CellBuilder>(e.attrs, 1, 1);
            return;
        }
        done = builder->feed(e);
    };
    XMLPushParser parser("test", handler);
    parser.feed(xml);
    parser.finish();
    EXPECT_TRUE(done) << xml;
    return std::move(builder->cell);
}

} // namespace

// Every case is written at row 7, column 3, hence r="C7". A default style writes no s attribute,
// and a cell with no value and no formula closes at once. An empty v string still writes <v/>, and
// a shared-formula child with empty text writes only <f si="0"/>.
TEST(CellXML, WorkedExamples) {
    Cell number;
    number.v = "42";
    Cell shared;
    shared.styleS = 5;
    shared.tcode = Cell::typeShared;
    shared.v = "0";
    Cell styled;
    styled.styleS = 5;
    Cell inlineText;
    inlineText.tcode = Cell::typeInlineString;
    inlineText.v = "a<b";
    Cell formulaString;
    formulaString.tcode = Cell::typeFormulaString;
    // The & in the formula text is escaped, and the attributes come out in the order t, ref, si.
    formulaString.setFormula(CellFormula{"A1&B1", "shared", "C7:C9", "0", {}});
    formulaString.v = "xy";
    Cell sharedChild;
    sharedChild.setFormula(CellFormula{"", std::nullopt, std::nullopt, "0", {}});
    Cell emptyValue;
    emptyValue.v = "";

    const struct {
        const Cell* cell;
        const char* xml;
    } cases[] = {
        {&number, R"(<c r="C7"><v>42</v></c>)"},
        {&shared, R"(<c r="C7" s="5" t="s"><v>0</v></c>)"},
        {&styled, R"(<c r="C7" s="5"/>)"},
        {&inlineText, R"(<c r="C7" t="inlineStr"><is><t xml:space="preserve">a&lt;b</t></is></c>)"},
        {&formulaString, R"(<c r="C7" t="str"><f t="shared" ref="C7:C9" si="0">A1&amp;B1</f><v>xy</v></c>)"},
        {&sharedChild, R"(<c r="C7"><f si="0"/></c>)"},
        {&emptyValue, R"(<c r="C7"><v/></c>)"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(*c.cell), c.xml);
}

// Column 16384 and row 1048576 give XFD1048576. A negative style is still written, and the extra
// attributes follow t in the given order, with the quote, '<' and tab escaped.
TEST(CellXML, AttributesAndEscaping) {
    Cell cell(1, 1); // its own position is never written
    cell.styleS = -2;
    cell.tcode = Cell::typeNumber;
    cell.setExtra({{"cm", "1"}, {"x:vm", "a\"b<\t"}});
    cell.v = "1<2";
    EXPECT_EQ(written(cell, 1048576, 16384), R"(<c r="XFD1048576" s="-2" t="n" cm="1" x:vm="a&quot;b&lt;&#9;"><v>1&lt;2</v></c>)");

    Cell other;
    // Unknown type text is kept and escaped; typeOther with no text set writes an empty t
    // attribute.
    other.setTypeAttribute("x&y");
    EXPECT_EQ(written(other, 1, 27), R"(<c r="AA1" t="x&amp;y"/>)");
    Cell otherWithoutText;
    otherWithoutText.tcode = Cell::typeOther;
    EXPECT_EQ(written(otherWithoutText, 2, 1), R"(<c r="A2" t=""/>)");

    Cell formula;
    // The formula's extra attributes follow ref; in the text '>' becomes &gt; while the quotes
    // stay literal.
    formula.setFormula(CellFormula{"IF(A1>\"x\",1)", "array", "A1:A2", std::nullopt, {{"aca", "0"}, {"ca", "1"}}});
    EXPECT_EQ(written(formula, 1, 1), R"(<c r="A1"><f t="array" ref="A1:A2" aca="0" ca="1">IF(A1&gt;"x",1)</f></c>)");

    // Inline text follows the cell-text rules; a code-6 cell with nothing to show closes at once.
    Cell controls;
    controls.tcode = Cell::typeInlineString;
    controls.v = "a\rb_x0041_";
    EXPECT_EQ(written(controls, 1, 1), R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">a_x000D_b_x005F_x0041_</t></is></c>)");
    Cell emptyInline;
    emptyInline.tcode = Cell::typeInlineString;
    EXPECT_EQ(written(emptyInline, 1, 1), R"(<c r="A1" t="inlineStr"/>)");

    // A replacement string is the transformer's to resolve, never written here.
    Cell replaced;
    replaced.v = "1";
    replaced.setNewString("new");
    // v is written as "1" even though value() would return "new".
    EXPECT_EQ(written(replaced, 1, 1), R"(<c r="A1"><v>1</v></c>)");
}

// A row or column of zero or below writes no r attribute at all; the other attributes and the
// content are unchanged.
TEST(CellXML, APlaceBelowTheSheetWritesNoReference) {
    Cell cell;
    cell.styleS = 2;
    cell.v = "5";
    for (const auto& [row, col] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {0, 3}, {7, 0}, {-1, -2}})
        EXPECT_EQ(written(cell, row, col), R"(<c s="2"><v>5</v></c>)") << row << "," << col;
    EXPECT_EQ(written(cell, 1, 1), R"(<c r="A1" s="2"><v>5</v></c>)");
}

// writeXML first closes the row start tag that start left open, then appends its element, so
// consecutive cells follow one another inside the row.
TEST(CellXML, ClosesAPendingStartTagAndAppends) {
    XMLWriter writer;
    writer.start("row", {{"r", "3"}});
    Cell a;
    a.v = "1";
    a.writeXML(writer, 3, 1);
    Cell b;
    b.v = "2";
    b.writeXML(writer, 3, 2);
    writer.end("row");
    EXPECT_EQ(writer.buf, R"(<row r="3"><c r="A3"><v>1</v></c><c r="B3"><v>2</v></c></row>)");
}

// Covers every type code, rich inline runs, a shared formula with an extra cm attribute, an empty
// v, and an unknown t at the last column and row; each must come back byte for byte when written
// at the cell's own row and column.
TEST(CellXML, WhatTheBuilderReadsIsWrittenBackUnchanged) {
    const char* elements[] = {
        R"(<c r="A1"><v>42</v></c>)",
        R"(<c r="B2" s="3" t="s"><v>0</v></c>)",
        R"(<c r="C3" t="b"><v>1</v></c>)",
        R"(<c r="D4" t="e"><f aca="1">1/0</f><v>#DIV/0!</v></c>)",
        R"(<c r="E5" t="d"><v>2024-01-31T00:00:00</v></c>)",
        R"(<c r="F6" t="inlineStr"><is><t xml:space="preserve"> a </t></is></c>)",
        R"(<c r="G7" t="inlineStr"><is><r><rPr><b/></rPr><t>a&amp;b</t></r><r><t xml:space="preserve"> c</t></r></is></c>)",
        R"(<c r="H8" s="1" t="str" cm="1"><f t="shared" ref="H8:H9" si="4">A8&amp;"&lt;"</f><v>x&lt;</v></c>)",
        R"(<c r="I9"><f t="shared" si="4"/><v>1</v></c>)",
        R"(<c r="J10" t="n"><v/></c>)",
        R"(<c r="XFD1048576" t="future"/>)",
    };
    for (const char* xml : elements) {
        const Cell cell = readCell(xml);
        EXPECT_EQ(written(cell, cell.row(), cell.col()), xml);
    }
}

TEST(CellXML, ValuesWithMarkupBytesAreEscapedOnEveryWritingPath) {
    // A text or error value without a formula takes the one-stretch writer; each byte that escaping
    // changes must send it to the tagged writer instead, whichever overload writes the cell.
    struct Case {
        std::string value;
        std::string written;
    };
    // A tab is written as is while '\r' becomes &#13;; the control byte and the three-byte
    // sequence are dropped from the written value.
    const std::vector<Case> cases = {
        {"A&B", "A&amp;B"},
        {"a<b", "a&lt;b"},
        {"a>b", "a&gt;b"},
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", "&gt;"},
        {"&amp;", "&amp;amp;"},
        {"twenty bytes or more before it: <x>&", "twenty bytes or more before it: &lt;x&gt;&amp;"},
        {"line\rend", "line&#13;end"},
        {"tab\there", "tab\there"},
        {"a\x01" "b", "ab"},
        {"a\xEF\xBF\xBE" "b", "ab"},
    };
    struct Type {
        std::uint8_t code;
        const char* attribute;
    };
    // typeNone writes no t attribute, hence the empty attribute text.
    const Type types[] = {{Cell::typeFormulaString, R"( t="str")"}, {Cell::typeError, R"( t="e")"}, {Cell::typeNone, ""}};
    for (const Type& type : types) {
        for (const std::int32_t style : {0, 4}) {
            for (const Case& c : cases) {
                Cell cell;
                cell.tcode = type.code;
                cell.styleS = style;
                cell.v = c.value;
                // A zero style writes no s, so the expected tail changes only by that attribute.
                const std::string styled = style ? R"( s=")" + std::to_string(style) + "\"" : std::string();
                const std::string tail = styled + type.attribute + "><v>" + c.written + "</v></c>";
                const std::string what = std::string(type.attribute) + " s=" + std::to_string(style) + " " + c.value;
                EXPECT_EQ(written(cell, 7, 3), "<c r=\"C7\"" + tail) << what;
                XMLWriter rowWriter;
                // The row overload takes the row number, its decimal text and the column; column
                // 28 is AB.
                cell.writeXML(rowWriter, 12, "12", 28);
                EXPECT_EQ(rowWriter.buf, "<c r=\"AB12\"" + tail) << what;
                // At 0,0 the reference drops out, leaving the same tail after "<c".
                EXPECT_EQ(written(cell, 0, 0), "<c" + tail) << what;
                // What was written reads back as the value (less the bytes a value cannot hold).
                const Cell back = readCell(written(cell, 7, 3));
                EXPECT_EQ(back.tcode, type.code) << what;
                // find_first_of looks for either dropped byte; the cases containing them must read
                // back as "ab".
                EXPECT_EQ(back.v.view(), c.value.find_first_of("\x01\xEF") == std::string::npos ? c.value : "ab")
                    << what;
            }
        }
    }
}
