#pragma once

// Small text helpers shared by the style readers and writers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen::StyleText {

// An optional sign followed by decimal digits, within 64 bits; nothing otherwise.
std::optional<std::int64_t> parseInteger(std::string_view text);
// A decimal floating-point number; nothing for other text and for infinities and NaN.
std::optional<double> parseFiniteDecimal(std::string_view text);
// Upper case in the root locale (ASCII without ICU).
std::string upperCased(std::string_view text);

} // namespace Corvalen::StyleText
