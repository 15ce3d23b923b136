/*
 * Checks SharedStrings::decodeEscapes: an escape of an underscore, a lowercase x, exactly four hex
 * digits in either case and an underscore becomes the UTF-8 text of that code. Short or malformed
 * escapes, an uppercase X, D800 and DFFF are left as written, and _x005F_ yields an underscore, so
 * a literal escape survives.
 */
#include "package/SharedStringEscapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SharedStrings = Corvalen::SharedStrings;

TEST(SharedStringEscapes, DecodesWellFormedEscapesOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"_x0041_", "A"},
        {"_x005F_x0041_", "_x0041_"},
        {"_x000D_", "\r"},
        {"a_x000d_b", "a\rb"},
        {"_x00e9_", "\xC3\xA9"},
        {"_xFFFF_", "\xEF\xBF\xBF"},
        {"_x0000_", std::string(1, '\0')},
        {"_X0041_", "_X0041_"},
        {"_x004_", "_x004_"},
        {"_x004G_", "_x004G_"},
        {"_xD800_", "_xD800_"},
        {"_xDFFF_", "_xDFFF_"},
        {"_x0041", "_x0041"},
        {"__x0041_", "_A"},
        {"_x0041__x0042_", "AB"},
        {"plain text", "plain text"},
        {"\xC3\xA9_x0041_\xC3\xA9", "\xC3\xA9" "A" "\xC3\xA9"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SharedStrings::decodeEscapes(in), out) << in;
}
