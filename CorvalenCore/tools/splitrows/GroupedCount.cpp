/*
 * Formats a count with ICU's number format for a locale, with digit grouping turned on.
 * regionLocale maps the C and POSIX locale names to en_US, and any other id goes to ICU unchanged.
 * When ICU cannot create a formatter, the count falls back to plain digits.
 */
#include "tools/splitrows/GroupedCount.h"

#include <memory>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

namespace Corvalen {

namespace {

icu::Locale regionLocale(std::string_view localeId) {
    std::string id(localeId);
    // ASCII letters are lowercased only for the comparisons below; ICU still gets the id as given.
    // For example, "C.UTF-8" becomes "c.utf-8" and matches the "c." prefix.
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // ICU names the C locale en_US_POSIX; the region it stands for is plain American English.
    if (id.empty() || id == "c" || id == "posix" || id == "en_us_posix" || id.starts_with("c.") ||
        id.starts_with("posix."))
        return icu::Locale("en_US");
    return icu::Locale(std::string(localeId).c_str());
}

} // namespace

std::string groupedCount(std::int64_t count, std::string_view localeId) {
    // With no id, the process's ICU default is used, and it can itself be a C or POSIX name that
    // regionLocale maps.
    const std::string id = localeId.empty() ? std::string(icu::Locale::getDefault().getName()) : std::string(localeId);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(regionLocale(id), status));
    // Fallback example: 20000 becomes "20000" with no grouping.
    if (U_FAILURE(status) || !format) return std::to_string(count);
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(count), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace Corvalen
