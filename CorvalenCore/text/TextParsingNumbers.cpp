/*
 * Reads cell text as a number under a dot or comma decimal mark. parseNumber first tries
 * fastReading, an in-place scan of plain integers and dot decimals; texts it cannot settle pass
 * the byte-class prefilter worthFullReading and then strippedReading, which strips decorations,
 * matches the text against the NumberPatterns forms, normalises it to a dot decimal in a fixed
 * buffer and converts it with from_chars. readsAsNumberUnderEitherMark runs the same chain under
 * both marks from one strip. Smaller tests such as mightBeNumber, exponentMark and
 * looksLikeDottedAddress are shared with the column evidence code.
 */
#include "text/TextParsing.h"

#include "platform/Region.h"
#include "text/NumberDecorations.h"
#include "text/NumberReading.h"
#include "text/NumberPatterns.h"
#include "text/TextScan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace Corvalen::TextParsing {

namespace {

using TextScan::isASCIIDigit;

// Texts longer than 40 bytes skip the fast scan and go to the full reading.
constexpr std::size_t fastScanBytes = 40;
// A stripped text longer than 40 bytes is no number; the bound also sizes the buffer
// strippedReading normalises into.
constexpr std::size_t fullReadingCharacters = 40;
// Trimmed texts of 25 bytes or more are never read as exponent forms.
constexpr std::size_t exponentBytes = 25;

bool isASCIILetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithLowered(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (lowerASCII(text[k]) != prefix[k]) return false;
    return true;
}

bool endsWithLowered(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && startsWithLowered(text.substr(text.size() - suffix.size()), suffix);
}

// Converts a text that one of the number forms accepted: correctly rounded, C locale, whole text.
std::optional<double> toDouble(std::string_view text) {
    // from_chars takes no leading plus, so one is removed here and a second one rejects the text.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must convert: "12abc" is no number.
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small to represent reads as zero; too large is no number.
        const auto exponent = text.find_first_of("eE");
        // Only an out-of-range text whose exponent starts with a minus reads as zero, keeping its
        // sign: "-1e-400" gives -0.0, "1e400" gives no number.
        if (exponent == std::string_view::npos || exponent + 1 >= text.size() || text[exponent + 1] != '-')
            return std::nullopt;
        return text.front() == '-' ? -0.0 : 0.0;
    }
    // isfinite rejects the infinities and NaN that from_chars also accepts.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view s) { return TextScan::trimWhiteSpace(s); }

// Whether each letter at an end of ASCII text begins or ends a currency code, as it must.
bool lettersMayBeCodes(std::string_view text) {
    // Only the first and last bytes are tested, case-insensitively: "USD 5" and "5 kr" pass, "5
    // apples" fails, and inner letters are not checked. The text must not be empty; both callers
    // shown check that first.
    static constexpr std::string_view codes[] = {"kr", "usd", "eur", "gbp", "nok", "sek"};
    if (isASCIILetter(static_cast<unsigned char>(text.front())) &&
        std::none_of(std::begin(codes), std::end(codes), [&](std::string_view code) { return startsWithLowered(text, code); }))
        return false;
    if (isASCIILetter(static_cast<unsigned char>(text.back())) &&
        std::none_of(std::begin(codes), std::end(codes), [&](std::string_view code) { return endsWithLowered(text, code); }))
        return false;
    return true;
}

} // namespace

} // namespace Corvalen::TextParsing

namespace Corvalen::NumberReading {

using namespace TextParsing;
using TextScan::isASCIIDigit;

namespace {

// The full reading of `input` once its decorations are stripped.
std::optional<ParsedNumber> strippedReading(std::string_view input, const NumberDecorations::Stripped& stripped,
                                            Decimal decimal, const NumberRules& rules) {
    const std::string_view s = stripped.text;
    // Only ASCII digits convert, so any other text ends as no number whatever form it takes.
    if (s.empty() || s.size() > fullReadingCharacters || !TextScan::isASCII(s)) return std::nullopt;

    std::string_view body = s;
    while (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    // Leading signs are skipped; a leading zero is allowed only alone or before a separator, so
    // "007" is no number while "0.5" and "0,5" may be.
    if (body.size() > 1 && body.front() == '0' && !body.starts_with("0.") && !body.starts_with("0,"))
        return std::nullopt;

    auto isDigitChar = [](char c) { return isASCIIDigit(static_cast<unsigned char>(c)); };
    // A plus followed by seven or more digits and nothing else, as in "+4712345", is no number, as
    // in the fast scan.
    if (s.front() == '+' && s.size() >= 8 && std::all_of(s.begin() + 1, s.end(), isDigitChar)) return std::nullopt;
    if (!rules.longDigitsAreNumbers && body.size() >= 12 && std::all_of(body.begin(), body.end(), isDigitChar))
        return std::nullopt;
    // A single byte left from a text that opens with a parenthesis, as in "(5)", is no number
    // unless parenSingleDigitIsNegative.
    if (!rules.parenSingleDigitIsNegative && s.size() < 2 && trimmed(input).starts_with('(')) return std::nullopt;

    // The normalised text: at most 40 bytes, built in place.
    char normal[fullReadingCharacters];
    std::size_t length = 0;
    // Applies the sign and percent found by stripping: "12.5" with negative and percent set gives
    // -0.125, percent true, 1 decimal.
    auto finish = [&](std::int64_t decimals) -> std::optional<ParsedNumber> {
        auto value = toDouble(std::string_view(normal, length));
        if (!value) return std::nullopt;
        double v = stripped.negative ? -*value : *value;
        if (stripped.percent) v /= 100;
        return ParsedNumber{v, stripped.percent, decimals};
    };
    // Copies s without the bytes `drop`, turning `toDot` into ".".
    auto normalise = [&](char drop, char toDot) {
        length = 0;
        for (const char c : s) {
            if (c == drop) continue;
            normal[length++] = c == toDot ? '.' : c;
        }
    };

    if (TextScan::containsEither(s, 'e', 'E')) {
        // An exponent form must use the mark being read, or none: "1,5e3" reads under the comma
        // only. Its comma becomes a dot, and exponent forms report 0 decimals.
        const ExponentMark mark = exponentMark(s);
        if (mark != ExponentMark::none) {
            const bool sameMark = mark == ExponentMark::withoutMark ||
                                  (mark == ExponentMark::dot && decimal == Decimal::dot) ||
                                  (mark == ExponentMark::comma && decimal == Decimal::comma);
            if (!sameMark) return std::nullopt;
            normalise(0, ',');
            return finish(0);
        }
    }

    // Under the dot, comma or lakh groups are dropped; plain and dot-only decimals are copied
    // unchanged.
    if (decimal == Decimal::dot) {
        if (NumberPatterns::commaGroupsDotDecimal(s) || NumberPatterns::indianGroups(s)) normalise(',', 0);
        else if (NumberPatterns::plainDotDecimal(s) || NumberPatterns::dotDecimalOnly(s)) normalise(0, 0);
        else return std::nullopt;
    } else {
        if (NumberPatterns::dotGroupsCommaDecimal(s)) {
            const std::string_view integerPart = body.substr(0, body.find(','));
            const bool hasDecimals = TextScan::contains(s, ',');
            if (!hasDecimals && !rules.dottedGroupsAreNumbers && looksLikeDottedAddress(integerPart))
                return std::nullopt;
            normalise('.', ',');
        } else if (NumberPatterns::plainCommaDecimal(s)) {
            normalise(0, ',');
        } else if (NumberPatterns::plainDotDecimal(s)) {
            // Under the comma a plain dot decimal is accepted only without a dot, so "1.5" is no
            // comma-decimal number.
            if (TextScan::contains(s, '.')) return std::nullopt;
            normalise(0, 0);
        } else {
            return std::nullopt;
        }
    }
    const std::string_view normalised(normal, length);
    const auto dot = normalised.find('.');
    // Decimals are counted on the normalised text: "1.234,50" becomes "1234.50", 2 decimals.
    const std::int64_t decimals =
        dot == std::string_view::npos ? 0 : static_cast<std::int64_t>(normalised.size() - dot - 1);
    return finish(decimals);
}

} // namespace

std::optional<ParsedNumber> fullReading(std::string_view input, Decimal decimal, const NumberRules& rules) {
    return strippedReading(input, NumberDecorations::strip(input), decimal, rules);
}

namespace {

enum ByteKind : unsigned char { possible, foreign, sign };

// Per ASCII byte: whether a number's text may hold it. Letters of currency codes and the exponent
// may; so may white space, separators, apostrophes, "%", "(", ")" and "$".
constexpr std::array<ByteKind, 128> byteKinds = [] {
    std::array<ByteKind, 128> kinds{};
    // Control bytes and DEL are foreign, tab excepted; every byte the table leaves unset stays
    // possible, since possible is zero.
    for (int c = 0; c < 0x20; ++c) kinds[c] = foreign;
    kinds['\t'] = possible;
    for (char c : std::string_view("/:;=?@#&*!\"<>[]{}\\|^~`_")) kinds[static_cast<unsigned char>(c)] = foreign;
    for (int c = 'a'; c <= 'z'; ++c) kinds[c] = foreign;
    for (int c = 'A'; c <= 'Z'; ++c) kinds[c] = foreign;
    // Of the letters only lowercase k, r, e and uppercase U, S, D, E, R, G, B, P, N, O, K stay
    // possible.
    for (char c : std::string_view("kreUSDERGBPNOK")) kinds[static_cast<unsigned char>(c)] = possible;
    kinds['+'] = sign;
    kinds['-'] = sign;
    kinds[0x7F] = foreign;
    return kinds;
}();

} // namespace

// mightBeNumber(text) && !cannotBeNumber(text) in one pass; most words stop at their first letters.
bool worthFullReading(std::string_view text) {
    const std::size_t n = text.size();
    if (n == 0) return false;
    bool nonASCII = false, anyDigit = false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            nonASCII = true;
            continue;
        }
        const ByteKind kind = byteKinds[c];
        if (kind == foreign) return false;
        // A sign between two digits, as in "1-2", rules out a number.
        if (kind == sign && i > 0 && i + 1 < n && isASCIIDigit(static_cast<unsigned char>(text[i - 1])) &&
            isASCIIDigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        if (isASCIIDigit(c)) anyDigit = true;
    }
    // Any byte at or above 0x80 makes the text worth reading even without an ASCII digit;
    // otherwise a digit is needed and the end letters must fit a currency code.
    if (nonASCII) return true;
    return anyDigit && TextParsing::lettersMayBeCodes(text);
}

bool cannotBeNumber(std::string_view text) {
    // A byte that removing decorations never takes away and no number form holds, or a sign between
    // two digits: the full reading could only end without a number.
    const std::size_t n = text.size();
    // Bytes at or above 0x80 are skipped and no digit is required, so "kr" alone is not ruled out
    // here.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) continue;
        const ByteKind kind = byteKinds[c];
        if (kind == foreign) return true;
        if (kind == sign && i > 0 && i + 1 < n && isASCIIDigit(static_cast<unsigned char>(text[i - 1])) &&
            isASCIIDigit(static_cast<unsigned char>(text[i + 1])))
            return true;
    }
    return false;
}

} // namespace Corvalen::NumberReading

namespace Corvalen::TextParsing {

namespace {

enum class FastReading { number, none, full };

// The fast scan: plain integers and dot decimals, read in place. `full` leaves the text to the
// full reading. Only the last test depends on the mark, so a text that is none under one mark is
// none under the other, and one the dot leaves to the full reading the comma leaves too.
FastReading fastReading(std::string_view text, Decimal decimal, const NumberRules& rules, ParsedNumber& number) {
    bool early = text.size() > fastScanBytes;
    char sign = 0;
    std::size_t i = 0;
    // Only one leading sign is taken; a second one ends the scan as full.
    if (!early && !text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0];
        i = 1;
    }
    std::uint64_t mantissa = 0;
    int significant = 0;
    std::int64_t digits = 0, decimals = 0;
    bool hasDot = false;
    for (; !early && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isASCIIDigit(c)) {
            // Leading zeros are not significant; a 19th significant digit leaves the text to the
            // full reading, so mantissa stays below 10^18.
            if (significant > 17) {
                early = true;
                break;
            }
            ++digits;
            if (hasDot) ++decimals;
            if (significant > 0 || c != '0') {
                mantissa = mantissa * 10 + (c - '0');
                ++significant;
            }
        } else if (c == '.' && !hasDot) {
            hasDot = true;
        } else {
            early = true;
        }
    }

    if (!early) {
        // No digit at all, as in "", "-" or ".", is no number.
        if (digits == 0) return FastReading::none;
        // A trailing dot such as "12." is left to the full reading.
        if (!(hasDot && decimals == 0)) {
            const std::string_view unsignedPart = text.substr(sign ? 1 : 0);
            // A leading zero before another digit is no number: "007" and "00.5" are none, "0.5"
            // is kept.
            if (unsignedPart[0] == '0' && digits >= 2 && (unsignedPart.size() < 2 || unsignedPart[1] != '.'))
                return FastReading::none;
            // As in the full reading, a plus with seven or more integer digits, and twelve or more
            // integer digits unless longDigitsAreNumbers, are no number.
            if (sign == '+' && !hasDot && digits >= 7) return FastReading::none;
            if (digits >= 12 && !hasDot && !rules.longDigitsAreNumbers) return FastReading::none;
            // Under the comma a dotted text goes to the full reading. Fewer than 16 significant
            // digits keep the mantissa exact in a double, and 10^22 is the largest power of ten a
            // double holds exactly, so one division is correctly rounded: "-12.50" is 1250 / 100,
            // negated, 2 decimals.
            if (!(decimal == Decimal::comma && hasDot) && significant < 16 && decimals <= 22) {
                double value = static_cast<double>(mantissa);
                if (decimals > 0) value /= exactPowersOfTen[decimals];
                if (sign == '-') value = -value;
                number = ParsedNumber{value, false, decimals};
                return FastReading::number;
            }
        }
    }
    return FastReading::full;
}

} // namespace

std::optional<ParsedNumber> parseNumber(std::string_view text, Decimal decimal, const NumberRules& rules) {
    if (rules.keepText) return std::nullopt;
    ParsedNumber number;
    switch (fastReading(text, decimal, rules, number)) {
    case FastReading::number: return number;
    case FastReading::none: return std::nullopt;
    case FastReading::full: break;
    }
    // Texts the prefilter rejects never reach stripping and pattern checks.
    if (!NumberReading::worthFullReading(text)) return std::nullopt;
    NumberRules full = rules;
    full.keepText = false;
    return NumberReading::fullReading(text, decimal, full);
}

bool readsAsNumberUnderEitherMark(std::string_view text, const NumberRules& rules) {
    if (rules.keepText) return false;
    ParsedNumber number;
    // The dot scan alone settles both marks, by the rule stated at fastReading.
    switch (fastReading(text, Decimal::dot, rules, number)) {
    case FastReading::number: return true;
    case FastReading::none: return false;
    case FastReading::full: break;
    }
    if (!NumberReading::worthFullReading(text)) return false;
    // Both readings start from the same stripped text, stripped once.
    const NumberDecorations::Stripped stripped = NumberDecorations::strip(text);
    return NumberReading::strippedReading(text, stripped, Decimal::dot, rules) ||
           NumberReading::strippedReading(text, stripped, Decimal::comma, rules);
}

// Any region separator other than "," means the dot.
Decimal regionDecimal() { return Region::decimalSeparator() == "," ? Decimal::comma : Decimal::dot; }

StrippedNumber stripNumberDecorations(std::string_view input) {
    const NumberDecorations::Stripped stripped = NumberDecorations::strip(input);
    // The stripped text is copied into a std::string, so the result owns its bytes.
    return StrippedNumber{std::string(stripped.text), stripped.percent, stripped.negative};
}

bool mightBeNumber(std::string_view text) {
    if (text.empty()) return false;
    bool anyDigit = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Any byte at or above 0x80 counts as a possible number, as in worthFullReading.
        if (c >= 0x80) return true;
        if (isASCIIDigit(c)) anyDigit = true;
    }
    return anyDigit && lettersMayBeCodes(text);
}

ExponentMark exponentMark(std::string_view text) {
    const std::string_view t = trimmed(text);
    // After trimming the text must be shorter than 25 bytes and hold an e; exponentForm then
    // reports through mark which mark it found, if any.
    if (t.size() >= exponentBytes || !TextScan::containsEither(t, 'e', 'E')) return ExponentMark::none;
    char mark;
    if (!NumberPatterns::exponentForm(t, mark)) return ExponentMark::none;
    if (mark == '.') return ExponentMark::dot;
    if (mark == ',') return ExponentMark::comma;
    return ExponentMark::withoutMark;
}

bool looksLikeDottedAddress(std::string_view integerPart) {
    // Four or more groups always look like an address, whatever they hold; exactly three do when
    // each is one or more digits worth at most 255 and no later group is "000": "10.0.1" does,
    // "1.234.567" and "1.000.000" do not.
    std::size_t groups = 1;
    for (const char c : integerPart)
        if (c == '.') ++groups;
    if (groups >= 4) return true;
    if (groups != 3) return false;
    std::size_t index = 0, start = 0;
    for (std::size_t k = 0; k <= integerPart.size(); ++k) {
        if (k < integerPart.size() && integerPart[k] != '.') continue;
        const std::string_view group = integerPart.substr(start, k - start);
        if (group.empty()) return false;
        int value = 0;
        for (const char c : group) {
            if (!isASCIIDigit(static_cast<unsigned char>(c))) return false;
            // The cap at 1000 keeps a long group from overflowing int; any cap above 255 rejects
            // the same groups.
            value = std::min(value * 10 + (c - '0'), 1000);
        }
        if (value > 255) return false;
        if (index > 0 && group == "000") return false;
        ++index;
        start = k + 1;
    }
    return true;
}

} // namespace Corvalen::TextParsing
