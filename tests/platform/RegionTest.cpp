/*
 * Tests Region's decimal separator and digit grouping for named locales, and the pinned separator
 * that overrides the locale for decimalSeparator() until nullopt releases it.
 */
#include "platform/Region.h"

#include <gtest/gtest.h>

namespace Region = Corvalen::Region;

TEST(Region, DecimalSeparatorFollowsTheLocale) {
    EXPECT_EQ(Region::decimalSeparatorOf("en_US"), ".");
    EXPECT_EQ(Region::decimalSeparatorOf("de_DE"), ",");
    EXPECT_EQ(Region::decimalSeparatorOf("nb_NO"), ",");
    EXPECT_EQ(Region::decimalSeparatorOf("C"), ".");
    EXPECT_EQ(Region::decimalSeparatorOf("POSIX"), ".");
    EXPECT_EQ(Region::decimalSeparatorOf("en_US_POSIX"), ".");
}

TEST(Region, APinnedSeparatorWinsUntilReleased) {
    // The current separator is saved so the test can check that releasing the pin restores it.
    const std::string own = Region::decimalSeparator();
    Region::pinDecimalSeparator(",");
    EXPECT_EQ(Region::decimalSeparator(), ",");
    Region::pinDecimalSeparator(".");
    EXPECT_EQ(Region::decimalSeparator(), ".");
    Region::pinDecimalSeparator(std::nullopt);
    EXPECT_EQ(Region::decimalSeparator(), own);
}

TEST(Region, DigitGroupingFollowsTheLocale) {
    EXPECT_EQ(Region::groupedIntegerOf(20000, "en_US"), "20,000");
    // By these expectations C and POSIX group digits with a comma, just as en_US does.
    EXPECT_EQ(Region::groupedIntegerOf(20000, "C"), "20,000");
    EXPECT_EQ(Region::groupedIntegerOf(20000, "POSIX"), "20,000");
    EXPECT_EQ(Region::groupedIntegerOf(20000, "de_DE"), "20.000");
    // Numbers with fewer than four digits get no separator.
    EXPECT_EQ(Region::groupedIntegerOf(999, "en_US"), "999");
}
