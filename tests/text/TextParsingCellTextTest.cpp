#include "text/TextParsing.h"

#include "platform/UnicodeText.h"

#include <gtest/gtest.h>

using namespace Corvalen::TextParsing;

TEST(TextParsingCellText, ClampCutsAtTheCellLimitWithoutSplittingAPair) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    EXPECT_EQ(clampToCellLimit(""), std::nullopt);
    EXPECT_EQ(clampToCellLimit(std::string(32767, 'a')), std::nullopt);
    EXPECT_EQ(clampToCellLimit(std::string(32768, 'a')), std::string(32767, 'a'));
    EXPECT_EQ(clampToCellLimit(std::string(32766, 'a') + emoji + "more"), std::string(32766, 'a'));
    EXPECT_EQ(clampToCellLimit(std::string(32765, 'a') + emoji + "more"), std::string(32765, 'a') + emoji);

    // 16,383 emoji are 65,532 bytes but 32,766 units: they fit.
    std::string wide;
    for (int i = 0; i < 16383; ++i) wide += emoji;
    EXPECT_EQ(clampToCellLimit(wide), std::nullopt);
    const auto cut = clampToCellLimit(wide + emoji);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, wide);

    // Three-byte scalars count one unit each.
    std::string euros;
    for (int i = 0; i < 32768; ++i) euros += "\xE2\x82\xAC";
    const auto euroCut = clampToCellLimit(euros);
    ASSERT_TRUE(euroCut);
    EXPECT_EQ(Corvalen::UnicodeText::utf16Length(*euroCut), 32767u);
}

TEST(TextParsingCellText, NormalizeSpacesTrimsAndCollapses) {
    struct Case {
        std::string text;
        bool collapse;
        std::string expected;
    } cases[] = {
        {"  a  b  ", true, "a b"},
        {"  a  b  ", false, "a  b"},
        {"a\xC2\xA0" "b", false, "a b"},                 // no-break space becomes a space
        {"a\xE2\x80\x8B" "b\xEF\xBB\xBF", false, "ab"},  // zero-width space and BOM disappear
        {"a\tb", true, "a\tb"},                           // a tab inside stays
        {"\t\r\na b\n", true, "a b"},
        {"\xE2\x80\x8F" "abc\xE2\x80\xAC", false, "abc"}, // bidirectional marks at the ends
        {"a\xE2\x80\x8F" "b", false, "a\xE2\x80\x8F" "b"}, // but not inside
        {"a \xE3\x80\x80 b", true, "a b"},               // ideographic space
        {"a \xCC\x81 b", true, "a \xCC\x81 b"},           // a space a combining mark joins is no plain space
        {"", true, ""},
        {"plain text", true, "plain text"},
        {"caf\xC3\xA9", false, "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeSpaces(c.text, c.collapse), c.expected) << c.text;
}

TEST(TextParsingCellText, NormalizeSpacesLeavesCleanASCIIInPlace) {
    std::string text(100, 'x');
    const char* buffer = text.data();
    const std::string result = normalizeSpaces(std::move(text), true);
    EXPECT_EQ(result.data(), buffer);
}
