#include "tools/clean/SharedTextCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

using Corvalen::CleanAnalyzer::SharedTextCache;

TEST(SharedTextCache, HoldsWhatItKeptThroughItsGrowthAndNoMoreThanItsLimit) {
    // Indexes that share low bits, far apart and at the top of the range, kept while the table
    // regrows several times; past the limit nothing more is kept and nothing kept is lost.
    constexpr std::size_t limit = 300;
    SharedTextCache<std::int64_t> cache(limit);
    std::map<std::uint32_t, std::int64_t> kept;
    EXPECT_EQ(cache.find(7), nullptr);
    for (std::uint32_t k = 0; kept.size() < limit + 50; ++k) {
        const std::uint32_t index = k % 3 == 0 ? k * 1024 : k % 3 == 1 ? UINT32_MAX - 1 - k : k;
        const bool held = cache.insert(index, -static_cast<std::int64_t>(index));
        EXPECT_EQ(held, kept.size() < limit) << index;
        kept.emplace(index, held ? -static_cast<std::int64_t>(index) : 0);
    }
    for (const auto& [index, outcome] : kept) {
        const std::int64_t* found = cache.find(index);
        if (outcome == 0 && index != 0) {
            EXPECT_EQ(found, nullptr) << index;
        } else {
            ASSERT_NE(found, nullptr) << index;
            EXPECT_EQ(*found, outcome) << index;
        }
    }
    EXPECT_EQ(cache.find(5 * 1024 + 1), nullptr);
}
