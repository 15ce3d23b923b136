/*
 * Reads dates and durations from cell text and converts between civil dates, day counts from
 * 1970-01-01 and workbook serials. parseDate trims the text, then parseTrimmedASCII filters by
 * length and last byte and dispatches on the leading digits or letter to one of four form readers.
 * These readers share readDigits, readTime and monthNumber. excelSerial and formatSerial mirror
 * each other on top of daysFromCivil and civilFromDays: each shifts serials below 61 by one day
 * and offsets by days1904 in the 1904 system. The time in formatSerial and formatDuration rounds
 * to whole seconds.
 */
#include "text/TextParsing.h"

#include "text/TextScan.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Corvalen::TextParsing {

namespace {

using TextScan::isASCIIDigit;

// Reads one to `maxDigits` ASCII digits at `i` (as many as there are); false when there are none.
// Greedy reading is exact for the date forms: every run of digits is followed by a non-digit.
[[gnu::always_inline]] inline bool readDigits(std::string_view s, std::size_t& i, std::size_t maxDigits,
                                              std::int64_t& value, std::size_t& count) {
    // On failure `i` may already be past some digits; every caller then gives up, so the moved
    // index is never reused.
    value = 0;
    count = 0;
    while (i < s.size() && isASCIIDigit(static_cast<unsigned char>(s[i]))) {
        // With maxDigits at most 4 the value stays below 10^4. A digit beyond the limit fails the
        // read instead of being left for the next field, so "12345-1-1" is refused.
        if (++count > maxDigits) return false;
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    return count > 0;
}

// The caller must ensure at + count is within the text; parseTrimmedASCII checks for a length of
// 10 first.
bool isDigitRun(std::string_view s, std::size_t at, std::size_t count) {
    for (std::size_t k = at; k < at + count; ++k)
        if (!isASCIIDigit(static_cast<unsigned char>(s[k]))) return false;
    return true;
}

bool isDateSeparator(char c) { return c == '-' || c == '/' || c == '.'; }
bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Only a two-digit year is moved into a century: 29 gives 2029 and 30 gives 1930. A four-digit
// year passes as written.
std::int64_t applyYearRule(std::int64_t year, std::size_t digits) {
    if (digits != 2) return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// English month names and abbreviations, compared after lower-casing.
std::optional<std::int64_t> monthNumber(std::string_view name) {
    struct Entry {
        std::string_view name;
        std::int64_t month;
    };
    static constexpr Entry table[] = {
        {"jan", 1},      {"feb", 2},       {"mar", 3},        {"apr", 4},        {"may", 5},
        {"jun", 6},      {"jul", 7},       {"aug", 8},        {"sep", 9},        {"sept", 9},
        {"oct", 10},     {"nov", 11},      {"dec", 12},       {"january", 1},    {"february", 2},
        {"march", 3},    {"april", 4},     {"june", 6},       {"july", 7},       {"august", 8},
        {"september", 9}, {"october", 10}, {"november", 11},  {"december", 12},
    };
    // Nine bytes fit the longest name, "september"; longer input cannot match and is refused
    // before copying.
    char lower[9];
    if (name.size() > sizeof lower) return std::nullopt;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        lower[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lower, name.size());
    for (const Entry& entry : table)
        if (entry.name == key) return entry.month;
    return std::nullopt;
}

// The optional time " 7:05" / "T10:00:00" at `i`: hours of one or two digits, two-digit minutes,
// optional two-digit seconds. Leaves `i` unchanged and `time` 0 when no time follows.
bool readTime(std::string_view s, std::size_t& i, double& time) {
    time = 0;
    // A missing time is not an error: the function returns true with `i` untouched and leaves the
    // decision to the caller's end check.
    if (i >= s.size() || (s[i] != ' ' && s[i] != 'T')) return true;
    std::size_t k = i + 1;
    std::int64_t hours, minutes, seconds = 0;
    std::size_t count;
    // Hours take one or two digits and are not checked against 24, nor minutes against 60.
    // "T10:00:00" gives 36000 / 86400 ≈ 0.4167.
    if (!readDigits(s, k, 2, hours, count)) return false;
    if (k >= s.size() || s[k] != ':') return false;
    ++k;
    if (!readDigits(s, k, 2, minutes, count) || count != 2) return false;
    if (k < s.size() && s[k] == ':') {
        ++k;
        if (!readDigits(s, k, 2, seconds, count) || count != 2) return false;
    }
    // `i` moves past the time only on success, because `k` carried the reading.
    time = static_cast<double>(hours * 3600 + minutes * 60 + seconds) / 86400.0;
    i = k;
    return true;
}

// Form 1: yyyy-m-d, optional time, optional "Z".
[[gnu::noinline]] std::optional<ParsedDate> isoForm(std::string_view s) {
    // "2026-3-5T7:05Z" reads as y 2026, m 3, d 5 with a time of 7:05. Month and day take one or
    // two digits and are not range-checked.
    std::size_t i = 0, count;
    std::int64_t y, m, d;
    if (!readDigits(s, i, 4, y, count) || count != 4) return std::nullopt;
    if (i >= s.size() || !isDateSeparator(s[i])) return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, m, count)) return std::nullopt;
    if (i >= s.size() || !isDateSeparator(s[i])) return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, d, count)) return std::nullopt;
    double time;
    if (!readTime(s, i, time)) return std::nullopt;
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size()) return std::nullopt;
    return ExactDate{y, m, d, time};
}

// Form 2: a/b/yy or a/b/yyyy, optional time.
[[gnu::noinline]] std::optional<ParsedDate> numericForm(std::string_view s) {
    std::size_t i = 0, count;
    std::int64_t a, b, y;
    if (!readDigits(s, i, 2, a, count)) return std::nullopt;
    if (i >= s.size() || !isDateSeparator(s[i])) return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, b, count)) return std::nullopt;
    if (i >= s.size() || !isDateSeparator(s[i])) return std::nullopt;
    ++i;
    // The year must be exactly two or four digits, so three is refused. "3/4/26" gives a 3, b 4, y
    // 2026, left for the caller to order.
    if (!readDigits(s, i, 4, y, count) || (count != 2 && count != 4)) return std::nullopt;
    y = applyYearRule(y, count);
    double time;
    if (!readTime(s, i, time)) return std::nullopt;
    if (i != s.size()) return std::nullopt;
    return AmbiguousDate{a, b, y, time};
}

// Reads three to nine ASCII letters at `i`.
bool readMonthName(std::string_view s, std::size_t& i, std::string_view& name) {
    const std::size_t start = i;
    while (i < s.size() && isASCIILetter(s[i])) {
        // Ten letters fail at once rather than after scanning the whole word.
        if (i - start == 9) return false;
        ++i;
    }
    name = s.substr(start, i - start);
    return name.size() >= 3;
}

// Form 3: "12 Mar 2026", "12-Mar-26", "1 Sept. 2026", "12 March, 2026".
[[gnu::noinline]] std::optional<ParsedDate> dayMonthYearForm(std::string_view s) {
    std::size_t i = 0, count;
    std::int64_t d, y;
    if (!readDigits(s, i, 2, d, count)) return std::nullopt;
    if (i >= s.size() || (s[i] != ' ' && s[i] != '-')) return std::nullopt;
    ++i;
    std::string_view name;
    if (!readMonthName(s, i, name)) return std::nullopt;
    // An optional "." after the name, then an optional ",", allow "Sept. 2026" and "March, 2026".
    if (i < s.size() && s[i] == '.') ++i;
    if (i < s.size() && s[i] == ',') ++i;
    if (i >= s.size() || (s[i] != ' ' && s[i] != '-')) return std::nullopt;
    ++i;
    // The year has two or four digits and must end the text; this form reads no time.
    if (!readDigits(s, i, 4, y, count) || (count != 2 && count != 4) || i != s.size()) return std::nullopt;
    const auto m = monthNumber(name);
    if (!m) return std::nullopt;
    return ExactDate{applyYearRule(y, count), *m, d, 0};
}

// Form 4: "Mar 12, 2026", "March 12 2026", "Sept. 5, 2026".
[[gnu::noinline]] std::optional<ParsedDate> monthDayYearForm(std::string_view s) {
    std::size_t i = 0, count;
    std::int64_t d, y;
    std::string_view name;
    if (!readMonthName(s, i, name)) return std::nullopt;
    if (i < s.size() && s[i] == '.') ++i;
    if (i >= s.size() || s[i] != ' ') return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, d, count)) return std::nullopt;
    if (i < s.size() && s[i] == ',') ++i;
    if (i >= s.size() || s[i] != ' ') return std::nullopt;
    ++i;
    // Unlike form 3, only a four-digit year is accepted.
    if (!readDigits(s, i, 4, y, count) || count != 4 || i != s.size()) return std::nullopt;
    const auto m = monthNumber(name);
    if (!m) return std::nullopt;
    return ExactDate{y, *m, d, 0};
}

// Every form holds only ASCII and ends in a digit or the "Z" of a time zone, so any other byte
// fails here as it would in the forms. The forms stay out of line: most values never reach one.
inline std::optional<ParsedDate> parseTrimmedASCII(std::string_view s) {
    // Six bytes is the shortest form, "1/2/26"; the upper bound stops long texts before any
    // reading.
    if (s.size() < 6 || s.size() > 30) return std::nullopt;
    const char last = s.back();
    if (!isASCIIDigit(static_cast<unsigned char>(last)) && last != 'Z') return std::nullopt;
    const char first = s[0];
    // Any of the three separators qualifies, so "2026.03.12" also takes this path; no time or "Z"
    // can follow within ten bytes.
    if (s.size() == 10 && isDigitRun(s, 0, 4) && isDateSeparator(s[4]) && isDigitRun(s, 5, 2) &&
        isDateSeparator(s[7]) && isDigitRun(s, 8, 2)) {
        // yyyy-mm-dd, the usual form, read in place as isoForm reads it.
        auto number = [&](std::size_t at, std::size_t count) {
            std::int64_t v = 0;
            for (std::size_t k = at; k < at + count; ++k) v = v * 10 + (s[k] - '0');
            return v;
        };
        return ExactDate{number(0, 4), number(5, 2), number(8, 2), 0};
    }
    if (isASCIIDigit(static_cast<unsigned char>(first))) {
        std::size_t leading = 0;
        while (leading < s.size() && isASCIIDigit(static_cast<unsigned char>(s[leading]))) ++leading;
        if (leading == 4) return isoForm(s);
        if (leading > 2) return std::nullopt;
        // The numeric form is tried first; "12-Mar-26" fails there at the letter and falls through
        // to dayMonthYearForm.
        if (auto date = numericForm(s)) return date;
        return dayMonthYearForm(s);
    }
    if (isASCIILetter(first)) return monthDayYearForm(s);
    return std::nullopt;
}

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward negative infinity where `/` truncates: floorDiv(-1, 400) is -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr std::int64_t serialOf1970 = 25'569;
// 1904-01-01 has serial 1462 in the 1900 system, so subtracting this gives serial 0 in the 1904
// system.
constexpr std::int64_t days1904 = 1'462;
constexpr double serialEnd = 2'958'466; // 10000-01-01 in the 1900 system

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t monthLength(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be in 1..12; excelSerial checks the month before calling.
    return m == 2 && isLeapYear(y) ? 29 : lengths[m - 1];
}

// Whole seconds of a non-negative fraction of a day, halves away from zero.
void appendTimeText(std::string& out, std::int64_t seconds) {
    char buffer[32];
    // Both callers pass fewer than 86400 seconds, so the hours take two digits.
    const int length = std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld",
                                     static_cast<long long>(seconds / 3600),
                                     static_cast<long long>(seconds % 3600 / 60),
                                     static_cast<long long>(seconds % 60));
    out.append(buffer, static_cast<std::size_t>(length));
}

std::string plainNumberText(double value) {
    char buffer[64];
    // to_chars writes the shortest text that reads back to the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::optional<ParsedDate> parseDate(std::string_view text) {
    // Only spaces and tabs are trimmed here; other white space is handled on the non-ASCII path
    // below.
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    if (begin == end) return std::nullopt;
    // Between ASCII ends no other space separator can be trimmed, and the forms refuse the
    // non-ASCII bytes inside, so the text needs no scan for them.
    if (static_cast<unsigned char>(text[begin]) < 0x80 && static_cast<unsigned char>(text[end - 1]) < 0x80)
        return parseTrimmedASCII(text.substr(begin, end - begin));
    // The forms hold ASCII only, so other text can be a date only once its space separators are gone.
    const std::string_view trimmed = TextScan::trimWhiteSpace(text);
    if (!TextScan::isASCII(trimmed)) return std::nullopt;
    return parseTrimmedASCII(trimmed);
}

std::optional<ParsedDuration> parseDuration(std::string_view s) {
    // The shortest text is "0:00". Hours take one to four digits; minutes and seconds take exactly
    // two and stay under 60. "36:00:00" gives 129600 / 86400 = 1.5 days with hasSeconds set.
    if (s.size() < 4 || s.size() > 12) return std::nullopt;
    std::size_t i = 0, count;
    std::int64_t hours, minutes, seconds = 0;
    if (!readDigits(s, i, 4, hours, count)) return std::nullopt;
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!readDigits(s, i, 2, minutes, count) || count != 2 || minutes >= 60) return std::nullopt;
    bool hasSeconds = false;
    // Anything after the minutes must be ":ss" ending the text.
    if (i < s.size()) {
        if (s[i] != ':') return std::nullopt;
        ++i;
        if (!readDigits(s, i, 2, seconds, count) || count != 2 || seconds >= 60 || i != s.size())
            return std::nullopt;
        hasSeconds = true;
    }
    return ParsedDuration{static_cast<double>(hours * 3600 + minutes * 60 + seconds) / 86400.0, hasSeconds};
}

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Counts years from March, so February's leap day ends the year and January and February
    // belong to the previous year. For 1970-01-01: y 1969, era 4, yearOfEra 369, dayOfYear 306,
    // dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // 146097 = 400 × 365 + 97 leap days, so every era has the same length.
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

CivilDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719'468;
    const std::int64_t era = floorDiv(z, 146'097);
    const std::int64_t dayOfEra = z - era * 146'097;
    // Removes the era's leap days before dividing by 365, so yearOfEra lands in 0..399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t d = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t m = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // Months 1 and 2 belong to the next calendar year, which undoes the March start;
    // civilFromDays(0) is 1970-01-01.
    const std::int64_t y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{y, m, d};
}

std::optional<double> excelSerial(std::int64_t year, std::int64_t month, std::int64_t day, bool date1904,
                                  double time) {
    // The range checks come first because monthLength indexes its table by month. The day is then
    // checked against the true month length, so 2023-02-29 is refused while 2024-02-29 passes.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    if (day > monthLength(year, month)) return std::nullopt;
    std::int64_t serial = daysFromCivil(year, month, day) + serialOf1970;
    // Dates before 1900-03-01 move down by one: 1900-01-01 gives 2 − 1 = 1 and 1900-02-28 gives
    // 59, while 1900-03-01 stays 61. So serial 60 is never returned.
    if (serial < 61) serial -= 1;
    if (date1904) {
        serial -= days1904;
        // Dates before 1904-01-01 have no serial in that system.
        if (serial < 0) return std::nullopt;
    }
    return static_cast<double>(serial) + time;
}

std::optional<std::string> formatSerial(bool date1904, bool timeOnly, double serial) {
    if (std::isnan(serial) || std::isinf(serial) || serial < 0 || serial >= serialEnd) return std::nullopt;
    std::int64_t day = static_cast<std::int64_t>(std::floor(serial));
    // Time rounds to the nearest second; a value within half a second of midnight rounds to 86400
    // and carries into the next day.
    std::int64_t seconds = static_cast<std::int64_t>(std::round((serial - static_cast<double>(day)) * 86400.0));
    if (seconds >= 86'400) {
        day += 1;
        seconds -= 86'400;
    }
    std::string out;
    // Time-only display applies only to serials below 1 and shows no date part.
    if (timeOnly && serial < 1) {
        appendTimeText(out, seconds);
        return out;
    }
    std::int64_t d = day + (date1904 ? days1904 : 0);
    // Reverses excelSerial's shift: serial 1 becomes day 2, which civilFromDays turns into
    // 1900-01-01.
    if (d < 61) d += 1;
    const CivilDate date = civilFromDays(d - serialOf1970);
    // The 1904 system reaches past 9999-12-31 below the common bound, and a rounded second can
    // carry into 10000-01-01: neither is a date a workbook can show.
    if (date.y > 9999) return std::nullopt;
    // The hand-built path needs a year of 0..9999 and a month and day in range; the snprintf path
    // covers anything else.
    if (date.y >= 0 && date.m >= 1 && date.m <= 12 && date.d >= 1 && date.d <= 31) {
        // yyyy-mm-dd by hand: this runs once per date cell of a converted sheet.
        const auto digit = [](std::int64_t v) { return static_cast<char>('0' + v); };
        const char text[10] = {digit(date.y / 1000),  digit(date.y / 100 % 10), digit(date.y / 10 % 10),
                               digit(date.y % 10),    '-',
                               digit(date.m / 10),    digit(date.m % 10),       '-',
                               digit(date.d / 10),    digit(date.d % 10)};
        out.append(text, sizeof text);
    } else {
        char buffer[32];
        const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(date.y),
                                         static_cast<long long>(date.m), static_cast<long long>(date.d));
        out.append(buffer, static_cast<std::size_t>(length));
    }
    // A serial that is a whole day shows no time part.
    if (seconds != 0) {
        out += ' ';
        appendTimeText(out, seconds);
    }
    return out;
}

std::string formatDuration(double days) {
    // Beyond this the seconds no longer fit a signed 64-bit count.
    constexpr double maxDays = 9.2e18 / 86400.0;
    // `!(days >= 0)` also catches NaN; the 9.2e18 / 86400 bound keeps the seconds under the int64
    // maximum.
    if (!(days >= 0) || days > maxDays) return plainNumberText(days);
    const std::int64_t seconds = static_cast<std::int64_t>(std::round(days * 86400.0));
    // Hours are unpadded and unbounded: 1.5 gives 129600 seconds and "36:00:00".
    std::string out = std::to_string(seconds / 3600);
    char buffer[8];
    const int length = std::snprintf(buffer, sizeof buffer, ":%02lld:%02lld",
                                     static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    out.append(buffer, static_cast<std::size_t>(length));
    return out;
}

} // namespace Corvalen::TextParsing
