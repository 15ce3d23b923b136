/*
 * Decides when two cell values, texts, formulas or key parts count as equal for the compare tool.
 * Numbers match within a relative tolerance. Texts match under optional whitespace and case rules,
 * and also when UnicodeText::sameText calls them the same. Formulas are compared without spaces or
 * letter case. ASCII fast paths avoid ICU conversions wherever both sides are plain ASCII.
 */
#include "tools/compare/CompareValues.h"

#include "platform/UnicodeText.h"
#include "text/TextParsing.h"

#include <algorithm>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace Corvalen::CompareValues {

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Without spaces, upper-cased (full Unicode mapping for the rare non-ASCII formula).
std::string formulaKey(std::string_view formula) {
    std::string key;
    key.reserve(formula.size());
    // Spaces are dropped and ASCII letters raised, so "=sum( a1 )" and "=SUM(A1)" share the key
    // "=SUM(A1)".
    for (char c : formula)
        if (c != ' ') key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (isASCII(key)) return key;
    // A non-ASCII formula is upper-cased with the root locale, then put in canonical key form.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(key);
    text.toUpper(icu::Locale::getRoot());
    std::string upper;
    text.toUTF8String(upper);
    return UnicodeText::textKey(upper);
}

// Full Unicode case folding, the locale-free case-insensitive form.
std::string folded(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Both sides ASCII: equal length and equal bytes once A–Z are lowered.
    if (isASCII(a) && isASCII(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                   return lower(x) == lower(y);
               });
    }
    // Invalid UTF-8 is compared byte for byte, because it cannot be folded.
    if (!UnicodeText::isValidUTF8(a) || !UnicodeText::isValidUTF8(b)) return a == b;
    return UnicodeText::sameText(folded(a), folded(b));
}

} // namespace

Rules Rules::of(const CompareOptions& options) {
    Rules rules;
    // A non-finite, zero or negative tolerance becomes 0, so only exactly equal numbers match.
    rules.tolerance = std::isfinite(options.tolerance) && options.tolerance > 0 ? options.tolerance : 0;
    rules.ignoreCase = options.ignoreCase;
    rules.ignoreWhitespace = options.ignoreWhitespace;
    rules.compareFormulas = options.compareFormulas;
    return rules;
}

bool numbersEqual(double a, double b, double tolerance) {
    if (a == b) return true;
    // The tolerance is relative to the larger magnitude, with a floor of 1. With 1e-9, the values
    // 1000000 and 1000000.0005 match, since 5e-4 ≤ 1e-3. The values 0.1 and 0.1000000005 also
    // match, since 5e-10 ≤ 1e-9.
    return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1.0});
}

bool textsMatch(std::string_view a, std::string_view b, const Rules& rules) {
    if (a == b) return true;
    if (!rules.ignoreWhitespace && !rules.ignoreCase) {
        // With no rules set, two ASCII texts that differ byte for byte never match. Otherwise
        // canonically equivalent texts match.
        if (isASCII(a) && isASCII(b)) return false;
        return UnicodeText::sameText(a, b);
    }
    std::string left(a);
    std::string right(b);
    if (rules.ignoreWhitespace) {
        // Whitespace is normalised before the case test, so both rules apply together.
        left = TextParsing::normalizeSpaces(std::move(left), true);
        right = TextParsing::normalizeSpaces(std::move(right), true);
    }
    if (rules.ignoreCase) return sameIgnoringCase(left, right);
    return left == right || UnicodeText::sameText(left, right);
}

bool valuesEqual(const CompareValue& a, const CompareValue& b, const Rules& rules) {
    using Kind = CompareValue::Kind;
    switch (a.kind) {
    case Kind::number: return b.kind == Kind::number && numbersEqual(a.number, b.number, rules.tolerance);
    case Kind::text:
        if (b.kind == Kind::text) return textsMatch(a.text, b.text, rules);
        // An empty text matches an empty cell, in either order.
        return b.kind == Kind::empty && a.text.empty();
    case Kind::boolean: return b.kind == Kind::boolean && a.boolean == b.boolean;
    case Kind::error: return b.kind == Kind::error && UnicodeText::sameText(a.text, b.text);
    case Kind::empty: return b.kind == Kind::empty || (b.kind == Kind::text && b.text.empty());
    }
    return false;
}

bool formulasDiffer(std::string_view a, std::string_view b) {
    if (a == b) return false;
    // Only texts that differ byte for byte are reduced to formula keys, keeping the common equal
    // case cheap.
    return formulaKey(a) != formulaKey(b);
}

std::string keyPart(std::string text, const Rules& rules) {
    // Same order as textsMatch: whitespace first, then case.
    if (rules.ignoreWhitespace) text = TextParsing::normalizeSpaces(std::move(text), true);
    if (rules.ignoreCase) text = UnicodeText::lowercased(text);
    return text;
}

} // namespace Corvalen::CompareValues
