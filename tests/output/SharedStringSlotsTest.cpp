#include "output/SharedStringSlots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

using namespace Corvalen;

namespace {

// Scattered indices of a table of `count` strings, each at most once (a step coprime with count).
std::size_t scattered(std::size_t k, std::size_t count) { return (k * 7'919 + 13) % count; }

} // namespace

// Slots read back as set, also across the hash table's growth and its change into an array, and
// indices never set read as none, for a small table, a large one used in part and one used whole.
TEST(SharedStringSlots, EverySlotReadsBackAsSetAndNoOtherIsSet) {
    struct Case {
        std::size_t count, used;
    };
    for (const Case c : {Case{10, 10}, Case{65'537, 3}, Case{1'000'003, 40'000}, Case{1'000'003, 400'000}}) {
        SCOPED_TRACE(std::to_string(c.count) + " strings, " + std::to_string(c.used) + " used");
        SharedStringSlots slots;
        EXPECT_FALSE(slots.isReady());
        slots.reset(c.count);
        ASSERT_TRUE(slots.isReady());
        std::map<std::size_t, std::int32_t> expected;
        for (std::size_t k = 0; k < c.used; ++k) {
            const std::size_t index = scattered(k, c.count);
            const auto slot = static_cast<std::int32_t>(k % 3 == 2 ? -2 : k);
            slots.set(index, slot);
            expected[index] = slot;
        }
        slots.set(scattered(0, c.count), 77); // set again: replaced
        expected[scattered(0, c.count)] = 77;
        for (const auto& [index, slot] : expected) ASSERT_EQ(slots.get(index), slot) << index;
        std::size_t unset = 0;
        for (std::size_t index = 0; index < c.count && unset < 100'000; ++index)
            if (!expected.contains(index)) {
                ASSERT_EQ(slots.get(index), SharedStringSlots::none) << index;
                ++unset;
            }
        slots.reset(c.count);
        EXPECT_EQ(slots.get(scattered(0, c.count)), SharedStringSlots::none) << "reset forgets";
    }
}

// An output that uses a few of a large source table's strings holds slots for those, not for the
// whole table; one that uses most of them never holds more than the array would.
TEST(SharedStringSlots, SlotsOfALargeTableGrowWithTheStringsUsed) {
    const std::size_t count = 1'000'000, array = count * sizeof(std::int32_t);
    SharedStringSlots slots;
    slots.reset(count);
    for (std::size_t k = 0; k < 5'000; ++k) slots.set(scattered(k, count), static_cast<std::int32_t>(k));
    EXPECT_LE(slots.heldBytes(), array / 20);
    for (std::size_t k = 5'000; k < count; ++k) {
        slots.set(scattered(k, count), static_cast<std::int32_t>(k));
        if (k % 50'000 == 0) ASSERT_LE(slots.heldBytes(), array) << k;
    }
    EXPECT_EQ(slots.heldBytes(), array);
    EXPECT_EQ(slots.get(scattered(123'456, count)), 123'456);
}
