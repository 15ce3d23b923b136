/*
 * Checks that allTextEncodings lists the nine encodings in picker order with their raw and display
 * names. It also checks that textEncodingFromRawValue round-trips each raw value.
 */
#include "text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Corvalen::TextEncoding;

TEST(TextEncoding, CasesInPickerOrderWithRawAndDisplayNames) {
    std::vector<std::pair<std::string, std::string>> names;
    for (TextEncoding e : Corvalen::allTextEncodings)
        names.emplace_back(std::string(rawValue(e)), std::string(displayName(e)));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"utf8", "UTF-8"},          {"utf8BOM", "UTF-8 with BOM"}, {"utf16LE", "UTF-16 LE"},
        {"utf16BE", "UTF-16 BE"},   {"windows1252", "Windows-1252"}, {"isoLatin1", "ISO Latin-1"},
        {"macRoman", "Mac Roman"},  {"utf32LE", "UTF-32 LE"},       {"utf32BE", "UTF-32 BE"},
    };
    EXPECT_EQ(names, expected);
}

TEST(TextEncoding, ConstructionFromRawValueIsExact) {
    for (TextEncoding e : Corvalen::allTextEncodings)
        EXPECT_EQ(Corvalen::textEncodingFromRawValue(rawValue(e)), e);
    // Only the exact raw value is accepted: a change of case, a hyphen, a trailing space, the
    // empty string or another name all give nullopt.
    for (const char* other : {"UTF8", "utf-8", "utf8 ", "", "UTF-8", "latin1"})
        EXPECT_EQ(Corvalen::textEncodingFromRawValue(other), std::nullopt) << other;
}
