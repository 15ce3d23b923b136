#pragma once

#include <string>
#include <string_view>

namespace Corvalen::SharedStrings {

// Replaces every _xHHHH_ escape (lower-case x, four hexadecimal digits, not a
// surrogate) by the character it encodes; everything else is kept.
std::string decodeEscapes(std::string_view text);

// Appends decodeEscapes(text) to out.
void appendDecodedEscapes(std::string& out, std::string_view text);

// True when text holds an underscore followed by a lower-case x, the only texts
// decodeEscapes changes.
inline bool mayHoldEscapes(std::string_view text) { return text.find("_x") != std::string_view::npos; }

} // namespace Corvalen::SharedStrings
