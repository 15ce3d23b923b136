/*
 * Checks the XML escaping helpers against tables of input and expected output. Element text,
 * attribute values and spreadsheet cell text each escape a different set of characters, and the
 * append forms must equal the returning forms. Entity decoding must leave anything that is not a
 * well-formed reference exactly as it was. Each table runs through a loop that puts the failing
 * input in the message.
 */
#include "package/XMLEscaping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvalen {
namespace {

// One table row: the input bytes and the exact string the function under test must return for
// them.
struct Case {
    std::string input;
    std::string expected;
};

// In element text only <, & and > become entities and both quotes stay. A CR becomes &#13; so that
// it is not read back as a line end. Bytes for scalars XML cannot carry, such as the low controls
// other than tab, LF and CR, are dropped rather than escaped, so "\x01" and "\x0B" vanish. The
// 40-byte case checks that an '&' after a long plain run is still escaped.
TEST(XMLEscaping, ElementTextEscapesMarkupAndDropsWhatXMLCannotCarry) {
    const std::vector<Case> cases = {
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"say \"hi\" 'there'", "say \"hi\" 'there'"},
        {"t\tl\nc\r", "t\tl\nc&#13;"},
        {"\x01" "a\x0B" "b\xEF\xBF\xBE" "c\xEF\xBF\xBF", "abc"},
        {"\xEF\xBF\xBF", ""},
        {"\xEF\xBF\xBD and \xEF\xBC\x81", "\xEF\xBF\xBD and \xEF\xBC\x81"}, // U+FFFD and U+FF01 stay
        {std::string(40, 'x') + "&", std::string(40, 'x') + "&amp;"},
    };
    for (const Case& c : cases) EXPECT_EQ(XML::escapeText(c.input), c.expected) << c.input;
}

// Attributes also turn the double quote, tab, LF and CR into references, since a reader normalises
// literal tab and line ends in a value to spaces. The single quote stays, so these values only
// work inside double quotes.
TEST(XMLEscaping, AttributeValuesAlsoEscapeQuotesAndLineBreaks) {
    const std::vector<Case> cases = {
        {"\"\t&", "&quot;&#9;&amp;"},
        {"a\nb\rc'd", "a&#10;b&#13;c'd"},
        {"<x>\x02\xEF\xBF\xBE", "&lt;x&gt;"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(XML::escapeAttribute(c.input), c.expected) << c.input;
}

// Unwritable scalars become _xHHHH_ with four upper-case hex digits. Any text already shaped like
// such an escape (lower-case x, four hex digits of either case, closing '_') gets its '_' written
// as _x005F_ so a reader does not decode it: "_x0041_" becomes "_x005F_x0041_". An upper-case X, a
// non-hex digit or a cut-off tail is not that shape and stays.
TEST(XMLEscaping, CellTextUsesUnderscoreEscapes) {
    const std::vector<Case> cases = {
        {"a\r\nb", "a_x000D_\nb"},
        {"\x1F", "_x001F_"},
        {"\x01\t", "_x0001_\t"},
        {"\xEF\xBF\xBF", "_xFFFF_"},
        {"\xEF\xBF\xBE", "_xFFFE_"},
        {"_x0041_", "_x005F_x0041_"},
        {"_x00a1_", "_x005F_x00a1_"},
        {"__x0041_", "__x005F_x0041_"},
        {"_X0041_", "_X0041_"},
        {"_x004G_", "_x004G_"},
        {"_x004", "_x004"},
        {"a_b", "a_b"},
        {"<&>\"'", "&lt;&amp;&gt;\"'"},
    };
    for (const Case& c : cases) EXPECT_EQ(XML::escapeCellText(c.input), c.expected) << c.input;
}

// Each append form must add exactly what the returning form returns and must leave the existing
// ">" alone. The inputs include an empty string, escapes near a long run, and truncated multi-byte
// sequences at the end.
TEST(XMLEscaping, AppendingFormsMatchTheFunctions) {
    const std::vector<std::string> inputs = {"", "plain text that is long enough for a vector", "a<b>&\"'\t\n\r\x01_x0041_",
                                             std::string(33, '_') + "\xEF\xBF\xBF" + std::string(20, 'y') + "<",
                                             "\xEF\xBF", "\xEF\xBF\xBD\xEF"};
    for (const std::string& in : inputs) {
        std::string text = ">", attr = ">", cell = ">";
        XML::appendEscapedText(text, in);
        XML::appendEscapedAttribute(attr, in);
        XML::appendEscapedCellText(cell, in);
        EXPECT_EQ(text, ">" + XML::escapeText(in));
        EXPECT_EQ(attr, ">" + XML::escapeAttribute(in));
        EXPECT_EQ(cell, ">" + XML::escapeCellText(in));
    }
}

// The check needs '_', 'x', four hex digits and '_' starting at the given index. Index 0 of
// "a_x0fA9_" is 'a'; index 7 leaves one scalar; index 100 lies past the end and gives false.
TEST(XMLEscaping, EscapeLookalikeNeedsSevenScalars) {
    const std::u32string yes = U"a_x0fA9_", upper = U"_X0041_", shortText = U"_x004";
    EXPECT_TRUE(XML::isEscapeLookalike(yes, 1));
    EXPECT_FALSE(XML::isEscapeLookalike(yes, 0));
    EXPECT_FALSE(XML::isEscapeLookalike(upper, 0));
    EXPECT_FALSE(XML::isEscapeLookalike(shortText, 0));
    EXPECT_FALSE(XML::isEscapeLookalike(yes, 7));
    EXPECT_FALSE(XML::isEscapeLookalike(yes, 100));
}

// Only the five predefined names and decimal or hex references (x or X) decode, and a code point
// is written as UTF-8. A single '+' after '#' is accepted.
TEST(XMLEscaping, DecodesPredefinedEntitiesAndCharacterReferences) {
    const std::vector<Case> cases = {
        {"&lt;&#65;&#x42;&#X43;&quot;", "<ABC\""},
        {"&amp;&gt;&apos;", "&>'"},
        {"&#9;", "\t"},
        {"&#+65;", "A"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#233;", "\xC3\xA9"},
        {"x&amp;", "x&"},
    };
    for (const Case& c : cases) EXPECT_EQ(XML::decodeEntities(c.input), c.expected) << c.input;
}

// Unknown or upper-case names, a missing ';', an empty number and a reference with too many digits
// all stay as written. So do zero, surrogates, excluded code points, values above the Unicode
// range, 32-bit overflow, a '-' or a doubled '+', and a code point such as 1 that XML does not
// allow.
TEST(XMLEscaping, LeavesWhatIsNotAReferenceUnchanged) {
    const std::vector<std::string> unchanged = {
        "&#x0001F600;", "a & b", "&;", "&#x;", "&#;", "&bogus;", "&AMP;", "&#0;", "&#xD800;", "&#xFFFE;",
        "&#x110000;", "&#4294967296;", "&#++65;", "&#-65;", "&#x+;", "no ampersand", "&amp", "&#1;",
    };
    for (const std::string& s : unchanged) EXPECT_EQ(XML::decodeEntities(s), s) << s;
    // A failed reference is read again from the character after its "&".
    EXPECT_EQ(XML::decodeEntities("&&amp;"), "&&");
    EXPECT_EQ(XML::decodeEntities("&bogus&lt;"), "&bogus<");
    // The largest 32-bit value fits the integer but is still no code point, so it stays as
    // written.
    EXPECT_EQ(XML::decodeEntities("&#4294967295;"), "&#4294967295;");
}

TEST(XMLEscaping, ReferencesDecodeWhateverCharactersStandAroundThem) {
    // A mark that would join "&" or ";" into a larger user-perceived character does not keep a
    // reference from being one: XML readers decode it, and so must every reader here.
    const std::vector<Case> cases = {
        {"&gt;\xCC\x81", ">\xCC\x81"},                   // combining acute after ";"
        {"&amp;\xCC\x81", "&\xCC\x81"},
        {"&#x41;\xCC\x81&#65;", "A\xCC\x81" "A"},
        {"&lt;\xE2\x80\x8D&gt;", "<\xE2\x80\x8D>"},         // zero-width joiner between two references
        {"\xD8\x80&amp;", "\xD8\x80&"},                   // prepended mark before "&"
        {"e\xCC\x81&quot;\xF0\x9F\x8F\xBB", "e\xCC\x81\"\xF0\x9F\x8F\xBB"}, // emoji modifier after ";"
        {"\xC3\xA9&amp;\xC3\xA9&lt;", "\xC3\xA9&\xC3\xA9<"},
        // A non-ASCII name is no reference, whether or not it fits in nine characters.
        {"&\xC3\xA9;&#x\xD9\xA1;", "&\xC3\xA9;&#x\xD9\xA1;"},
    };
    for (const Case& c : cases) EXPECT_EQ(XML::decodeEntities(c.input), c.expected) << c.input;
}

// localName drops everything up to and including the last ':', so a trailing colon leaves an empty
// name.
TEST(XMLEscaping, LocalNameIsThePartAfterTheLastColon) {
    EXPECT_EQ(XML::localName("x:sheet"), "sheet");
    EXPECT_EQ(XML::localName("a:b:c"), "c");
    EXPECT_EQ(XML::localName("row"), "row");
    EXPECT_EQ(XML::localName("x:"), "");
}

} // namespace
} // namespace Corvalen
