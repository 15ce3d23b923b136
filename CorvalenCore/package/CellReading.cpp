#include "package/Cell.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace Corvalen {

namespace {

// Length of a Unicode space separator (Zs) or TAB at the start of text, else 0.
std::size_t leadingSpace(std::string_view t) {
    if (t.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(t[0]);
    if (b0 == 0x20 || b0 == 0x09) return 1;
    if (b0 == 0xC2 && t.size() >= 2 && static_cast<unsigned char>(t[1]) == 0xA0) return 2;
    if (t.size() < 3) return 0;
    const auto b1 = static_cast<unsigned char>(t[1]);
    const auto b2 = static_cast<unsigned char>(t[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;                 // U+1680
    if (b0 == 0xE2 && b1 == 0x80 && b2 >= 0x80 && b2 <= 0x8A) return 3;  // U+2000..U+200A
    if (b0 == 0xE2 && b1 == 0x80 && b2 == 0xAF) return 3;                 // U+202F
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;                 // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;                 // U+3000
    return 0;
}

std::size_t trailingSpace(std::string_view t) {
    if (t.empty()) return 0;
    if (t.back() == 0x20 || t.back() == 0x09) return 1;
    if (t.size() >= 2 && leadingSpace(t.substr(t.size() - 2)) == 2) return 2;
    if (t.size() >= 3 && leadingSpace(t.substr(t.size() - 3)) == 3) return 3;
    return 0;
}

std::string_view trimSpaces(std::string_view t) {
    while (std::size_t n = leadingSpace(t)) t.remove_prefix(n);
    while (std::size_t n = trailingSpace(t)) t.remove_suffix(n);
    return t;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The whole text read as a C-locale number (sign, fraction, exponent, hexadecimal
// forms, inf, infinity and nan), or absent.
std::optional<double> readNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod would skip these itself; a number must not start with them.
    const auto first = static_cast<unsigned char>(text.front());
    if (first <= 0x20 || first == 0x7F) return std::nullopt;
    char small[64];
    std::string large;
    const char* z;
    if (text.size() < sizeof small) {
        text.copy(small, text.size());
        small[text.size()] = '\0';
        z = small;
    } else {
        large.assign(text);
        z = large.c_str();
    }
    char* end = nullptr;
    // The process locale could make "," the decimal mark; the C locale never does.
    const locale_t c = cLocale();
    const double x = c ? strtod_l(z, &end, c) : std::strtod(z, &end);
    if (end != z + text.size()) return std::nullopt;
    return x;
}

} // namespace

CellValue Cell::valueOfOwnText() const {
    if (ext && ext->newString) return CellValue::string(*ext->newString);
    switch (tcode) {
    case typeShared:
        // Only reached through value() with a shared-string index that was not usable.
        return CellValue::empty();
    case typeFormulaString:
    case typeDate:
        return v ? CellValue::string(v.str()) : CellValue::empty();
    case typeBool: {
        if (!v) return CellValue::empty();
        const std::string_view t = v.view();
        bool isTrue = t == "1";
        if (!isTrue && t.size() == 4) {
            // Only ASCII letters lower-case to t, r, u, e.
            isTrue = true;
            for (std::size_t k = 0; k < 4; ++k) {
                const char lower = static_cast<char>(t[k] >= 'A' && t[k] <= 'Z' ? t[k] + 32 : t[k]);
                if (lower != "true"[k]) isTrue = false;
            }
        }
        return CellValue::boolean(isTrue);
    }
    case typeError:
        return v ? CellValue::error(v.str()) : CellValue::empty();
    case typeInlineString:
        if (ext && ext->inlineRaw) return CellValue::string(inlineStringPlainText(*ext->inlineRaw));
        return v ? CellValue::string(v.str()) : CellValue::empty();
    default:
        break;
    }
    if (!v || v.view().empty()) return CellValue::empty();
    if (const auto x = readNumber(trimSpaces(v.view()))) return CellValue::number(*x);
    return CellValue::string(v.str());
}

} // namespace Corvalen
