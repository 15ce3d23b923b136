#pragma once

// The stored number texts that CSV export (Cell::exportNumberText) would give back unchanged.

#include <string_view>

namespace Corvalen::CSVNumberText {

// Whether `stored`, read as a number, gives this very text back: an optional minus, an integer
// part without leading zeros and an optional fraction without trailing zeros, at most 15
// significant digits, no exponent, not below 1e-4 in size and not minus zero. Such text has at
// most 15 significant digits, so the number read from it gives the same digits back.
bool isOwnExportText(std::string_view stored);

} // namespace Corvalen::CSVNumberText
