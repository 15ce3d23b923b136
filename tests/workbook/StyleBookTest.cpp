/*
 * Exercises StyleBook, which parses a styles part into an element tree, adds the sections and
 * default entries a workbook needs, and serialises the tree with counts that match the children.
 * Each test loads a book, queries it by Section, appends entries, and reads derived data: the
 * custom palette, number format codes, cell styles by xfId and the date kind of each cell format.
 * A missing part yields a minimal default book, while a foreign root or broken XML raises a
 * corrupt CorvalenError carrying the caller's label.
 */
#include "workbook/StyleBook.h"

#include "base/CorvalenError.h"

#include <gtest/gtest.h>
#include <malloc.h>

using Corvalen::CorvalenError;
using Corvalen::StyleBook;
using Corvalen::Theme;
using Corvalen::XAttr;
using Corvalen::XElement;
using Kind = Corvalen::NumFmt::DateKind;
using Section = Corvalen::StyleBook::Section;

namespace {

const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Wraps inner markup in a styleSheet root in the main namespace; rootAttrs is pasted straight
// after the xmlns attribute, so it needs its own leading space.
std::shared_ptr<StyleBook> book(const std::string& inner, const std::string& rootAttrs = "") {
    return StyleBook::load("<styleSheet xmlns='" + ns + "'" + rootAttrs + ">" + inner + "</styleSheet>", Theme(),
                           "book.xlsx: styles");
}

// Names of e's element children in document order, used to check where sections were placed.
std::vector<std::string> childNames(const XElement& e) {
    std::vector<std::string> names;
    for (const XElement& c : e.elements()) names.push_back(c.name());
    return names;
}

TEST(StyleBookTest, MinimalDefaultBook) {
    // std::nullopt stands for an absent styles part; the expected output is the whole default
    // sheet, XML declaration and empty dxfs included.
    const auto b = StyleBook::load(std::nullopt, Theme(), "book.xlsx: styles");
    EXPECT_EQ(b->xml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<styleSheet xmlns=\"" + ns + "\">"
              "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
              "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
              "<dxfs count=\"0\"/></styleSheet>");
    EXPECT_EQ(b->cellXfCount(), 1);
    EXPECT_EQ(b->dxfCount(), 0);
    EXPECT_FALSE(b->customPalette());
}

TEST(StyleBookTest, RefusesAnotherRootAndPassesParseErrorsOn) {
    try {
        StyleBook::load("<a:theme xmlns:a='x'/>", Theme(), "Q3.xlsx: styles");
        FAIL();
    } catch (const CorvalenError& e) {
        // The root's name is checked, not only that the XML parses; the label passed to load comes
        // back in the error.
        EXPECT_EQ(e, CorvalenError::corrupt("Q3.xlsx: styles", "styles part is not a style sheet"));
    }
    try {
        StyleBook::load("<styleSheet><fonts>", Theme(), "Q3.xlsx: styles");
        FAIL();
    } catch (const CorvalenError& e) {
        // Parse failures surface as the same corrupt error kind, with the parser's message.
        EXPECT_EQ(e, CorvalenError::corrupt("Q3.xlsx: styles", "the XML ends early"));
    }
}

TEST(StyleBookTest, PrefixedStyleSheetLoadsWithoutPrefixes) {
    const auto b = StyleBook::load("<x:styleSheet xmlns:x='" + ns + "'><x:fonts count='1'><x:font><x:b/></x:font>"
                                   "</x:fonts><x:cellXfs><x:xf fontId='0'/></x:cellXfs></x:styleSheet>",
                                   Theme(), "l");
    // Prefixes are stripped on load and the namespace is re-declared as the default xmlns, so
    // callers look up plain names.
    EXPECT_EQ(b->root().name(), "styleSheet");
    EXPECT_EQ(b->root().attr("xmlns"), ns);
    EXPECT_EQ(childNames(*b->element(Section::fonts, 0)), std::vector<std::string>{"b"});
    EXPECT_EQ(b->xf(0)->name(), "xf");
    EXPECT_EQ(b->cellXfCount(), 1);
}

TEST(StyleBookTest, DefaultEntriesFillOnlyWhatIsMissing) {
    const auto one = book("<fills><fill><patternFill patternType='solid'/></fill></fills>");
    // A book with fewer than two fills is padded to two; here the padded entry is a none pattern
    // fill, not the gray125 the empty default uses.
    ASSERT_EQ(one->count(Section::fills), 2);
    EXPECT_EQ(one->element(Section::fills, 1)->xmlData(), "<fill><patternFill patternType=\"none\"/></fill>");
    const auto three = book("<fills><fill/><fill/><fill/></fills>");
    EXPECT_EQ(three->count(Section::fills), 3);
}

TEST(StyleBookTest, MissingSectionsAreInsertedInSectionOrder) {
    const auto b = book("<extLst/><numFmts><numFmt numFmtId='164' formatCode='0.0'/></numFmts><fonts/>"
                        "<colors/><foo/><cellXfs/><tableStyles/>");
    // Existing sections stay where they are; each new one goes before the first child that comes
    // later in the order list (here the misplaced extLst); unknown children neither stop nor count.
    EXPECT_EQ(childNames(b->root()),
              (std::vector<std::string>{"fills", "borders", "cellStyleXfs", "cellStyles", "dxfs", "extLst", "numFmts",
                                        "fonts", "colors", "foo", "cellXfs", "tableStyles"}));
    // Here the known sections are already in order, so the missing ones slot in before cellXfs and
    // tableStyles, while the out-of-order colors keeps its place at the end.
    const auto ordered = book("<numFmts><numFmt numFmtId='164' formatCode='0.0'/></numFmts><fonts/><foo/><cellXfs/>"
                              "<tableStyles/><colors/>");
    EXPECT_EQ(childNames(ordered->root()),
              (std::vector<std::string>{"numFmts", "fonts", "foo", "fills", "borders", "cellStyleXfs", "cellXfs",
                                        "cellStyles", "dxfs", "tableStyles", "colors"}));
    EXPECT_EQ(b->section(Section::dxfs).attr("count"), "0");
    const auto last = book("<fonts/>");
    // With no later child to stop at, missing sections are appended, so dxfs ends the list.
    EXPECT_EQ(childNames(last->root()).back(), "dxfs");
}

TEST(StyleBookTest, EmptyNumFmtsLeavesAndComesBackFirst) {
    const auto b = book("<fonts/><numFmts count='0'/><cellXfs/>");
    // An empty numFmts is removed on load, so it is neither in the tree nor in the output.
    EXPECT_EQ(b->root().child("numFmts"), std::nullopt);
    EXPECT_EQ(b->xml().find("numFmts"), std::string::npos);
    // Appending to the removed section brings numFmts back as the first child, and formatCode sees
    // the new entry.
    b->append(Section::numFmts, XElement("numFmt", {XAttr{"numFmtId", "164"}, XAttr{"formatCode", "0.0"}}));
    b->refreshCounts();
    EXPECT_EQ(childNames(b->root()).front(), "numFmts");
    EXPECT_EQ(b->section(Section::numFmts).attr("count"), "1");
    EXPECT_EQ(b->formatCode(164), "0.0");

    // A non-empty numFmts keeps its place.
    const auto kept = book("<fonts/><numFmts><numFmt numFmtId='165' formatCode='0'/></numFmts>");
    EXPECT_EQ(childNames(kept->root())[1], "numFmts");
}

TEST(StyleBookTest, CountsFollowTheElements) {
    // The count of 9 is replaced by the two font elements actually present, skipping the comment
    // and whitespace; other attributes keep their order after it.
    const auto b = book("<fonts count='9' x='1'><font/><!-- c --><font/>\n</fonts>");
    EXPECT_EQ(b->section(Section::fonts).attrs(), (std::vector<XAttr>{{"count", "2"}, {"x", "1"}}));
    b->append(Section::fonts, XElement("font"));
    EXPECT_EQ(b->count(Section::fonts), 3);
    // The serialised count reflects the append without an explicit refreshCounts call.
    EXPECT_NE(b->xml().find("<fonts count=\"3\" x=\"1\">"), std::string::npos);
}

TEST(StyleBookTest, Palette) {
    const auto b = book("<colors><indexedColors><rgbColor rgb='ff00ff00'/><rgbColor rgb='00FF0000'/>"
                        "<rgbColor/><rgbColor rgb='abc'/></indexedColors></colors>");
    // Eight-digit values lose their first two digits and are upper-cased, a missing rgb reads as
    // 000000, and a short value is only upper-cased: 'ff00ff00' gives 00FF00, 'abc' gives ABC.
    EXPECT_EQ(b->customPalette(), (std::vector<std::string>{"00FF00", "FF0000", "000000", "ABC"}));
    // A palette exists only when colors holds an indexedColors element; an empty one gives an
    // empty list, not no palette.
    EXPECT_EQ(book("<colors><mruColors/></colors>")->customPalette(), std::nullopt);
    EXPECT_EQ(book("<colors><indexedColors/></colors>")->customPalette(), std::vector<std::string>{});
}

TEST(StyleBookTest, FormatCodesFirstUsableEntryWinsAndFollowAppends) {
    const auto b = book("<numFmts><numFmt numFmtId='164'/><numFmt numFmtId='164' formatCode='A'/>"
                        "<numFmt numFmtId='164' formatCode='B'/><numFmt numFmtId='+165' formatCode='C'/>"
                        "<numFmt numFmtId='x' formatCode='D'/><numFmt numFmtId='' formatCode='E'/>"
                        "<numFmt numFmtId='99999999999999999999' formatCode='F'/></numFmts>");
    // The first 164 has no formatCode and is skipped, so A wins over the later B.
    EXPECT_EQ(b->formatCode(164), "A");
    // '+165' still reads as 165; ids that are not integers, are empty or overflow match nothing,
    // so 166 is absent until appended.
    EXPECT_EQ(b->formatCode(165), "C");
    EXPECT_EQ(b->formatCode(166), std::nullopt);
    b->append(Section::numFmts, XElement("numFmt", {XAttr{"numFmtId", "166"}, XAttr{"formatCode", "G"}}));
    EXPECT_EQ(b->formatCode(166), "G");
}

TEST(StyleBookTest, CellStylesByXfId) {
    const auto b = book("<cellStyles><cellStyle name='A' xfId='1'/><cellStyle name='B'/><cellStyle name='C' xfId='1'/>"
                        "<cellStyle name='D' xfId='z'/></cellStyles>");
    const auto names = [&](std::int64_t id) {
        std::vector<std::string> out;
        for (const XElement& e : b->cellStylesForXf(id)) out.push_back(*e.attr("name"));
        return out;
    };
    EXPECT_EQ(names(1), (std::vector<std::string>{"A", "C"}));
    // A missing xfId and one that does not parse, such as 'z', are both grouped under -1.
    EXPECT_EQ(names(-1), (std::vector<std::string>{"B", "D"}));
    EXPECT_TRUE(names(0).empty());
}

TEST(StyleBookTest, SectionByName) {
    const auto b = book("");
    EXPECT_EQ(b->section("fonts"), b->section(Section::fonts));
    EXPECT_EQ(b->section("cellStyles"), b->section(Section::cellStyles));
    EXPECT_EQ(b->section("tableStyles"), b->section(Section::dxfs));
    EXPECT_EQ(b->section("dxfs"), b->section(Section::dxfs));
    // The default book holds one cell format, so index 1 and negative indices give nothing.
    EXPECT_EQ(b->xf(1), std::nullopt);
    EXPECT_EQ(b->xf(-1), std::nullopt);
}

TEST(StyleBookTest, CopyIsIndependent) {
    const auto b = book("<fonts><font/></fonts>");
    // The copy has its own element tree, so appending to it leaves the original at one font, while
    // the theme still compares equal.
    const auto c = b->copy();
    c->append(Section::fonts, XElement("font", {XAttr{"x", "1"}}));
    EXPECT_EQ(c->count(Section::fonts), 2);
    EXPECT_EQ(b->count(Section::fonts), 1);
    EXPECT_EQ(c->theme(), b->theme());
}

TEST(StyleBookTest, DateKindsOfCellFormats) {
    // numFmts redefines 14 as '0.00', yet the xf using 14 is still a date, so built-in ids are
    // classified by id rather than by a custom entry of the same number; 164 and 165 go by their
    // format codes.
    const auto b = book("<numFmts><numFmt numFmtId='14' formatCode='0.00'/><numFmt numFmtId='164' formatCode='yyyy-mm-dd hh:mm'/>"
                        "<numFmt numFmtId='165' formatCode='[h]:mm'/></numFmts><cellXfs>"
                        "<xf/><xf numFmtId='14'/><xf numFmtId='164'/><xf numFmtId='165'/><xf numFmtId='166'/>"
                        "<xf numFmtId='x'/><xf numFmtId=''/><xf numFmtId='20'/><xf numFmtId='46'/></cellXfs>");
    // Index by index: no numFmtId, the unknown 166, 'x' and '' give none; built-in 20 reads as
    // time and 46 as duration.
    const std::vector<Kind> expected = {Kind::none, Kind::date,  Kind::date, Kind::duration, Kind::none,
                                        Kind::none, Kind::none,  Kind::time, Kind::duration};
    EXPECT_EQ(b->dateKinds(), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(b->dateKind(static_cast<std::int64_t>(i)), expected[i]) << i;
    EXPECT_EQ(b->dateKind(9), Kind::none);
    EXPECT_EQ(b->dateKind(-1), Kind::none);
}

TEST(StyleBookTest, DateKindsStopWhenCancelled) {
    std::string xfs;
    for (int i = 0; i < 9000; ++i) xfs += "<xf numFmtId='14'/>";
    const auto b = book("<cellXfs>" + xfs + "</cellXfs>");
    int asked = 0;
    auto cancelAtOnce = [&] {
        ++asked;
        return true;
    };
    const std::vector<Kind> kinds = b->dateKinds(cancelAtOnce);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(kinds.size(), 9000u);
    // The cancel callback is first polled at entry 4,095; a true answer leaves that entry and
    // every later one as none, while the 4,095 entries already classified keep their kinds.
    EXPECT_EQ(kinds[4094], Kind::date);
    EXPECT_EQ(kinds[4095], Kind::none);
    int calls = 0;
    auto never = [&] {
        ++calls;
        return false;
    };
    // A callback that never cancels is still asked at each poll, and the scan reaches the last
    // entry.
    EXPECT_EQ(b->dateKinds(never)[8999], Kind::date);
    EXPECT_EQ(calls, 2); // at 4,095 and 8,191
}

TEST(StyleBookTest, LargeStylesPartsStayCompact) {
    std::string part = "<styleSheet xmlns='" + ns + "'><fonts>";
    for (int i = 0; i < 20'000; ++i)
        part += "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><scheme val=\"minor\"/></font>";
    part += "</fonts><cellXfs>";
    for (int i = 0; i < 80'000; ++i)
        part += "<xf numFmtId=\"0\" fontId=\"" + std::to_string(i % 1000) + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    part += "</cellXfs></styleSheet>";
    // The heap as the allocator counts it; sanitizer allocators do not keep these counts.
    // Large blocks may come from mmap (hblkhd) or the heap, depending on what ran before.
    const auto inUse = [] { const auto m = mallinfo2(); return m.uordblks + m.hblkhd; };
    const std::size_t before = inUse();
    const auto b = StyleBook::load(part, Theme(), "l");
    ASSERT_EQ(b->cellXfCount(), 80'000);
    ASSERT_EQ(b->count(Section::fonts), 20'000);
    const std::size_t after = inUse();
    if (after <= before) GTEST_SKIP() << "no heap accounting under this allocator";
    // Heap growth per byte of XML text; for example, 33 MB kept for a 10 MB part gives 3.3.
    const double ratio = static_cast<double>(after - before) / static_cast<double>(part.size());
    // About 3.3 times the part today, counted with the mmapped blocks.
    EXPECT_LT(ratio, 4.0) << ratio;
}

} // namespace
