#include "sheet/Cell.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace Corvalen {

namespace {

// The C "%.<precision>g" text of x, independent of the process locale.
std::string generalText(double x, int precision) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
    return std::string(buf, result.ptr);
}

bool readsBackAs(const std::string& text, double x) {
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && back == x;
}

std::string exponentFormText(double x) {
    // Every NaN is written the same way, whatever its sign bit.
    if (std::isnan(x)) return "nan";
    std::string text = generalText(x, 15);
    if (readsBackAs(text, x)) return text;
    return generalText(x, 17);
}

} // namespace

std::string Cell::numberText(double x) {
    const double magnitude = std::fabs(x);
    if (std::isfinite(x) && x == std::trunc(x) && magnitude < 1e15) {
        // Within +-1e15 the integer is exact in 64 bits; -0 gives 0.
        return std::to_string(static_cast<std::int64_t>(x));
    }
    // The shortest round-trip text, written positionally only in the middle range;
    // anything that would need an exponent takes the %.15g / %.17g rule.
    if (std::isfinite(x) && magnitude >= 1e-4 && magnitude < 1e15) {
        char buf[64];
        const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
        return std::string(buf, result.ptr);
    }
    return exponentFormText(x);
}

std::string Cell::exportNumberText(double x) {
    if (!std::isfinite(x) || x == std::trunc(x)) return numberText(x);
    std::string text = generalText(x, 15);
    if (text.find_first_of("eE") != std::string::npos) return numberText(x);
    return text;
}

} // namespace Corvalen
