/*
 * Checks the Relationships list. parse reads a relationships part, resolving internal targets
 * against the holding part and leaving external ones without a part. withId, first and ofType look
 * items up. add picks a free id and resolves the new target. xml writes the list so that parse
 * reads back an equal list. The RelType constants are compared with their identifier strings.
 */
#include "workbook/Relationships.h"

#include "workbook/RelType.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

using Corvalen::Relationship;
using Corvalen::Relationships;
namespace RelType = Corvalen::RelType;

namespace {

using Corvalen::TestSupport::declaration;
// The relationships namespace, used both in the input documents and in the expected written root
// element.
const std::string ns = "http://schemas.openxmlformats.org/package/2006/relationships";

TEST(Relationships, ReadingResolvesInternalTargetsAgainstTheHoldingPart) {
    // TargetMode is matched without regard to case ('EXTERNAL' counts as external), an explicit
    // 'Internal' reads as internal, and a prefixed Relationship element with no declared prefix is
    // still read (rId5).
    const Relationships rels = Relationships::parse(
        "<Relationships xmlns='" + ns + "'>"
        "<Relationship Id='rId1' Type='t/drawing' Target='../drawings/drawing1.xml'/>"
        "<Relationship Id='rId2' Type='t/link' Target='https://example.com/a' TargetMode='EXTERNAL'/>"
        "<Relationship Id='rId3' Type='t/x' Target='b.xml' TargetMode='Internal'/>"
        "<Relationship Id='rId4' Type='t/x'/>" // no Target: ignored
        "<p:Relationship Id='rId5' Type='t/x' Target='/xl/styles.xml'/>"
        "</Relationships>",
        "book.xlsx", "xl/worksheets/sheet1.xml");
    // Fields in order: id, type, target as written, external flag, and the resolved part, which is
    // nullopt for an external target.
    const std::vector<Relationship> expected = {
        {"rId1", "t/drawing", "../drawings/drawing1.xml", false, "xl/drawings/drawing1.xml"},
        {"rId2", "t/link", "https://example.com/a", true, std::nullopt},
        {"rId3", "t/x", "b.xml", false, "xl/worksheets/b.xml"},
        {"rId5", "t/x", "/xl/styles.xml", false, "xl/styles.xml"},
    };
    EXPECT_EQ(rels.items, expected);
}

TEST(Relationships, ElementsWithoutTargetsGiveAnEmptyListNotAnError) {
    EXPECT_TRUE(Relationships::parse("<Relationships><Relationship Id='a' Type='t'/></Relationships>", "f", "")
                    .items.empty());
}

TEST(Relationships, LookupsAreExactAndInDocumentOrder) {
    Relationships rels;
    // rId1 appears twice, so the lookups show which duplicate wins: withId returns the first in
    // document order.
    rels.items = {{"rId1", "A", "1", false, "1"}, {"rId2", "B", "2", false, "2"}, {"rId3", "A", "3", false, "3"},
                  {"rId1", "C", "4", false, "4"}};
    ASSERT_NE(rels.withId("rId1"), nullptr);
    EXPECT_EQ(rels.withId("rId1")->target, "1");
    // Id and type matching is case-sensitive: "RID1" and "a" find nothing.
    EXPECT_EQ(rels.withId("RID1"), nullptr);
    EXPECT_EQ(rels.first("A")->target, "1");
    EXPECT_EQ(rels.first("a"), nullptr);
    ASSERT_EQ(rels.ofType("A").size(), 2u);
    EXPECT_EQ(rels.ofType("A")[1].target, "3");
}

// The chosen id is not simply the lowest free number. With rId1 and rId3 present the result is
// rId4, and with rId2 and rId7 it is rId3. A free preferred id is used as given, while an empty or
// taken one falls back to the generated id.
TEST(Relationships, AddingPicksAFreeId) {
    struct Case {
        std::vector<std::string> existing;
        std::optional<std::string> preferred;
        std::string id;
    } cases[] = {
        {{"rId1", "rId3"}, std::nullopt, "rId4"},
        {{}, std::nullopt, "rId1"},
        {{"rId1"}, "rId7", "rId7"},
        {{"rId1"}, "", "rId2"},
        {{"rId2", "rId7"}, "rId7", "rId3"},
    };
    for (const auto& c : cases) {
        Relationships rels;
        for (const auto& id : c.existing) rels.items.push_back({id, "t", "x", false, "x"});
        std::optional<std::string_view> preferred;
        if (c.preferred) preferred = *c.preferred;
        EXPECT_EQ(rels.add("t", "../media/a.png", false, preferred, "xl/drawings/d.xml"), c.id);
        // The new target resolves against the source part xl/drawings/d.xml, so "../media/a.png"
        // becomes xl/media/a.png.
        EXPECT_EQ(rels.items.back(), (Relationship{c.id, "t", "../media/a.png", false, "xl/media/a.png"}));
    }
    Relationships rels;
    rels.add("t", "https://x", true, std::nullopt, "xl/workbook.xml");
    // An external target keeps no resolved part.
    EXPECT_EQ(rels.items.back().part, std::nullopt);
}

TEST(Relationships, WritingKeepsOrderAndMarksOnlyExternalTargets) {
    Relationships rels;
    rels.add(RelType::worksheet, "worksheets/sheet1.xml", false, std::nullopt, "xl/workbook.xml");
    rels.add(RelType::hyperlink, "https://example.com/?a=1&b=\"2\"", true, std::nullopt, "xl/workbook.xml");
    // Attribute values are escaped (& as &amp;, " as &quot;). Only the external item carries
    // TargetMode, and internal ones omit it.
    EXPECT_EQ(rels.xml(), declaration + "<Relationships xmlns=\"" + ns + "\">"
                              "<Relationship Id=\"rId1\" Type=\"" + std::string(RelType::worksheet) +
                              "\" Target=\"worksheets/sheet1.xml\"/>"
                              "<Relationship Id=\"rId2\" Type=\"" + std::string(RelType::hyperlink) +
                              "\" Target=\"https://example.com/?a=1&amp;b=&quot;2&quot;\" TargetMode=\"External\"/>"
                              "</Relationships>");
    // Reading the written XML gives back an equal list, ids, flags and resolved parts included.
    EXPECT_EQ(Relationships::parse(rels.xml(), "f", "xl/workbook.xml"), rels);
    // An empty list still writes the declaration and a self-closing root element with the
    // namespace.
    EXPECT_EQ(Relationships().xml(), declaration + "<Relationships xmlns=\"" + ns + "\"/>");
}

TEST(RelType, IdentifiersAreThePublishedTransitionalOnes) {
    EXPECT_EQ(RelType::officeDocument,
              "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
    EXPECT_EQ(RelType::vbaProject, "http://schemas.microsoft.com/office/2006/relationships/vbaProject");
    EXPECT_EQ(RelType::threadedComment, "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment");
    EXPECT_EQ(RelType::chartColorStyle, "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle");
}

} // namespace
