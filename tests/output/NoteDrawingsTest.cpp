/*
 * Checks how a VML drawing of cell notes is split into shapes, moved with its cells and
 * renumbered. VMLSource::init cuts the text into pieces: each piece holds the text before a shape,
 * the shape, and the row and column read from it. Whatever follows the last shape becomes the
 * tail, so pre, shape and tail joined give the input back. write takes a GridMap of row and column
 * changes, a target block and a flag. It leaves out shapes whose cell was removed and rewrites
 * Row, Column and Anchor of the rest. Unless the flag is true, it also moves the shape ids and the
 * idmap data into the target block. The element helpers readVMLInt, replaceVMLElementText and
 * shiftVMLAnchor are tested on their own.
 */
#include "output/NoteDrawings.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::PartRewriters;

namespace {

// Drawing header: its idmap claims block 1, and the shapetype in it is a template that init leaves
// in the first piece's pre.
const std::string head =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
    " <o:shapelayout v:ext=\"edit\">\n  <o:idmap v:ext=\"edit\" data=\"1\"/>\n </o:shapelayout>"
    "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\"\n  path=\"m,l,21600r21600,l21600,xe\">\n"
    "  <v:stroke joinstyle=\"miter\"/>\n </v:shapetype>";

// A note shape as Excel writes it (the <br> is why VML is not read as XML).
std::string shape(int id, const std::string& row, const std::string& col, const std::string& anchor,
                  const std::string& p = "v", const std::string& xp = "x") {
    // Row and Column are zero-based. The Anchor's first, third, fifth and seventh numbers are left
    // column, top row, right column and bottom row. p and xp let a test choose other prefixes.
    return "<" + p + ":shape id=\"_x0000_s" + std::to_string(id) + "\" type=\"#_x0000_t202\" style='position:absolute;\n"
           "  visibility:hidden' fillcolor=\"#ffffe1\"><br>\n  <" + xp + ":ClientData ObjectType=\"Note\">\n   <" +
           xp + ":Anchor>" + anchor + "</" + xp + ":Anchor>\n   <" + xp + ":Row>" + row + "</" + xp +
           ":Row>\n   <" + xp + ":Column>" + col + "</" + xp + ":Column>\n  </" + xp + ":ClientData>\n </" + p +
           ":shape>";
}

// A form button: it has no Row or Column, so its piece has no row and write keeps it whatever
// happens to the cells.
const std::string button = "<v:shape id=\"_x0000_s1030\"><x:ClientData ObjectType=\"Button\"><x:Anchor>1, 2, 3, 4, "
                           "5, 6, 7, 8</x:Anchor></x:ClientData></v:shape>";

TEST(NoteDrawings, TheDrawingSplitsIntoShapesThatJoinBackToItsText) {
    const std::string text = head + shape(1025, "4", "1", "2, 15, 3, 2, 4, 15, 7, 16") + "\n" + button + "</xml>";
    const auto source = VMLSource::init(text);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->vp, "v");
    EXPECT_EQ(source->xp, "x");
    ASSERT_EQ(source->pieces.size(), 2u);
    EXPECT_EQ(source->pieces[0].pre, head); // the shape type is not a shape
    EXPECT_EQ(source->pieces[0].row, 4);
    EXPECT_EQ(source->pieces[0].col, 1);
    // The newline between the shapes becomes the button's pre, so text between shapes travels with
    // the shape after it.
    EXPECT_EQ(source->pieces[1].pre, "\n");
    EXPECT_EQ(source->pieces[1].shape, button);
    EXPECT_EQ(source->pieces[1].row, std::nullopt);
    EXPECT_EQ(source->tail, "</xml>");
    std::string joined;
    for (const auto& piece : source->pieces) joined.append(piece.pre).append(piece.shape);
    EXPECT_EQ(joined + std::string(source->tail), text);
    // With no grid changes, block 0 and the flag true, write returns the input byte for byte.
    EXPECT_EQ(source->write(GridMap{}, 0, true), text);

    // Input that cannot be read makes init return nullptr, while empty input is a drawing with no
    // pieces.
    EXPECT_EQ(VMLSource::init("<xml>\xff</xml>"), nullptr);
    const auto empty = VMLSource::init("");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->pieces.empty());
}

TEST(NoteDrawings, ShapesFollowTheirCellsAndThoseOfRemovedCellsGo) {
    const std::string onB5 = shape(1025, "4", "1", "2, 15, 3, 2, 4, 15, 7, 16");
    // Spaces around the row number are accepted when reading; the rewritten row is written without
    // them.
    const std::string onB7 = shape(1026, " 6 ", "1", "2, 15, 5, 2, 4, 15, 9, 16");
    const std::string onA1 = shape(1027, "0", "0", "1, 15, 0, 2, 3, 15, 3, 16");
    // The order is B5, B7, the button, then A1, so the cases check that the remaining pieces keep
    // their order when some are dropped.
    const std::string text = head + onB5 + onB7 + button + onA1 + "</xml>";
    const auto source = VMLSource::init(text);
    ASSERT_NE(source, nullptr);
    struct Case {
        std::string name;
        // AxisMap::deleted takes one-based numbers. Deleting row 5 drops the note on zero-based
        // row 4 and moves B7 from row 6 to 5, with its anchor rows going from 5 and 9 to 4 and 8.
        // Deleting column 1 drops the A1 note and moves both B notes to column 0.
        GridMap grid;
        // With offset(-2, 3) the B notes go from rows 4 and 6 to 2 and 4 and the A1 note is left
        // out. With offset(1048570, 1) the note from row 6 is left out, row 4 becomes 1048574 and
        // that note's anchor bottom becomes 1048577.
        std::string body;
    } cases[] = {
        {"row 5 removed", {AxisMap::deleted({5}), {}},
         shape(1026, "5", "1", "2, 15, 4, 2, 4, 15, 8, 16") + button + onA1},
        {"column A removed", {{}, AxisMap::deleted({1})},
         shape(1025, "4", "0", "1, 15, 3, 2, 3, 15, 7, 16") + shape(1026, "6", "0", "1, 15, 5, 2, 3, 15, 9, 16") + button},
        // Row 1 taken away from under a note whose anchor starts at the top: it stays at 0.
        {"rows moved up by two", {AxisMap::offset(-2, 3), {}},
         shape(1025, "2", "1", "2, 15, 1, 2, 4, 15, 5, 16") + shape(1026, "4", "1", "2, 15, 3, 2, 4, 15, 7, 16") +
             button},
        {"moved past the last row", {AxisMap::offset(1048570, 1), {}}, shape(1025, "1048574", "1",
                                                                             "2, 15, 1048573, 2, 4, 15, 1048577, 16") +
                                                                           button +
                                                                           shape(1027, "1048570", "0",
                                                                                 "1, 15, 1048570, 2, 3, 15, 1048573, 16")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same parsed source is written once per case, so each expectation also checks that
        // earlier writes left it as it was.
        EXPECT_EQ(source->write(c.grid, 0, true), head + c.body + "</xml>");
    }
}

TEST(NoteDrawings, EachDrawingClaimsItsOwnBlockOfShapeNumbers) {
    const std::string text = head + shape(1025, "0", "0", "1, 1, 1, 1, 1, 1, 1, 1") +
                             shape(1026, "1", "0", "1, 1, 1, 1, 1, 1, 1, 1") + "<o:x ref=\"#_x0000_s1025\"/></xml>";
    const auto source = VMLSource::init(text);
    ASSERT_NE(source, nullptr);
    // The idmap data lists one block, so the drawing needs one block of shape numbers.
    EXPECT_EQ(source->blockCount(), 1);
    std::string expected = text;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"data=\"1\"", "data=\"3\""}, {"_x0000_s1025\"", "_x0000_s3073\""}, {"_x0000_s1026", "_x0000_s3074"},
             {"#_x0000_s1025", "#_x0000_s3073"}})
        expected.replace(expected.find(from), from.size(), to);
    // Writing into block 3 sets data to 3 and gives each id 3 * 1024 plus its number within its
    // block: 1025 becomes 3073 and 1026 becomes 3074. The reference #_x0000_s1025 inside o:x
    // changes along with the ids.
    EXPECT_EQ(source->write(GridMap{}, 3, false), expected);
    // With the flag true, ids and data stay as read.
    EXPECT_EQ(source->write(GridMap{}, 3, true), text);
    // Moving and renumbering apply together: the note on row 1 goes, the other moves up and is renumbered.
    std::string moved = head + shape(2050, "0", "0", "1, 1, 0, 1, 1, 1, 0, 1") + "<o:x ref=\"#_x0000_s2049\"/></xml>";
    moved.replace(moved.find("data=\"1\""), 8, "data=\"2\"");
    // Into block 2, the note from row 2 moves to row 0 and 1026 becomes 2050, and the o:x
    // reference is renumbered from 1025 to 2049 like any other id.
    EXPECT_EQ(source->write({AxisMap::deleted({1}), {}}, 2, false), moved);
}

TEST(NoteDrawings, ADrawingWithMoreThan1024NotesGetsOneBlockPerSourceBlock) {
    // Shapes 1025 and 2049 share a number within their blocks; in one block they would collide.
    const std::string text = "<xml><o:shapelayout><o:idmap v:ext=\"edit\" data=\"1,2\"/></o:shapelayout>" +
                             shape(1025, "0", "0", "1, 1, 1, 1, 1, 1, 1, 1") +
                             shape(2049, "1", "0", "1, 1, 1, 1, 1, 1, 1, 1") + "</xml>";
    const auto source = VMLSource::init(text);
    ASSERT_NE(source, nullptr);
    // Data 1,2 lists two source blocks, so blockCount is 2 and write claims two consecutive target
    // blocks.
    EXPECT_EQ(source->blockCount(), 2);
    // Writing at 5 claims blocks 5 and 6. 1025 is number 1 of source block 1 and becomes 5 * 1024
    // + 1 = 5121; 2049 is number 1 of source block 2 and becomes 6 * 1024 + 1 = 6145.
    const std::string out = source->write(GridMap{}, 5, false);
    EXPECT_NE(out.find("data=\"5,6\""), std::string::npos);
    EXPECT_NE(out.find("_x0000_s5121\""), std::string::npos);
    EXPECT_NE(out.find("_x0000_s6145\""), std::string::npos);
}

TEST(NoteDrawings, ShapeNumbersAndIdmapDataAreFoundAsTheirPatternsSay) {
    struct Case {
        // Idmap data is replaced only when it holds numbers: 1, 2 becomes a single 4 and x is left
        // alone. A > in another attribute ends the tag before data, and the o prefix must be lower
        // case. Shape ids keep their number within a block of 1024 and move into block 4, so 12
        // becomes 4108, 2048 becomes 4096 and 1025 becomes 4097. Ids starting _x0000_t or with an
        // upper-case X are not touched.
        std::string text;
        std::string out;
    } cases[] = {
        {"<o:idmap data=\"1, 2\"/>", "<o:idmap data=\"4\"/>"},
        {"<o:idmap data=\"x\" v:ext=\"edit\"/>", "<o:idmap data=\"x\" v:ext=\"edit\"/>"},
        {"<o:idmap a data=\"1\" b data=\"7\"/>", "<o:idmap a data=\"1\" b data=\"4\"/>"}, // the last one wins
        {"<o:idmap data=\"1\" x data=\"y\"/>", "<o:idmap data=\"4\" x data=\"y\"/>"},
        {"<o:idmap x=\">\" data=\"1\"/>", "<o:idmap x=\">\" data=\"1\"/>"},  // [^>] stops at the first >
        {"<o:idmap data=\"1\"/><o:idmap data=\"2\"/>", "<o:idmap data=\"4\"/><o:idmap data=\"4\"/>"},
        {"<o:idmap <o:idmap data=\"1\"/>", "<o:idmap <o:idmap data=\"4\"/>"},
        {"<O:idmap data=\"1\"/>", "<O:idmap data=\"1\"/>"},
        {"_x0000_s12 _x0000_s _x0000_s0", "_x0000_s4108 _x0000_s _x0000_s4096"},
        {"_x0000_s2048", "_x0000_s4096"},
        {"_x0000_s1025", "_x0000_s4097"},
        {"_x0000_s99999999999999999999", "_x0000_s4097"},                    // too long to read: 1
        {"_x0000_s\xd9\xa3", "_x0000_s4097"},                                 // any decimal digit matches
        {"_x0000_t202 _X0000_s1", "_x0000_t202 _X0000_s1"},
    };
    for (const Case& c : cases) {
        const auto source = VMLSource::init(c.text);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->write(GridMap{}, 4, false), c.out) << c.text;
    }
}

TEST(NoteDrawings, AShapeWithoutEndTagLeavesTheRestAsItIs) {
    const std::string last = "<v:shape id=\"_x0000_s1027\"><x:Row>3</x:Row><x:Column>0</x:Column>";
    const std::string text = head + shape(1025, "4", "1", "2, 15, 3, 2, 4, 15, 7, 16") + "\n" + last;
    const auto source = VMLSource::init(text);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->pieces.size(), 2u);
    // The unclosed last shape starts a piece whose shape is empty; everything from its start tag
    // on becomes the tail.
    EXPECT_TRUE(source->pieces[1].shape.empty());
    EXPECT_EQ(source->tail, last);
    // Deleting row 1 moves the closed note from row 4 to 3, but the Row 3 kept in the tail is not
    // touched.
    EXPECT_EQ(source->write({AxisMap::deleted({1}), {}}, 0, true),
              head + shape(1025, "3", "1", "2, 15, 2, 2, 4, 15, 6, 16") + "\n" + last);
}

TEST(NoteDrawings, TheFirstShapePrefixServesTheWholeDrawing) {
    const std::string mine = shape(1025, "4", "1", "1, 1, 4, 1, 2, 1, 5, 1", "w", "y");
    const std::string other = shape(1026, "4", "1", "1, 1, 4, 1, 2, 1, 5, 1");
    const auto source = VMLSource::init("<xml>" + mine + other + "</xml>");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->vp, "w");
    EXPECT_EQ(source->xp, "y");
    // Only shapes with the first prefix become pieces. The v:shape after the w:shape stays in the
    // tail and is written unchanged although row 1 is deleted.
    ASSERT_EQ(source->pieces.size(), 1u);
    EXPECT_EQ(source->write({AxisMap::deleted({1}), {}}, 0, true),
              "<xml>" + shape(1025, "3", "1", "1, 1, 3, 1, 2, 1, 4, 1", "w", "y") + other + "</xml>");
    // The prefix comes from the first tag that is followed by white space or ">".
    EXPECT_EQ(VMLSource::init("<a:shapetype/><b:shape\tid='1'>")->vp, "b");
    // A prefix with a hyphen is passed over and the next shape tag supplies the prefix.
    EXPECT_EQ(VMLSource::init("<a-b:shape ><c:shape>")->vp, "c");
    // An empty prefix falls back to v.
    EXPECT_EQ(VMLSource::init("<:shape >")->vp, "v");
}

TEST(NoteDrawings, ElementValuesAreReadBetweenTheFirstTags) {
    struct Case {
        std::string shape;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"<x:Row>7</x:Row>", 7},
        {"<x:Row> \t-2\t </x:Row>", -2},
        {"<x:Row>+3</x:Row><x:Row>9</x:Row>", 3},
        {"<x:Row>4\n</x:Row>", std::nullopt},
        {"<x:Row>4</x:Row", std::nullopt},
        {"<x:Row >4</x:Row>", std::nullopt},
        {"<x:Row></x:Row>", std::nullopt},
        {"<x:Row>9223372036854775808</x:Row>", std::nullopt},
        {"<y:Row>4</y:Row>", std::nullopt},
        {"</x:Row><x:Row>5</x:Row>", 5},
    };
    // The first Row element is read. Spaces, tabs and a sign are accepted, and a stray end tag
    // before the start tag is skipped. A newline, an unfinished end tag, a space in the start tag,
    // an empty value, a value beyond int64 or another prefix each give nullopt.
    for (const Case& c : cases) EXPECT_EQ(readVMLInt(c.shape, "Row", "x"), c.value) << c.shape;
    // Only the first element's text is replaced.
    EXPECT_EQ(replaceVMLElementText("a<x:Row>1</x:Row><x:Row>2</x:Row>", "Row", "9", "x"),
              "a<x:Row>9</x:Row><x:Row>2</x:Row>");
    // Without an end tag the text comes back as it was.
    EXPECT_EQ(replaceVMLElementText("a<x:Row>1", "Row", "9", "x"), "a<x:Row>1");
}

TEST(NoteDrawings, AnchorsShiftOnlyWhenTheyHoldEightNumbers) {
    struct Case {
        std::string anchor;
        std::int64_t rows;
        std::int64_t cols;
        std::string out;
    } cases[] = {
        {"1, 15, 0, 2, 3, 15, 3, 16", -2, 0, "1, 15, 0, 2, 3, 15, 1, 16"}, // the top row stays at 0
        {"\n 1,15,4,2,\r\n 3,15,6,16 ", 1, 2, "3, 15, 5, 2, 5, 15, 7, 16"},
        {"1,,15,0,2,3,15,3,16,", 1, 0, "1, 15, 1, 2, 3, 15, 4, 16"},          // empty pieces dropped
        {"1, 15, 0, 2, 3, 15, 3", 1, 1, "1, 15, 0, 2, 3, 15, 3"},            // seven numbers
        {"1, 15, 0, 2, 3, 15, 3, 16, 9", 1, 1, "1, 15, 0, 2, 3, 15, 3, 16, 9"},
        {"1, 15, 0, 2, 3, 15, 3, x", 1, 1, "1, 15, 0, 2, 3, 15, 3, x"},
        {"1, 15, 0, 2, 3, 15, 3, \u00a016", 1, 1, "2, 15, 1, 2, 4, 15, 4, 16"}, // Unicode spaces trimmed too
        {" 1,15,0,2,3,15,3,16", 0, 0, " 1,15,0,2,3,15,3,16"},                // nothing to move: as written
        {"9223372036854775807, 1, 1, 1, 1, 1, 1, 1", 0, 1, "9223372036854775807, 1, 1, 1, 1, 1, 1, 1"},
    };
    // The row shift is added to the third and seventh numbers and the column shift to the first
    // and fifth, and the list is rewritten with comma-space separators. For example, rows 1 and
    // columns 2 turn 1,15,4,2,3,15,6,16 into 3, 15, 5, 2, 5, 15, 7, 16. A shift of one column past
    // the int64 maximum leaves the anchor as written.
    for (const Case& c : cases)
        EXPECT_EQ(shiftVMLAnchor("<x:Anchor>" + c.anchor + "</x:Anchor>", c.rows, c.cols, "x"),
                  "<x:Anchor>" + c.out + "</x:Anchor>")
            << c.anchor;
    // An Anchor without an end tag is left as it is.
    EXPECT_EQ(shiftVMLAnchor("<x:Anchor>1,2,3,4,5,6,7,8", 1, 1, "x"), "<x:Anchor>1,2,3,4,5,6,7,8");
}

} // namespace
