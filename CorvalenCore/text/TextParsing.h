#pragma once

// Reading numbers, dates, times and durations out of cell text, the writers that turn serials
// back into text, and the per-column decision whether a column's text becomes numbers.
// Everything here is pure apart from values built once per process; nothing throws.

#include "base/NoteSeverity.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Corvalen::TextParsing {

// ---------------------------------------------------------------------------------------------
// Numbers

// The decimal mark of a column.
enum class Decimal { dot, comma };

// How a column's text is read.
struct NumberRules {
    bool parenSingleDigitIsNegative = false; // "(1)" reads as -1
    bool longDigitsAreNumbers = false;       // 12 or more bare digits are a number, not a code
    bool keepText = false;                   // no value of the column is a number
    bool dottedGroupsAreNumbers = false;     // under the comma, "1.200.100" is a number anyway
    bool durationsAreTimes = false;          // for the converters: "h:mm" values become durations
    bool durationSeconds = false;            // for the converters: some duration carries seconds
    std::optional<bool> datesAreDayFirst;    // for the converters: order of numeric dates, if known

    bool operator==(const NumberRules&) const = default;
};

struct ParsedNumber {
    double value = 0;        // finite, signed, divided by 100 for a percentage
    bool isPercent = false;  // a trailing "%" was removed
    std::int64_t decimals = 0; // characters after the decimal mark as written (0 for 1e5)

    bool operator==(const ParsedNumber&) const = default;
};

// 10^0 to 10^22, every one exact in a double: a whole number below 2^53 divided by one of them is
// read correctly rounded in one step.
inline constexpr std::array<double, 23> exactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The currency signs and codes removed around a number, in the order they are tried.
inline constexpr std::array<std::string_view, 10> currencyMarks = {
    "$", "\u20AC", "\u00A3", "\u00A5", "kr", "USD", "EUR", "GBP", "NOK", "SEK"};

// The number in `text` under `decimal` and `rules`, or no value when it is none.
std::optional<ParsedNumber> parseNumber(std::string_view text, Decimal decimal, const NumberRules& rules);
// parseNumber(text, dot, rules) || parseNumber(text, comma, rules), with the text scanned and
// stripped once.
bool readsAsNumberUnderEitherMark(std::string_view text, const NumberRules& rules);

// The region's decimal mark: `comma` when the current locale's decimal separator is exactly ",".
// Read once per process (see Region::decimalSeparator for the test pin).
Decimal regionDecimal();

// Drops zero-width spaces and byte-order marks, turns other non-ASCII white space into spaces,
// trims spaces, line breaks and bidirectional marks at both ends and, when asked, collapses runs of
// spaces. Printable ASCII that needs none of this comes back as it was, without a copy.
std::string normalizeSpaces(std::string text, bool collapseInnerSpaces);
// The same into `out`, with `scratch` for the work: loops that clean many texts reuse both.
void normalizeSpacesInto(std::string_view text, bool collapseInnerSpaces, std::string& out, std::string& scratch);

// A cell holds at most 32,767 UTF-16 units: no value when `text` fits, else its longest prefix
// of whole scalars that does.
std::optional<std::string> clampToCellLimit(std::string_view text);
// A cell holds at most this many UTF-16 units, so a text of no more bytes always fits.
inline constexpr std::size_t cellLimitUnits = 32'767;

struct StrippedNumber {
    std::string text; // empty when spaces or apostrophes do not form valid groups
    bool percent = false;
    bool negative = false;

    bool operator==(const StrippedNumber&) const = default;
};

// `text` without currency marks, parentheses, a trailing "%" or "-", and group spaces or apostrophes.
StrippedNumber stripNumberDecorations(std::string_view text);

// A cheap test whether the full reading of `text` is worth trying.
bool mightBeNumber(std::string_view text);

enum class ExponentMark { none, withoutMark, dot, comma };

// Whether `text` (trimmed) is in exponent form ("1e5", "-2.5E-3", "1,5e3") and with which mark.
ExponentMark exponentMark(std::string_view text);

// Whether the integer part of a dot-grouped value looks like an address or version (10.0.0.1,
// 1.200.100) rather than thousands (1.234.567).
bool looksLikeDottedAddress(std::string_view integerPart);

// ---------------------------------------------------------------------------------------------
// Dates, times and durations

// A date written with its year first or with a month name.
struct ExactDate {
    std::int64_t y = 0, m = 0, d = 0;
    double time = 0; // fraction of a day, unbounded

    bool operator==(const ExactDate&) const = default;
};

// A numeric date whose day and month order the caller settles.
struct AmbiguousDate {
    std::int64_t a = 0, b = 0; // first and second number as written
    std::int64_t y = 0;        // after the two-digit year rule
    double time = 0;

    bool operator==(const AmbiguousDate&) const = default;
};

// Not validated against the calendar: month 13 or day 45 pass through.
using ParsedDate = std::variant<ExactDate, AmbiguousDate>;

std::optional<ParsedDate> parseDate(std::string_view text);

struct ParsedDuration {
    double days = 0;
    bool hasSeconds = false;

    bool operator==(const ParsedDuration&) const = default;
};

// "h:mm" or "h:mm:ss" (one to four hour digits), untrimmed.
std::optional<ParsedDuration> parseDuration(std::string_view text);

// The serial a workbook stores for the date and time, or no value for an invalid date or one
// outside 1900-01-01 (1904-01-01 in the 1904 system) to 9999-12-31.
std::optional<double> excelSerial(std::int64_t year, std::int64_t month, std::int64_t day, bool date1904,
                                  double time);

struct CivilDate {
    std::int64_t y = 0, m = 0, d = 0;

    bool operator==(const CivilDate&) const = default;
};

// Days from 1970-01-01 in the proleptic Gregorian calendar. Exact for years within ±10^12.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate civilFromDays(std::int64_t days);

// The text of a date cell ("2026-03-12", "2026-03-12 12:00:00") or, with `timeOnly` and a serial
// below 1, of a time cell ("18:00:00"); no value outside 0 to 9999-12-31 or for NaN.
std::optional<std::string> formatSerial(bool date1904, bool timeOnly, double serial);

// The text of a duration cell: whole hours, minutes and seconds ("36:00:00"). A negative,
// non-finite or too large value gives its plain number text.
std::string formatDuration(double days);

// ---------------------------------------------------------------------------------------------
// Column evidence and type decision

// What one column's text values show, gathered value by value.
struct ColumnEvidence {
    bool accounting = false;
    std::int64_t amountCells = 0;
    std::int64_t longCells = 0;
    bool anyText = false;
    std::int64_t dotCells = 0;
    std::int64_t commaCells = 0;
    std::int64_t ambiguousCells = 0;
    std::int64_t strongDot = 0;
    std::int64_t strongComma = 0;
    std::int64_t plainCells = 0;
    std::int64_t codeCells = 0;
    std::int64_t ipCells = 0;
    std::int64_t unreadCells = 0;
    std::int64_t orgCells = 0;
    std::int64_t durationCells = 0;
    bool durationSeconds = false;
    std::int64_t ambiguousDates = 0;
    std::int64_t dayFirstProof = 0;
    std::int64_t monthFirstProof = 0;
    std::optional<std::string> firstUnread;
    std::optional<std::string> firstCode;
    std::optional<std::string> firstOrg;
    std::optional<std::string> header; // set by the caller when the sheet has a header row

    // Shows one text value of the column: classifies it, collects date-order proof and unreadable values.
    void observe(std::string_view value);
    // The classification step of observe.
    void classify(std::string_view value);

    // What observe adds to a column depends on the text alone, so a text seen again may add it
    // from these bits: which counts grow by one, which flags it sets, which first samples it gives.
    using Observation = std::uint32_t;
    // observe(value) on this evidence, which must be empty, and what it added.
    Observation observeFresh(std::string_view value);
    // Whether adding `o` would set a first sample this column has not got yet.
    bool wantsFirsts(Observation o) const;
    // Adds what observe added; the first samples come from `fresh`, an evidence that observed the
    // same text from empty, when wantsFirsts says so.
    void add(Observation o, const ColumnEvidence* fresh = nullptr);

    bool operator==(const ColumnEvidence&) const = default;
};

enum class SeparatorReading { none, dotDecimal, commaDecimal, ambiguousComma, ambiguousDot };

// What the dots and commas of one value say about its decimal mark.
SeparatorReading readSeparators(std::string_view value);

// The phrase for a header that names codes rather than amounts ("phone numbers", "IDs"), or none.
std::optional<std::string_view> headerKind(std::string_view header);

struct ColumnNote {
    NoteSeverity severity = NoteSeverity::info;
    std::string text;
    bool aboutDates = false; // it speaks of the column's dates, which a date reading settles itself

    bool operator==(const ColumnNote&) const = default;
};

struct ColumnPlan {
    Decimal mark = Decimal::dot;
    NumberRules rules;
    std::optional<ColumnNote> note;

    bool operator==(const ColumnPlan&) const = default;
};

// The decision for one column. `dotColumns` and `commaColumns` count the table's other columns
// that write the dot or the comma; `chosen` is the user's mark (none for automatic); `label` starts
// every note ("Column B").
ColumnPlan decideColumn(const ColumnEvidence& evidence, std::int64_t dotColumns, std::int64_t commaColumns,
                        std::optional<Decimal> chosen, bool longDigitsAsNumbers, std::string_view label);

// decideColumn plus the note on numeric dates whose order nothing settles.
ColumnPlan planColumn(const ColumnEvidence& evidence, std::int64_t dotColumns, std::int64_t commaColumns,
                      std::optional<Decimal> chosen, bool longDigitsAsNumbers, std::string_view label);

// Whether a value read with `decimals` decimals keeps them in its format: it ends in the digit 0
// ("2.50") and holds nothing but digits, signs, separators, apostrophes and spaces.
bool isZeroPrefixedDigits(std::string_view text, std::int64_t decimals);

} // namespace Corvalen::TextParsing
