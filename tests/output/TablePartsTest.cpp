/*
 * Tests rewriteTablePart and rewriteTableDescendants, which carry a table definition into the
 * output. The table gets a new id and an optional new name, and its ref follows the sheet's
 * GridMap of row and column moves. When the grid moves, the autoFilter ref is recomputed and its
 * filter columns are dropped. Differential style ids are remapped through a StyleMap, and formulas
 * are adjusted through a FormulaContext. The helper rewrite returns no root when the table is
 * given up. That happens when the grid removes or reorders a column, removes the header row or
 * pushes the range off the sheet, or when the ref or XML cannot be read.
 */
#include "output/TableParts.h"

#include "platform/UnicodeText.h"
#include "workbook/StyleMap.h"
#include "workbook/StyleMerger.h"
#include "support/XMLDeclaration.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::PartRewriters;

namespace {

using Corvalen::TestSupport::declaration;

// Style book from a styleSheet root wrapped around the given inner XML, with a default theme.
std::shared_ptr<StyleBook> book(const std::string& inner) {
    return StyleBook::load("<styleSheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>" + inner +
                               "</styleSheet>",
                           Theme(), "s");
}

// A four-column table named Sales whose autoFilter holds two filterColumns and a sortState.
// rootAttrs is appended to the root's attributes, as in totalsRowCount="1".
std::string tablePart(const std::string& rootAttrs, const std::string& ref = "A1:D10") {
    return "<table xmlns=\"m\" id=\"3\" name=\"Sales\" displayName=\"Sales\" ref=\"" + ref + "\"" + rootAttrs +
           "><autoFilter ref=\"A1:D9\"><filterColumn colId=\"0\"><filters><filter val=\"a\"/></filters>"
           "</filterColumn><filterColumn colId=\"2\"/><sortState ref=\"A2:D9\"/></autoFilter>"
           "<tableColumns count=\"4\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"B\"/>"
           "<tableColumn id=\"3\" name=\"C\"/><tableColumn id=\"4\" name=\"D\"/></tableColumns>"
           "<tableStyleInfo name=\"TableStyleMedium2\"/></table>";
}

struct Rewrite {
    std::optional<XElement> root; // none when the table was not kept
};

// Calls rewriteTablePart with new id 12 and sheet Sheet1. A kept table must start with an XML
// declaration and is parsed back for inspection.
Rewrite rewrite(const std::string& bytes, const GridMap& grid, StyleMap& styles, const FormulaContext& context = {},
                std::optional<std::string_view> newName = std::nullopt) {
    const std::optional<std::string> out =
        rewriteTablePart(bytes, 12, newName, styles, context, "Sheet1", grid, "table");
    if (!out) return {};
    EXPECT_TRUE(out->starts_with(declaration));
    return {XElement::parse(*out, "out")};
}

TEST(TableParts, TheRangeFollowsTheGridOrTheTableIsGivenUp) {
    StyleMap styles(book(""));
    // Deleting rows 5 and 6 from A1:D10 leaves rows 1 to 8, so the ref becomes A1:D8. The
    // rejection rows cover a deleted or unkept header row 1, any removed or reordered column, no
    // surviving column, rows pushed past row 1,048,576, an unreadable ref and a column past XFD.
    struct Case {
        std::string name;
        std::string attrs;
        std::string ref;
        GridMap grid;
        // Expected table ref, or none when the table must be given up.
        std::optional<std::string> newRef;
        // Expected autoFilter ref: the table range less its totals row. For example, A1:D8 with
        // one totals row gives A1:D7. A count of x cuts one row as a count of 1 does, and a
        // one-row table stays A1:D1.
        std::string filterRef = "";
    } cases[] = {
        {"rows removed inside, one totals row", " totalsRowCount=\"1\"", "A1:D10", {AxisMap::deleted({5, 6}), {}},
         "A1:D8", "A1:D7"},
        {"no totals row", "", "A1:D10", {AxisMap::deleted({5, 6}), {}}, "A1:D8", "A1:D8"},
        {"totals row count 0", " totalsRowCount=\"0\"", "A1:D10", {AxisMap::deleted({5, 6}), {}}, "A1:D8", "A1:D8"},
        {"totals row count not a number", " totalsRowCount=\"x\"", "A1:D10", {AxisMap::deleted({5}), {}}, "A1:D9",
         "A1:D8"},
        {"last rows removed", "", "A1:D10", {AxisMap::deleted({9, 10, 11}), {}}, "A1:D8", "A1:D8"},
        {"columns before the table removed", "", "C3:F10", {{}, AxisMap::deleted({1, 2})}, "A3:D10", "A3:D10"},
        {"moved down", " totalsRowCount=\"1\"", "A1:D10", {AxisMap::offset(5, 1), {}}, "A6:D15", "A6:D14"},
        {"one row with a totals row", " totalsRowCount=\"1\"", "A1:D1", {AxisMap::deleted({7}), {}}, "A1:D1",
         "A1:D1"},
        {"header row removed", "", "A1:D10", {AxisMap::deleted({1}), {}}, std::nullopt},
        {"header row filtered out", "", "A2:D10", {AxisMap::kept({1, 3, 4}, 1), {}}, std::nullopt},
        {"inner column removed", "", "A1:D10", {{}, AxisMap::deleted({2})}, std::nullopt},
        {"first column removed", "", "A1:D10", {{}, AxisMap::deleted({1})}, std::nullopt},
        {"columns reordered", "", "A1:D10", {{}, AxisMap::table({{1, 2}, {2, 1}, {3, 3}, {4, 4}})}, std::nullopt},
        {"no column survives", "", "A1:D10", {{}, AxisMap::kept({}, 1)}, std::nullopt},
        {"pushed beyond the last row", "", "A1:D10", {AxisMap::offset(1048570, 1), {}}, std::nullopt},
        {"malformed ref", "", "A1:", {AxisMap::deleted({20}), {}}, std::nullopt},
        {"column beyond XFD", "", "A1:XFE3", {AxisMap::deleted({20}), {}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rewrite r = rewrite(tablePart(c.attrs, c.ref), c.grid, styles);
        // The table is kept exactly when a new ref is expected.
        ASSERT_EQ(r.root.has_value(), c.newRef.has_value());
        if (!r.root) continue;
        EXPECT_EQ(r.root->attr("ref"), c.newRef);
        const XElement filter = *r.root->child("autoFilter");
        EXPECT_EQ(filter.attr("ref"), c.filterRef);
        // Filter column settings are gone in every case of this table.
        EXPECT_TRUE(filter.children("filterColumn").empty());
        EXPECT_EQ(filter.child("sortState")->attr("ref"), "A2:D9"); // other ranges stay
    }
}

TEST(TableParts, ATableWithoutRefIsGivenUpOnlyWhenTheGridMoves) {
    StyleMap styles(book(""));
    const std::string bytes = "<table id=\"1\" name=\"T\"/>";
    // A table with no ref is given up once any row or column moves, and kept under the identity
    // grid.
    EXPECT_FALSE(rewrite(bytes, {AxisMap::deleted({2}), {}}, styles).root);
    EXPECT_TRUE(rewrite(bytes, GridMap{}, styles).root);
    EXPECT_FALSE(rewrite("<table ref='A1:B2'>", GridMap{}, styles).root); // does not parse
}

TEST(TableParts, UnderTheIdentityGridOnlyIdNameStylesAndFormulasChange) {
    // Source dxf 0 is italic and dxf 1 is bold; the custom style Mine uses dxf 0.
    auto source = book("<dxfs><dxf><font><i/></font></dxf><dxf><font><b/></font></dxf></dxfs>"
                       "<tableStyles count='1'><tableStyle name='Mine'><tableStyleElement type='wholeTable' dxfId='0'/>"
                       "</tableStyle></tableStyles>");
    // The output already holds bold as dxf 0.
    auto dest = book("<dxfs><dxf><font><b/></font></dxf></dxfs>");
    StyleMerger merger(dest);
    // Source bold matches output dxf 0, and source italic is added as dxf 1. So headerRowDxfId 0
    // becomes 1 and dataDxfId 1 becomes 0. "+1" reads as 1 and becomes 0. Empty or non-numeric ids
    // such as x and z stay as written.
    StyleMap styles(source, merger);
    FormulaContext context;
    // References to sheet Other, matched by case-insensitive key, become 'Renamed', quoted in the
    // output.
    context.renames[UnicodeText::caseInsensitiveKey("Other")] = "Renamed";
    const std::string bytes =
        "<x:table xmlns:x=\"m\" id=\"3\" name=\"Sales\" displayName=\"Sales\" ref=\"A1:D10\" headerRowDxfId=\"0\" "
        "dataDxfId=\"1\" totalsRowDxfId=\"\" headerRowBorderDxfId=\"+1\" tableBorderDxfId=\"x\" "
        "totalsRowBorderDxfId=\"0\" headerRowCellStyle=\"7\" dataCellStyle=\"1\">"
        "<x:autoFilter ref=\"A1:D10\"><x:filterColumn colId=\"1\"/></x:autoFilter><x:tableColumns count=\"2\">"
        "<x:tableColumn id=\"1\" name=\"A\" dataDxfId=\"0\" headerRowDxfId=\"1\" totalsRowDxfId=\"z\" "
        "tableBorderDxfId=\"0\" headerRowCellStyle=\"1\">"
        "<x:calculatedColumnFormula array=\"1\">Other!A1&lt;2</x:calculatedColumnFormula></x:tableColumn>"
        "<x:tableColumn id=\"2\" name=\"B\"><x:totalsRowFormula>SUBTOTAL(109,Other!B:B)</x:totalsRowFormula>"
        "<x:calculatedColumnFormula>[@A]*2</x:calculatedColumnFormula></x:tableColumn></x:tableColumns>"
        "<x:tableStyleInfo name=\"Mine\" showRowStripes=\"1\"/></x:table>";
    // Under the identity grid with new name Sales_2, the id becomes 12 and name and displayName
    // both take the new name. The ref, the autoFilter with its filterColumn, the cell style names
    // and [@A] stay unchanged.
    const Rewrite r = rewrite(bytes, GridMap{}, styles, context, "Sales_2");
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.root->xmlData(),
              "<x:table xmlns:x=\"m\" id=\"12\" name=\"Sales_2\" displayName=\"Sales_2\" ref=\"A1:D10\" "
              "headerRowDxfId=\"1\" dataDxfId=\"0\" totalsRowDxfId=\"\" headerRowBorderDxfId=\"0\" "
              "tableBorderDxfId=\"x\" totalsRowBorderDxfId=\"1\" headerRowCellStyle=\"7\" dataCellStyle=\"1\">"
              "<x:autoFilter ref=\"A1:D10\"><x:filterColumn colId=\"1\"/></x:autoFilter><x:tableColumns count=\"2\">"
              "<x:tableColumn id=\"1\" name=\"A\" dataDxfId=\"1\" headerRowDxfId=\"0\" totalsRowDxfId=\"z\" "
              "tableBorderDxfId=\"0\" headerRowCellStyle=\"1\">"
              "<x:calculatedColumnFormula array=\"1\">'Renamed'!A1&lt;2</x:calculatedColumnFormula></x:tableColumn>"
              "<x:tableColumn id=\"2\" name=\"B\"><x:totalsRowFormula>SUBTOTAL(109,'Renamed'!B:B)</x:totalsRowFormula>"
              "<x:calculatedColumnFormula>[@A]*2</x:calculatedColumnFormula></x:tableColumn></x:tableColumns>"
              "<x:tableStyleInfo name=\"Mine\" showRowStripes=\"1\"/></x:table>");
    // The custom table style came along into the output's style sheet.
    const std::optional<XElement> styles2 = dest->root().child("tableStyles");
    ASSERT_TRUE(styles2);
    ASSERT_EQ(styles2->children("tableStyle").size(), 1u);
    // Table style names are kept, so tableStyleInfo still finds Mine.
    EXPECT_EQ(styles2->child("tableStyle")->attr("name"), "Mine");
}

TEST(TableParts, FormulasMoveWithTheirSheetAndUnconvertibleOnesStay) {
    StyleMap styles(book(""));
    FormulaContext context;
    // Sheet1's grid deletes row 2, so references below it move up one: A5 becomes A4.
    context.gridMaps[UnicodeText::caseInsensitiveKey("Sheet1")] = {AxisMap::deleted({2}), {}};
    // References to Gone are left as written.
    context.unavailable.insert(UnicodeText::caseInsensitiveKey("Gone"));
    XElement root = XElement::parse("<table><tableColumns><tableColumn><calculatedColumnFormula>A5&gt;B5"
                                    "</calculatedColumnFormula><totalsRowFormula>Gone!A1</totalsRowFormula>"
                                    "</tableColumn></tableColumns></table>",
                                    "t");
    // The sheet is passed as sheet1, and the lookup goes by case-insensitive key, so the Sheet1
    // grid applies.
    rewriteTableDescendants(root, styles, "sheet1", context);
    EXPECT_EQ(root.xmlData(), "<table><tableColumns><tableColumn><calculatedColumnFormula>A4&gt;B4"
                              "</calculatedColumnFormula><totalsRowFormula>Gone!A1</totalsRowFormula>"
                              "</tableColumn></tableColumns></table>");
}

} // namespace
