/*
 * Tests that the sheet transformer rewrites the worksheet elements that follow sheetData so they
 * match the row and column maps, the relationship map, the style map and the formula context, and
 * that it counts what it drops. Most tests build a config, often through withRows, then pass the
 * elements to around, which wraps them in a sheet with an empty sheetData, runs the transform and
 * returns only the elements after sheetData. Each test compares that XML and the returned stats.
 * blockAnchor is called directly on transformers that share one XMLWriter.
 */
#include "sheet/SheetTransformer.h"

#include "support/SheetTransformRun.h"
#include "workbook/StyleBook.h"
#include "workbook/StyleMerger.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

const std::string R = " xmlns:r=\"urn:r\"";

// The output's elements after sheetData, for a sheet holding only `around` there.
std::string around(const std::string& elements, const SheetTransformConfig& cfg, SheetTransformStats* stats = nullptr) {
    // The sheet has no rows, so everything in the output besides the wrapper comes from the
    // elements passed in.
    const TransformOutput out = transform(sheetWithRows("", elements), cfg);
    if (stats) *stats = out.stats;
    const std::string xml = out.xml;
    // 12 is the length of "<sheetData/>". The slice starts right after it and stops before the
    // closing worksheet tag, so an empty result means every element was dropped.
    const auto begin = xml.find("<sheetData/>") + 12;
    return xml.substr(begin, xml.size() - begin - std::string("</worksheet>").size());
}

// Registers the same grid under "sheet1" in the formula context, so references such as Sheet1!A5
// in hyperlink locations follow the same maps as the cells.
SheetTransformConfig withRows(AxisMap rows, AxisMap cols = AxisMap::identity()) {
    SheetTransformConfig cfg = plain();
    cfg.grid = {std::move(rows), std::move(cols)};
    cfg.formulaCtx.gridMaps["sheet1"] = cfg.grid;
    return cfg;
}

} // namespace

// With the plain config nothing moves, but refs still lose their $ signs and D5:D5 collapses to
// D5. Of the three merges only B2:C3 survives, and count is rewritten from 9 to 1. The whitespace
// between merges goes, codeName is stripped from sheetPr, and unknown elements pass through
// unchanged.
TEST(SheetTransformerElementsTest, IdentityCopyKeepsEveryElementButNormalisesRefsAndCounts) {
    const std::string in =
        "<sheetPr codeName=\"Sheet1\" filterMode=\"0\"><tabColor rgb=\"FF00FF00\"/></sheetPr>"
        "<mergeCells count=\"9\"> <mergeCell ref=\"$B$2:$C$3\"/> <mergeCell ref=\"A1:A1\"/> <mergeCell ref=\"bad\"/></mergeCells>"
        "<hyperlinks><hyperlink ref=\"D5:D5\" r:id=\"rId1\"/></hyperlinks>"
        "<autoFilter ref=\"$A$1:$C$9\"><filterColumn colId=\"0\"/></autoFilter>"
        "<pageMargins left=\"0.7\" right=\"0.7\"/><unknownThing r:id=\"rId9\"><x/></unknownThing>";
    SheetTransformStats stats;
    EXPECT_EQ(around(in, plain(), &stats),
              "<sheetPr filterMode=\"0\"><tabColor rgb=\"FF00FF00\"/></sheetPr>"
              "<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>"
              "<hyperlinks><hyperlink ref=\"D5\" r:id=\"rId1\"/></hyperlinks>"
              "<autoFilter ref=\"A1:C9\"><filterColumn colId=\"0\"/></autoFilter>"
              "<pageMargins left=\"0.7\" right=\"0.7\"/><unknownThing r:id=\"rId9\"><x/></unknownThing>");
    // Two merges are removed but only one is counted, and no feature is reported.
    EXPECT_EQ(stats.mergesDropped, 1);
    EXPECT_TRUE(stats.droppedFeatures.empty());
}

// tabSelected false strips the attribute, true appends it to each view that lacks it, and leaving
// it unset copies the views untouched.
TEST(SheetTransformerElementsTest, TabSelectionIsSetRemovedOrLeftAlone) {
    const std::string views = "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/><sheetView workbookViewId=\"1\"/></sheetViews>";
    SheetTransformConfig off = plain();
    off.tabSelected = false;
    EXPECT_EQ(around(views, off), "<sheetViews><sheetView workbookViewId=\"0\"/><sheetView workbookViewId=\"1\"/></sheetViews>");
    SheetTransformConfig on = plain();
    on.tabSelected = true;
    EXPECT_EQ(around(views, on),
              "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/><sheetView workbookViewId=\"1\" tabSelected=\"1\"/></sheetViews>");
    EXPECT_EQ(around(views, plain()), views);
}

// Deleting row 2, which lies inside the three frozen rows, makes ySplit 2 and moves the pane's
// top-left cell from A4 to A3. The view's own topLeftCell and the selection tied to the pane are
// dropped, while the selection without a pane stays. Deleting rows 1 to 3 removes every frozen
// row, so the pane goes too.
TEST(SheetTransformerElementsTest, FrozenPanesFollowTheRowsAndColumnsThatSurvive) {
    const std::string view = "<sheetViews><sheetView topLeftCell=\"A5\" workbookViewId=\"0\">"
                             "<pane ySplit=\"3\" topLeftCell=\"A4\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                             "<selection pane=\"bottomLeft\" activeCell=\"A9\"/><selection activeCell=\"A1\"/></sheetView></sheetViews>";
    EXPECT_EQ(around(view, withRows(AxisMap::deleted({2}))),
              "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" "
              "state=\"frozen\"/><selection activeCell=\"A1\"/></sheetView></sheetViews>");
    EXPECT_EQ(around(view, withRows(AxisMap::deleted({1, 2, 3}))),
              "<sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"A1\"/></sheetView></sheetViews>");
    // Unchanged frozen panes get their top-left cell recomputed; panes that are not frozen lose it.
    EXPECT_EQ(around("<sheetViews><sheetView><pane xSplit=\"2\" ySplit=\"3\" topLeftCell=\"Z99\" state=\"frozen\"/>"
                     "</sheetView><sheetView><pane xSplit=\"x\" topLeftCell=\"B2\"/></sheetView></sheetViews>",
                     withRows(AxisMap::deleted({9}))),
              "<sheetViews><sheetView><pane xSplit=\"2\" ySplit=\"3\" topLeftCell=\"C4\" state=\"frozen\"/></sheetView>"
              "<sheetView><pane xSplit=\"x\"/></sheetView></sheetViews>");
    // With row 1 and column 1 deleted, ySplit 1 becomes 0 and is removed while xSplit 2 becomes 1.
    // The active pane changes from bottomRight to topRight, and the top-left cell is rebuilt as B1
    // (one frozen column, no frozen rows).
    EXPECT_EQ(around("<sheetViews><sheetView><pane xSplit=\"2\" ySplit=\"1\" state=\"frozen\" activePane=\"bottomRight\"/>"
                     "</sheetView></sheetViews>",
                     withRows(AxisMap::deleted({1}), AxisMap::deleted({1}))),
              "<sheetViews><sheetView><pane xSplit=\"1\" state=\"frozen\" activePane=\"topRight\" topLeftCell=\"B1\"/>"
              "</sheetView></sheetViews>");
}

TEST(SheetTransformerElementsTest, ColumnDefinitionsAreRebuiltForTheNewColumns) {
    // The source has three cell formats, so xf 2 must be remapped into the merged destination
    // styles.
    auto source = StyleBook::load("<styleSheet xmlns='" + std::string(sheetNS) +
                                      "'><cellXfs><xf/><xf numFmtId='2'/><xf numFmtId='3'/></cellXfs></styleSheet>",
                                  Theme(), "s");
    StyleMerger merger(StyleBook::load(std::nullopt, Theme(), "d"));
    StyleMap styles(source, merger);
    // The assertion makes sure the remapped index differs from 2, so the test can tell a remapped
    // style from a copied one.
    const std::string s2 = std::to_string(styles.xf(2));
    ASSERT_NE(s2, "2");
    const std::string cols = "<cols><col min=\"2\" max=\"5\" width=\"9\" customWidth=\"1\"/>"
                             "<col min=\"6\" max=\"6\" width=\"9\" customWidth=\"1\"/><col min=\"7\" max=\"7\" style=\"2\"/>"
                             "<col min=\"9\" max=\"8\" width=\"1\"/><col min=\"x\" max=\"9\"/></cols>";
    // Deleting column 3 shifts 2–5 to 2–4 and 6 to 5. Those runs now touch and have the same
    // attributes, so they come out as one 2–5 run. Column 7 becomes 6 with its style remapped to
    // s2. The 9–8 run (min above max) and the run with min "x" are dropped.
    SheetTransformConfig cfg = withRows(AxisMap::identity(), AxisMap::deleted({3}));
    cfg.styleMap = &styles;
    EXPECT_EQ(around(cols, cfg), "<cols><col min=\"2\" max=\"5\" width=\"9\" customWidth=\"1\"/><col min=\"6\" max=\"6\" style=\"" +
                                     s2 + "\"/></cols>");
    // This config has no grid change, yet column styles are still remapped through the style map.
    SheetTransformConfig same("Sheet1", styles);
    EXPECT_EQ(around("<cols><col min=\"7\" max=\"7\" style=\"2\"/></cols>", same),
              "<cols><col min=\"7\" max=\"7\" style=\"" + s2 + "\"/></cols>");
    // When the only defined column is deleted, the whole cols element disappears.
    EXPECT_EQ(around("<cols><col min=\"3\" max=\"3\" width=\"2\"/></cols>", withRows(AxisMap::identity(), AxisMap::deleted({3}))), "");
}

// B2:C3 under kept({1, 3}, 1) loses row 2 and comes out as B2:C2, a single-row merge. Strict mode
// drops that shrunk merge and counts it. A range lying only in rows a kept map leaves out goes
// uncounted, while one lying only in deleted rows is counted.
TEST(SheetTransformerElementsTest, MergedRangesMoveShrinkOrGo) {
    struct Case {
        const char* name;
        bool strict;
        AxisMap rows;
        const char* expected;
        std::int64_t dropped;
    } const cases[] = {
        {"kept rows 1 and 3", false, AxisMap::kept({1, 3}, 1), "<mergeCells count=\"1\"><mergeCell ref=\"B2:C2\"/></mergeCells>", 0},
        {"strict", true, AxisMap::kept({1, 3}, 1), "", 1},
        {"wholly in removed rows of a kept map", false, AxisMap::kept({1, 5}, 1), "", 0},
        {"wholly in deleted rows", false, AxisMap::deleted({2, 3}), "", 1},
    };
    for (const Case& c : cases) {
        SheetTransformConfig cfg = withRows(c.rows);
        cfg.strictMerges = c.strict;
        SheetTransformStats stats;
        EXPECT_EQ(around("<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\"/></mergeCells>", cfg, &stats), c.expected) << c.name;
        EXPECT_EQ(stats.mergesDropped, c.dropped) << c.name;
    }
    // dropMerges removes every merge without adding to mergesDropped.
    SheetTransformConfig drop = plain();
    drop.dropMerges = true;
    SheetTransformStats stats;
    EXPECT_EQ(around("<mergeCells><mergeCell ref=\"B2:C3\"/></mergeCells>", drop, &stats), "");
    EXPECT_EQ(stats.mergesDropped, 0);
}

TEST(SheetTransformerElementsTest, ConditionalFormatsLoseRulesThatNoLongerConvert) {
    // Sheet names match case-insensitively here: "gone" removes rules that reference Gone!, and
    // Data! is rewritten as the quoted 'New'!.
    SheetTransformConfig cfg = plain();
    cfg.formulaCtx.unavailable.insert("gone");
    cfg.formulaCtx.renames["data"] = "New";
    SheetTransformStats stats;
    EXPECT_EQ(around("<conditionalFormatting sqref=\"A1:A9\"><cfRule type=\"expression\" priority=\"1\"><formula>Gone!A1&gt;1</formula>"
                     "</cfRule><cfRule type=\"expression\" priority=\"2\"><formula>Data!A1&lt;2</formula></cfRule></conditionalFormatting>"
                     "<conditionalFormatting sqref=\"B1\"><cfRule type=\"expression\"><formula>Gone!B1</formula></cfRule>"
                     "</conditionalFormatting>",
                     cfg, &stats),
              "<conditionalFormatting sqref=\"A1:A9\"><cfRule type=\"expression\" priority=\"2\"><formula>'New'!A1&lt;2</formula>"
              "</cfRule></conditionalFormatting>");
    // Both Gone rules are counted. The second block loses its only rule and vanishes, yet no
    // conditional format is counted as dropped.
    EXPECT_EQ(stats.cfRulesDropped, 2);
    EXPECT_EQ(stats.conditionalFormatsDropped, 0);

    SheetTransformStats moved;
    // Under this kept map row 5 becomes row 4, so C5 turns into C4. A4 falls in a left-out row, so
    // that block disappears silently, and A2 is untouched.
    EXPECT_EQ(around("<conditionalFormatting sqref=\"A2:A3 C5\"><cfRule type=\"expression\"><formula>A2&gt;0</formula></cfRule>"
                     "</conditionalFormatting><conditionalFormatting sqref=\"A4\"><cfRule/></conditionalFormatting>"
                     "<conditionalFormatting sqref=\"A2\"><cfRule/></conditionalFormatting>",
                     withRows(AxisMap::kept({1, 2, 3, 5}, 1)), &moved),
              "<conditionalFormatting sqref=\"A2:A3 C4\"><cfRule type=\"expression\"><formula>A2&gt;0</formula></cfRule>"
              "</conditionalFormatting><conditionalFormatting sqref=\"A2\"><cfRule/></conditionalFormatting>");
    EXPECT_EQ(moved.conditionalFormatsDropped, 0); // A4 lay wholly in a removed row of a kept map
    SheetTransformStats gone;
    // Deleting row 4 removes the same A4 block, and this time it is counted.
    around("<conditionalFormatting sqref=\"A4\"><cfRule/></conditionalFormatting>", withRows(AxisMap::deleted({4})), &gone);
    EXPECT_EQ(gone.conditionalFormatsDropped, 1);
}

TEST(SheetTransformerElementsTest, BlockAnchorsDependOnWhetherRangesMoveWhole) {
    struct Case {
        const char* oldList;
        const char* newList;
        SheetTransformer::Anchor expected;
    } const cases[] = {
        {"A1:A3", "A1:A3", {0, 0, true}},
        {"A5:A9", "A3:A6", {5, 3, false}},
        {"A5:A9 C5", "A3:A6 C3", {-1, -1, false}},
        {"bad", "A1", {0, 0, true}},
    };
    // blockAnchor writes nothing, so one writer serves both transformers.
    XMLWriter w;
    // Identical lists give {0, 0, true}, and so does an unparsable old list. A single range gives
    // its first old row 5 and first new row 3 with false. Two ranges give -1 for both rows.
    SheetTransformer kept(withRows(AxisMap::kept({1, 2, 3, 5, 6, 8, 9}, 1)), w);
    for (const Case& c : cases) EXPECT_EQ(kept.blockAnchor(c.oldList, c.newList), c.expected) << c.oldList;
    // Under a deleted map, a range that loses row 7 still yields {0, 0, true}.
    SheetTransformer deleted(withRows(AxisMap::deleted({7})), w);
    EXPECT_EQ(deleted.blockAnchor("A5:A9", "A5:A8"), (SheetTransformer::Anchor{0, 0, true}));
}

TEST(SheetTransformerElementsTest, ValidationsAndHyperlinksAreDroppedAndCountedWhenTheyCannotFollow) {
    // Rows 1, 2 and 5 are kept, so row 5 becomes row 3.
    SheetTransformConfig cfg = withRows(AxisMap::kept({1, 2, 5}, 1));
    // rId1 maps to no copied part, rId2 is renumbered to rId7, and rId3 is missing from the map.
    cfg.relMap = {{"rId1", std::nullopt}, {"rId2", std::string("rId7")}};
    cfg.formulaCtx.unavailable.insert("gone");
    SheetTransformStats stats;
    // The A3 validation falls in a left-out row and goes uncounted. A5 moves to A3 with its
    // formula unchanged, and the two that reference Gone in formula1 or formula2 are counted. B5
    // becomes B3 with rId7, C3 vanishes with its removed row, and Sheet1!A5 follows the row map to
    // Sheet1!A3.
    EXPECT_EQ(around("<dataValidations count=\"4\"><dataValidation sqref=\"A3\"/><dataValidation sqref=\"A5\" type=\"list\">"
                     "<formula1>$A$1:$A$2</formula1></dataValidation><dataValidation sqref=\"A1\"><formula1>Gone!A1</formula1>"
                     "</dataValidation><dataValidation sqref=\"A2\"><formula1>1</formula1><formula2>Gone!A1</formula2></dataValidation>"
                     "</dataValidations>"
                     "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/><hyperlink ref=\"B5\" r:id=\"rId2\"/>"
                     "<hyperlink ref=\"C3\" r:id=\"rId3\"/><hyperlink ref=\"nope\"/><hyperlink ref=\"D1\" location=\"Gone!A1\"/>"
                     "<hyperlink ref=\"D2\" location=\"Sheet1!A5\"/></hyperlinks>",
                     cfg, &stats),
              "<dataValidations count=\"1\"><dataValidation sqref=\"A3\" type=\"list\"><formula1>$A$1:$A$2</formula1>"
              "</dataValidation></dataValidations><hyperlinks><hyperlink ref=\"B3\" r:id=\"rId7\"/>"
              "<hyperlink ref=\"D2\" location=\"Sheet1!A3\"/></hyperlinks>");
    EXPECT_EQ(stats.validationsDropped, 2);
    // The bad range and the place that is gone; the link whose relationship the caller left
    // behind (rId1) is the caller's to report.
    EXPECT_EQ(stats.hyperlinksDropped, 2);
}

TEST(SheetTransformerElementsTest, FiltersAndSortStatesFollowTheirRange) {
    SheetTransformStats stats;
    // Deleting row 5 and column 2 shrinks A1:C9 to A1:B8. The filterColumn criteria and the nested
    // sortState are removed, and so is the separate sortState.
    EXPECT_EQ(around("<autoFilter ref=\"A1:C9\"><filterColumn colId=\"1\"/><sortState ref=\"A2:C9\"/></autoFilter>"
                     "<sortState ref=\"A1:A2\"/>",
                     withRows(AxisMap::deleted({5}), AxisMap::deleted({2})), &stats),
              "<autoFilter ref=\"A1:B8\"/>");
    // droppedFeatures is a set, so each reason is listed once however many elements it covers.
    EXPECT_EQ(stats.droppedFeatures, (std::set<std::string>{"filter criteria (columns moved)",
                                                            "the remembered sort order of a filter (rows moved)"}));
    SheetTransformStats gone;
    // The filter's only column is deleted, so it goes, and the separate sortState without a ref
    // goes with it.
    EXPECT_EQ(around("<autoFilter ref=\"B1:B9\"/><sortState/>", withRows(AxisMap::identity(), AxisMap::deleted({2})), &gone), "");
    EXPECT_EQ(gone.droppedFeatures, (std::set<std::string>{"a filter or sort whose range no longer exists"}));
}

TEST(SheetTransformerElementsTest, RelatedPartsThatWereNotCopiedTakeTheirElementsWithThem) {
    SheetTransformConfig cfg = plain();
    // rId1 and rId3 were not copied, rId2 becomes rId5, and rId8 is absent from the map but its
    // tablePart is kept as it is.
    cfg.relMap = {{"rId1", std::nullopt}, {"rId2", std::string("rId5")}, {"rId3", std::nullopt}};
    SheetTransformStats stats;
    // pageSetup keeps its settings and loses only its r:id. Table parts are renumbered and
    // recounted from 3 to 2, and AlternateContent is dropped only when its choice holds controls.
    // oleObjects go even though rId2 was copied, while rowBreaks survive because no rows moved.
    EXPECT_EQ(around("<pageSetup paperSize=\"9\" r:id=\"rId3\"/><drawing r:id=\"rId2\"/><legacyDrawing r:id=\"rId1\"/>"
                     "<picture r:id=\"rId1\"/><oleObjects><oleObject r:id=\"rId2\"/></oleObjects><controls/>"
                     "<customSheetViews/><tableParts count=\"3\"><tablePart r:id=\"rId1\"/><tablePart r:id=\"rId2\"/>"
                     "<tablePart r:id=\"rId8\"/></tableParts><mc:AlternateContent><mc:Choice><x/></mc:Choice></mc:AlternateContent>"
                     "<mc:AlternateContent><mc:Choice><controls/></mc:Choice></mc:AlternateContent>"
                     "<webPublishItems><item r:id=\"rId1\"/></webPublishItems><rowBreaks count=\"1\"><brk id=\"3\"/></rowBreaks>",
                     cfg, &stats),
              "<pageSetup paperSize=\"9\"/><drawing r:id=\"rId5\"/><tableParts count=\"2\"><tablePart r:id=\"rId5\"/>"
              "<tablePart r:id=\"rId8\"/></tableParts><mc:AlternateContent><mc:Choice><x/></mc:Choice></mc:AlternateContent>"
              "<rowBreaks count=\"1\"><brk id=\"3\"/></rowBreaks>");
    EXPECT_EQ(stats.droppedFeatures,
              (std::set<std::string>{"printer settings", "a drawing part", "sheet background picture", "embedded objects",
                                     "form controls", "custom sheet views", "embedded objects or form controls",
                                     "an object whose parts could not be copied"}));
    // An in-place transform keeps objects, controls, custom views and publish items, even with
    // rId1 left uncopied.
    SheetTransformConfig inPlace = cfg;
    inPlace.inPlace = true;
    EXPECT_EQ(around("<oleObjects/><controls/><customSheetViews/><webPublishItems><item r:id=\"rId1\"/></webPublishItems>", inPlace),
              "<oleObjects/><controls/><customSheetViews/><webPublishItems><item r:id=\"rId1\"/></webPublishItems>");
    SheetTransformStats breaks;
    // Once rows move, manual page breaks are dropped, even empty ones. The dimension element is
    // removed as well but is not reported as a feature.
    EXPECT_EQ(around("<rowBreaks/><colBreaks/><dimension ref=\"A1:B2\"/>", withRows(AxisMap::deleted({1})), &breaks), "");
    EXPECT_EQ(breaks.droppedFeatures, (std::set<std::string>{"manual page breaks"}));
}

TEST(SheetTransformerElementsTest, IgnoredErrorsKeepOnlySurvivingRanges) {
    // Deleting rows 2 and 9 shrinks A1:A3 to A1:A2 and removes C9 and B2. The entry with no sqref
    // is dropped too.
    EXPECT_EQ(around("<ignoredErrors><ignoredError sqref=\"A1:A3 C9\" numberStoredAsText=\"1\"/><ignoredError sqref=\"B2\"/>"
                     "<ignoredError/></ignoredErrors>",
                     withRows(AxisMap::deleted({2, 9}))),
              "<ignoredErrors><ignoredError sqref=\"A1:A2\" numberStoredAsText=\"1\"/></ignoredErrors>");
    // When no entry survives, the ignoredErrors container goes as well.
    EXPECT_EQ(around("<ignoredErrors><ignoredError sqref=\"B2\"/></ignoredErrors>", withRows(AxisMap::deleted({2}))), "");
}

TEST(SheetTransformerElementsTest, ColoursOfKeptRulesAreMadeExplicitWhenThemesDiffer) {
    // The source theme differs from the destination's default, which makes resolveTheme report
    // that theme colours must be resolved.
    Theme other;
    other.colors[4] = "123456";
    auto source = StyleBook::load(std::nullopt, other, "s");
    StyleMerger merger(StyleBook::load(std::nullopt, Theme(), "d"));
    StyleMap styles(source, merger);
    ASSERT_TRUE(styles.resolveTheme());
    SheetTransformConfig cfg("Sheet1", styles);
    // Theme colour 4 becomes the source's 123456 with an FF alpha. Theme 40, which this source
    // theme resolves to 000000, is tinted by 0.5, and explicit rgb colours are copied unchanged.
    EXPECT_EQ(around("<conditionalFormatting sqref=\"A1\"><cfRule type=\"colorScale\"><colorScale><color theme=\"4\"/>"
                     "<color theme=\"40\" tint=\"0.5\"/><color rgb=\"FF00FF00\"/></colorScale></cfRule></conditionalFormatting>",
                     cfg),
              "<conditionalFormatting sqref=\"A1\"><cfRule type=\"colorScale\"><colorScale><color rgb=\"FF123456\"/>"
              "<color rgb=\"FF" + Theme::tint("000000", 0.5) + "\"/><color rgb=\"FF00FF00\"/></colorScale></cfRule></conditionalFormatting>");
}
