/*
 * Tests GridMap, which pairs a row AxisMap with a column AxisMap. mapRange moves a range through
 * both axes and yields nullopt when no row or no column survives. isIdentity holds only for two
 * identity axes, so even an empty deletion or a zero offset counts as a real map.
 */
#include "sheet/GridMap.h"

#include <gtest/gtest.h>

using namespace Corvalen;

// Deleting row 1 pulls B2:D9 up one row. Keeping columns 3 and 4 from 1 turns B..D into A..B, and
// a range with no surviving row or column maps to nothing.
TEST(GridMap, MapsRangesThroughBothAxes) {
    struct Case {
        GridMap map;
        const char* in;
        std::optional<CellRange> out;
    } cases[] = {
        {{AxisMap::deleted({1}), AxisMap::identity()}, "B2:D9", A1::parseRange("B1:D8")},
        {{AxisMap::identity(), AxisMap::kept({3, 4}, 1)}, "B2:D9", A1::parseRange("A2:B9")},
        {{AxisMap::kept({5}, 1), AxisMap::identity()}, "B2:D4", std::nullopt},      // no row survives
        {{AxisMap::identity(), AxisMap::deleted({2, 3, 4})}, "B2:D4", std::nullopt}, // no column survives
        // A row table, and a column offset that clips the span's first column.
        {{AxisMap::table({{1, 2}, {2, 3}}), AxisMap::offset(-1, 3)}, "B1:C2", A1::parseRange("B2:B3")},
        {{}, "C3", A1::parseRange("C3")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.map.mapRange(*A1::parseRange(c.in)), c.out) << c.in;
}

TEST(GridMap, OnlyTwoIdentityAxesAreIdentity) {
    EXPECT_TRUE(GridMap{}.isIdentity());
    EXPECT_FALSE((GridMap{AxisMap::identity(), AxisMap::deleted({})}).isIdentity());
    EXPECT_FALSE((GridMap{AxisMap::offset(0, 1), AxisMap::identity()}).isIdentity());
}
