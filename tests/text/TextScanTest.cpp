#include "text/TextScan.h"

#include <gtest/gtest.h>
#include <string>

using namespace Corvalen;

// The scan takes sixteen bytes at a time, so a digit is placed at every position of texts on
// both sides of those blocks, among bytes that differ from '0' to '9' only in their high bit.
TEST(TextScan, FindsAnASCIIDigitAtEveryPositionAndNothingElse) {
    for (std::size_t length = 0; length <= 49; ++length) {
        std::string filler(length, '\0');
        for (std::size_t k = 0; k < length; ++k) filler[k] = static_cast<char>("\xB0\xB9/:a \x80\xFF"[k % 8]);
        EXPECT_FALSE(TextScan::hasASCIIDigit(filler)) << length;
        for (std::size_t at = 0; at < length; ++at)
            for (const char digit : {'0', '9'}) {
                std::string text = filler;
                text[at] = digit;
                EXPECT_TRUE(TextScan::hasASCIIDigit(text)) << length << " " << at;
                // A digit just past the view is not part of it.
                EXPECT_FALSE(TextScan::hasASCIIDigit(std::string_view(text).substr(0, at))) << length << " " << at;
            }
    }
}
