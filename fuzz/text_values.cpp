// The number, date and duration readers and the column evidence on arbitrary bytes.

#include "text/NumberReading.h"
#include "text/TextParsing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace Corvalen::TextParsing;

namespace {

// Aborting makes the fuzzer record the input as a failure.
void require(bool condition) {
    if (!condition) std::abort();
}

// Tries both decimal marks against all 16 combinations of four rule flags, one flag per bit. bits
// = 6, for example, turns on longDigitsAreNumbers and dottedGroupsAreNumbers only.
void checkNumber(std::string_view text) {
    for (const Decimal mark : {Decimal::dot, Decimal::comma}) {
        for (int bits = 0; bits < 16; ++bits) {
            NumberRules rules;
            rules.parenSingleDigitIsNegative = bits & 1;
            rules.longDigitsAreNumbers = bits & 2;
            rules.dottedGroupsAreNumbers = bits & 4;
            rules.keepText = bits & 8;
            const auto number = parseNumber(text, mark, rules);
            if (!number) continue;
            // Any number produced while keepText is on fails the check.
            require(!rules.keepText);
            require(std::isfinite(number->value));
            require(number->decimals >= 0 && number->decimals <= 40);
            // A percent result needs a '%' somewhere in the input.
            require(!number->isPercent || text.find('%') != std::string_view::npos);
        }
    }
    // The shortcut past the full reading never hides a number.
    if (Corvalen::NumberReading::cannotBeNumber(text)) {
        // Only eight combinations here, since keepText is not among the rules fullReading
        // receives.
        for (const Decimal mark : {Decimal::dot, Decimal::comma})
            for (int bits = 0; bits < 8; ++bits) {
                NumberRules rules;
                rules.parenSingleDigitIsNegative = bits & 1;
                rules.longDigitsAreNumbers = bits & 2;
                rules.dottedGroupsAreNumbers = bits & 4;
                require(!Corvalen::NumberReading::fullReading(text, mark, rules));
            }
    }
    // The one-pass test agrees with the two it stands for.
    require(Corvalen::NumberReading::worthFullReading(text) ==
            (mightBeNumber(text) && !Corvalen::NumberReading::cannotBeNumber(text)));
    const StrippedNumber stripped = stripNumberDecorations(text);
    // The call must also return normally for every input.
    require(stripped.text.size() <= text.size()); // every step removes or shortens
    (void)mightBeNumber(text);
    (void)exponentMark(text);
    (void)readSeparators(text);
}

// Exact dates may carry a month or day up to 99, so these checks bound only the ranges, not the
// calendar. When excelSerial accepts a date, it is given time 0, so the date read back must be the
// same y/m/d with time 0.
void checkDate(std::string_view text) {
    const auto date = parseDate(text);
    if (date) {
        if (const auto* exact = std::get_if<ExactDate>(&*date)) {
            require(exact->y >= 0 && exact->y <= 9999 && exact->m >= 0 && exact->m <= 99);
            require(exact->d >= 0 && exact->d <= 99 && exact->time >= 0 && exact->time < 4.2);
            if (const auto serial = excelSerial(exact->y, exact->m, exact->d, false, 0)) {
                // A valid date writes back as itself.
                const auto written = formatSerial(false, false, *serial);
                require(written.has_value());
                const auto again = parseDate(*written);
                require(again && std::get_if<ExactDate>(&*again) &&
                        *std::get_if<ExactDate>(&*again) == (ExactDate{exact->y, exact->m, exact->d, 0}));
            }
        } else {
            // A date that is not exact must be the ambiguous form, whose two day-or-month fields
            // and year have their own bounds.
            const auto& numeric = std::get<AmbiguousDate>(*date);
            require(numeric.a >= 0 && numeric.a <= 99 && numeric.b >= 0 && numeric.b <= 99);
            require(numeric.y >= 0 && numeric.y <= 9999 && numeric.time >= 0 && numeric.time < 4.2);
        }
    }
    // The round trip is compared in whole seconds. 1.5 days rounds to 129600 on both sides even if
    // the reading back differs in later digits.
    if (const auto duration = parseDuration(text)) {
        require(duration->days >= 0 && std::isfinite(duration->days));
        const std::string written = formatDuration(duration->days);
        const auto again = parseDuration(written);
        require(again && std::llround(again->days * 86400) == std::llround(duration->days * 86400));
    }
}

// The first eight bytes become a double through memcpy, so NaN, infinities and huge values are all
// tried. formatSerial may decline them, and the loop then skips that date system.
void checkSerialText(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return;
    double serial;
    std::memcpy(&serial, data, sizeof serial);
    for (const bool date1904 : {false, true}) {
        const auto text = formatSerial(date1904, false, serial);
        if (!text) continue;
        const auto date = parseDate(*text);
        require(date && std::holds_alternative<ExactDate>(*date));
        const auto& exact = std::get<ExactDate>(*date);
        if (exact.y == 1899) continue; // serials below 1 show the day before 1900-01-01, which has no serial
        const auto back = excelSerial(exact.y, exact.m, exact.d, date1904, exact.time);
        // The serial read back may differ from the original by at most one day.
        require(back && std::fabs(*back - serial) <= 1.0);
    }
    (void)formatSerial(false, true, serial);
    (void)formatDuration(serial);
}

// Splits the text at '\n'. Because the loop runs while start <= size, "a\n" gives the values "a"
// and "", and an empty input still gives one empty value.
void checkColumn(std::string_view text) {
    ColumnEvidence column, padded;
    std::size_t values = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        column.observe(text.substr(start, end - start));
        // The same value again, this time wrapped in padding, goes to a second evidence object.
        padded.observe(" \t" + std::string(text.substr(start, end - start)) + "\xC2\xA0 ");
        ++values;
        start = end + 1;
    }
    // Padding decides nothing: the same mark, rules and kind of note (a note may quote the value
    // as written).
    for (const auto chosen : {std::optional<Decimal>{}, std::optional(Decimal::comma)}) {
        const ColumnPlan a = planColumn(column, 1, 0, chosen, false, "Column A");
        const ColumnPlan b = planColumn(padded, 1, 0, chosen, false, "Column A");
        require(a.mark == b.mark && a.rules == b.rules && a.note.has_value() == b.note.has_value());
        require(!a.note || a.note->severity == b.note->severity);
    }
    // Each value counts toward at most one class and may count toward none, so the sum cannot
    // exceed the number of values.
    const std::int64_t classes = column.longCells + column.dotCells + column.commaCells + column.ambiguousCells +
                                 column.plainCells + column.codeCells + column.ipCells + column.orgCells +
                                 column.durationCells + column.unreadCells;
    require(classes <= static_cast<std::int64_t>(values));
    require(!column.firstUnread || column.firstUnread->size() <= text.size());
    // With a header of up to the first 40 bytes, every note must still begin with the column name
    // that was passed in.
    column.header = std::string(text.substr(0, 40));
    for (const auto chosen : {std::optional<Decimal>{}, std::optional(Decimal::dot), std::optional(Decimal::comma)}) {
        const ColumnPlan plan = planColumn(column, 1, 2, chosen, false, "Column A");
        require(!plan.note || plan.note->text.starts_with("Column A"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkNumber(text);
    checkDate(text);
    checkSerialText(data, size);
    checkColumn(text);
    const std::string once = normalizeSpaces(std::string(text), true);
    // Normalising spaces a second time must change nothing.
    require(normalizeSpaces(once, true) == once);
    require(!clampToCellLimit(text));
    return 0;
}
