/*
 * Tests AxisMap, built by kept, deleted, offset, table and identity. Most cases go through
 * expectMaps, which checks map, mapNearest, mapSpan, mapSpanStrict and survivingCount against
 * expected results, with nullopt meaning no place in the target. Further tests cover lookups in
 * any order and on copies, the kind queries, the walk limits of table maps, and sums that overflow
 * int64.
 */
#include "sheet/AxisMap.h"

#include <gtest/gtest.h>

#include <limits>

using Corvalen::AxisMap;
using Span = AxisMap::Span;
using std::nullopt;
using std::optional;

namespace {

// One lookup and its expected result; out is nullopt when the index has no place in the target.
struct MapCase {
    std::int64_t in;
    optional<std::int64_t> out;
};

struct SpanCase {
    std::int64_t lo, hi;
    optional<Span> out;
};

// Each list is checked on its own, and every failure names the call and its arguments.
void expectMaps(const AxisMap& m, std::initializer_list<MapCase> map, std::initializer_list<MapCase> nearest,
                std::initializer_list<SpanCase> spans, std::initializer_list<SpanCase> strict,
                std::initializer_list<std::pair<std::int64_t, std::int64_t>> counts) {
    for (const auto& c : map) EXPECT_EQ(m.map(c.in), c.out) << "map " << c.in;
    for (const auto& c : nearest) EXPECT_EQ(m.mapNearest(c.in), c.out) << "mapNearest " << c.in;
    for (const auto& c : spans) EXPECT_EQ(m.mapSpan(c.lo, c.hi), c.out) << "mapSpan " << c.lo << "..." << c.hi;
    for (const auto& c : strict)
        EXPECT_EQ(m.mapSpanStrict(c.lo, c.hi), c.out) << "mapSpanStrict " << c.lo << "..." << c.hi;
    for (const auto& [n, count] : counts) EXPECT_EQ(m.survivingCount(n), count) << "survivingCount " << n;
}

} // namespace

TEST(AxisMap, KeptListNumbersTheSurvivorsFromItsBase) {
    // Kept {2,5,6} from base 1 numbers 2, 5 and 6 as 1, 2 and 3. A dropped 3 finds the next
    // survivor, 5, and gives 2; 7, past the end, gives the last, 3. mapSpan(3,6) spans the
    // survivors 5 and 6, giving 2...3. mapSpanStrict(2,5) fails because 3 and 4 inside it are
    // dropped.
    expectMaps(AxisMap::kept({2, 5, 6}, 1),
               {{5, 2}, {3, nullopt}, {2, 1}, {6, 3}},
               {{3, 2}, {7, 3}, {1, 1}},
               {{3, 6, Span{2, 3}}, {3, 4, nullopt}, {1, 100, Span{1, 3}}},
               {{5, 6, Span{2, 3}}, {2, 5, nullopt}, {3, 6, nullopt}, {2, 2, Span{1, 1}}},
               {{5, 2}, {1, 0}, {100, 3}});
    // With base 10, index 6 is the third survivor, so it maps to 10 + 2 = 12.
    EXPECT_EQ(AxisMap::kept({2, 5, 6}, 10).map(6), 12);
    EXPECT_EQ(AxisMap::kept({2, 5, 6}, 10).survivingCount(5), 2); // base plays no part
}

TEST(AxisMap, KeptListLookupsInAnyOrderFindTheirOwnPositions) {
    // In order, the same again, backwards, across gaps, to either end, and indices it does not
    // hold between and around the ones it does; a copy starts from where the original was.
    const AxisMap m = AxisMap::kept({3, 4, 5, 9, 10, 20}, 1);
    // Index 4 comes twice in a row, 11 and 21 are not held, and 2 and 6 lie just outside and
    // between the held indices.
    const std::vector<MapCase> lookups = {{3, 1},  {4, 2},  {4, 2},       {5, 3},       {9, 4},       {10, 5},
                                          {20, 6}, {10, 5}, {11, nullopt}, {21, nullopt}, {3, 1},      {5, 3},
                                          {4, 2},  {20, 6}, {2, nullopt}, {6, nullopt}, {9, 4},       {3, 1}};
    for (std::size_t k = 0; k < lookups.size(); ++k) EXPECT_EQ(m.map(lookups[k].in), lookups[k].out) << k;
    // The copy is asked for 4, 1 and 20 again.
    const AxisMap copy = m;
    EXPECT_EQ(copy.map(4), 2);
    EXPECT_EQ(copy.map(1), nullopt);
    EXPECT_EQ(copy.map(20), 6);
}

TEST(AxisMap, EmptyKeptListKeepsNothing) {
    // An empty list maps nothing, has no nearest survivor, no spans, and counts 0 survivors up to
    // 10.
    expectMaps(AxisMap::kept({}, 1), {{1, nullopt}}, {{1, nullopt}}, {{1, 9, nullopt}}, {{1, 1, nullopt}},
               {{10, 0}});
}

TEST(AxisMap, DeletedListMovesTheRestUp) {
    // Deleting 3 and 4 moves 5 up to 3. A deleted 3 or 4 takes its nearest from 5, giving 3.
    // mapSpan(4,9) keeps 5...9, giving 3...7, and survivingCount(10) is 10 - 2 = 8.
    expectMaps(AxisMap::deleted({3, 4}),
               {{2, 2}, {3, nullopt}, {4, nullopt}, {5, 3}},
               {{3, 3}, {4, 3}, {2, 2}},
               {{3, 4, nullopt}, {2, 5, Span{2, 3}}, {4, 9, Span{3, 7}}},
               {{2, 5, Span{2, 3}}, {3, 4, nullopt}}, // strict equals mapSpan off a kept map
               {{10, 8}, {3, 2}, {2, 2}});
    // The deleted 1 takes its nearest from 2, which moves up to 1.
    EXPECT_EQ(AxisMap::deleted({1}).mapNearest(1), 1); // never below 1
}

TEST(AxisMap, OffsetMovesFromItsFirstIndex) {
    // offset(-9, 11) maps only from 11 up, adding -9: 11 gives 2 and 20 gives 11, while 10 has no
    // place. mapNearest(4) gives 2, the first mapped index, and survivingCount(20) is 10, for
    // 11...20.
    expectMaps(AxisMap::offset(-9, 11),
               {{10, nullopt}, {11, 2}, {20, 11}},
               {{4, 2}, {12, 3}},
               {{5, 20, Span{2, 11}}, {5, 10, nullopt}, {11, 11, Span{2, 2}}},
               {{5, 20, Span{2, 11}}},
               {{20, 10}, {5, 0}, {10, 0}, {11, 1}});
    // Only indices 1...n are counted, even when the map starts below 1.
    EXPECT_EQ(AxisMap::offset(5, 0).survivingCount(10), 10);
    EXPECT_EQ(AxisMap::offset(5, -3).survivingCount(10), 10);
}

TEST(AxisMap, TableMapsOnlyItsKeysAndConsecutiveRuns) {
    // A table maps only its keys, with no nearest search. A span maps only when its keys run to
    // consecutive targets: 1...2 gives 3...4, while 2...3 would give 4 and 1. survivingCount
    // counts keys from 1 to n: 2 up to 2, none up to 0 or -4, all 3 up to 10.
    expectMaps(AxisMap::table({{1, 3}, {2, 4}, {3, 1}}),
               {{3, 1}, {1, 3}, {4, nullopt}},
               {{3, 1}, {4, nullopt}}, // no nearest search
               {{1, 2, Span{3, 4}}, {2, 3, nullopt}, {1, 3, nullopt}, {3, 3, Span{1, 1}}, {3, 4, nullopt}},
               {{1, 2, Span{3, 4}}, {2, 3, nullopt}},
               {{2, 2}, {0, 0}, {-4, 0}, {10, 3}});
    EXPECT_EQ(AxisMap::table({}).mapSpan(1, 1), nullopt);
}

TEST(AxisMap, TableRefusesWideSpansBeforeAnyLookup) {
    std::unordered_map<std::int64_t, std::int64_t> pairs;
    // The 30,000 keys map index i to i + 100.
    for (std::int64_t i = 1; i <= 30'000; ++i) pairs[i] = i + 100;
    const auto m = AxisMap::table(pairs);
    // A span is walked index by index and refused past 20,000 indices, so 1...20,001 fails before
    // any key is looked up.
    EXPECT_EQ(m.mapSpan(1, 20'000), (Span{101, 20'100}));   // 20,000 indices are walked
    EXPECT_EQ(m.mapSpan(1, 20'001), nullopt);                // 20,001 are not
    EXPECT_EQ(m.mapSpanStrict(1, 20'001), nullopt);
    EXPECT_EQ(m.survivingCount(1'000'000), 30'000);
    // At most 100,000 indices are probed.
    EXPECT_EQ(AxisMap::table({{5, 1}, {100'001, 2}}).survivingCount(200'000), 1);
}

TEST(AxisMap, IdentityReturnsItsInput) {
    // Identity passes through any index, including 1,048,576, and each span.
    expectMaps(AxisMap::identity(), {{7, 7}, {1'048'576, 1'048'576}}, {{7, 7}}, {{3, 9, Span{3, 9}}},
               {{3, 9, Span{3, 9}}}, {{12, 12}});
}

TEST(AxisMap, KindQueries) {
    // Each row gives the expected answer to the three kind queries for one constructor; only kept
    // answers isKept, and kept, table and offset all answer isKeptTableOrOffset.
    struct Case {
        AxisMap map;
        bool kept, keptTableOrOffset, identity;
    } cases[] = {
        {AxisMap::kept({1}, 1), true, true, false},
        {AxisMap::table({{1, 1}}), false, true, false},
        {AxisMap::offset(0, 1), false, true, false},
        {AxisMap::deleted({}), false, false, false}, // keeps everything, yet is no identity
        {AxisMap::identity(), false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.map.isKept(), c.kept);
        EXPECT_EQ(c.map.isKeptTableOrOffset(), c.keptTableOrOffset);
        EXPECT_EQ(c.map.isIdentity(), c.identity);
    }
}

// offset(max, 1) sends 5 to max + 4, past int64, so no place; kept from base max sends the second
// survivor, 2, to max + 1.
TEST(AxisMap, SumsThatOverflowDoNotSurvive) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(AxisMap::offset(big, 1).map(5), nullopt);
    EXPECT_EQ(AxisMap::offset(big, 1).mapSpan(1, 2), nullopt);
    EXPECT_EQ(AxisMap::kept({1, 2}, big).map(2), nullopt);
    EXPECT_EQ(AxisMap::table({{1, big}, {2, big}}).mapSpan(1, 2), nullopt);
}
