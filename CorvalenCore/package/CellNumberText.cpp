#include "package/Cell.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace Corvalen {

namespace {

using Buffer = Cell::NumberTextBuffer;

// The C "%.<precision>g" text of x, independent of the process locale.
std::string_view generalText(double x, int precision, Buffer& buffer) {
    const auto result = std::to_chars(buffer, buffer + Cell::numberTextBytes, x, std::chars_format::general, precision);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

bool readsBackAs(std::string_view text, double x) {
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && back == x;
}

std::string_view exponentFormText(double x, Buffer& buffer) {
    // Every NaN is written the same way, whatever its sign bit.
    if (std::isnan(x)) {
        std::memcpy(buffer, "nan", 3);
        return {buffer, 3};
    }
    const std::string_view text = generalText(x, 15, buffer);
    if (readsBackAs(text, x)) return text;
    return generalText(x, 17, buffer);
}

// The positional text of a non-integer x in the middle range when x is m / 10^k for some m below
// 10^15: the least such k gives exactly the shortest round-trip text, since no other text of at
// most 15 digits lies within half a unit of x. Scaling is exact enough for rounding to find m, and
// the division is correctly rounded, as reading the text back is. False sends x to the general way.
bool shortDecimalText(double x, Buffer& buffer, std::string_view& text) {
    const double magnitude = std::fabs(x);
    double scale = 1;
    for (int k = 1; k <= 15; ++k) {
        scale *= 10;
        const double scaled = std::nearbyint(magnitude * scale);
        if (scaled >= 1e15) return false;
        if (scaled / scale != magnitude) continue;
        // Digits from the right: k decimals, then the integer part (at least "0").
        auto m = static_cast<std::uint64_t>(scaled);
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        for (int d = 0; d < k; ++d, m /= 10) *--p = static_cast<char>('0' + m % 10);
        *--p = '.';
        do {
            *--p = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (x < 0) *--p = '-';
        const auto length = static_cast<std::size_t>(end - p);
        std::memcpy(buffer, p, length);
        text = {buffer, length};
        return true;
    }
    return false;
}

} // namespace

std::string_view Cell::writeNumberText(double x, NumberTextBuffer& buffer) {
    const double magnitude = std::fabs(x);
    if (std::isfinite(x) && x == std::trunc(x) && magnitude < 1e15) {
        // Within +-1e15 the integer is exact in 64 bits; -0 gives 0.
        const auto result = std::to_chars(buffer, buffer + numberTextBytes, static_cast<std::int64_t>(x));
        return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
    }
    // The shortest round-trip text, written positionally only in the middle range;
    // anything that would need an exponent takes the %.15g / %.17g rule.
    if (std::isfinite(x) && magnitude >= 1e-4 && magnitude < 1e15) {
        if (std::string_view text; shortDecimalText(x, buffer, text)) return text;
        const auto result = std::to_chars(buffer, buffer + numberTextBytes, x, std::chars_format::fixed);
        return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
    }
    return exponentFormText(x, buffer);
}

std::string_view Cell::writeExportNumberText(double x, NumberTextBuffer& buffer) {
    if (!std::isfinite(x) || x == std::trunc(x)) return writeNumberText(x, buffer);
    const std::string_view text = generalText(x, 15, buffer);
    if (text.find_first_of("eE") != std::string_view::npos) return writeNumberText(x, buffer);
    return text;
}

std::string Cell::numberText(double x) {
    NumberTextBuffer buffer;
    return std::string(writeNumberText(x, buffer));
}

std::string Cell::exportNumberText(double x) {
    NumberTextBuffer buffer;
    return std::string(writeExportNumberText(x, buffer));
}

} // namespace Corvalen
