/*
 * Turns a double into the text CSV export writes for it, and tells whether a stored text is
 * exactly such a text. writeTo keeps the 15-digit general text of a non-integer that needs no
 * exponent and sends every other value through numberText. numberText moves from 15 to 17
 * significant digits only when the 15-digit text does not read back to the same double.
 * isOwnExportText checks only the shape of a text and never converts it.
 */
#include "tools/CSVNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace Corvalen::CSVNumberText {

namespace {

using Buffer = char[bufferSize];

std::string_view general(double x, int precision, Buffer& buffer) {
    const auto result = std::to_chars(buffer, buffer + bufferSize, x, std::chars_format::general, precision);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

bool readsBackAs(std::string_view text, double x) {
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    // True only when the whole text parses and gives exactly x back; trailing characters or a
    // parse error count as a mismatch.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && back == x;
}

// Cell::numberText: integers below 1e15 plainly, the shortest fixed text from 1e-4, else the
// %.15g text when it reads back exactly and the %.17g text when not.
std::string_view numberText(double x, Buffer& buffer) {
    const double magnitude = std::fabs(x);
    // Minus zero passes here and prints as "0", because its int64 value is 0.
    if (std::isfinite(x) && x == std::trunc(x) && magnitude < 1e15) {
        const auto result = std::to_chars(buffer, buffer + bufferSize, static_cast<std::int64_t>(x));
        return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
    }
    // Shortest fixed text that reads back exactly, e.g. 0.1 gives "0.1".
    if (std::isfinite(x) && magnitude >= 1e-4 && magnitude < 1e15) {
        const auto result = std::to_chars(buffer, buffer + bufferSize, x, std::chars_format::fixed);
        return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
    }
    if (std::isnan(x)) {
        std::memcpy(buffer, "nan", 3);
        return {buffer, 3};
    }
    // Infinities, and finite non-integers below 1e-4 or from 1e15 on in size, land here.
    const std::string_view text = general(x, 15, buffer);
    if (readsBackAs(text, x)) return text;
    return general(x, 17, buffer);
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string_view writeTo(double x, char (&buffer)[bufferSize]) {
    if (!std::isfinite(x) || x == std::trunc(x)) return numberText(x, buffer);
    // A non-integer keeps its 15-digit text even when it would not read back: 0.1 + 0.2 gives
    // "0.3".
    const std::string_view text = general(x, 15, buffer);
    // An exponent such as "1e-05" means the size is outside the plain range, so numberText chooses
    // between 15 and 17 digits.
    if (text.find_first_of("eE") != std::string_view::npos) return numberText(x, buffer);
    return text;
}

bool isOwnExportText(std::string_view stored) {
    std::size_t i = 0;
    const bool negative = !stored.empty() && stored[0] == '-';
    if (negative) ++i;
    const std::size_t integerStart = i;
    while (i < stored.size() && isDigit(stored[i])) ++i;
    const std::size_t integerDigits = i - integerStart;
    if (integerDigits == 0 || (integerDigits > 1 && stored[integerStart] == '0')) return false;
    const bool zeroInteger = stored[integerStart] == '0';
    // A bare integer; "-0" is refused because writeTo prints minus zero as "0".
    if (i == stored.size()) return integerDigits <= 15 && !(negative && zeroInteger);
    if (stored[i] != '.') return false;
    const std::size_t fractionStart = ++i;
    while (i < stored.size() && isDigit(stored[i])) ++i;
    const std::size_t fractionDigits = i - fractionStart;
    // Because the fraction has no trailing zero, the zero count below always stops inside it.
    if (i != stored.size() || fractionDigits == 0 || stored.back() == '0') return false;
    if (!zeroInteger) return integerDigits + fractionDigits <= 15;
    std::size_t zeros = 0;
    while (stored[fractionStart + zeros] == '0') ++zeros;
    // At most three zeros after the point keeps the size at or above 1e-4: "0.0001" passes, while
    // "0.00001" fails because writeTo gives "1e-05" for that value.
    return zeros <= 3 && fractionDigits - zeros <= 15;
}

} // namespace Corvalen::CSVNumberText
