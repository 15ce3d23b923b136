/*
 * Reads decimal separators and grouped numbers from ICU for a locale id, with the C and POSIX
 * names mapped to en_US. The process-wide separator lives in a mutex-guarded State. A pinned value
 * wins; otherwise the default locale's separator is computed on first use and cached for the life
 * of the process.
 */
#include "platform/Region.h"

#include <mutex>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <memory>

namespace Corvalen::Region {

namespace {

icu::Locale regionLocale(std::string_view localeId) {
    std::string id(localeId);
    // Lowercasing serves only to match the C and POSIX names; the locale itself is built from the
    // id as given.
    for (char& c : id)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // ICU names the C locale en_US_POSIX; the region it stands for is plain American English.
    if (id.empty() || id == "c" || id == "posix" || id == "en_us_posix" || id.starts_with("c.") ||
        id.starts_with("posix."))
        return icu::Locale("en_US");
    return icu::Locale(std::string(localeId).c_str());
}

struct State {
    std::mutex lock;
    std::optional<std::string> pinned;
    std::optional<std::string> own;
};

State& state() {
    static State instance;
    return instance;
}

} // namespace

std::string decimalSeparatorOf(std::string_view localeId) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(regionLocale(localeId), status);
    // An empty string signals that ICU could not load the locale's symbols.
    if (U_FAILURE(status)) return {};
    std::string separator;
    symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    return separator;
}

std::string decimalSeparator() {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (s.pinned) return *s.pinned;
    // A failed lookup caches its empty result too.
    if (!s.own) s.own = decimalSeparatorOf(icu::Locale::getDefault().getName());
    return *s.own;
}

void pinDecimalSeparator(std::optional<std::string> separator) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.pinned = std::move(separator);
}

std::string groupedDigitsOf(std::int64_t value, std::string_view localeId) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(regionLocale(localeId), status));
    // Without a formatter the number is still returned, but ungrouped.
    if (U_FAILURE(status) || !format) return std::to_string(value);
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string groupedDigits(std::int64_t value) { return groupedDigitsOf(value, icu::Locale::getDefault().getName()); }

} // namespace Corvalen::Region
