/*
 * Decides whether a stored number text is exactly what CSV export would write for it. One
 * left-to-right scan checks the sign, then the integer digits, then the fraction digits.
 */
#include "tools/convert/CSVNumberText.h"

namespace Corvalen::CSVNumberText {

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

bool isOwnExportText(std::string_view stored) {
    std::size_t i = 0;
    const bool negative = !stored.empty() && stored[0] == '-';
    if (negative) ++i;
    const std::size_t integerStart = i;
    while (i < stored.size() && isDigit(stored[i])) ++i;
    const std::size_t integerDigits = i - integerStart;
    // "" and "007" fail here; a lone "0" passes.
    if (integerDigits == 0 || (integerDigits > 1 && stored[integerStart] == '0')) return false;
    const bool zeroInteger = stored[integerStart] == '0';
    if (i == stored.size()) return integerDigits <= 15 && !(negative && zeroInteger);
    if (stored[i] != '.') return false;
    const std::size_t fractionStart = ++i;
    while (i < stored.size() && isDigit(stored[i])) ++i;
    const std::size_t fractionDigits = i - fractionStart;
    // A bare point and trailing zeros fail: "12." and "12.50" return false.
    if (i != stored.size() || fractionDigits == 0 || stored.back() == '0') return false;
    if (!zeroInteger) return integerDigits + fractionDigits <= 15;
    std::size_t zeros = 0;
    while (stored[fractionStart + zeros] == '0') ++zeros;
    // A zero integer's leading fraction zeros are not significant. "0.00012" has three of them and
    // two significant digits, so it passes; "0.00001" has four and fails.
    return zeros <= 3 && fractionDigits - zeros <= 15;
}

} // namespace Corvalen::CSVNumberText
