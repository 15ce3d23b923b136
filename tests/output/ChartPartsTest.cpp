/*
 * Checks the chart part rewriter through rewriteChartPart: a part's bytes, the sheet names and a
 * formula context go in. It gives back nothing for a part that does not parse, would not come out
 * as well-formed XML, or holds a multi-level category that cannot be converted. Otherwise it gives
 * the part written again with a declaration, a count of references turned into literal values, and
 * a flag for removed pivot links. The helpers wrap a chart body in a full part, so each test gives
 * only the body it sends and the body it expects. rewriteChartFormulas and stripPivotLinks are
 * also called alone on single elements.
 */
#include "output/ChartParts.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

namespace PR = PartRewriters;

using Corvalen::TestSupport::declaration;
// Opening tag of the rich text a converted title gets; it declares the drawing prefix itself,
// since the parts built here do not.
const std::string richOpen = "<c:rich xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
// Default sheet list for rewrite, a single entry; the test of unprefixed references passes its own
// lists instead.
const std::vector<std::string> noSheet{""};

// Data is renamed to "Data (2)", Gone does not reach the result.
FormulaContext mergeContext() {
    FormulaContext context;
    // The key is lower case, yet the rename test expects both Data! and data! to be renamed, so
    // sheet names match whatever their case.
    context.renames["data"] = "Data (2)";
    // A reference to this sheet cannot be kept: the tests expect it replaced by the values its
    // cache last held, or by an empty literal when there is no cache.
    context.unavailable.insert("gone");
    return context;
}

// Rows 3 to 5 of Data are deleted.
FormulaContext deletedRowsContext() {
    FormulaContext context;
    // Rows 3, 4 and 5 are deleted and columns map to themselves, so a later row moves up by three:
    // row 7 becomes row 4.
    context.gridMaps["data"] = GridMap{AxisMap::deleted({3, 4, 5}), AxisMap::identity()};
    return context;
}

// Every prefix the parts here use is declared: what is written must be well-formed.
std::string part(std::string_view chartBody, std::string_view after = "") {
    // The after text goes inside chartSpace behind the chart element, where the tests put
    // chart-space extension lists.
    return "<c:chartSpace xmlns:c=\"C\" xmlns:c14=\"C14\" xmlns:c15=\"C15\" xmlns:x=\"X\"><c:chart>" +
           std::string(chartBody) + "</c:chart>" + std::string(after) + "</c:chartSpace>";
}

std::string seriesPart(std::string_view seriesBody) {
    // The series already carries idx and order, so ordering adds nothing and the expected part
    // differs from the input only where the body changed.
    return part("<c:plotArea><c:lineChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + std::string(seriesBody) +
                "</c:ser></c:lineChart></c:plotArea>");
}

std::optional<PR::ChartRewrite> rewrite(std::string_view bytes, const FormulaContext& context,
                                        bool stripPivot = false, const std::vector<std::string>& sheets = noSheet) {
    // stripPivot is off and the sheet list is noSheet unless a test passes others; an empty
    // optional means the part cannot be used.
    return PR::rewriteChartPart(bytes, sheets, context, stripPivot, "Sales.xlsx: chart");
}

TEST(ChartPart, KeptReferencesLeaveThePartOnlyReorderedAndWrittenAgain) {
    // Other is neither renamed nor unavailable, so the formula and cache stay. Only the order
    // changes: the title moves before the plot area, barDir before the series, and the series
    // gains an idx of 1 copied from its order.
    const auto result = rewrite(part("<c:plotArea><c:barChart><c:ser><c:order val=\"1\"/><c:val><c:numRef>"
                                     "<c:f>Other!$B$2:$B$3</c:f><c:numCache><c:ptCount val=\"2\"/></c:numCache>"
                                     "</c:numRef></c:val></c:ser><c:barDir val=\"col\"/></c:barChart></c:plotArea>"
                                     "<c:title/>"),
                                mergeContext());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes, declaration + part("<c:title/><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:ser>"
                                                "<c:idx val=\"1\"/><c:order val=\"1\"/><c:val><c:numRef>"
                                                "<c:f>Other!$B$2:$B$3</c:f><c:numCache><c:ptCount val=\"2\"/>"
                                                "</c:numCache></c:numRef></c:val></c:ser></c:barChart></c:plotArea>"));
    EXPECT_EQ(result->convertedReferences, 0);
    EXPECT_FALSE(result->pivotLinksRemoved);

    // Nothing to change still gives a freshly written part.
    const std::string ordered = part("<c:plotArea/>\n");
    // The newline after plotArea survives because no element was reordered; the declaration is the
    // only addition.
    EXPECT_EQ(rewrite(ordered, FormulaContext())->bytes, declaration + ordered);
}

TEST(ChartPart, RenamedSheetsAreRenamedInEveryReferenceAndCachesStay) {
    const std::string cache = "<c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Q1</c:v></c:pt></c:strCache>";
    // The value reference uses unprefixed names and a lower-case sheet and is renamed too. The new
    // name holds a space, so it comes out quoted, and every cache stays as it was.
    const auto result =
        rewrite(seriesPart("<c:tx><c:strRef><c:f>Data!$B$1</c:f>" + cache +
                           "</c:strRef></c:tx><c:cat><c:multiLvlStrRef><c:f>Data!$A$2:$B$3</c:f>"
                           "</c:multiLvlStrRef></c:cat><c:val><numRef><f>data!$B$2:$B$3</f></numRef></c:val>"),
                mergeContext());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes,
              declaration + seriesPart("<c:tx><c:strRef><c:f>'Data (2)'!$B$1</c:f>" + cache +
                                       "</c:strRef></c:tx><c:cat><c:multiLvlStrRef><c:f>'Data (2)'!$A$2:$B$3</c:f>"
                                       "</c:multiLvlStrRef></c:cat><c:val><numRef><f>'Data (2)'!$B$2:$B$3</f>"
                                       "</numRef></c:val>"));
    EXPECT_EQ(result->convertedReferences, 0);
}

TEST(ChartPart, UnconvertibleReferencesBecomeTheValuesTheyLastShowed) {
    // converted is the convertedReferences the case expects, one for each reference that could not
    // be kept.
    struct Case {
        const char* name;
        std::string input;    // a chart body
        std::string expected; // the chart body written
        std::int64_t converted;
    };
    // The cache's children move as they are into the literal; its cached attribute does not
    // follow, as the first case expects.
    const std::string numCacheBody = "<c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/>"
                                     "<c:pt idx=\"0\"><c:v>1</c:v></c:pt>\n<c:pt idx=\"1\"><c:v>2</c:v></c:pt>";
    // Escaped text must come out escaped the same way wherever the value lands: a literal, a
    // series name or a title run.
    const std::string strCacheBody = "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Sales &amp; &lt;more&gt;</c:v></c:pt>";
    const auto series = [](std::string_view body) {
        return "<c:plotArea><c:lineChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + std::string(body) +
               "</c:ser></c:lineChart></c:plotArea>";
    };
    // numRef becomes numLit, a category strRef becomes strLit, a series name becomes a plain value
    // holding its cached text, and a title or axis title becomes rich text. Without a cache the
    // literal gets a point count of zero and the text is empty; unprefixed input gives unprefixed
    // output.
    const Case cases[] = {
        {"values with their cache",
         series("<c:val><c:numRef><c:f>Gone!$B$2:$B$3</c:f><c:numCache cached=\"1\">" + numCacheBody +
                "</c:numCache></c:numRef></c:val>"),
         series("<c:val><c:numLit>" + numCacheBody + "</c:numLit></c:val>"), 1},
        {"values without a cache", series("<c:val><c:numRef><c:f>Gone!$B$2:$B$3</c:f></c:numRef></c:val>"),
         series("<c:val><c:numLit><c:ptCount val=\"0\"/></c:numLit></c:val>"), 1},
        {"categories and values",
         series("<c:cat><c:strRef><c:f>Gone!$A$2</c:f><c:strCache>" + strCacheBody +
                "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Gone!$B$2</c:f></c:numRef></c:val>"),
         series("<c:cat><c:strLit>" + strCacheBody + "</c:strLit></c:cat><c:val><c:numLit><c:ptCount val=\"0\"/>"
                "</c:numLit></c:val>"),
         2},
        {"a series name",
         series("<c:tx><c:strRef><c:f>Gone!$B$1</c:f><c:strCache>" + strCacheBody + "</c:strCache></c:strRef></c:tx>"),
         series("<c:tx><c:v>Sales &amp; &lt;more&gt;</c:v></c:tx>"), 1},
        {"a series name without a cache", series("<c:tx><c:strRef><c:f>Gone!$B$1</c:f></c:strRef></c:tx>"),
         series("<c:tx><c:v/></c:tx>"), 1},
        {"a title",
         "<c:title><c:tx><c:strRef><c:f>Gone!$A$1</c:f><c:strCache>" + strCacheBody +
             "</c:strCache></c:strRef></c:tx></c:title><c:plotArea/>",
         "<c:title><c:tx>" + richOpen + "<a:bodyPr/><a:p><a:r><a:t>Sales &amp; &lt;more&gt;</a:t></a:r></a:p>"
             "</c:rich></c:tx></c:title><c:plotArea/>",
         1},
        {"an axis title without a cache",
         "<c:plotArea><c:valAx><c:axId val=\"1\"/><c:title><c:tx><c:strRef><c:f>Gone!$A$1</c:f></c:strRef></c:tx>"
         "</c:title></c:valAx></c:plotArea>",
         "<c:plotArea><c:valAx><c:axId val=\"1\"/><c:title><c:tx>" + richOpen +
             "<a:bodyPr/><a:p><a:r><a:t/></a:r></a:p></c:rich></c:tx></c:title></c:valAx></c:plotArea>",
         1},
        {"names without prefixes",
         "<plotArea><lineChart><ser><idx val=\"0\"/><order val=\"0\"/><tx><strRef><f>Gone!A1</f></strRef></tx>"
         "<val><numRef><f>Gone!B1</f></numRef></val></ser></lineChart></plotArea>",
         "<plotArea><lineChart><ser><idx val=\"0\"/><order val=\"0\"/><tx><v/></tx><val><numLit>"
         "<ptCount val=\"0\"/></numLit></val></ser></lineChart></plotArea>",
         2},
    };
    for (const Case& c : cases) {
        const auto result = rewrite(part(c.input), mergeContext());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->bytes, declaration + part(c.expected)) << c.name;
        EXPECT_EQ(result->convertedReferences, c.converted) << c.name;
    }
}

TEST(ChartPart, AnUnconvertibleMultiLevelCategoryMakesTheChartUnusable) {
    // A multi-level category on an unavailable sheet cannot become a literal, so the whole rewrite
    // gives nothing even though its cache is present.
    EXPECT_FALSE(rewrite(seriesPart("<c:cat><c:multiLvlStrRef><c:f>Gone!$A$2:$B$3</c:f><c:multiLvlStrCache>"
                                    "<c:ptCount val=\"0\"/></c:multiLvlStrCache></c:multiLvlStrRef></c:cat>"),
                         mergeContext()));

    std::int64_t converted = 0;
    bool unusable = false;
    XElement cat = XElement::parse("<c:cat><c:multiLvlStrRef><c:f>Gone!A1</c:f></c:multiLvlStrRef></c:cat>", "t");
    const std::string before = cat.xmlData();
    // Called alone with no parent, the function reports the case through unusable, counts nothing
    // and leaves the element exactly as it was.
    PR::rewriteChartFormulas(cat, nullptr, noSheet, mergeContext(), converted, unusable);
    EXPECT_TRUE(unusable);
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(cat.xmlData(), before);
}

TEST(ChartPart, OnlyTheFirstSheetNameReadsReferencesWithoutPrefix) {
    const std::string input = seriesPart("<c:val><c:numRef><c:f>$B$2</c:f></c:numRef></c:val>");
    // An unprefixed reference belongs to the first listed sheet: Gone first makes it
    // unconvertible, Data first keeps it, and with no sheets it is not converted.
    EXPECT_EQ(rewrite(input, mergeContext(), false, {"Gone", "Data"})->convertedReferences, 1);
    EXPECT_EQ(rewrite(input, mergeContext(), false, {"Data", "Gone"})->convertedReferences, 0);
    EXPECT_EQ(rewrite(input, mergeContext(), false, {})->convertedReferences, 0);
}

TEST(ChartPart, ATextSourceWithoutParentBecomesRichText) {
    XElement tx = XElement::parse("<tx><c:strRef><c:f>Gone!A1</c:f></c:strRef></tx>", "t");
    std::int64_t converted = 5;
    bool unusable = false;
    // The counter is added to, not reset: it starts at 5 and the one conversion makes it 6.
    // Without a parent the tx becomes rich text, with an empty run as there is no cache.
    PR::rewriteChartFormulas(tx, nullptr, noSheet, mergeContext(), converted, unusable);
    EXPECT_EQ(converted, 6);
    EXPECT_FALSE(unusable);
    EXPECT_EQ(tx.xmlData(), "<tx>" + richOpen + "<a:bodyPr/><a:p><a:r><a:t/></a:r></a:p></c:rich></tx>");
}

// An extension entry holding pivot options, which stripping removes; otherExt, with its own uri
// and content, is kept.
const std::string pivotExt = "<c:ext uri=\"{781A3756}\" xmlns:c14=\"C14\"><c14:pivotOptions>"
                             "<c14:dropZoneFilter val=\"1\"/></c14:pivotOptions></c:ext>";
const std::string otherExt = "<c:ext uri=\"{other}\" xmlns:x=\"X\"><x:keep/></c:ext>";

std::string pivotPart(std::string_view extensions) {
    // A pivot chart: a pivotSource before the chart, pivotFmts inside it, and the given entries in
    // a chart-space extension list.
    return "<c:chartSpace xmlns:c=\"C\"><c:pivotSource><c:name>[a.xlsx]S!P1</c:name><c:fmtId val=\"0\"/>"
           "</c:pivotSource><c:chart><c:pivotFmts><c:pivotFmt><c:idx val=\"0\"/></c:pivotFmt></c:pivotFmts>"
           "<c:plotArea/></c:chart><c:extLst>" +
           std::string(extensions) + "</c:extLst></c:chartSpace>";
}

TEST(ChartPart, StrippingPivotLinksLeavesAnOrdinaryChart) {
    // Stripping takes the pivot source, the pivot formats and the pivot entry; the extension list,
    // left empty, goes too.
    const auto stripped = rewrite(pivotPart(pivotExt), FormulaContext(), true);
    ASSERT_TRUE(stripped);
    EXPECT_TRUE(stripped->pivotLinksRemoved);
    EXPECT_EQ(stripped->bytes, declaration + "<c:chartSpace xmlns:c=\"C\"><c:chart><c:plotArea/></c:chart>"
                                             "</c:chartSpace>");

    // With another entry beside it the list stays, holding only that entry.
    const auto withOther = rewrite(pivotPart(pivotExt + otherExt), FormulaContext(), true);
    EXPECT_EQ(withOther->bytes, declaration + "<c:chartSpace xmlns:c=\"C\"><c:chart><c:plotArea/></c:chart>"
                                              "<c:extLst>" + otherExt + "</c:extLst></c:chartSpace>");

    // Without stripping the part comes back unchanged apart from the declaration, and the flag
    // stays false.
    const auto kept = rewrite(pivotPart(pivotExt), FormulaContext(), false);
    EXPECT_FALSE(kept->pivotLinksRemoved);
    EXPECT_EQ(kept->bytes, declaration + pivotPart(pivotExt));
}

TEST(ChartPart, StripPivotLinksNeverClearsItsFlagAndDropsEmptyExtensionLists) {
    XElement root = XElement::parse("<c:chartSpace><c:chart><c:extLst> </c:extLst></c:chart></c:chartSpace>", "t");
    bool removed = false;
    // A list holding only whitespace is removed although it held no pivot link, and the flag stays
    // false; the emptied chart is written as an empty element.
    PR::stripPivotLinks(root, removed);
    EXPECT_FALSE(removed);
    EXPECT_EQ(root.xmlData(), "<c:chartSpace><c:chart/></c:chartSpace>");
    removed = true;
    // A flag already set stays set, so one flag can gather the result of several calls.
    PR::stripPivotLinks(root, removed);
    EXPECT_TRUE(removed);
}

TEST(ChartPart, ExtensionEntriesWithUnconvertibleFormulasAreRemoved) {
    const auto entry = [](const char* uri, const char* formula) {
        return std::string("<c:ext uri=\"") + uri + "\"><c15:datalabelsRange><c15:f>" + formula +
               "</c15:f></c15:datalabelsRange></c:ext>";
    };
    // An entry whose formula cannot be kept is removed whole rather than turned into values, which
    // counts as no conversion; the entry on Data is renamed.
    const auto result = rewrite(seriesPart("<c:extLst>" + entry("u1", "Gone!$A$1:$A$2") +
                                           entry("u2", "Data!$A$1") + "</c:extLst>"),
                                mergeContext());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes, declaration + seriesPart("<c:extLst>" + entry("u2", "'Data (2)'!$A$1") + "</c:extLst>"));
    EXPECT_EQ(result->convertedReferences, 0);

    // When every entry goes, the emptied list goes as well.
    const auto emptied = rewrite(seriesPart("<c:extLst>" + entry("u1", "Gone!$A$1") + "</c:extLst>"), mergeContext());
    EXPECT_EQ(emptied->bytes, declaration + seriesPart(""));
}

TEST(ChartPart, EmptyExtensionListsAreRemovedWithoutAnyFormulaChange) {
    // Both a whitespace-only list in the chart and an empty one at chart-space level are removed
    // with an empty context.
    const auto result = rewrite(part("<c:plotArea/><c:extLst>\n</c:extLst>", "<c:extLst/>"), FormulaContext());
    EXPECT_EQ(result->bytes, declaration + part("<c:plotArea/>"));
}

// A second rewrite would map A4 through the deleted rows again and find it gone.
TEST(ChartPart, EveryFormulaIsRewrittenOnceOnly) {
    // The same row appears in formulas under the c:, c15: and x: prefixes, in the series and deep
    // in a filtered-series extension. Each must come out as row 4, row 7 less the three deleted
    // rows above it, which holds only if no formula is visited twice.
    const auto body = [](const char* row) {
        const std::string r(row);
        return "<c:val><c:numRef><c:f>Data!$B$" + r +
               "</c:f></c:numRef></c:val><c:extLst><c:ext uri=\"u\"><c15:filteredSeries><c:val><c:numRef><c:f>Data!$B$" +
               r + "</c:f></c:numRef></c:val><c:cat><c:strRef><c15:f>Data!$A$" + r +
               "</c15:f></c:strRef></c:cat><c:cat><c:multiLvlStrRef><x:f>Data!$A$" + r +
               ":$B$" + r + "</x:f></c:multiLvlStrRef></c:cat><c15:range><c15:f>Data!$C$" + r +
               "</c15:f></c15:range></c15:filteredSeries></c:ext></c:extLst>";
    };
    const auto result = rewrite(seriesPart(body("7")), deletedRowsContext());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes, declaration + seriesPart(body("4")));
    EXPECT_EQ(result->convertedReferences, 0);
}

TEST(ChartPart, AnythingThatIsNotAChartSpaceIsRewrittenButNotReordered) {
    // A root other than chartSpace gets no schema ordering, so c:b stays before c:a, but the
    // reference on Gone still becomes an empty literal.
    const auto result = rewrite(
        "<c:other xmlns:c=\"C\"><c:b/><c:a><c:numRef><c:f>Gone!A1</c:f></c:numRef></c:a></c:other>", mergeContext());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes, declaration + "<c:other xmlns:c=\"C\"><c:b/><c:a><c:numLit><c:ptCount val=\"0\"/>"
                                           "</c:numLit></c:a></c:other>");
}

TEST(ChartPart, ADamagedPartGivesNothing) {
    // Empty input and an unclosed element do not parse.
    for (const char* bytes : {"", "<c:chartSpace><c:chart>", "\xff\xfe<\0a/>"})
        EXPECT_FALSE(rewrite(bytes, mergeContext())) << bytes;
    // Damage the lenient reader lets through would be written out as something no XML reader
    // opens: such a part gives nothing, as one that does not parse.
    const std::vector<std::string> damaged = {
        "<\" \"=\"\">></>",                                           // a quote as element and attribute name
        part("<c:title>&bogus;</c:title>"),                           // an undefined entity
        part("<c:title>a & b</c:title>"),                             // a bare ampersand
        part("<c:title>\x01</c:title>"),                              // a control character
        part("<c:title>]]></c:title>"),
        part("<c:title a=\"1\" a=\"2\"/>"),                           // an attribute twice
        part("<c:title/><!-- a -- b -->"),
        part("<?xml x?><c:title/>"),                                   // a reserved target
        part("<d:title/>"),                                           // an undeclared prefix
        part("<c:1title/>"),
        "<c:chartSpace><c:chart/></c:chartSpace>",
        part("<c:title>&#1;</c:title>"),
    };
    for (const std::string& bytes : damaged) {
        // The same holds with pivot stripping on, so that path cannot let a damaged part through
        // either.
        EXPECT_FALSE(rewrite(bytes, mergeContext())) << bytes;
        EXPECT_FALSE(rewrite(bytes, mergeContext(), true)) << bytes;
    }
    // The same charts undamaged come out.
    EXPECT_TRUE(rewrite(part("<c:title>a &amp; b &#65;</c:title><!-- a - b -->"), mergeContext()));
}

} // namespace
} // namespace Corvalen
