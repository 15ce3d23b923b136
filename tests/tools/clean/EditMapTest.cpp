#include "tools/clean/EditMap.h"

#include "tools/clean/CleanPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace Corvalen;

namespace {

Edit number(double x) { return Edit{CellValue::number(x), std::nullopt, std::nullopt}; }

std::vector<CellKey> keysInOrder(EditMap& edits) {
    std::vector<CellKey> keys;
    edits.finish();
    for (EditMap::Walk w = edits.walk(); w.valid(); w.advance()) keys.push_back(w.key());
    return keys;
}

} // namespace

TEST(EditMap, PositionedAndKeyedCellsAreFoundBeforeAndAfterTheAnalysisEnds) {
    // Cells as a grid holds them, one row out of order.
    const std::vector<Cell> cells = {Cell(3, 1), Cell(3, 4), Cell(1, 2), Cell(2, 16'384)};
    EditMap edits;
    edits.usePositions(cells);
    edits.set(cells[1], number(34));
    edits.set(cellKey(3, 2), number(32)); // a cell the grid does not hold
    edits.set(cells[2], number(12));
    edits.set(cells[3], Edit{CellValue::string("far"), std::string("0.00"), 200'000});
    edits.set(cells[1], number(35)); // replaces, no second record
    EXPECT_EQ(edits.size(), 4U);

    ASSERT_TRUE(edits.find(cells[1]));
    EXPECT_EQ(edits.numberAt(*edits.find(cells[1])), 35);
    EXPECT_FALSE(edits.find(cells[0]));
    EXPECT_EQ(edits.numberAt(*edits.find(cellKey(3, 2))), 32);
    EXPECT_FALSE(edits.find(cellKey(3, 4))); // a positioned cell is not found by key yet

    edits.finish();
    EXPECT_EQ(keysInOrder(edits), (std::vector<CellKey>{cellKey(1, 2), cellKey(2, 16'384), cellKey(3, 2), cellKey(3, 4)}));
    EXPECT_EQ(edits.at(cellKey(3, 4)), number(35));
    EXPECT_EQ(edits.at(cellKey(2, 16'384)), (Edit{CellValue::string("far"), std::string("0.00"), 200'000}));
    EXPECT_FALSE(edits.contains(cellKey(3, 1)));

    // An edit after the end is found with all the others.
    edits.set(cellKey(1, 1), number(11));
    EXPECT_EQ(edits.at(cellKey(3, 4)), number(35));
    EXPECT_EQ(edits.at(cellKey(1, 1)), number(11));
    EXPECT_EQ(keysInOrder(edits).front(), cellKey(1, 1));
}

TEST(EditMap, EveryValueKindAndStyleSourceRoundTrips) {
    EditMap edits;
    const std::vector<Edit> cases = {
        number(-0.125),
        Edit{CellValue::string(""), std::nullopt, 0},
        Edit{CellValue::string("text"), std::string("yyyy-mm-dd"), 131'070},
        Edit{CellValue::boolean(true), std::nullopt, 131'071},
        Edit{CellValue::error("#N/A"), std::string("General"), -1},
        Edit{CellValue::empty(), std::nullopt, 5},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) edits.set(cellKey(1'048'576, static_cast<std::int64_t>(i) + 1), cases[i]);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(edits.at(cellKey(1'048'576, static_cast<std::int64_t>(i) + 1)), cases[i]) << i;
    // A large style source replaced by a small one and back.
    edits.set(cellKey(1, 1), Edit{CellValue::number(1), std::nullopt, 1'000'000});
    edits.set(cellKey(1, 1), Edit{CellValue::number(1), std::nullopt, 7});
    EXPECT_EQ(edits.at(cellKey(1, 1)).styleFrom, std::optional<std::int64_t>(7));
    edits.set(cellKey(1, 1), Edit{CellValue::number(1), std::nullopt, 2'000'000});
    EXPECT_EQ(edits.at(cellKey(1, 1)).styleFrom, std::optional<std::int64_t>(2'000'000));
}

TEST(EditMap, NumbersReadBackToTheSameBits) {
    // Whole numbers, hundredths and ten-thousandths live in the edit's word; the rest beside it.
    const std::vector<double> numbers = {0.0, -0.0, 1.0, -1.0, 2'147'483'647.0, -2'147'483'647.0, 2'147'483'648.0,
                                         21'474'836.47, -21'474'836.48, 0.45, 1234567.5, 0.0001, 0.00015, 0.1 + 0.2,
                                         1.0 / 3.0, 1e300, -1e-310, 123.456789, 45'000.25,
                                         std::numeric_limits<double>::infinity()};
    EditMap edits;
    for (std::size_t i = 0; i < numbers.size(); ++i) edits.set(cellKey(static_cast<std::int64_t>(i) + 1, 1), number(numbers[i]));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double back = edits.at(cellKey(static_cast<std::int64_t>(i) + 1, 1)).value.numberValue();
        EXPECT_EQ(std::memcmp(&back, &numbers[i], sizeof back), 0) << i << ": " << numbers[i] << " read back as " << back;
    }
}

TEST(EditMap, ManyEditsOfAGridOutOfOrderAreWalkedAndFoundByKey) {
    // Rows 300 down to 1, three cells each. Every cell but the middle one of a row is edited in grid
    // order, each with a style source of its own, so that the formats outgrow their short table;
    // then some middle cells, each visited against the grid order, some edited again; and then, for
    // a grid whose steps visit cells out of order too often, every middle cell.
    std::vector<Cell> cells;
    for (std::int32_t row = 300; row >= 1; --row)
        for (std::int32_t col : {2, 5, 700}) cells.emplace_back(row, col);
    for (const std::size_t againstOrder : {5U, 300U}) {
        EditMap edits;
        edits.usePositions(cells);
        std::map<CellKey, Edit> expected;
        for (const Cell& cell : cells) {
            if (cell.col() == 5) continue;
            const Edit edit = cell.col() == 2
                                  ? Edit{CellValue::number(static_cast<double>(cell.row()) / 4), std::nullopt, cell.row()}
                                  : Edit{CellValue::string("r" + std::to_string(cell.row())), std::string("@"), std::nullopt};
            edits.set(cell, edit);
            expected[cellKey(cell.row(), cell.col())] = edit;
        }
        for (std::size_t n = 0; n < againstOrder; ++n) {
            const Cell& cell = cells[cells.size() - 2 - 3 * n];
            edits.set(cell, number(static_cast<double>(n)));
            expected[cellKey(cell.row(), cell.col())] = number(static_cast<double>(n));
            const Cell& again = cells[3 * n];
            edits.set(again, number(-1));
            expected[cellKey(again.row(), again.col())] = number(-1);
        }
        edits.set(cellKey(150, 3), number(7)); // a cell the grid does not hold
        expected[cellKey(150, 3)] = number(7);

        for (const Cell& cell : cells)
            EXPECT_EQ(edits.find(cell).has_value(), expected.contains(cellKey(cell.row(), cell.col())))
                << againstOrder << ": " << cell.row() << "," << cell.col();
        edits.finish();
        std::vector<std::pair<CellKey, Edit>> walked;
        for (const auto& pair : edits) walked.push_back(pair);
        EXPECT_EQ(walked, (std::vector<std::pair<CellKey, Edit>>(expected.begin(), expected.end()))) << againstOrder;
        for (const auto& [key, edit] : expected) EXPECT_EQ(edits.at(key), edit) << keyRow(key) << "," << keyColumn(key);
        EXPECT_FALSE(edits.contains(cellKey(150, 4)));
        EXPECT_FALSE(edits.contains(cellKey(301, 2)));
    }
}
