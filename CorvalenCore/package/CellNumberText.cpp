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
