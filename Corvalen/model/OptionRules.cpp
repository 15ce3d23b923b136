/*
 * Repairs and checks what the user typed before it becomes engine options: blank-name detection, a
 * name fallback, the sheet subset left by an exclusion set, and tolerance parsing. Trimming walks
 * UTF-8 code points from both ends with ICU's macros, so multi-byte space separators are removed
 * as whole characters and never cut in half.
 */
#include "model/OptionRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace Corvalen {
namespace {

bool isTrimmed(UChar32 c, ToleranceTrim trim) {
    if (trim == ToleranceTrim::spacesAndTabs) return c == ' ' || c == '\t';
    // Zs and the tab; never a line break.
    return c >= 0 && u_isblank(c);
}

std::string_view trimmed(std::string_view text, ToleranceTrim trim) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isTrimmed(c, trim)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        // U8_PREV is bounded by start, so the backward walk never re-enters what the forward walk
        // trimmed. An all-blank text ends with start equal to end, which gives an empty view.
        U8_PREV(bytes, start, previous, c);
        if (!isTrimmed(c, trim)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace

bool isBlankName(std::string_view name) { return trimmed(name, ToleranceTrim::blanks).empty(); }

std::string nameOrFallback(const std::string& name, const std::string& fallback) {
    return isBlankName(name) ? fallback : name;
}

std::optional<std::set<std::string>> sheetSubset(const std::set<std::string>& excluded,
                                                 const std::set<std::string>& allSheets) {
    // No exclusion returns none rather than a copy of allSheets. Excluded names that are not in
    // allSheets are ignored.
    if (excluded.empty()) return std::nullopt;
    std::set<std::string> taken;
    for (const auto& name : allSheets)
        if (!excluded.count(name)) taken.insert(name);
    return taken;
}

std::vector<std::int64_t> sortedColumns(const std::set<std::int64_t>& columns) {
    return std::vector<std::int64_t>(columns.begin(), columns.end());
}

std::optional<double> readTolerance(std::string_view text, ToleranceTrim trim) {
    // Commas become dots before trimming, so "1,5" reads as 1.5 in any region. "1,000.5" becomes
    // "1.000.5", which fails the whole-text check below.
    std::string dotted(text);
    for (char& c : dotted)
        if (c == ',') c = '.';
    std::string_view number = trimmed(dotted, trim);
    // from_chars takes no plus sign; a number may still carry one.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
        // One leading plus is dropped; a sign right after it, as in "+-1", is refused.
        if (!number.empty() && (number.front() == '-' || number.front() == '+')) return std::nullopt;
    }
    if (number.empty()) return std::nullopt;
    // Only digits, one dot, and an exponent: from_chars would also read "inf", "nan" and hex.
    for (char c : number)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    double value = 0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be consumed: for "1.5e", from_chars stops after "1.5" and the result is
    // none.
    if (error != std::errc{} || end != last) return std::nullopt;
    // "-2" passes the character filter and from_chars but is refused here as negative.
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value == 0 ? 0.0 : value; // -0 reads as 0
}

} // namespace Corvalen
