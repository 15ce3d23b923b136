/*
 * Small text helpers: parsing a signed decimal integer, trimming spaces and tabs, and writing a
 * tree as a whole part with its XML declaration.
 */
#include "output/PartText.h"

#include "package/XElement.h"
#include "package/XMLWriter.h"

namespace Corvalen::PartText {

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate downwards so that the most negative value fits too.
    std::int64_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, ch - '0', &value))
            return std::nullopt;
    }
    if (negative) return value;
    if (value == INT64_MIN) return std::nullopt;
    return -value;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    // The last search always succeeds once the first has: for "  a b\t" the result is "a b".
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string partBytes(const XElement& root) {
    XMLWriter writer;
    writer.buf.reserve(512);
    writer.declaration();
    root.write(writer);
    return std::move(writer.buf);
}

} // namespace Corvalen::PartText
