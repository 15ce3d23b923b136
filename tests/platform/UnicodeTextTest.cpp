#include "platform/UnicodeText.h"

#include <gtest/gtest.h>

namespace U = Corvalen::UnicodeText;

TEST(UnicodeText, RepairReplacesEachMaximalIllFormedSubpart) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                               // truncated three-byte sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // surrogate: three bad bytes
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U::repairUTF8(c.in), c.out);
        EXPECT_EQ(U::isValidUTF8(c.in), c.in == c.out);
    }
}

TEST(UnicodeText, CanonicallyEquivalentTextsShareOneKey) {
    EXPECT_EQ(U::textKey("Cafe\xCC\x81"), U::textKey("Caf\xC3\xA9")); // e + combining acute
    EXPECT_EQ(U::textKey("Sheet1"), "Sheet1");
    EXPECT_NE(U::textKey("Sheet1"), U::textKey("sheet1"));
}

TEST(UnicodeText, LowerCasingIgnoresTheUserLocale) {
    EXPECT_EQ(U::lowercased("SHEET"), "sheet");
    EXPECT_EQ(U::lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9"); // ÉTÉ
    EXPECT_EQ(U::lowercased("I"), "i");                                 // never the Turkish dotless i
    EXPECT_EQ(U::caseInsensitiveKey("CAFE\xCC\x81"), U::caseInsensitiveKey("caf\xC3\xA9"));
}

TEST(UnicodeText, LengthsInCodeUnitsAndGraphemes) {
    EXPECT_EQ(U::utf16Length("a\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(U::graphemeCount("e\xCC\x81x"), 2u);
    EXPECT_EQ(U::graphemeCount(""), 0u);
    EXPECT_EQ(U::graphemePrefixBytes("e\xCC\x81x", 1), 3u);
    EXPECT_EQ(U::graphemePrefixBytes("ab", 5), 2u);
}

TEST(UnicodeText, APrefixOfTextThatIsNotUTF8KeepsItsBytesAndCountsEachBadSequenceOnce) {
    struct Case {
        std::string text;
        std::size_t count, bytes;
    } cases[] = {
        {"caf\xE9x", 4, 4},             // the bad byte is one character
        {"caf\xE9x", 3, 3},
        {"\xE2\x82" "ab", 1, 2},         // a cut three-byte sequence is one character
        {"\xED\xA0\x80z", 2, 2},         // a surrogate is three
        {"\xFF" "e\xCC\x81z", 2, 4},     // a combining mark after a bad byte starts no character
        {"\xFF\xFF", 5, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(U::graphemePrefixBytes(c.text, c.count), c.bytes) << c.text << " " << c.count;
    EXPECT_EQ(U::graphemeCount("\xFF" "e\xCC\x81z"), 3u);
}

TEST(UnicodeText, SameTextIsCanonicalEquivalenceAndBytesForTextThatIsNotUTF8) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Caf\xC3\xA9", "Cafe\xCC\x81", true},  // precomposed and decomposed e acute
        {"\xE2\x84\xAA", "K", true},            // the Kelvin sign is a K
        {"Caf\xC3\xA9", "caf\xC3\xA9", false},  // letter case counts
        {"caf\xE9", "caf\xE9", true},
        {"caf\xE9", "caf\xE8", false},          // both would repair to the same text
        {"caf\xE9", "caf\xEF\xBF\xBD", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U::sameText(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(U::sameText(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}
