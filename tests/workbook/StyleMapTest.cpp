/*
 * Exercises StyleMap, which translates cell-format and differential-format indices from a source
 * StyleBook into a destination through a StyleMerger that every map writing there shares. On first
 * request the map imports what an entry refers to (number format, font, fill, cell style xf, named
 * cell styles), renumbering custom formats, dropping prefixed attributes, reusing equal
 * destination entries and caching the result. When themes, fonts or palettes differ, theme
 * colours, scheme fonts and indexed colours become literal values. mergeTableStyles copies a named
 * custom table style with its dxfs, and a map built from one book alone is the identity.
 */
#include "workbook/StyleMap.h"

#include "workbook/StyleMerger.h"

#include <gtest/gtest.h>

using Corvalen::StyleBook;
using Corvalen::StyleMap;
using Corvalen::StyleMerger;
using Corvalen::Theme;
using Corvalen::XElement;
using Section = Corvalen::StyleBook::Section;

namespace {

// Declares the x14ac prefix on the root so tests can add prefixed attributes and check that
// imports drop them.
std::shared_ptr<StyleBook> themedBook(const std::string& inner, const Theme& theme = Theme()) {
    return StyleBook::load("<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                           "xmlns:x14ac='urn:x'>" +
                               inner + "</styleSheet>",
                           theme, "s");
}

// Differs from the default theme in colour 1 and both scheme fonts, so a book loaded with it
// forces theme and font resolution.
Theme otherTheme() {
    Theme t;
    t.colors[1] = "1F497D";
    t.majorFont = "Cambria";
    t.minorFont = "Candara";
    return t;
}

std::string xml(const std::optional<XElement>& e) { return e ? e->xmlData() : "(none)"; }

TEST(StyleMapTest, IdentityMapAnswersEveryIndexWithItself) {
    StyleMap map(themedBook(""));
    // Built from a book alone, the map translates nothing: any index, even negative or huge, comes
    // back unchanged.
    EXPECT_TRUE(map.isIdentity());
    for (std::int64_t i : {0, 5, -3, 100000}) {
        EXPECT_EQ(map.xf(i), i);
        EXPECT_EQ(map.dxf(i), i);
    }
    map.mergeTableStyles("Custom"); // nothing to do
}

TEST(StyleMapTest, ImportsAFormatWithEverythingItRefersTo) {
    auto source = themedBook("<numFmts><numFmt numFmtId='170' formatCode='0.0 \"kg\"'/></numFmts>"
                       "<fonts><font><sz val='11'/></font><font x14ac:knownFont='1'><i/></font></fonts>"
                       "<fills><fill/><fill/><fill><patternFill patternType='solid'/></fill></fills>"
                       "<cellStyleXfs><xf numFmtId='0' fontId='0'/><xf numFmtId='170' fontId='1' fillId='2'/></cellStyleXfs>"
                       "<cellXfs><xf/><xf numFmtId='170' fontId='1' fillId='2' borderId='0' xfId='1' x14ac:a='1'/>"
                       "<xf numFmtId='200' fontId='7' fillId='-1' xfId='9'/><xf numFmtId='14'/></cellXfs>"
                       "<cellStyles><cellStyle name='Normal' xfId='0' builtinId='0'/><cellStyle name='Weight' xfId='1'/>"
                       "</cellStyles>");
    auto dest = themedBook("");
    StyleMerger merger(dest);
    StyleMap map(source, merger);
    // Both books use the default theme and palette, so no colour or font rewriting is needed.
    EXPECT_FALSE(map.resolveTheme() || map.resolveFonts() || map.resolvePalette());

    const std::int64_t x = map.xf(1);
    EXPECT_EQ(x, 1);
    // The destination had one xf, so the import lands at 1; custom format 170 becomes 164, as the
    // destination has no custom formats yet, and x14ac:a is dropped.
    EXPECT_EQ(xml(dest->xf(x)), "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"0\" xfId=\"1\"/>");
    EXPECT_EQ(dest->formatCode(164), "0.0 \"kg\"");
    EXPECT_EQ(xml(dest->element(Section::fonts, 1)), "<font><i/></font>"); // prefixed attributes dropped
    // The style xf named through xfId is imported as well, with its own references translated the
    // same way.
    EXPECT_EQ(xml(dest->element(Section::cellStyleXfs, 1)),
              "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"0\"/>");
    // The named style pointing at source style xf 1 follows it; Normal is matched by name and not
    // duplicated.
    EXPECT_EQ(xml(dest->element(Section::cellStyles, 1)), "<cellStyle name=\"Weight\" xfId=\"1\"/>");
    EXPECT_EQ(dest->count(Section::cellStyles), 2); // the destination's Normal stays the only one

    // Cached: a second request imports nothing.
    EXPECT_EQ(map.xf(1), x);
    EXPECT_EQ(dest->cellXfCount(), 2);

    // Broken references import as 0 and an unknown custom number format as General, which makes
    // this one equal to the destination's default format.
    EXPECT_EQ(map.xf(2), 0);
    EXPECT_EQ(dest->cellXfCount(), 2);
    // A built-in id stays as written; an absent one stays absent.
    EXPECT_EQ(dest->xf(map.xf(3))->attr("numFmtId"), "14");
    EXPECT_EQ(dest->xf(map.xf(0))->attr("numFmtId"), std::nullopt);
    // Indices outside the source's cellXfs map to the destination default 0.
    EXPECT_EQ(map.xf(4), 0);
    EXPECT_EQ(map.xf(-1), 0);
}

TEST(StyleMapTest, ThemeColoursBecomeRGBWhenThemesDiffer) {
    const std::string fonts = "<fonts><font><color theme='1' tint='-0.25'/><name val='X'/><scheme val='minor'/></font>"
                              "<font><color theme='20'/><scheme val='major'/></font>"
                              "<font><color theme='4' tint='inf'/><scheme val='none'/></font>"
                              "<font><color theme='x' rgb='FF000001'/><scheme/></font></fonts>";
    // The source carries otherTheme while the destination keeps the default, so theme and fonts
    // both need resolving.
    auto source = themedBook(fonts + "<cellXfs><xf fontId='0'/><xf fontId='1'/><xf fontId='2'/><xf fontId='3'/></cellXfs>",
                       otherTheme());
    auto dest = themedBook("");
    StyleMerger merger(dest);
    StyleMap map(source, merger);
    EXPECT_TRUE(map.resolveTheme());
    EXPECT_TRUE(map.resolveFonts());
    EXPECT_FALSE(map.resolvePalette());
    const auto fontOf = [&](std::int64_t i) {
        return xml(dest->element(Section::fonts, std::stoll(*dest->xf(map.xf(i))->attr("fontId"))));
    };
    // Theme colour 1 is read from the source theme and tinted, with FF as alpha; the minor scheme
    // replaces the name X with the minor font and the scheme element goes.
    EXPECT_EQ(fontOf(0), "<font><color rgb=\"FF" + Theme::tint("1F497D", -0.25) + "\"/><name val=\"Candara\"/></font>");
    // Theme index 20 is past the theme's colours and becomes opaque black; with no name element
    // present, the major font's name is put first.
    EXPECT_EQ(fontOf(1), "<font><name val=\"Cambria\"/><color rgb=\"FF000000\"/></font>");
    // An unreadable tint counts as no tint; scheme none is treated like minor.
    EXPECT_EQ(fontOf(2), "<font><name val=\"Candara\"/><color rgb=\"FF4472C4\"/></font>");
    // A theme that is not an integer leaves the colour alone; a scheme without val changes nothing.
    EXPECT_EQ(fontOf(3), "<font><color theme=\"x\" rgb=\"FF000001\"/><scheme/></font>");
}

TEST(StyleMapTest, EqualThemesKeepThemeReferences) {
    auto source = themedBook("<fonts><font><color theme='1' tint='-0.25'/><scheme val='minor'/></font></fonts>"
                       "<fills><fill/><fill/><fill><patternFill><fgColor indexed='10'/></patternFill></fill></fills>"
                       "<cellXfs><xf fontId='0' fillId='2'/></cellXfs>");
    auto dest = themedBook("");
    StyleMerger merger(dest);
    StyleMap map(source, merger);
    // With equal themes and both books on the default palette, font and fill are copied untouched.
    const XElement xf = *dest->xf(map.xf(0));
    EXPECT_EQ(xml(dest->element(Section::fonts, std::stoll(*xf.attr("fontId")))),
              "<font><color theme=\"1\" tint=\"-0.25\"/><scheme val=\"minor\"/></font>");
    EXPECT_EQ(xml(dest->element(Section::fills, std::stoll(*xf.attr("fillId")))),
              "<fill><patternFill><fgColor indexed=\"10\"/></patternFill></fill>");
}

TEST(StyleMapTest, PaletteColoursBecomeRGBWhenPalettesDiffer) {
    const std::string fills = "<fills><fill/><fill/><fill><patternFill><fgColor indexed='10'/><bgColor indexed='64'/>"
                              "</patternFill></fill><fill><patternFill><fgColor indexed='3'/></patternFill></fill></fills>"
                              "<cellXfs><xf fillId='2'/><xf fillId='3'/></cellXfs>";
    // The destination has a one-entry custom palette, so any source palette that differs must be
    // resolved.
    auto dest = themedBook("<colors><indexedColors><rgbColor rgb='FF123456'/></indexedColors></colors>");
    StyleMerger merger(dest);

    StyleMap defaults(themedBook(fills), merger); // no palette: the default one
    EXPECT_TRUE(defaults.resolvePalette());
    // Index 10 of the default palette is FF0000, written with FF alpha; index 64 is past the
    // palette and stays indexed.
    EXPECT_EQ(xml(dest->element(Section::fills, std::stoll(*dest->xf(defaults.xf(0))->attr("fillId")))),
              "<fill><patternFill><fgColor rgb=\"FFFF0000\"/><bgColor indexed=\"64\"/></patternFill></fill>");

    // The same merger is reused, so this source's entries go into the same destination after the
    // first map's.
    StyleMap custom(themedBook(fills + "<colors><indexedColors><rgbColor rgb='FFABCDEF'/><rgbColor/><rgbColor/>"
                                 "<rgbColor rgb='ff00ff00'/></indexedColors></colors>"),
                    merger);
    // Index 10 is past the short custom palette and stays; index 3 resolves from it.
    EXPECT_EQ(xml(dest->element(Section::fills, std::stoll(*dest->xf(custom.xf(0))->attr("fillId")))),
              "<fill><patternFill><fgColor indexed=\"10\"/><bgColor indexed=\"64\"/></patternFill></fill>");
    // Lower-case hex from the palette is upper-cased in the rgb attribute.
    EXPECT_EQ(xml(dest->element(Section::fills, std::stoll(*dest->xf(custom.xf(1))->attr("fillId")))),
              "<fill><patternFill><fgColor rgb=\"FF00FF00\"/></patternFill></fill>");
}

TEST(StyleMapTest, DefaultPaletteSamples) {
    EXPECT_EQ(Corvalen::defaultIndexedPalette[0], "000000");
    EXPECT_EQ(Corvalen::defaultIndexedPalette[10], "FF0000");
    EXPECT_EQ(Corvalen::defaultIndexedPalette[22], "C0C0C0");
    EXPECT_EQ(Corvalen::defaultIndexedPalette[23], "808080");
    EXPECT_EQ(Corvalen::defaultIndexedPalette[63], "333333");
    // The first eight entries repeat as entries 8 to 15.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Corvalen::defaultIndexedPalette[i], Corvalen::defaultIndexedPalette[i + 8]);
}

TEST(StyleMapTest, CellStylesComeInOnceByName) {
    const std::string styles = "<cellStyleXfs><xf/><xf fontId='0' numFmtId='1'/></cellStyleXfs>"
                               "<cellXfs><xf xfId='1'/></cellXfs>"
                               "<cellStyles><cellStyle name='Normal' xfId='1'/><cellStyle name='Shared' xfId='1'/>"
                               "</cellStyles>";
    auto dest = themedBook("");
    StyleMerger merger(dest);
    StyleMap first(themedBook(styles), merger);
    // A second, slightly different source through the same merger: its Normal and Shared match
    // existing names and are skipped.
    StyleMap second(themedBook(styles + "<numFmts/>"), merger);
    first.xf(0);
    second.xf(0);
    std::vector<std::string> names;
    for (const XElement& e : dest->elements(Section::cellStyles)) names.push_back(*e.attr("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"Normal", "Shared"}));
    // Shared points at source style xf 1, which was imported as destination style xf 1.
    EXPECT_EQ(dest->elements(Section::cellStyles)[1].attr("xfId"), "1");
}

TEST(StyleMapTest, DifferentialFormatsAndTableStyles) {
    auto source = themedBook("<dxfs><dxf><font><b/></font></dxf><dxf><fill><patternFill><bgColor theme='1'/></patternFill>"
                       "</fill></dxf><dxf><font><i/></font></dxf></dxfs>"
                       "<tableStyles count='2'><tableStyle name='Mine' pivot='0' x14ac:q='1'>"
                       "<tableStyleElement type='wholeTable' dxfId='1'/><tableStyleElement type='headerRow' dxfId='0'/>"
                       "<tableStyleElement type='firstColumn' dxfId='z'/></tableStyle>"
                       "<tableStyle name='TableStyleLight1'/><tableStyle name='Kept'/></tableStyles>",
                       otherTheme());
    auto dest = themedBook("<dxfs><dxf><font><i/></font></dxf></dxfs><colors/>");
    StyleMerger merger(dest);
    StyleMap map(source, merger);
    // dxf 2 is an italic font, matching the destination's only dxf, so no entry is added.
    EXPECT_EQ(map.dxf(2), 0); // equal to the destination's own
    EXPECT_EQ(map.dxf(7), 0);
    EXPECT_EQ(map.dxf(-1), 0);

    map.mergeTableStyles("TableStyleLight1"); // built in: nothing
    map.mergeTableStyles("Missing");
    // Neither a built-in name nor an unknown one creates a tableStyles section.
    EXPECT_EQ(dest->root().child("tableStyles"), std::nullopt);

    map.mergeTableStyles("Mine");
    const std::optional<XElement> tables = dest->root().child("tableStyles");
    ASSERT_TRUE(tables);
    // The new section gets default table and pivot style attributes and loses x14ac:q; dxfs import
    // in element order, so source dxf 1 takes slot 1 and dxf 0 slot 2, while 'z' is kept as
    // written.
    EXPECT_EQ(tables->xmlData(),
              "<tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\">"
              "<tableStyle name=\"Mine\" pivot=\"0\"><tableStyleElement type=\"wholeTable\" dxfId=\"1\"/>"
              "<tableStyleElement type=\"headerRow\" dxfId=\"2\"/><tableStyleElement type=\"firstColumn\" dxfId=\"z\"/>"
              "</tableStyle></tableStyles>");
    // Placed by the section order: before colors.
    const std::vector<XElement> children = dest->root().elements();
    EXPECT_EQ(children[children.size() - 2].name(), "tableStyles");
    // Themes differ, so the fill's theme colour 1 is written as the source theme's 1F497D.
    EXPECT_EQ(xml(dest->element(Section::dxfs, 1)),
              "<dxf><fill><patternFill><bgColor rgb=\"FF1F497D\"/></patternFill></fill></dxf>");
    EXPECT_EQ(dest->dxfCount(), 3);

    // Each differential format is imported once; the destination's own style of a name wins.
    map.mergeTableStyles("Mine");
    EXPECT_EQ(dest->dxfCount(), 3);
    EXPECT_EQ(tables->children("tableStyle").size(), 1u);
    dest->root().child("tableStyles")->append(XElement("tableStyle", {{"name", "Kept"}, {"own", "1"}}));
    map.mergeTableStyles("Kept");
    // tables was read before the append yet counts the new element, so it refers to the live
    // section; merging Kept added nothing.
    EXPECT_EQ(tables->children("tableStyle").size(), 2u);
}

} // namespace
