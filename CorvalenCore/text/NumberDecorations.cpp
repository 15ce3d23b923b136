/*
 * Removes the decorations around a number's text so that the number patterns see only the bare
 * number. strip skips all work for a plain ASCII digit run. Otherwise it turns the special spaces
 * and minus into ASCII and drops a trailing "%" and "-". It then peels signs before currency,
 * currency marks and one pair of parentheses, and finally removes group spaces or apostrophes that
 * NumberPatterns accepts. The result views either the input or one of two thread_local buffers, so
 * it is valid only until the next strip on the same thread.
 */
#include "text/NumberDecorations.h"

#include "text/NumberPatterns.h"
#include "text/TextParsing.h"
#include "text/TextScan.h"

#include <string>

namespace Corvalen::NumberDecorations {

namespace {

using TextScan::trimWhiteSpace;

// First and last bytes of the currency marks: most values fail these before any comparison.
bool mayStartWithMark(unsigned char c) {
    switch (c) {
    case '$': case 0xE2: case 0xC2: case 'k': case 'U': case 'E': case 'G': case 'N': case 'S': return true;
    default: return false;
    }
}

bool mayEndWithMark(unsigned char c) {
    switch (c) {
    case '$': case 0xAC: case 0xA3: case 0xA5: case 'r': case 'D': case 'R': case 'P': case 'K': return true;
    default: return false;
    }
}

std::size_t currencyPrefix(std::string_view text) {
    // Returns 0 without any comparison for an empty text or one whose first byte cannot begin a
    // mark; otherwise it returns the length of the first mark, in currencyMarks order, that
    // hasWholePrefix accepts.
    if (text.empty() || !mayStartWithMark(static_cast<unsigned char>(text.front()))) return 0;
    for (std::string_view mark : TextParsing::currencyMarks)
        if (TextScan::hasWholePrefix(text, mark)) return mark.size();
    return 0;
}

std::size_t currencySuffix(std::string_view text) {
    // Same search as currencyPrefix, from the end of the text; the first mark in list order wins.
    if (text.empty() || !mayEndWithMark(static_cast<unsigned char>(text.back()))) return 0;
    for (std::string_view mark : TextParsing::currencyMarks)
        if (TextScan::hasWholeSuffix(text, mark)) return mark.size();
    return 0;
}

// No-break, narrow no-break and thin spaces become spaces; the minus sign becomes "-".
void replaceSpacesAndMinus(std::string_view text, std::string& out) {
    out.clear();
    // Walks whole scalars, so a multi-byte sequence is copied or replaced as a unit and never
    // split.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = TextScan::nextScalar(text, i);
        if (c == 0x00A0 || c == 0x202F || c == 0x2009) out += ' ';
        else if (c == 0x2212) out += '-';
        else out.append(text, start, i - start);
    }
}

// `text` without every byte sequence in `drop`.
void removeAll(std::string_view text, std::initializer_list<std::string_view> drop, std::string& out) {
    out.clear();
    // At each position the first matching entry of `drop` is skipped; otherwise exactly one byte
    // is copied, so the text is scanned once.
    for (std::size_t i = 0; i < text.size();) {
        bool dropped = false;
        for (std::string_view d : drop)
            if (text.substr(i).starts_with(d)) {
                i += d.size();
                dropped = true;
                break;
            }
        if (!dropped) out += text[i++];
    }
}

// ASCII from a digit to a digit without a space or an apostrophe: no step below changes it.
bool undecorated(std::string_view text) {
    // For example "1,234.5" passes and comes back unchanged, while " 12", "12%" or "1 234" go
    // through the full strip.
    if (text.empty() || !TextScan::isASCIIDigit(static_cast<unsigned char>(text.front())) ||
        !TextScan::isASCIIDigit(static_cast<unsigned char>(text.back())))
        return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == ' ' || c == '\'') return false;
    return true;
}

} // namespace

Stripped strip(std::string_view input) {
    // The fast path returns a view of the input itself with neither flag set.
    if (undecorated(input)) return Stripped{input, false, false};
    // Both buffers outlive the call, so a returned view into them stays readable; each strip on
    // this thread overwrites them.
    thread_local std::string replaced, compacted;
    Stripped result;
    std::string_view t = trimWhiteSpace(input);
    // Only non-ASCII text can hold the special spaces or minus. After the rewrite `t` views
    // `replaced` and is trimmed again, because a no-break space may now sit at an edge.
    if (!TextScan::isASCII(t)) {
        replaceSpacesAndMinus(t, replaced);
        t = trimWhiteSpace(replaced);
    }

    // The "%" is removed before the trailing minus and the text is re-trimmed, so "5 %" becomes
    // "5" with percent set.
    if (TextScan::hasWholeSuffix(t, "%")) {
        t.remove_suffix(1);
        t = trimWhiteSpace(t);
        result.percent = true;
    }
    // The size check keeps a lone "-" as text; "12-" becomes "12" with negative set.
    if (t.size() > 1 && TextScan::hasWholeSuffix(t, "-")) {
        t.remove_suffix(1);
        result.negative = true;
    }

    bool parenthesesRemoved = false;
    // At most three decorations are peeled, one per pass, and each success restarts the loop.
    // Example: "($1,234)" loses its parentheses (negative set) in pass 0 and its "$" in pass 1,
    // then stops in pass 2 as "1,234".
    for (int pass = 0; pass < 3; ++pass) {
        t = trimWhiteSpace(t);
        // A sign is taken only when a currency mark follows it, as in "-€5"; a sign before digits
        // stays for the patterns to read.
        if (t.size() >= 2 && (t[0] == '+' || t[0] == '-') && currencyPrefix(trimWhiteSpace(t.substr(1))) > 0) {
            if (t[0] == '-') result.negative = !result.negative;
            t.remove_prefix(1);
            continue;
        }
        if (const std::size_t n = currencyPrefix(t)) {
            t.remove_prefix(n);
            continue;
        }
        if (const std::size_t n = currencySuffix(t)) {
            t.remove_suffix(n);
            continue;
        }
        // Only one pair of parentheses counts. Each removed pair or leading minus toggles
        // `negative`, so "(-$5)" ends as "5" with negative false.
        if (!parenthesesRemoved && t.size() >= 2 && TextScan::hasWholePrefix(t, "(") &&
            TextScan::hasWholeSuffix(t, ")")) {
            t = t.substr(1, t.size() - 2);
            result.negative = !result.negative;
            parenthesesRemoved = true;
            continue;
        }
        break;
    }
    t = trimWhiteSpace(t);

    // A text with any space is judged only by spaceGroups, even if it also holds apostrophes.
    // Grouping the pattern rejects leaves an empty text rather than a half-stripped one.
    if (TextScan::contains(t, ' ')) {
        if (NumberPatterns::spaceGroups(t)) {
            removeAll(t, {" "}, compacted);
            t = compacted;
        } else {
            t = {};
        }
    } else if (TextScan::contains(t, '\'') || (!TextScan::isASCII(t) && t.find("\u2019") != std::string_view::npos)) {
        if (NumberPatterns::apostropheGroups(t)) {
            removeAll(t, {"'", "\u2019"}, compacted);
            t = compacted;
        } else {
            t = {};
        }
    }
    result.text = t;
    return result;
}

} // namespace Corvalen::NumberDecorations
