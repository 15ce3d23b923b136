/*
 * Checks the chart schema tables and the normaliser built on them. contentModels maps a schema
 * type to positions, each a list of names sharing one place in the sequence, and to places, from
 * each name to its position's index. childTypes maps a parent type's child names to their own
 * types, the path normalize follows downward. normalize reorders children into the type's sequence
 * and returns whether anything moved; normalizePart parses a chart-space part and returns written
 * bytes only when something changed and the result is well-formed. The tests pin table sizes and
 * chosen rows, then run normalize over every type and on specific rules.
 */
#include "output/ChartSchemaOrder.h"

#include "package/XMLEscaping.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

#include <set>

namespace Corvalen {
namespace {

namespace CS = ChartSchema;

using Corvalen::TestSupport::declaration;

// Local names only, so one expectation fits prefixed and unprefixed children.
std::vector<std::string> localNames(const XElement& element) {
    std::vector<std::string> names;
    for (const XElement& child : element.elements()) names.emplace_back(XML::localName(child.name()));
    return names;
}

std::vector<std::string> names(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

XElement parse(std::string_view xml) { return XElement::parse(xml, "t.xlsx: chart"); }

// An element of `type` holding one child per listed name, positions last to first and the names
// sharing a position in reverse too; `expected` gets the order the normaliser must give them.
XElement reversedElement(std::string_view type, const std::string& prefix, std::vector<std::string>& expected) {
    const auto& model = CS::contentModels().at(type);
    // The element's own name does not matter: normalize is told the type.
    XElement element(prefix + "el");
    for (auto position = model.positions.rbegin(); position != model.positions.rend(); ++position)
        for (auto name = position->rbegin(); name != position->rend(); ++name)
            element.append(XElement(prefix + std::string(*name)));
    // Positions run first to last, but names within one stay reversed, because members of a shared
    // position keep document order: the axes given as serAx, dateAx, catAx, valAx stay so.
    expected.clear();
    for (const auto& position : model.positions)
        for (auto name = position.rbegin(); name != position.rend(); ++name) expected.emplace_back(*name);
    return element;
}

TEST(ChartSchemaTables, HoldEveryTypeAndPositionOfTheSchema) {
    const auto& models = CS::contentModels();
    EXPECT_EQ(models.size(), 63u);
    std::size_t positions = 0;
    for (const auto& [type, model] : models) {
        positions += model.positions.size();
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < model.positions.size(); ++i) {
            // No position is empty, and no name is empty or listed twice within a type.
            ASSERT_FALSE(model.positions[i].empty()) << type;
            for (std::string_view name : model.positions[i]) {
                EXPECT_FALSE(name.empty()) << type;
                EXPECT_TRUE(seen.insert(name).second) << type << " lists " << name << " twice";
                // places gives each name its position's index; its size equalling the distinct
                // names means it holds nothing else.
                EXPECT_EQ(model.places.at(name), i) << type << " " << name;
            }
        }
        EXPECT_EQ(model.places.size(), seen.size()) << type;
    }
    EXPECT_EQ(positions, 484u);

    const auto& types = CS::childTypes();
    EXPECT_EQ(types.size(), 46u);
    std::size_t untyped = 0;
    // Types with a model but no typed children: 17, which with the 46 keys of childTypes makes the
    // 63 models, as every key must have a model.
    for (const auto& entry : models) untyped += types.contains(entry.first) ? 0 : 1;
    EXPECT_EQ(untyped, 17u);
    // Every typed child is a child the parent's model lists, and its type has a model.
    for (const auto& [parent, children] : types) {
        ASSERT_TRUE(models.contains(parent)) << parent;
        for (const auto& [child, childType] : children) {
            EXPECT_TRUE(models.at(parent).places.contains(child)) << parent << " " << child;
            EXPECT_TRUE(models.contains(childType)) << parent << " " << child << " " << childType;
        }
    }
}

TEST(ChartSchemaTables, RowsFollowTheSchemaSequences) {
    using Rows = std::vector<std::vector<std::string_view>>;
    const auto& models = CS::contentModels();
    EXPECT_EQ(models.at("CT_ChartSpace").positions,
              (Rows{{"date1904"}, {"lang"}, {"roundedCorners"}, {"style"}, {"clrMapOvr"}, {"pivotSource"},
                    {"protection"}, {"chart"}, {"spPr"}, {"txPr"}, {"externalData"}, {"printSettings"},
                    {"userShapes"}, {"extLst"}}));
    EXPECT_EQ(models.at("CT_PlotArea").positions,
              (Rows{{"layout"},
                    {"areaChart", "area3DChart", "lineChart", "line3DChart", "stockChart", "radarChart",
                     "scatterChart", "pieChart", "pie3DChart", "doughnutChart", "barChart", "bar3DChart",
                     "ofPieChart", "surfaceChart", "surface3DChart", "bubbleChart"},
                    {"valAx", "catAx", "dateAx", "serAx"},
                    {"dTable"},
                    {"spPr"},
                    {"extLst"}}));
    EXPECT_EQ(models.at("CT_DLbls").positions,
              (Rows{{"dLbl"},
                    {"delete", "numFmt", "spPr", "txPr", "dLblPos", "showLegendKey", "showVal", "showCatName",
                     "showSerName", "showPercent", "showBubbleSize", "separator", "showLeaderLines", "leaderLines"},
                    {"extLst"}}));
    // The two axis types share their first 15 positions, the last being the choice between crosses
    // and crossesAt; the value axis then adds five of its own.
    const Rows& catAx = models.at("CT_CatAx").positions;
    const Rows& valAx = models.at("CT_ValAx").positions;
    ASSERT_EQ(valAx.size(), 20u);
    EXPECT_EQ(Rows(valAx.begin(), valAx.begin() + 15), Rows(catAx.begin(), catAx.begin() + 15));
    EXPECT_EQ(catAx[14], (std::vector<std::string_view>{"crosses", "crossesAt"}));
    EXPECT_EQ(Rows(valAx.begin() + 15, valAx.end()),
              (Rows{{"crossBetween"}, {"majorUnit"}, {"minorUnit"}, {"dispUnits"}, {"extLst"}}));
    EXPECT_EQ(models.at("CT_SerAx").positions.size(), 18u);
    EXPECT_EQ(models.at("CT_DateAx").positions.size(), 23u);
    EXPECT_EQ(models.at("CT_BubbleSer").positions.size(), 14u);
    // The types without an extension list.
    for (std::string_view type : {"CT_BandFmt", "CT_DispUnitsLbl", "CT_HeaderFooter", "CT_PictureOptions",
                                  "CT_PrintSettings", "CT_Protection"})
        EXPECT_FALSE(models.at(type).places.contains("extLst")) << type;
    // A child's type need not be named after the child: backWall has type CT_Surface.
    EXPECT_EQ(CS::childTypes().at("CT_Chart").at("backWall"), "CT_Surface");
    EXPECT_EQ(CS::childTypes().at("CT_StockChart").at("upDownBars"), "CT_UpDownBars");
}

// Every type of the tables, its children given in reverse, comes out in the order of its model;
// the members of a shared position keep their document order among themselves. Given in order,
// nothing changes.
TEST(ChartSchemaNormalize, OrdersTheChildrenOfEveryTypeByItsModel) {
    for (const auto& [type, model] : CS::contentModels()) {
        for (const std::string prefix : {"", "c:"}) {
            std::vector<std::string> expected;
            XElement element = reversedElement(type, prefix, expected);
            // Reversing changes nothing only for a type with one position holding one name;
            // normalize must report exactly whether it moved something.
            const bool moved = model.positions.size() > 1 || model.positions[0].size() > 1;
            EXPECT_EQ(CS::normalize(element, type), moved) << type;
            EXPECT_EQ(localNames(element), expected) << type;
            // A second pass changes nothing and writes the same bytes.
            const std::string written = element.xmlData();
            EXPECT_FALSE(CS::normalize(element, type)) << type;
            EXPECT_EQ(element.xmlData(), written) << type;
        }
    }
}

// Every typed child of every parent type is normalised with its own type, before its parent.
TEST(ChartSchemaNormalize, DescendsIntoEveryTypedChild) {
    for (const auto& [parentType, children] : CS::childTypes()) {
        for (const auto& [childName, childType] : children) {
            std::vector<std::string> expected;
            XElement child = reversedElement(childType, "c:", expected);
            // The child takes the name under which the parent type lists it, so normalize on the
            // parent reaches it only through childTypes.
            child.setName("c:" + std::string(childName));
            XElement parent("c:parent");
            parent.append(child);
            // Every pair is expected to report a change, so each type reached through childTypes
            // has more than one name to order.
            EXPECT_TRUE(CS::normalize(parent, parentType)) << parentType << " " << childName;
            EXPECT_EQ(localNames(parent.elements().at(0)), expected) << parentType << " " << childName;
        }
    }
}

TEST(ChartSchemaNormalize, LeavesAPartInOrderAlone) {
    // Whitespace and a comment between children survive in a part already in order.
    const std::string part = declaration +
                             "<c:chartSpace xmlns:c=\"c\"><c:date1904 val=\"0\"/>\n  <c:chart><!-- t --><c:title/>"
                             "<c:plotArea><c:barChart><c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/>"
                             "<c:order val=\"0\"/></c:ser><c:axId val=\"1\"/></c:barChart></c:plotArea></c:chart>"
                             "</c:chartSpace>";
    XElement root = parse(part);
    EXPECT_FALSE(CS::normalize(root, "CT_ChartSpace"));
    EXPECT_EQ(declaration + root.xmlData(), part);
    // An empty result from normalizePart means nothing needs writing back.
    EXPECT_FALSE(CS::normalizePart(part));
}

TEST(ChartSchemaNormalize, PutsTheTitleBeforeThePlotArea) {
    // Unprefixed names are ordered the same way; autoTitleDeleted follows the title and the legend
    // stays after the plot area.
    XElement root = parse("<chartSpace><chart><plotArea/><legend/><title/><autoTitleDeleted/></chart></chartSpace>");
    EXPECT_TRUE(CS::normalize(root, "CT_ChartSpace"));
    EXPECT_EQ(root.xmlData(),
              "<chartSpace><chart><title/><autoTitleDeleted/><plotArea/><legend/></chart></chartSpace>");
}

TEST(ChartSchemaNormalize, AnUnlistedChildStaysBehindTheElementBeforeIt) {
    // The AlternateContent keeps its place after roundedCorners, before style, while chart moves.
    XElement root = parse("<c:chartSpace><c:chart/><c:roundedCorners/><mc:AlternateContent/><c:style/>"
                          "<c:date1904/></c:chartSpace>");
    EXPECT_TRUE(CS::normalize(root, "CT_ChartSpace"));
    EXPECT_EQ(localNames(root), names({"date1904", "roundedCorners", "AlternateContent", "style", "chart"}));

    // As the first child it takes place 0, before every listed child of a later position.
    XElement first = parse("<c:chartSpace><x:unknown/><c:chart/><c:date1904/></c:chartSpace>");
    EXPECT_TRUE(CS::normalize(first, "CT_ChartSpace"));
    EXPECT_EQ(localNames(first), names({"unknown", "date1904", "chart"}));
}

TEST(ChartSchemaNormalize, GivesASeriesWithOnlyAnOrderAnIdx) {
    struct Case {
        const char* series;
        const char* expected;
        bool changed;
    };
    // idx copies order's val, or gets 0 when order has none, and takes the series' prefix. A
    // series without order gets no idx, and an idx that differs from order is left as it is.
    const Case cases[] = {
        {"<c:ser><c:tx/><c:order val=\"3\"/></c:ser>",
         "<c:ser><c:idx val=\"3\"/><c:order val=\"3\"/><c:tx/></c:ser>", true},
        {"<c:ser><c:order/></c:ser>", "<c:ser><c:idx val=\"0\"/><c:order/></c:ser>", true},
        {"<ser><order val=\"7\"/><val/></ser>", "<ser><idx val=\"7\"/><order val=\"7\"/><val/></ser>", true},
        {"<c:ser><c:val/><c:tx/></c:ser>", "<c:ser><c:tx/><c:val/></c:ser>", true},
        {"<c:ser><c:tx/><c:val/></c:ser>", "<c:ser><c:tx/><c:val/></c:ser>", false},
        {"<c:ser><c:idx val=\"1\"/><c:order val=\"3\"/></c:ser>",
         "<c:ser><c:idx val=\"1\"/><c:order val=\"3\"/></c:ser>", false},
    };
    for (const Case& c : cases) {
        XElement series = parse(c.series);
        EXPECT_EQ(CS::normalize(series, "CT_BarSer"), c.changed) << c.series;
        EXPECT_EQ(series.xmlData(), c.expected) << c.series;
    }
    // Types without both idx and order never gain one.
    XElement trendline = parse("<c:trendline><c:order val=\"2\"/></c:trendline>");
    EXPECT_FALSE(CS::normalize(trendline, "CT_Trendline"));
    EXPECT_EQ(trendline.xmlData(), "<c:trendline><c:order val=\"2\"/></c:trendline>");
}

TEST(ChartSchemaNormalize, LabelOptionsKeepTheirDocumentOrder) {
    XElement labels = parse("<c:dLbls><c:extLst/><c:showVal/><c:numFmt/><c:dLbl/><c:showLegendKey/></c:dLbls>");
    EXPECT_TRUE(CS::normalize(labels, "CT_DLbls"));
    // showVal, numFmt and showLegendKey share one position and keep the order they came in; only
    // dLbl moves to the front and extLst to the end.
    EXPECT_EQ(localNames(labels), names({"dLbl", "showVal", "numFmt", "showLegendKey", "extLst"}));
}

TEST(ChartSchemaNormalize, AReorderedElementLosesTextAndCommentsAnOrderedOneKeepsThem) {
    // Once children are rebuilt in order, the whitespace and comment between them are dropped; the
    // next case keeps them because nothing moved.
    XElement root = parse("<c:chart>\n <c:plotArea/>\n <!-- x --><c:title/>\n</c:chart>");
    EXPECT_TRUE(CS::normalize(root, "CT_Chart"));
    EXPECT_EQ(root.xmlData(), "<c:chart><c:title/><c:plotArea/></c:chart>");

    XElement ordered = parse("<c:chart>\n <c:title/>\n <!-- x --><c:plotArea/>\n</c:chart>");
    EXPECT_FALSE(CS::normalize(ordered, "CT_Chart"));
    EXPECT_EQ(ordered.xmlData(), "<c:chart>\n <c:title/>\n <!-- x --><c:plotArea/>\n</c:chart>");
}

TEST(ChartSchemaNormalize, NeverReordersBelowAnUntypedChild) {
    const std::string part = declaration +
                             "<c:chartSpace><c:chart><c:plotArea><c:lineChart><c:ser><c:idx val=\"0\"/>"
                             "<c:order val=\"0\"/><c:val><c:numRef><c:numCache/><c:f>A1</c:f></c:numRef>"
                             "</c:val></c:ser></c:lineChart></c:plotArea></c:chart></c:chartSpace>";
    // On the way down from the chart space some child has no entry in childTypes, so the numCache
    // before f is never reached and the part counts as in order.
    EXPECT_FALSE(CS::normalizePart(part));
    // Started on the reference itself with its type, the same children are ordered.
    XElement reference = parse("<c:numRef><c:numCache><c:pt/><c:formatCode/></c:numCache><c:f>A1</c:f></c:numRef>");
    // CT_NumRef has a model and a typed numCache: f moves first and the cache's own children are
    // ordered too.
    EXPECT_TRUE(CS::normalize(reference, "CT_NumRef"));
    EXPECT_EQ(reference.xmlData(), "<c:numRef><c:f>A1</c:f><c:numCache><c:formatCode/><c:pt/></c:numCache></c:numRef>");
}

TEST(ChartSchemaNormalize, UnknownTypesAreLeftAlone) {
    XElement element = parse("<x><b/><a/></x>");
    // A type with no model reports no change and leaves the element as given.
    EXPECT_FALSE(CS::normalize(element, "CT_Nothing"));
    EXPECT_EQ(element.xmlData(), "<x><b/><a/></x>");
}

TEST(ChartSchemaNormalizePart, WritesTheNormalisedPartWithADeclaration) {
    // lang moves before chart; the namespace declaration is kept and a declaration starts the
    // written part.
    const auto written = CS::normalizePart("<c:chartSpace xmlns:c=\"u\"><c:chart/><c:lang val=\"en-US\"/>"
                                           "</c:chartSpace>");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, declaration + "<c:chartSpace xmlns:c=\"u\"><c:lang val=\"en-US\"/><c:chart/></c:chartSpace>");
}

TEST(ChartSchemaNormalizePart, GivesNothingForOtherRootsAndDamagedParts) {
    // A chart root, unclosed elements, empty input and text that is not XML each give no bytes.
    for (const char* part : {"<c:chart><c:plotArea/><c:title/></c:chart>", "<c:chartSpace><c:chart>",
                             "", "not xml", "<c:chartSpace><c:chart/><c:lang/>"})
        EXPECT_FALSE(CS::normalizePart(part)) << part;
    // Out of order, but what it would write is not XML: an undeclared prefix, an undefined entity.
    for (const char* part : {"<c:chartSpace><c:chart/><c:lang val=\"en\"/></c:chartSpace>",
                             "<c:chartSpace xmlns:c=\"u\"><c:chart>&bogus;</c:chart><c:lang/></c:chartSpace>"})
        EXPECT_FALSE(CS::normalizePart(part)) << part;
}

} // namespace
} // namespace Corvalen
