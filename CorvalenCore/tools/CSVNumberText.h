#pragma once

// Number text of CSV export (Cell::exportNumberText) written into a caller's buffer, so that a
// cell costs no string, and the stored texts that it would give back unchanged.

#include <cstddef>
#include <string_view>

namespace Corvalen::CSVNumberText {

// Room enough for every text writeTo makes.
inline constexpr std::size_t bufferSize = 64;

// The text Cell::exportNumberText gives for x, in `buffer`.
std::string_view writeTo(double x, char (&buffer)[bufferSize]);

// Whether `stored`, read as a number, gives this very text back: an optional minus, an integer
// part without leading zeros and an optional fraction without trailing zeros, at most 15
// significant digits, no exponent, not below 1e-4 in size and not minus zero. Such text has at
// most 15 significant digits, so the number read from it gives the same digits back.
bool isOwnExportText(std::string_view stored);

} // namespace Corvalen::CSVNumberText
