/*
 * Tests FormulaRewriter::rewrite, which answers with new text, unchanged, or unconvertible for a
 * formula under a FormulaContext. Contexts come from withGrid, giving one sheet a row and column
 * map, or withRenames, giving sheet renames, or are filled field by field. expectRewrites runs
 * each case on its own sheet, Data unless given, with shared anchor rows and a flag for mapping
 * relative rows. Cases cover renaming and quoting, 3-D spans, moved rows and columns, rows tied to
 * an anchor, other workbooks, position-dependent functions, names and tables, and the size of the
 * sheet.
 */
#include "sheet/FormulaRewriter.h"

#include <gtest/gtest.h>

using namespace Corvalen;
namespace FR = Corvalen::FormulaRewriter;

namespace {

FormulaResult changed(const char* text) { return FormulaResult::changed(text); }
const FormulaResult unchanged = FormulaResult::unchanged();
const FormulaResult unconvertible = FormulaResult::unconvertible();

// Keys are given in lower case; columns default to identity, so a row map alone is enough.
FormulaContext withGrid(std::string sheet, AxisMap rows, AxisMap cols = AxisMap::identity()) {
    FormulaContext context;
    context.gridMaps[std::move(sheet)] = GridMap{std::move(rows), std::move(cols)};
    return context;
}

FormulaContext withRenames(std::initializer_list<std::pair<const std::string, std::string>> renames) {
    FormulaContext context;
    context.renames = renames;
    return context;
}

struct RewriteCase {
    const char* formula;
    FormulaResult result;
    const char* sheet = "Data";
};

// Anchors default to 0 and relative rows are mapped; only the restricted-row test passes other
// values.
void expectRewrites(const FormulaContext& context, std::initializer_list<RewriteCase> cases, std::int64_t anchorRow = 0,
                    std::int64_t newAnchorRow = 0, bool mapRelativeRows = true) {
    for (const auto& c : cases) {
        // A failing case prints the result kind as a number next to its text.
        const auto result = FR::rewrite(c.formula, c.sheet, context, anchorRow, newAnchorRow, mapRelativeRows);
        EXPECT_EQ(result, c.result) << c.formula << " on " << c.sheet << " gave " << static_cast<int>(result.kind)
                                    << " " << result.text;
    }
}

} // namespace

TEST(FormulaRewriter, EmptyContextLeavesEveryFormulaUnscanned) {
    // A context holding only sourceSheetOrder still counts as empty, so even the malformed SUM((
    // comes back unchanged.
    FormulaContext context;
    context.sourceSheetOrder = {"jan", "feb"}; // does not count
    EXPECT_TRUE(context.isEmpty());
    expectRewrites(context, {{"SUM((", unchanged}, {"'", unchanged}, {"[1]X!A1", unchanged}, {"", unchanged}});
    context.dropExternal = true;
    EXPECT_FALSE(context.isEmpty());
}

TEST(FormulaRewriter, RenamedSheetsGetQuotedPrefixes) {
    // Data, DATA and data all match the key data. The new name is always quoted, even DATA, which
    // needs no quotes. Text inside a string literal is left alone.
    expectRewrites(withRenames({{"data", "Q1 Data"}}), {
        {"Data!A1", changed("'Q1 Data'!A1")},
        {"DATA!A1:B2+data!C:C", changed("'Q1 Data'!A1:B2+'Q1 Data'!C:C")},
        {"A1", unchanged},        // no prefix on the formula's own sheet
        {"Other!A1", unchanged},
        {"\"Data!A1\"", unchanged},
        {"Data!Total", changed("'Q1 Data'!Total")}, // a name token keeps its name
        {"Data!#REF!", changed("'Q1 Data'!#REF!")},
    });
    // A renamed reference whose new text equals the old, DATA!A1 here, counts as unchanged.
    expectRewrites(withRenames({{"data", "DATA"}}), {{"Data!A1", changed("'DATA'!A1")}, {"DATA!A1", unchanged}});
    // Doubled apostrophes in a quoted name are read as one, and an apostrophe in a new name is
    // written doubled.
    expectRewrites(withRenames({{"it's", "Its"}}), {{"'It''s'!A1", changed("'Its'!A1")}});
    expectRewrites(withRenames({{"its", "It's"}}), {{"Its!A1", changed("'It''s'!A1")}});
    expectRewrites(withRenames({{"q1 data", "Q1 Data"}}), {{"'Q1 Data'!A1", unchanged}});
    // Keys compare without case and under canonical equivalence.
    expectRewrites(withRenames({{"donn\xC3\xA9" "es", "R\xC3\xA9sum\xC3\xA9"}}), {
        {"'DONN\xC3\x89" "ES'!A1", changed("'R\xC3\xA9sum\xC3\xA9'!A1")},
        {"'Donne\xCC\x81" "es'!A1", changed("'R\xC3\xA9sum\xC3\xA9'!A1")},
    });
}

TEST(FormulaRewriter, ThreeDimensionalSpans) {
    FormulaContext context;
    context.unavailable = {"feb"};
    context.sourceSheetOrder = {"jan", "feb", "mar"};
    // Feb lies between Jan and Mar in source order and is unavailable, so the span fails whichever
    // way round or quoted it is written, while Jan:Jan does not reach Feb. A formula on Feb itself
    // fails even without a prefix.
    expectRewrites(context, {
        {"Jan:Mar!A1", unconvertible},
        {"Mar:Jan!A1", unconvertible},
        {"'Jan:Mar'!A1", unconvertible},
        {"Jan:Jan!A1", unchanged},
        {"Feb!A1", unconvertible},
        {"A1", unconvertible, "Feb"},
    });
    context.sourceSheetOrder = {"jan", "mar"}; // Feb is not known to lie between them
    expectRewrites(context, {{"Jan:Mar!A1", unchanged}});

    // A grid map on an end sheet also makes a span fail: Jan:Mar fails, while Jan:Feb has no moved
    // end and stays.
    auto moved = withGrid("mar", AxisMap::deleted({100}));
    expectRewrites(moved, {{"Jan:Mar!A1", unconvertible}, {"Jan:Feb!A1", unchanged}});

    // Carried by its two ends only.
    expectRewrites(withRenames({{"jan", "January"}, {"mar", "Mar"}}), {
        {"Jan:Mar!A1", changed("'January:Mar'!A1")},
        {"'Jan':'Mar'!B2:C3", changed("'January:Mar'!B2:C3")},
        {"Feb:Mar!A1", unchanged},
    });
}

TEST(FormulaRewriter, DeletedRowsMoveReferencesOnTheirSheet) {
    // Deleting rows 3 to 5 moves rows below them up by 3, so A7 becomes A4 and A4 itself fails. A
    // range keeps its surviving rows: A1:B4 loses 3 and 4 and becomes A1:B2. Whole columns are
    // written as they stood.
    const auto context = withGrid("data", AxisMap::deleted({3, 4, 5}));
    expectRewrites(context, {
        {"A7", changed("A4")},
        {"A4", unconvertible},
        {"A2:A9", changed("A2:A6")},
        {"$A$7", changed("$A$4")},
        {"a7", changed("A4")},
        {"B9:A2", changed("B6:A2")}, // corners mapped in order, written as they stood
        {"7:9", changed("4:6")},
        {"B:B", unchanged}, // rewritten to the same text
        {"SUM(A1:B4)", changed("SUM(A1:B2)")},
        {"A1+A2", unchanged},
        {"Data!A7+Other!A7", changed("Data!A4+Other!A7"), "Other"},
        {"A7", unchanged, "Other"},
        {"A7", unchanged, ""}, // workbook-level formulas match no sheet without a prefix
        {"Data!A7", changed("Data!A4"), ""},
        {"OFFSET(A7,1,1)", changed("OFFSET(A4,1,1)")}, // a deleted map selects no fail functions
    });
    // Row 2 deleted: A1:B3 keeps rows 1 and 3, which become 1 and 2.
    expectRewrites(withGrid("data", AxisMap::deleted({2})), {{"SUM(A1:B3)", changed("SUM(A1:B2)")}});
    // A decomposed e with a combining accent matches a key written with the composed é.
    expectRewrites(withGrid("donn\xC3\xA9" "es", AxisMap::deleted({3})),
                   {{"'Donne\xCC\x81" "es'!A7", changed("'Donne\xCC\x81" "es'!A6")}});
}

TEST(FormulaRewriter, ColumnsAndWholeRowsFollowTheirMaps) {
    // Under kept {1,3,4}, whole column B fails and 3:4 becomes 2:3; 2:3 fails because row 2 is not
    // kept.
    expectRewrites(withGrid("data", AxisMap::kept({1, 3, 4}, 1)), {
        {"B:B", unconvertible},
        {"1:1", unchanged},
        {"3:4", changed("2:3")},
        {"2:3", unconvertible},
    });
    // Rows shift down 5 from row 1 and column A is deleted: B:C becomes A:B, row 1 becomes 6 and
    // $B$2 becomes $A$7.
    expectRewrites(withGrid("data", AxisMap::offset(5, 1), AxisMap::deleted({1})), {
        {"B:C", changed("A:B")},
        {"A:A", unconvertible},
        {"1:1", changed("6:6")},
        {"$B$2", changed("$A$7")},
    });
    // Columns A, B and C go to C, D and A: A1:B1 runs to C1:D1, while B1:C1 would run to D and A.
    // D1 is not in the table.
    expectRewrites(withGrid("data", AxisMap::identity(), AxisMap::table({{1, 3}, {2, 4}, {3, 1}})), {
        {"A1:B1", changed("C1:D1")},
        {"B1:C1", unconvertible}, // the span would break apart
        {"A:B", changed("C:D")},
        {"D1", unconvertible},
    });
}

TEST(FormulaRewriter, RestrictedRowsFollowTheAnchor) {
    // With anchor row 10 moving to 2 and relative rows not mapped, a relative row converts only on
    // the anchor's own row: A10 becomes A2 and A11 fails, while the absolute A$11 maps to A$3. A
    // whole row or column fails.
    const auto context = withGrid("data", AxisMap::kept({1, 10, 11, 12}, 1));
    expectRewrites(context, {
        {"A10", changed("A2")},
        {"A11", unconvertible},
        {"A$11", changed("A$3")},
        {"A10:C10", changed("A2:C2")},
        {"A10:C$12", unconvertible},
        {"A10:C11", unconvertible},
        {"$A$10:$C$12", changed("$A$2:$C$4")},
        {"10:10", unconvertible},
        {"B:B", unconvertible},
    }, 10, 2, false);
    // Anchors of -1: every relative row fails under a kept map.
    expectRewrites(context, {{"A1", unconvertible}, {"$A$11", changed("$A$3")}}, -1, -1, false);
    // Without a kept map rows are not restricted.
    expectRewrites(withGrid("data", AxisMap::deleted({3})), {{"A11", changed("A10")}}, 10, 2, false);
}

TEST(FormulaRewriter, NameTokensFollowTheirSheet) {
    // A sheet-qualified name is renamed with its sheet; with its sheet unavailable, it and
    // Sheet1!#REF! fail, while an unqualified name stays.
    expectRewrites(withRenames({{"sheet1", "Summary"}}), {{"Sheet1!Total*2", changed("'Summary'!Total*2")}});
    FormulaContext context;
    context.unavailable = {"sheet1"};
    expectRewrites(context, {{"Sheet1!Total", unconvertible}, {"'Sheet1'!#REF!", unconvertible}, {"Total", unchanged}});
}

TEST(FormulaRewriter, ReferencesIntoOtherWorkbooks) {
    auto context = withRenames({{"data", "Q1"}});
    // A reference with a [1] prefix is never renamed, even to a sheet named Data. With
    // dropExternal set it fails, but inside a string literal it is left alone.
    expectRewrites(context, {
        {"[1]Sheet1!A1+A1", unchanged},
        {"[1]Data!A1+Data!A1", changed("[1]Data!A1+'Q1'!A1")},
        {"'[1]Data'!A1", unchanged},
    });
    context.dropExternal = true;
    expectRewrites(context, {
        {"[1]Sheet1!A1+A1", unconvertible},
        {"'[1]Data'!A1", unconvertible},
        {"\"[1]Data!A1\"&Data!A1", changed("\"[1]Data!A1\"&'Q1'!A1")},
    });
}

TEST(FormulaRewriter, FailFunctionsFollowTheMapsOfEverySheet) {
    // A kept row map on sheet X makes ROW and FORMULATEXT fail in formulas on Y, while SUM stays.
    auto filtered = withGrid("x", AxisMap::kept({1, 3}, 1));
    filtered.failFunctions = FR::positionDependentFunctions();
    expectRewrites(filtered, {
        {"ROW()", unconvertible, "Y"},
        {"_xlfn.FORMULATEXT(A1)", unconvertible, "Y"},
        {"SUM(A1)", unchanged, "Y"},
    });
    filtered.failFunctions.clear(); // a kept map uses the context's own set, even when empty
    filtered.renames["y"] = "Z";
    expectRewrites(filtered, {{"OFFSET(A1,1,1)", unchanged, "Y"}});

    // A column table makes OFFSET and INDIRECT fail but not ROW, and a row offset makes ADDRESS
    // fail; identity maps on both axes make none fail.
    const auto columns = withGrid("x", AxisMap::identity(), AxisMap::table({{1, 2}}));
    expectRewrites(columns, {
        {"OFFSET(A1,1,1)", unconvertible, "Y"},
        {"INDIRECT(\"A1\")", unconvertible, "Y"},
        {"ROW()", unchanged, "Y"},
    });
    expectRewrites(withGrid("x", AxisMap::offset(1, 1)), {{"ADDRESS(1,1)", unconvertible, "Y"}});
    expectRewrites(withGrid("x", AxisMap::identity(), AxisMap::identity()), {{"OFFSET(A1,1,1)", unchanged, "Y"}});
}

TEST(FormulaRewriter, NamesAndTablesFromTheContext) {
    FormulaContext context;
    // Renamed tables and names are rewritten, and a dropped table, a dropped name, or a bare
    // column reference such as [Qty] fails; the same word inside a string stays.
    context.tableRenames = {{"sales", "Sales_2"}};
    context.droppedTables = {"old"};
    context.nameRenames = {{"rate", "Rate_2"}};
    context.droppedNames = {"gone"};
    expectRewrites(context, {
        {"SUM(Sales[Qty])*Rate", changed("SUM(Sales_2[Qty])*Rate_2")},
        {"Old[Qty]", unconvertible},
        {"[Qty]", unconvertible},
        {"Gone+1", unconvertible},
        {"\"Gone\"", unchanged},
    });
}

TEST(FormulaRewriter, NeverWritesAReferenceBeyondTheSheet) {
    // Rows shift down 10 and columns right 1, and the sheet ends at row 1048576 and column XFD.
    // A1048566 lands on B1048576, while A1048570 would need 1048580 and XFD would need column
    // 16385, so both fail, in a range as well.
    expectRewrites(withGrid("data", AxisMap::offset(10, 1), AxisMap::offset(1, 1)), {
        {"A1048570", unconvertible},
        {"A1048566", changed("B1048576")},
        {"XFD1", unconvertible},
        {"A1:A1048570", unconvertible},
        {"1048570:1048570", unconvertible},
        {"XFC:XFD", unconvertible},
        {"A1:XFC2", changed("B11:XFD12")},
    });
    // Shifting up 5 sends A3 to row -2, which fails, and A6 to A1.
    expectRewrites(withGrid("data", AxisMap::offset(-5, 1)), {{"A3", unconvertible}, {"A6", changed("A1")}});
    // Kept from base 1048576, row 1 becomes the last row and row 2 would fall past it.
    expectRewrites(withGrid("data", AxisMap::kept({1, 2}, 1'048'576)), {{"A1", changed("A1048576")}, {"A2", unconvertible}});
}
