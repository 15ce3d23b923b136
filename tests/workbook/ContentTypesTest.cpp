/*
 * Checks ContentTypes, the reader and writer for a package's content-types XML. parse turns the
 * XML into two maps: defaults, from extension to type, and overrides, from part name to type. The
 * second argument to parse is the label that errors carry. contentType looks up a part in those
 * maps, and xml writes them back out. The tests also cover the lookup order, a round trip through
 * both directions, and a corrupt error for truncated XML.
 */
#include "workbook/ContentTypes.h"

#include "workbook/ContentTypeNames.h"
#include "base/CorvalenError.h"
#include "support/ErrorPrinting.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

using Corvalen::ContentTypes;
using Corvalen::CorvalenError;

namespace {

using Corvalen::TestSupport::declaration;

TEST(ContentTypes, ReadingDropsTheSlashAndLowerCasesExtensions) {
    // Elements are matched by local name at any depth, so both the prefixed Override and the one
    // nested in <x> count. A leading '/' is dropped from PartName, while a name without one is
    // kept as written. Entries that lack ContentType or PartName are skipped, and a later override
    // for the same part replaces an earlier one.
    const ContentTypes t = ContentTypes::parse(
        "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
        "<Default Extension='XML' ContentType='application/xml'/>"
        "<Default Extension='png'/>"                              // no ContentType: ignored
        "<ct:Override PartName='/xl/workbook.xml' ContentType='first'/>"
        "<x><Override PartName='/xl/workbook.xml' ContentType='later wins'/></x>" // any depth
        "<Override PartName='xl/Sheet.xml' ContentType='kept as written'/>"
        "<Override ContentType='no part'/>"
        "</Types>",
        "book.xlsx");
    EXPECT_EQ(t.defaults, (std::map<std::string, std::string>{{"xml", "application/xml"}}));
    EXPECT_EQ(t.overrides, (std::map<std::string, std::string>{{"xl/workbook.xml", "later wins"},
                                                               {"xl/Sheet.xml", "kept as written"}}));
}

TEST(ContentTypes, LookupTriesExactOverrideThenCaseInsensitiveThenExtension) {
    ContentTypes t;
    t.overrides = {{"xl/workbook.xml", "main"}, {"xl/Other.xml", "other"}};
    // The empty key serves parts whose last path component has no dot, such as README below.
    t.defaults = {{"png", "image/png"}, {"", "no extension"}};
    struct Case {
        const char* part;
        std::optional<std::string> type;
    } cases[] = {
        {"xl/workbook.xml", "main"},
        {"xl/Workbook.xml", "main"},
        {"XL/OTHER.XML", "other"},
        {"xl/media/image1.PNG", "image/png"},
        {"xl/media.d/README", "no extension"}, // the extension is taken from the last component only
        {"xl/media/image1.gif", std::nullopt},
    };
    // An exact override is tried first, then a case-insensitive override, then the default for the
    // extension, compared without case. A part none of these match yields nullopt.
    for (const auto& c : cases) EXPECT_EQ(t.contentType(c.part), c.type) << c.part;
}

TEST(ContentTypes, WritingSortsDefaultsBeforeOverridesByteWise) {
    // std::map already keeps keys in byte order, which puts sheet10 before sheet2. The writer adds
    // the leading '/' back to every PartName.
    const std::map<std::string, std::string> defaults = {
        {"xml", "application/xml"}, {"rels", "application/vnd.openxmlformats-package.relationships+xml"}, {"png", "image/png"}};
    const std::map<std::string, std::string> overrides = {
        {"xl/worksheets/sheet2.xml", "s"}, {"xl/worksheets/sheet10.xml", "s"}, {"xl/worksheets/sheet1.xml", "s"}};
    EXPECT_EQ(ContentTypes::xml(defaults, overrides),
              declaration +
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"s\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet10.xml\" ContentType=\"s\"/>"
                  "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"s\"/>"
                  "</Types>");
    // With both maps empty, the root is written as a self-closing Types element.
    EXPECT_EQ(ContentTypes::xml({}, {}),
              declaration + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
}

TEST(ContentTypes, ReadAndWrittenTablesRoundTrip) {
    ContentTypes t;
    t.defaults = {{"xml", std::string(Corvalen::CT::xml)}};
    // '&', '"' and '<' in a name and a type must be escaped on writing and restored on reading.
    // The label "x" only matters if parsing fails.
    t.overrides = {{"xl/workbook.xml", std::string(Corvalen::CT::workbook)}, {"a&b\".xml", "x<y"}};
    EXPECT_EQ(ContentTypes::parse(ContentTypes::xml(t.defaults, t.overrides), "x"), t);
}

TEST(ContentTypes, MalformedXMLFailsUnderTheLabel) {
    try {
        // The root is never closed, so parsing runs out of input. The error is corrupt, with the
        // label as its text.
        ContentTypes::parse("<Types><Default Extension='a' ContentType='b'/>", "book.xlsx");
        FAIL();
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::corrupt("book.xlsx", "the XML ends early"));
    }
}

} // namespace
