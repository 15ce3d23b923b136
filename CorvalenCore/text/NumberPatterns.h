#pragma once

// Whole-text matchers for the number forms. "digit" is any Unicode decimal digit (Nd), as "\d"
// means in ICU patterns; "[1-9]" is ASCII only. Each matcher is linear and allocates nothing.

#include "text/TextScan.h"

#include <cstddef>
#include <string_view>

namespace Corvalen::NumberPatterns {

class Cursor {
public:
    explicit Cursor(std::string_view text) : s_(text) {}

    bool atEnd() const { return i_ >= s_.size(); }
    std::size_t position() const { return i_; }

    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool takeSign() { return take('+') || take('-'); }
    bool takeNonZeroDigit() {
        if (i_ < s_.size() && s_[i_] >= '1' && s_[i_] <= '9') {
            ++i_;
            return true;
        }
        return false;
    }
    // Takes `c` only when `accept(c)` holds for the scalar at the cursor.
    template <typename Accept>
    bool takeScalarIf(Accept accept) {
        if (atEnd()) return false;
        std::size_t k = i_;
        if (!accept(TextScan::nextScalar(s_, k))) return false;
        i_ = k;
        return true;
    }
    // Takes up to `most` digits; returns how many.
    std::size_t takeDigits(std::size_t most) {
        std::size_t count = 0;
        while (count < most && takeScalarIf(TextScan::isDecimalDigit)) ++count;
        return count;
    }
    std::size_t takeAllDigits() { return takeDigits(static_cast<std::size_t>(-1)); }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// [+-]? first-group (separator \d{3})+ (decimal \d+)? — with the first group [1-9]\d{0,2}, or
// \d{1,3} when `firstMayBeZero`.
template <typename Separator, typename DecimalMark>
bool matchGroups(std::string_view s, bool firstMayBeZero, Separator isSeparator, DecimalMark isDecimal) {
    Cursor c(s);
    c.takeSign();
    if (firstMayBeZero) {
        if (c.takeDigits(3) == 0) return false;
    } else {
        if (!c.takeNonZeroDigit()) return false;
        c.takeDigits(2);
    }
    std::size_t groups = 0;
    while (c.takeScalarIf(isSeparator)) {
        if (c.takeDigits(3) != 3) return false;
        ++groups;
    }
    if (groups == 0) return false;
    if (c.takeScalarIf(isDecimal) && c.takeAllDigits() == 0) return false;
    return c.atEnd();
}

inline bool is(char32_t c, char want) { return c == static_cast<unsigned char>(want); }

// 1. Comma groups, dot decimal: 1,234,567.89
inline bool commaGroupsDotDecimal(std::string_view s) {
    return matchGroups(s, false, [](char32_t c) { return is(c, ','); }, [](char32_t c) { return is(c, '.'); });
}

// 2. Dot groups, comma decimal: 1.234.567,89
inline bool dotGroupsCommaDecimal(std::string_view s) {
    return matchGroups(s, false, [](char32_t c) { return is(c, '.'); }, [](char32_t c) { return is(c, ','); });
}

// 3. Indian groups, dot decimal: 12,34,567.89
inline bool indianGroups(std::string_view s) {
    Cursor c(s);
    c.takeSign();
    if (!c.takeNonZeroDigit()) return false;
    c.takeDigits(1);
    std::size_t pairs = 0;
    for (;;) {
        if (!c.take(',')) return false;
        const std::size_t n = c.takeDigits(3);
        if (n == 2) {
            ++pairs;
            continue;
        }
        if (n == 3 && pairs > 0) break;
        return false;
    }
    if (c.take('.') && c.takeAllDigits() == 0) return false;
    return c.atEnd();
}

// 4. Space groups, either decimal: 1 234 567,5
inline bool spaceGroups(std::string_view s) {
    return matchGroups(s, true, [](char32_t c) { return is(c, ' '); },
                       [](char32_t c) { return is(c, '.') || is(c, ','); });
}

// 5. Apostrophe groups (straight or typographic), dot decimal: 1'234.50
inline bool apostropheGroups(std::string_view s) {
    return matchGroups(s, true, [](char32_t c) { return is(c, '\'') || c == 0x2019; },
                       [](char32_t c) { return is(c, '.'); });
}

// 6. Plain, dot decimal: -12.50
inline bool plainDotDecimal(std::string_view s) {
    Cursor c(s);
    c.takeSign();
    if (c.takeAllDigits() == 0) return false;
    if (c.take('.') && c.takeAllDigits() == 0) return false;
    return c.atEnd();
}

// 7. Plain, comma decimal: 12,5
inline bool plainCommaDecimal(std::string_view s) {
    Cursor c(s);
    c.takeSign();
    return c.takeAllDigits() > 0 && c.take(',') && c.takeAllDigits() > 0 && c.atEnd();
}

// 8. Dot decimal without integer part: .5
inline bool dotDecimalOnly(std::string_view s) {
    Cursor c(s);
    c.takeSign();
    return c.take('.') && c.takeAllDigits() > 0 && c.atEnd();
}

// 9. Exponent form: 1e5, -2.5E-3, 1,5e3. `mark` receives the decimal mark, 0 when there is none.
inline bool exponentForm(std::string_view s, char& mark) {
    Cursor c(s);
    mark = 0;
    c.takeSign();
    if (c.takeAllDigits() == 0) return false;
    if (c.take('.')) mark = '.';
    else if (c.take(',')) mark = ',';
    if (mark && c.takeAllDigits() == 0) return false;
    if (!c.take('e') && !c.take('E')) return false;
    c.takeSign();
    const std::size_t exponentDigits = c.takeDigits(3);
    return exponentDigits > 0 && c.atEnd();
}

} // namespace Corvalen::NumberPatterns
