#include "base/VisibleText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvalen {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(VisibleText, ControlCharactersAndIllFormedUTF8BecomeReplacementCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Q3.xlsx: xl/workbook.xml", "Q3.xlsx: xl/workbook.xml"},
        {"", ""},
        {std::string("\0a\0b", 4), fffd + "a" + fffd + "b"},                 // UTF-16 read as bytes
        {"a\tb\nc\rd", "a" + fffd + "b" + fffd + "c" + fffd + "d"},           // no line breaks in a sentence
        {"red\x1B[31m!", "red" + fffd + "[31m!"},                             // terminal escapes
        {"\x7F|\xC2\x80|\xC2\x9F|\xC2\xA0", fffd + "|" + fffd + "|" + fffd + "|\xC2\xA0"}, // DEL, C1, then NBSP kept
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 e\xCC\x81", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 e\xCC\x81"},
        {"\xFF.xlsx", fffd + ".xlsx"},
        {"a\xE2\x82", "a" + fffd},                          // a cut sequence is one ill-formed subpart
        {"\xE2\x82" "b", fffd + "b"},
        {"\xC0\xAF", fffd + fffd},                          // overlong forms
        {"\xE0\x80\x80", fffd + fffd + fffd},
        {"\xED\xA0\x80", fffd + fffd + fffd},               // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},    // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},           // U+10FFFF itself
        {"\x80\x80", fffd + fffd},                          // stray continuation bytes
    };
    for (const Case& c : cases) EXPECT_EQ(visibleText(c.input), c.expected) << c.input;
}

} // namespace
} // namespace Corvalen
