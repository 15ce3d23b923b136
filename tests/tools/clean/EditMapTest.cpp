#include "tools/clean/EditMap.h"

#include "tools/clean/CleanPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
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
