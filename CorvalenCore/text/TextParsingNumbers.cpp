#include "text/TextParsing.h"

#include "platform/Region.h"
#include "text/NumberPatterns.h"
#include "text/TextScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Corvalen::TextParsing {

namespace {

using TextScan::isASCIIDigit;

// Every entry is exact in a double.
constexpr double powersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::size_t fastScanBytes = 40;
constexpr std::size_t fullReadingCharacters = 40;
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
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small to represent reads as zero; too large is no number.
        const auto exponent = text.find_first_of("eE");
        if (exponent == std::string_view::npos || exponent + 1 >= text.size() || text[exponent + 1] != '-')
            return std::nullopt;
        return text.front() == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view s) { return TextScan::trimWhiteSpace(s); }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void removeAll(std::string& text, char c) { std::erase(text, c); }

std::optional<std::string_view> currencyPrefix(std::string_view text) {
    for (std::string_view mark : currencyMarks)
        if (TextScan::hasWholePrefix(text, mark)) return mark;
    return std::nullopt;
}

std::optional<std::string_view> currencySuffix(std::string_view text) {
    for (std::string_view mark : currencyMarks)
        if (TextScan::hasWholeSuffix(text, mark)) return mark;
    return std::nullopt;
}

std::optional<ParsedNumber> fullReading(std::string_view input, Decimal decimal, const NumberRules& rules) {
    const StrippedNumber stripped = stripNumberDecorations(input);
    const std::string& s = stripped.text;
    // Only ASCII digits convert, so any other text ends as no number whatever form it takes.
    if (s.empty() || s.size() > fullReadingCharacters || !TextScan::isASCII(s)) return std::nullopt;

    std::string_view body = s;
    while (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (body.size() > 1 && body.front() == '0' && !body.starts_with("0.") && !body.starts_with("0,"))
        return std::nullopt;

    const bool restIsDigits = s.size() > 1 && std::all_of(s.begin() + 1, s.end(), [](char c) {
        return isASCIIDigit(static_cast<unsigned char>(c));
    });
    if (s.front() == '+' && restIsDigits && s.size() >= 8) return std::nullopt;

    const bool bodyIsDigits = !body.empty() && std::all_of(body.begin(), body.end(), [](char c) {
        return isASCIIDigit(static_cast<unsigned char>(c));
    });
    if (!rules.longDigitsAreNumbers && bodyIsDigits && body.size() >= 12) return std::nullopt;

    if (!rules.parenSingleDigitIsNegative && s.size() < 2 && trimmed(input).starts_with('(')) return std::nullopt;

    auto finish = [&](std::string_view normal, std::int64_t decimals) -> std::optional<ParsedNumber> {
        auto value = toDouble(normal);
        if (!value) return std::nullopt;
        double v = stripped.negative ? -*value : *value;
        if (stripped.percent) v /= 100;
        return ParsedNumber{v, stripped.percent, decimals};
    };

    if (s.find_first_of("eE") != std::string::npos) {
        const ExponentMark mark = exponentMark(s);
        if (mark != ExponentMark::none) {
            const bool sameMark = mark == ExponentMark::withoutMark ||
                                  (mark == ExponentMark::dot && decimal == Decimal::dot) ||
                                  (mark == ExponentMark::comma && decimal == Decimal::comma);
            if (!sameMark) return std::nullopt;
            std::string normal = s;
            std::replace(normal.begin(), normal.end(), ',', '.');
            return finish(normal, 0);
        }
    }

    std::string normal = s;
    if (decimal == Decimal::dot) {
        if (NumberPatterns::commaGroupsDotDecimal(s) || NumberPatterns::indianGroups(s)) removeAll(normal, ',');
        else if (!NumberPatterns::plainDotDecimal(s) && !NumberPatterns::dotDecimalOnly(s)) return std::nullopt;
    } else {
        if (NumberPatterns::dotGroupsCommaDecimal(s)) {
            std::string_view integerPart = body.substr(0, body.find(','));
            const bool hasDecimals = s.find(',') != std::string::npos;
            if (!hasDecimals && !rules.dottedGroupsAreNumbers && looksLikeDottedAddress(integerPart))
                return std::nullopt;
            removeAll(normal, '.');
            std::replace(normal.begin(), normal.end(), ',', '.');
        } else if (NumberPatterns::plainCommaDecimal(s)) {
            std::replace(normal.begin(), normal.end(), ',', '.');
        } else if (NumberPatterns::plainDotDecimal(s)) {
            if (s.find('.') != std::string::npos) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    const auto dot = normal.find('.');
    const std::int64_t decimals = dot == std::string::npos ? 0 : static_cast<std::int64_t>(normal.size() - dot - 1);
    return finish(normal, decimals);
}

} // namespace

std::optional<ParsedNumber> parseNumber(std::string_view text, Decimal decimal, const NumberRules& rules) {
    if (rules.keepText) return std::nullopt;

    // Fast scan: plain integers and dot decimals, read in place.
    bool early = text.size() > fastScanBytes;
    char sign = 0;
    std::size_t i = 0;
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
        if (digits == 0) return std::nullopt;
        if (!(hasDot && decimals == 0)) {
            const std::string_view unsignedPart = text.substr(sign ? 1 : 0);
            if (unsignedPart[0] == '0' && digits >= 2 && (unsignedPart.size() < 2 || unsignedPart[1] != '.'))
                return std::nullopt;
            if (sign == '+' && !hasDot && digits >= 7) return std::nullopt;
            if (digits >= 12 && !hasDot && !rules.longDigitsAreNumbers) return std::nullopt;
            if (!(decimal == Decimal::comma && hasDot) && significant < 16 && decimals <= 22) {
                double value = static_cast<double>(mantissa);
                if (decimals > 0) value /= powersOfTen[decimals];
                if (sign == '-') value = -value;
                return ParsedNumber{value, false, decimals};
            }
        }
    }

    if (!mightBeNumber(text)) return std::nullopt;
    NumberRules full = rules;
    full.keepText = false;
    return fullReading(text, decimal, full);
}

Decimal regionDecimal() { return Region::decimalSeparator() == "," ? Decimal::comma : Decimal::dot; }

StrippedNumber stripNumberDecorations(std::string_view input) {
    StrippedNumber result;
    std::string text(trimmed(input));
    if (!TextScan::isASCII(text)) {
        replaceAll(text, "\u00A0", " ");
        replaceAll(text, "\u202F", " ");
        replaceAll(text, "\u2009", " ");
        replaceAll(text, "\u2212", "-");
    }
    auto retrim = [&] {
        const std::string_view t = trimmed(text);
        if (t.size() != text.size()) text = std::string(t);
    };
    retrim();

    if (TextScan::hasWholeSuffix(text, "%")) {
        text.pop_back();
        retrim();
        result.percent = true;
    }
    if (text.size() > 1 && TextScan::hasWholeSuffix(text, "-")) {
        text.pop_back();
        result.negative = true;
    }

    bool parenthesesRemoved = false;
    for (int pass = 0; pass < 3; ++pass) {
        retrim();
        if (text.size() >= 2 && (text[0] == '+' || text[0] == '-') &&
            currencyPrefix(trimmed(std::string_view(text).substr(1)))) {
            if (text[0] == '-') result.negative = !result.negative;
            text.erase(0, 1);
            continue;
        }
        if (const auto mark = currencyPrefix(text)) {
            text.erase(0, mark->size());
            continue;
        }
        if (const auto mark = currencySuffix(text)) {
            text.erase(text.size() - mark->size());
            continue;
        }
        if (!parenthesesRemoved && text.size() >= 2 && TextScan::hasWholePrefix(text, "(") &&
            TextScan::hasWholeSuffix(text, ")")) {
            text = text.substr(1, text.size() - 2);
            result.negative = !result.negative;
            parenthesesRemoved = true;
            continue;
        }
        break;
    }
    retrim();

    if (text.find(' ') != std::string::npos) {
        if (NumberPatterns::spaceGroups(text)) removeAll(text, ' ');
        else text.clear();
    } else if (text.find('\'') != std::string::npos || text.find("\u2019") != std::string::npos) {
        if (NumberPatterns::apostropheGroups(text)) {
            removeAll(text, '\'');
            replaceAll(text, "\u2019", "");
        } else {
            text.clear();
        }
    }
    result.text = std::move(text);
    return result;
}

bool mightBeNumber(std::string_view text) {
    if (text.empty()) return false;
    bool anyDigit = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) return true;
        if (isASCIIDigit(c)) anyDigit = true;
    }
    if (!anyDigit) return false;
    static constexpr std::string_view codes[] = {"kr", "usd", "eur", "gbp", "nok", "sek"};
    if (isASCIILetter(static_cast<unsigned char>(text.front())) &&
        std::none_of(std::begin(codes), std::end(codes), [&](std::string_view code) { return startsWithLowered(text, code); }))
        return false;
    if (isASCIILetter(static_cast<unsigned char>(text.back())) &&
        std::none_of(std::begin(codes), std::end(codes), [&](std::string_view code) { return endsWithLowered(text, code); }))
        return false;
    return true;
}

ExponentMark exponentMark(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.size() >= exponentBytes) return ExponentMark::none;
    char mark;
    if (!NumberPatterns::exponentForm(t, mark)) return ExponentMark::none;
    if (mark == '.') return ExponentMark::dot;
    if (mark == ',') return ExponentMark::comma;
    return ExponentMark::withoutMark;
}

bool looksLikeDottedAddress(std::string_view integerPart) {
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
