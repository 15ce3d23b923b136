/*
 * Exercises the step that turns a planned Edit into a written cell: applyEdit for single cells,
 * cleanHook for cells passed through a hook state, and extraCells for planned cells that do not
 * exist yet. Every test uses a Merger, whose StyleMerger starts from a copy of a CleanBook's
 * styles. New number formats therefore become new xfs in the merger's destination styles, where
 * the tests can inspect them.
 */
#include "tools/clean/CleanEdits.h"

#include "tools/clean/CleanBook.h"
#include "workbook/StyleBook.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace CA = Corvalen::CleanAnalyzer;

namespace {

// formats is built from merger, so merger must be declared before it and is therefore constructed
// first.
struct Merger {
    CleanBook book{{row(1, {inlineCell("A1", "x")})}};
    StyleMerger merger{book.workbook->styles()->copy()};
    CA::DerivedFormats formats{merger};

    // Follows the xf to its numFmtId and then to a format code; returns nullopt when the xf or the
    // attribute is absent.
    std::optional<std::string> numFmtOf(std::int64_t xf) const {
        const auto element = merger.dest().xf(xf);
        if (!element) return std::nullopt;
        const auto id = element->attr("numFmtId");
        if (!id) return std::nullopt;
        return merger.dest().formatCode(std::stoll(*id));
    }
    // Lets tests check that a derived xf kept the fill of its base xf.
    std::optional<std::string> fillOf(std::int64_t xf) const { return merger.dest().xf(xf)->attr("fillId"); }
};

// A formula cell at B4 with a cached result, used as the starting point that applyEdit and
// cleanHook must handle.
Cell formulaCellWithResult() {
    Cell cell(4, 2);
    CellFormula f;
    f.text = "A1*2";
    cell.setFormula(f);
    cell.v = "2";
    return cell;
}

} // namespace

TEST(CleanEdits, EachValueKindIsWrittenWithoutFormulaOrInlineText) {
    Merger m;
    struct Case { CellValue value; std::uint8_t tcode; std::optional<std::string> v; std::optional<std::string> newString; };
    const std::vector<Case> cases = {
        {CellValue::number(2.5), Cell::typeNone, "2.5", std::nullopt},
        {CellValue::string("Anna Berg"), Cell::typeInlineString, "Anna Berg", std::nullopt},
        {CellValue::boolean(true), Cell::typeBool, "1", std::nullopt},
        {CellValue::error("#N/A"), Cell::typeError, "#N/A", std::nullopt},
        {CellValue::empty(), Cell::typeNone, std::nullopt, std::nullopt},
    };
    // Each case starts from a formula cell that also carries an inline rich-text body and the
    // filled style, so the checks show that the formula and the body are replaced while the style
    // is kept.
    for (const Case& c : cases) {
        Cell cell = formulaCellWithResult();
        cell.setTypeAttribute("inlineStr");
        cell.setInlineRaw(std::string("<is><r><t>a</t></r></is>"));
        cell.styleS = xfFilled;
        CA::applyEdit(Edit{c.value, std::nullopt, std::nullopt}, cell, m.formats);
        EXPECT_EQ(cell.formula(), nullptr);
        EXPECT_FALSE(cell.ext && cell.ext->inlineRaw) << c.value.text(); // the stored markup is gone
        EXPECT_EQ(cell.tcode, c.tcode) << c.value.text();
        EXPECT_EQ(cell.v.has_value() ? std::optional<std::string>(std::string(cell.v.view())) : std::nullopt, c.v);
        EXPECT_EQ(cell.newString() ? std::optional<std::string>(std::string(*cell.newString())) : std::nullopt,
                  c.newString);
        // The cell's own style survives every kind of value.
        EXPECT_EQ(cell.styleS, xfFilled);
    }
}

TEST(CleanEdits, StyleSourceOnlyForDefaultCellsAndNumberFormatsKeepTheRest) {
    Merger m;
    // The third Edit field supplies a style only for a cell still on style 0; a cell with its own
    // style keeps it.
    Cell plain(2, 1);
    CA::applyEdit(Edit{CellValue::string("x"), std::nullopt, xfFilled}, plain, m.formats);
    EXPECT_EQ(plain.styleS, xfFilled);
    Cell styled(2, 2);
    styled.styleS = xfText;
    CA::applyEdit(Edit{CellValue::string("x"), std::nullopt, xfFilled}, styled, m.formats);
    EXPECT_EQ(styled.styleS, xfText);

    Cell dated(3, 1);
    dated.styleS = xfFilled;
    // A number format on the edit makes a new xf from the cell's xf, so the fill stays and only
    // the format changes.
    CA::applyEdit(Edit{CellValue::number(46106), std::string("yyyy-mm-dd"), std::nullopt}, dated, m.formats);
    EXPECT_NE(dated.styleS, xfFilled);
    EXPECT_EQ(m.numFmtOf(dated.styleS), std::optional<std::string>("yyyy-mm-dd"));
    EXPECT_EQ(m.fillOf(dated.styleS), m.fillOf(xfFilled));
    Cell again(4, 1);
    again.styleS = xfFilled;
    CA::applyEdit(Edit{CellValue::number(1), std::string("yyyy-mm-dd"), std::nullopt}, again, m.formats);
    // A second cell with the same base xf and the same format reuses the xf made for the first.
    EXPECT_EQ(again.styleS, dated.styleS);
}

TEST(CleanEdits, HookAppliesEditsAndReformatsOnlyPlainDateNumbers) {
    Merger m;
    CleanOptions options;
    EditMap edits;
    edits.set(cellKey(5, 1), Edit{CellValue::string("edited"), std::nullopt, std::nullopt});
    // The table spans A8:B10 with one header row, so row 8 is a table header and row 9 a body row.
    CA::CleanHookState state(true, options, m.book.workbook->styles()->dateKinds(),
                             {TableRange{CellRange(8, 1, 10, 2), 1, 0, {}}}, m.merger);
    state.edits = edits;
    auto run = [&](Cell cell) {
        EXPECT_TRUE(CA::cleanHook(state, cell));
        return cell;
    };
    auto numberAt = [](std::int32_t r, std::int32_t c, std::string v, std::int32_t style) {
        Cell cell(r, c);
        cell.v = v;
        cell.styleS = style;
        return cell;
    };
    // A planned edit wins over the cell's number and writes inline text.
    const Cell edited = run(numberAt(5, 1, "1", 0));
    EXPECT_EQ(edited.tcode, Cell::typeInlineString);
    EXPECT_EQ(std::string(edited.v.view()), "edited");
    // A whole-day serial gets the default date format; a fractional part adds the time to the
    // format, and the serial itself is unchanged.
    const Cell whole = run(numberAt(6, 1, "46106", xfDayMonth));
    EXPECT_EQ(m.numFmtOf(whole.styleS), std::optional<std::string>("yyyy-mm-dd"));
    const Cell withTime = run(numberAt(6, 2, "46106.5", xfDate));
    EXPECT_EQ(m.numFmtOf(withTime.styleS), std::optional<std::string>("yyyy-mm-dd hh:mm:ss"));
    EXPECT_EQ(std::string(withTime.v.view()), "46106.5");
    // Time-only formats, the header row, table headers and formula cells keep their style; only
    // the plain date number in the table body is reformatted.
    EXPECT_EQ(run(numberAt(6, 3, "0.5", xfTime)).styleS, xfTime);
    EXPECT_EQ(run(numberAt(1, 1, "46106", xfDate)).styleS, xfDate);  // header row
    EXPECT_EQ(run(numberAt(8, 1, "46106", xfDate)).styleS, xfDate);  // table header
    EXPECT_EQ(run(numberAt(9, 1, "46106", xfDate)).styleS != xfDate, true);
    Cell formula = formulaCellWithResult();
    formula.styleS = xfDate;
    EXPECT_EQ(run(formula).styleS, xfDate);
}

TEST(CleanEdits, ExtraCellsAreMadeForMissingKeysWithEdits) {
    Merger m;
    CleanPlan plan;
    plan.edits.set(cellKey(3, 1), Edit{CellValue::string("North"), std::nullopt, xfFilled});
    plan.edits.set(cellKey(4, 2), Edit{CellValue::number(7), std::nullopt, std::nullopt});
    // (9, 9) is missing but has no edit, so only two cells come back, grouped by row and then by
    // column.
    plan.missing = {cellKey(3, 1), cellKey(4, 2), cellKey(9, 9)};
    const auto cells = CA::extraCells(plan, m.formats);
    ASSERT_EQ(cells.size(), 2U);
    const Cell& north = cells.at(3).at(1);
    EXPECT_EQ(north.styleS, xfFilled);
    EXPECT_EQ(north.tcode, Cell::typeInlineString);
    EXPECT_EQ(std::string(north.v.view()), "North");
    EXPECT_EQ(north.row(), 3);
    const Cell& seven = cells.at(4).at(2);
    EXPECT_EQ(seven.styleS, 0);
    EXPECT_EQ(std::string(seven.v.view()), "7");
}

TEST(CleanEdits, HookFindsEditsWhateverOrderCellsArriveIn) {
    Merger m;
    // The edit lookup must not depend on cells arriving in key order.
    CA::CleanHookState state(false, CleanOptions{}, {}, {}, m.merger);
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{2, 1}, {2, 3}, {3, 2}, {5, 5}})
        state.edits.set(cellKey(r, c), Edit{CellValue::number(r * 10 + c), std::nullopt, std::nullopt});
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{3, 2}, {2, 1}, {2, 2}, {2, 3}, {4, 1}, {5, 5}, {1, 1}}) {
        Cell cell(r, c);
        cell.v = "0";
        EXPECT_TRUE(CA::cleanHook(state, cell));
        const bool edited = state.edits.contains(cellKey(r, c));
        // Edited cells get r * 10 + c, such as 32 for (3, 2); cells without an edit keep "0".
        EXPECT_EQ(std::string(cell.v.view()), edited ? std::to_string(r * 10 + c) : "0") << r << "," << c;
    }
}
