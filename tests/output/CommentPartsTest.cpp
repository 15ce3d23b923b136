/*
 * Tests how a spreadsheet comments part is rewritten when rows or columns move or are deleted.
 * rewriteCommentsPart takes the part bytes, a GridMap, a part name and thread texts, and returns
 * RewrittenComments: the new bytes (or nullopt) and a count of notes that were not written.
 * CommentSource::init parses a part once, and its write can then be called again and again with
 * different grids. threadedCommentTexts turns a threaded-comments part into NoteTexts keyed by
 * cell, and those texts replace the note texts of the same cells. The helpers build the part XML
 * so that expected outputs can be composed from the same pieces.
 */
#include "output/CommentParts.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::PartRewriters;

namespace {

using Corvalen::TestSupport::declaration;

// Builds one comment with a bold run. An empty ref leaves out the ref attribute entirely, so tests
// can include a note that has no cell.
std::string comment(const std::string& ref, const std::string& text) {
    return "<comment" + (ref.empty() ? std::string() : " ref=\"" + ref + "\"") +
           " authorId=\"0\"><text><r><rPr><b/></rPr><t>" + text + "</t></r></text></comment>";
}

// Wraps comments in a part with one author, a newline before commentList and a trailing extLst, so
// tests can check that content around the list keeps its place.
std::string part(const std::string& comments) {
    return "<comments xmlns=\"m\"><authors><author>Ann</author></authors>\n<commentList>" + comments +
           "</commentList><extLst/></comments>";
}

// With the identity grid and no thread texts, the bytes come back exactly, without a declaration
// and with nothing counted, even with a ref-less note and an out-of-range note. An unclosed root
// gives nullopt under both an identity and a deleting grid, and init on empty bytes gives no
// source.
TEST(CommentParts, IdentityGridWithoutOverridesPassesTheBytesThrough) {
    const std::string bytes = part(comment("$B$5", "a") + comment("", "no ref") + comment("XFE1", "beyond"));
    EXPECT_EQ(rewriteCommentsPart(bytes, GridMap{}, "comments", {}), (RewrittenComments{bytes, 0}));
    EXPECT_EQ(rewriteCommentsPart("<comments>", GridMap{}, "comments", {}), (RewrittenComments{std::nullopt, 0}));
    EXPECT_EQ(rewriteCommentsPart("<comments>", {AxisMap::deleted({1}), {}}, "comments", {}),
              (RewrittenComments{std::nullopt, 0}));
    EXPECT_EQ(CommentSource::init("", "comments", {}), nullptr);
}

// Of the six notes, the ref-less one and "XFE1" (a column past the last one) cannot be placed, so
// unplaced is 2 and items holds the other four. Each notWritten is those 2 plus the notes that the
// grid removes or pushes off the sheet. For example, offset(1048570, 1) moves B5 to B1048575, but
// B7 and B9 would land past row 1048576, so 4 notes are not written.
TEST(CommentParts, NotesFollowTheirCellsAndThoseOfRemovedCellsAreCounted) {
    const std::string bytes = part(comment("B5", "five") + "\n" + comment("$B$7", "seven") + comment("", "no ref") +
                                   comment("XFE1", "beyond") + comment("b9", "lower case") + comment("C3", "kept"));
    struct Case {
        std::string name;
        GridMap grid;
        std::string list;
        std::int64_t notWritten;
    } cases[] = {
        {"row 5 removed", {AxisMap::deleted({5}), {}},
         comment("B6", "seven") + comment("B8", "lower case") + comment("C3", "kept"), 3},
        {"column A removed", {{}, AxisMap::deleted({1})},
         comment("A5", "five") + comment("A7", "seven") + comment("A9", "lower case") + comment("B3", "kept"), 2},
        {"moved past the last row", {AxisMap::offset(1048570, 1), {}},
         comment("B1048575", "five") + comment("C1048573", "kept"), 4},
        {"every row kept but rewritten", {AxisMap::offset(0, 1), {}},
         comment("B5", "five") + comment("B7", "seven") + comment("B9", "lower case") + comment("C3", "kept"), 2},
    };
    const auto source = CommentSource::init(bytes, "comments", {});
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->unplaced, 2);
    EXPECT_EQ(source->items.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rewritten part gains the XML declaration and lists only the surviving notes, in source
        // order. The newline between the first two comments inside the list is not kept, while the
        // newline before commentList is.
        const std::string expected = declaration + part(c.list);
        EXPECT_EQ(rewriteCommentsPart(bytes, c.grid, "comments", {}), (RewrittenComments{expected, c.notWritten}));
        // A source is written again and again, unchanged by writing.
        const CommentSource::Written w = source->write(c.grid);
        EXPECT_EQ(w.bytes, expected);
        EXPECT_EQ(w.notWritten, c.notWritten);
    }
    // Written under the identity grid the comments keep their refs as written, "$" included.
    EXPECT_EQ(source->write(GridMap{}).bytes,
              declaration + part(comment("B5", "five") + comment("$B$7", "seven") + comment("b9", "lower case") +
                                 comment("C3", "kept")));
}

// A reply (one with a parentId) is appended after its parent's text with "\n\nReply: ", even
// though the reply comes first in the part. A thread without a ref is skipped, and one without
// text gives an empty string. A reply whose parent "{9}" is absent still gives "\n\nReply: x".
// Elements other than threadedComment are ignored.
TEST(CommentParts, ThreadTextsReplaceTheNoteTextsOfTheirCells) {
    const std::string threads =
        "<ThreadedComments xmlns=\"t\"><threadedComment ref=\"D4\" id=\"{2}\" parentId=\"{1}\"><text>Agreed &amp; done"
        "</text></threadedComment><threadedComment ref=\"D4\" id=\"{1}\"><text>Check <this></text>"
        "</threadedComment><threadedComment id=\"{3}\"><text>no ref</text></threadedComment>"
        "<threadedComment ref=\"E1\" id=\"{4}\"/><threadedComment ref=\"E2\" parentId=\"{9}\"><text>x</text>"
        "</threadedComment><other ref=\"F1\"><text>y</text></other></ThreadedComments>";
    // The raw threads hold an unescaped "<this>", which makes the part fail to parse and gives an
    // empty map. Replacing those 12 characters with the escaped form makes it parse.
    const std::string fixed = std::string(threads).replace(threads.find("Check <this>"), 12, "Check &lt;this&gt;");
    const NoteTexts texts = threadedCommentTexts(fixed);
    EXPECT_EQ(texts, (NoteTexts{{"D4", "Check <this>\n\nReply: Agreed & done"}, {"E1", ""}, {"E2", "\n\nReply: x"}}));
    EXPECT_TRUE(threadedCommentTexts(threads).empty()); // does not parse

    const std::string bytes = part(comment("D4", "old") + comment("B2", "other"));
    // Thread texts alone force a rewrite under the identity grid. The D4 note's runs become one
    // plain t with xml:space="preserve", holding the escaped thread text, while B2 keeps its bold
    // run.
    const RewrittenComments out = rewriteCommentsPart(bytes, GridMap{}, "comments", texts);
    EXPECT_EQ(out, (RewrittenComments{declaration + part("<comment ref=\"D4\" authorId=\"0\"><text>"
                                                         "<t xml:space=\"preserve\">Check &lt;this&gt;\n\nReply: "
                                                         "Agreed &amp; done</t></text></comment>" +
                                                         comment("B2", "other")),
                                      0}));
}

// A root that has a prefix but no default namespace gains xmlns for the main namespace, and the
// new text element uses the part's prefix. The control character 0x01 is written as the escape
// "_x0001_".
TEST(CommentParts, APrefixedPartGainsTheDefaultNamespaceAndItsRunsThePrefix) {
    const std::string bytes = "<x:comments xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<x:commentList><x:comment ref=\"A1\"><x:text><x:t>old</x:t></x:text></x:comment>"
                              "</x:commentList></x:comments>";
    const RewrittenComments out = rewriteCommentsPart(bytes, GridMap{}, "comments", {{"A1", "new\x01"}});
    EXPECT_EQ(out.bytes, declaration +
                             "<x:comments xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:commentList>"
                             "<x:comment ref=\"A1\"><x:text><x:t xml:space=\"preserve\">new_x0001_</x:t></x:text>"
                             "</x:comment></x:commentList></x:comments>");
}

// Without a commentList, the part is written unchanged apart from the added declaration, including
// its XML comment, even under a deleting grid.
TEST(CommentParts, APartWithoutACommentListIsWrittenAsItWas) {
    const std::string bytes = "<comments><authors/><!-- c --></comments>";
    EXPECT_EQ(rewriteCommentsPart(bytes, {AxisMap::deleted({1}), {}}, "comments", {}),
              (RewrittenComments{declaration + bytes, 0}));
}

} // namespace
