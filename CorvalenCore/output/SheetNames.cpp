/*
 * Builds worksheet names that the spreadsheet format accepts. sanitizedSheetName replaces
 * forbidden characters, trims apostrophes and spaces, rejects empty names and "History", and cuts
 * the result to 31 UTF-16 units. prefixBelowUnits makes that cut only between whole user-perceived
 * characters. uniqueName adds " (2)", " (3)", ... until the name's case-insensitive key is not yet
 * in `used`.
 */
#include "output/SheetNames.h"

#include "platform/UnicodeText.h"

#include <algorithm>

namespace Corvalen {

namespace {

std::string_view trimmedApostrophesAndSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == '\'' || s.front() == ' ')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\'' || s.back() == ' ')) s.remove_suffix(1);
    return s;
}

// A cut that never splits a UTF-8 sequence.
std::size_t scalarBoundaryAtOrBefore(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

} // namespace

namespace SheetNames {

std::string_view prefixBelowUnits(std::string_view text, std::size_t units) {
    if (UnicodeText::utf16Length(text) < units) return text;
    // Below `units` UTF-16 units there are at most 3 bytes per unit, so only a bounded head of the
    // text matters; its last (possibly cut) character is longer than any answer and goes first.
    const std::string_view head = text.substr(0, scalarBoundaryAtOrBefore(text, 4 * units + 16));
    std::size_t count = UnicodeText::graphemeCount(head);
    // Drops one grapheme at a time from the end, starting by dropping the last one, until the
    // prefix fits.
    while (count > 0) {
        --count;
        const std::string_view prefix = head.substr(0, UnicodeText::graphemePrefixBytes(head, count));
        if (UnicodeText::utf16Length(prefix) < units) return prefix;
    }
    // Empty when even the first grapheme reaches `units`.
    return {};
}

std::string uniqueName(std::string_view wanted, NameSet& used) {
    const std::string base = sanitizedSheetName(wanted);
    std::string candidate = base;
    for (std::int64_t n = 2;; ++n) {
        std::string key = UnicodeText::caseInsensitiveKey(candidate);
        if (!used.contains(key)) {
            used.insert(std::move(key));
            return candidate;
        }
        const std::string suffix = " (" + std::to_string(n) + ")";
        // " (2)" is 4 units, so room is 28 and the prefix stays at or below 27 units, giving at
        // most 31 in total.
        const std::size_t room = maxSheetNameUnits + 1 - UnicodeText::utf16Length(suffix);
        // Always cut from `base`, never from the previous candidate, so suffixes do not pile up.
        candidate = std::string(prefixBelowUnits(base, room)) + suffix;
    }
}

} // namespace SheetNames

std::string sanitizedSheetName(std::string_view proposed) {
    std::string name(proposed);
    for (char& ch : name) {
        switch (ch) {
        case '[': case ']': case ':': case '*': case '?': case '/': case '\\':
            ch = '_';
            break;
        default:
            break;
        }
    }
    name = std::string(trimmedApostrophesAndSpaces(name));
    if (name.empty()) return "Sheet";
    if (UnicodeText::lowercased(name) == "history") name = "History_";
    // Passing 32 allows at most 31 units. Trimming again removes a space or apostrophe that the
    // cut exposed, which can leave the name empty.
    name = std::string(trimmedApostrophesAndSpaces(SheetNames::prefixBelowUnits(name, maxSheetNameUnits + 1)));
    if (name.empty()) return "Sheet";
    return name;
}

} // namespace Corvalen
