/*
 * Parses integers and decimal numbers strictly, allowing no whitespace or trailing characters, and
 * upper-cases text, using ICU only when a byte outside ASCII is present.
 */
#include "workbook/StyleText.h"

#include <charconv>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Corvalen::StyleText {

// The digits build an unsigned magnitude so that the negative range, one larger than the positive
// range, fits. So "-9223372036854775808" gives INT64_MIN, while the same digits without the sign
// give nothing. Empty text and a bare sign also give nothing.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Stops before magnitude * 10 + digit would pass UINT64_MAX.
        if (magnitude > (UINT64_MAX - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr std::uint64_t maxPositive = INT64_MAX;
    if (negative) {
        if (magnitude > maxPositive + 1) return std::nullopt;
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseFiniteDecimal(std::string_view text) {
    // Decimal notation only: sign, digits, point, exponent. No hex floats, "inf" or "nan".
    std::size_t i = 0;
    // Checks the grammar before converting. At least one digit must come before or after the
    // point, so ".5" and "5." pass but "." does not, and an exponent needs at least one digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        bool exponent = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, exponent = true;
        if (!exponent) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    std::string_view body = text;
    // from_chars rejects a leading plus, so it is dropped here.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small reads as zero; too large is not finite.
        const std::size_t e = body.find_first_of("eE");
        // When from_chars reports the value out of range and the exponent is negative, the result
        // is positive zero, so "-1e-400" gives 0.0; any other out-of-range value gives nothing.
        if (e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-') return 0.0;
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::string upperCased(std::string_view text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Pure ASCII maps only a-z and leaves every other byte alone.
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // ICU full case mapping in the root locale can make the text longer; for example ß becomes SS.
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

} // namespace Corvalen::StyleText
