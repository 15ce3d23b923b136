#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvalen::CSV {

// Appends one field to `out`: as it is, or in double quotes with inner quotes doubled when it
// holds the delimiter byte, a double quote, CR or LF, or begins or ends with a space. An empty
// field adds nothing. No delimiter and no line ending are written.
void appendField(std::string_view utf8, std::uint8_t delimiter, std::string& out);

// The written form of one field as text; the delimiter is taken as the character U+0000..U+00FF
// whose code point is the byte.
std::string quoted(std::string_view utf8, std::uint8_t delimiter);

} // namespace Corvalen::CSV
