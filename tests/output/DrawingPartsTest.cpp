/*
 * Tests how a drawing part is rewritten: rewriteDrawingPart moves each anchor's from and to cells
 * through a GridMap, removes anchors that refer to dropped relationship ids, and, when asked,
 * removes slicer and timeline frames. The helpers isSlicerFrame, refersToDroppedPart and
 * moveAnchorCell are also checked directly on parsed elements. With the identity grid and nothing
 * to drop, the bytes come back without being parsed. Otherwise the output gains the XML
 * declaration, and a part that does not parse comes back unchanged. The helpers below build
 * anchors whose offsets and attributes each test varies.
 */
#include "output/DrawingParts.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::PartRewriters;

namespace {

using Corvalen::TestSupport::declaration;
// Root declaring the four prefixes the tests use: r carries relationship attributes and mc the
// markup-compatibility blocks.
const std::string wsDr = "<xdr:wsDr xmlns:xdr=\"d\" xmlns:a=\"a\" xmlns:r=\"r\" xmlns:mc=\"m\">";

// Builds a from or to cell with fixed offsets 10 and 20, so the tests show that offsets survive a
// move unchanged.
std::string cell(const std::string& tag, const std::string& col, const std::string& row) {
    return "<xdr:" + tag + "><xdr:col>" + col + "</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>" + row +
           "</xdr:row><xdr:rowOff>20</xdr:rowOff></xdr:" + tag + ">";
}

// A two-cell picture from column 1, row 4 to column 3, row 8 (zero-based). embedAttr is placed on
// the blip, so tests can vary the attribute's prefix, name and id.
std::string picture(const std::string& embedAttr, const std::string& from = cell("from", "1", "4")) {
    return "<xdr:twoCellAnchor>" + from + cell("to", "3", "8") + "<xdr:pic><xdr:blipFill><a:blip " + embedAttr +
           "/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>";
}

// A graphic frame whose graphicData uri decides whether it counts as a slicer or timeline.
std::string frame(const std::string& uri) {
    return "<xdr:graphicFrame><a:graphic><a:graphicData uri=\"" + uri + "\"/></a:graphic></xdr:graphicFrame>";
}

// Wraps inner in the root and rewrites it. dropped lists the relationship ids whose anchors must
// go.
std::string rewritten(const std::string& inner, const GridMap& grid, const RelationshipIds& dropped = {},
                      bool dropSlicers = false) {
    return rewriteDrawingPart(wsDr + inner + "</xdr:wsDr>", grid, dropped, dropSlicers, "drawing");
}

// Parses an xdr:row holding text, moves it along one axis and flattens its children. Text is
// written raw and any other child as "|", so a test can see whether all the children were
// replaced.
std::string moved(const std::string& text, const AxisMap& map) {
    XElement e = XElement::parse("<xdr:row xmlns:xdr='d'>" + text + "</xdr:row>", "t");
    moveAnchorCell(e, map);
    std::string out;
    for (const XElement::Child& c : e.childNodes()) {
        if (const auto* t = std::get_if<XElement::Text>(&c)) out += t->raw;
        else out += "|";
    }
    return out;
}

// Even truncated or oddly spaced bytes come back byte for byte, because this path never parses
// them.
TEST(DrawingParts, IdentityGridWithNothingToDropReturnsTheBytesUnparsed) {
    for (const std::string bytes : {"<wsDr><twoCellAnchor><from><row>4", "  <a:wsDr  x = 'y' ></a:wsDr>"})
        EXPECT_EQ(rewriteDrawingPart(bytes, GridMap{}, {}, false, "drawing"), bytes);
}

// Everything is asked to change, but the unclosed part is returned as given, without a
// declaration.
TEST(DrawingParts, APartThatDoesNotParseComesBackUnchanged) {
    const std::string bytes = "<wsDr><twoCellAnchor><from><row>4</row></from>";
    EXPECT_EQ(rewriteDrawingPart(bytes, {AxisMap::deleted({1}), AxisMap::identity()}, {"rId1"}, true, "drawing"),
              bytes);
}

// Anchor indices are zero-based, while the maps work on one-based rows. For example, "4" is row 5;
// with rows 3 and 5 deleted, row 5 takes the place of row 6, which after two deletions becomes row
// 4, written "3". "0" with table({{1, 8}}) is row 1, which maps to 8 and is written "7".
TEST(DrawingParts, AnchorCellsMoveToTheNearestSurvivingRowOrColumn) {
    struct Case {
        std::string text;
        AxisMap map;
        std::string out;
    } cases[] = {
        {"4", AxisMap::deleted({3, 5}), "3"},          // on a removed row: where the next row lands
        {"6", AxisMap::deleted({3, 5}), "4"},
        {" 4\t", AxisMap::deleted({1}), "3"},          // spaces and tabs around are read
        {"&#52;", AxisMap::deleted({1}), "3"},         // entities decoded
        {"6", AxisMap::kept({7, 9}, 1), "0"},          // lands on row 1
        {"0", AxisMap::deleted({1}), "0"},
        {"0", AxisMap::offset(-5, 3), "0"},            // never below 0
        {"20", AxisMap::kept({7, 9}, 1), "1"},         // beyond the last kept row: the last one
        {"+4", AxisMap::identity(), "4"},              // written back plainly under the identity too
        {"-3", AxisMap::identity(), "0"},
        {"4<!--x-->", AxisMap::identity(), "4"},       // all children replaced by one text
        {"4\n", AxisMap::deleted({1}), "4\n"},         // line breaks are not trimmed
        {"x", AxisMap::deleted({1}), "x"},
        {"", AxisMap::deleted({1}), ""},
        {"9223372036854775807", AxisMap::identity(), "9223372036854775807"}, // plus one overflows
        {"99999999999999999999", AxisMap::deleted({1}), "99999999999999999999"},
        {"4", AxisMap::kept({}, 1), "4"},              // no result: unchanged
        {"4", AxisMap::table({{1, 2}}), "4"},
        {"0", AxisMap::table({{1, 8}}), "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(moved(c.text, c.map), c.out) << c.text;
}

// With rows 3 and 5 and column 1 deleted, from (1, 4) becomes (0, 3), and to (3, 8) becomes (2, 6)
// because row 9 loses two rows. The oneCellAnchor's (2, 9) becomes (1, 7). The absoluteAnchor has
// no cell and stays, and the newline between anchors is kept.
TEST(DrawingParts, AnchorsFollowTheGridWithOffsetsKeptAndNothingRemoved) {
    const std::string absolute = "<xdr:absoluteAnchor><xdr:pos x=\"5\" y=\"6\"/><xdr:ext cx=\"1\" cy=\"2\"/>"
                                 "</xdr:absoluteAnchor>";
    const std::string one = "<xdr:oneCellAnchor>" + cell("from", "2", "9") + "<xdr:ext cx=\"1\" cy=\"2\"/><xdr:sp/>"
                            "</xdr:oneCellAnchor>";
    // Nested anchors move too: inside a group, inside markup-compatibility blocks.
    const std::string nested = "<mc:AlternateContent><mc:Choice Requires=\"a\">" + picture("r:embed=\"rId1\"") +
                               "</mc:Choice><mc:Fallback><xdr:grpSp>" + cell("from", "1", "4") +
                               "</xdr:grpSp></mc:Fallback></mc:AlternateContent>";
    const GridMap grid{AxisMap::deleted({3, 5}), AxisMap::deleted({1})};
    EXPECT_EQ(rewritten(picture("r:embed=\"rId1\"") + "\n" + absolute + one + nested, grid),
              declaration + wsDr + "<xdr:twoCellAnchor>" + cell("from", "0", "3") + cell("to", "2", "6") +
                  "<xdr:pic><xdr:blipFill><a:blip r:embed=\"rId1\"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>\n" +
                  absolute + "<xdr:oneCellAnchor>" + cell("from", "1", "7") +
                  "<xdr:ext cx=\"1\" cy=\"2\"/><xdr:sp/></xdr:oneCellAnchor>" +
                  "<mc:AlternateContent><mc:Choice Requires=\"a\"><xdr:twoCellAnchor>" + cell("from", "0", "3") +
                  cell("to", "2", "6") +
                  "<xdr:pic><xdr:blipFill><a:blip r:embed=\"rId1\"/></xdr:blipFill></xdr:pic></xdr:twoCellAnchor>"
                  "</mc:Choice><mc:Fallback><xdr:grpSp>" +
                  cell("from", "0", "3") + "</xdr:grpSp></mc:Fallback></mc:AlternateContent></xdr:wsDr>");
}

// A slicer inside AlternateContent removes the whole block, including its fallback shape. A
// timeline frame and an anchor holding a slicer element directly are removed too. The chart, the
// "Slicer" uri and the grouped slicer stay. With dropSlicers false, a non-identity grid parses and
// rewrites the part, but deleting column 9 leaves these anchors in place.
TEST(DrawingParts, SlicerAndTimelineFramesAreDroppedWholeWhenAsked) {
    const std::string slicer = "<mc:AlternateContent><mc:Choice Requires=\"sle15\"><xdr:twoCellAnchor>" +
                               cell("from", "1", "1") +
                               frame("http://schemas.microsoft.com/office/drawing/2010/slicer") +
                               "</xdr:twoCellAnchor></mc:Choice><mc:Fallback><xdr:twoCellAnchor>" +
                               cell("from", "1", "1") + "<xdr:sp/></xdr:twoCellAnchor></mc:Fallback>"
                               "</mc:AlternateContent>";
    const std::string timeline = "<xdr:twoCellAnchor>" + cell("from", "1", "1") +
                                 frame("http://schemas.microsoft.com/office/drawing/2012/timeslicer") +
                                 "</xdr:twoCellAnchor>";
    const std::string direct = "<xdr:oneCellAnchor><sle:slicer xmlns:sle=\"s\" name=\"S\"/></xdr:oneCellAnchor>";
    const std::string chart = "<xdr:twoCellAnchor>" + cell("from", "1", "1") +
                              frame("http://schemas.openxmlformats.org/drawingml/2006/chart") + "</xdr:twoCellAnchor>";
    const std::string upper = "<xdr:twoCellAnchor>" + frame("urn:x/Slicer") + "</xdr:twoCellAnchor>"; // case counts
    // A slicer element under a frame that is not in the tested list stays.
    const std::string grouped = "<xdr:grpSp><sle:slicer xmlns:sle=\"s\"/></xdr:grpSp>";
    const std::string all = slicer + timeline + direct + chart + upper + grouped;
    EXPECT_EQ(rewritten(all, GridMap{}, {}, true), declaration + wsDr + chart + upper + grouped + "</xdr:wsDr>");
    EXPECT_EQ(rewritten(all, GridMap{}, {}, false), wsDr + all + "</xdr:wsDr>"); // short cut: unparsed
    EXPECT_EQ(rewritten(all, GridMap{AxisMap::identity(), AxisMap::deleted({9})}, {}, false),
              declaration + wsDr + all + "</xdr:wsDr>");
}

// An anchor goes when any prefixed embed, link, pict or id attribute inside it holds "rId2",
// whatever the prefix, as with "o:pict". Unprefixed "embed", "r:other" and "rId3" are kept. Inside
// AlternateContent, both branches lose their anchors but the block remains, with empty Choice and
// Fallback.
TEST(DrawingParts, AnchorsReferringToADroppedPartThroughAPrefixedAttributeAreRemoved) {
    const std::string kept = picture("embed=\"rId2\"") + picture("r:other=\"rId2\"") + picture("r:embed=\"rId3\"");
    const std::string chart = "<xdr:twoCellAnchor><xdr:graphicFrame><c:chart xmlns:c=\"c\" r:id=\"rId2\"/>"
                              "</xdr:graphicFrame></xdr:twoCellAnchor>";
    const std::string nested = "<mc:AlternateContent><mc:Choice>" + picture("r:link=\"rId2\"") +
                               "</mc:Choice><mc:Fallback>" + picture("o:pict=\"rId2\"") +
                               "</mc:Fallback></mc:AlternateContent>";
    EXPECT_EQ(rewritten(picture("r:embed=\"rId2\"") + kept + chart + nested, GridMap{}, {"rId2"}),
              declaration + wsDr + kept +
                  "<mc:AlternateContent><mc:Choice/><mc:Fallback/></mc:AlternateContent></xdr:wsDr>");
}

// A slicer or timeslicer element counts whatever its prefix, as does a graphicData whose lowercase
// uri contains "slicer", case-sensitively, which also matches "timeslicer". A graphicData is found
// at any depth, but a uri on another element and the name slicerCache do not count.
TEST(DrawingParts, SlicerTestLooksAtNamesUrisAndDescendants) {
    struct Case {
        std::string xml;
        bool slicer;
    } cases[] = {
        {"<slicer/>", true},
        {"<x:timeslicer xmlns:x='t'/>", true},
        {"<graphicData uri='a/slicer/b'/>", true},
        {"<graphicData uri='urn:timeslicer'/>", true},
        {"<graphicData uri='a/chart'><x:slicer xmlns:x='t'/></graphicData>", true}, // rule 3 after rule 2
        {"<graphicData URI='a/slicer'/>", false},
        {"<graphicData uri='a/Slicer'/>", false},
        {"<a><b><c uri='/slicer'/></b></a>", false},
        {"<a><b><graphicData uri='/slicer'/></b></a>", true},
        {"<slicerCache/>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSlicerFrame(XElement::parse(c.xml, "t")), c.slicer) << c.xml;
}

// A reference needs a prefixed attribute whose local name is embed, link, pict or id and whose
// value equals a dropped id exactly, with case counting. Attributes on descendants count too. An
// unprefixed id and the local name dm do not count.
TEST(DrawingParts, DroppedPartTestWantsAPrefixedRelationshipAttribute) {
    const RelationshipIds ids{"rId7"};
    struct Case {
        std::string xml;
        bool refers;
    } cases[] = {
        {"<a r:embed='rId7' xmlns:r='r'/>", true},
        {"<a x:y:id='rId7'/>", true}, // local name after the last colon
        {"<a r:link='rId7'/>", true},
        {"<a r:pict='rId7'/>", true},
        {"<a id='rId7'/>", false},
        {"<a r:embed='rId8'/>", false},
        {"<a r:embed='rid7'/>", false},
        {"<a r:dm='rId7'/>", false},
        {"<a><b/><c><d r:id='rId7'/></c></a>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refersToDroppedPart(XElement::parse(c.xml, "t"), ids), c.refers) << c.xml;
}

} // namespace
