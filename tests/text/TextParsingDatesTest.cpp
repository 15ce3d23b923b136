/*
 * Tests reading and writing dates and times in TextParsing. parseDate and parseDuration read text,
 * excelSerial turns a civil date plus a day fraction into a spreadsheet serial, and formatSerial
 * turns a serial back into text. daysFromCivil and civilFromDays convert between civil dates and
 * days since 1970-01-01. The round-trip tests tie formatSerial to parseDate and excelSerial, and
 * times everywhere are fractions of a day.
 */
#include "text/TextParsing.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Corvalen::TextParsing;

namespace {

// Renders a result as one string so a table can compare it. The day fraction is multiplied by
// 86,400 and printed rounded to seconds, so 7:05 shows as 25500.
std::string describe(const std::optional<ParsedDate>& date) {
    if (!date) return "none";
    char buffer[128];
    if (const auto* exact = std::get_if<ExactDate>(&*date))
        std::snprintf(buffer, sizeof buffer, "exact(%lld,%lld,%lld,%.0f)", (long long)exact->y, (long long)exact->m,
                      (long long)exact->d, exact->time * 86400);
    else {
        const auto& amb = std::get<AmbiguousDate>(*date);
        std::snprintf(buffer, sizeof buffer, "ambiguous(%lld,%lld,%lld,%.0f)", (long long)amb.a, (long long)amb.b,
                      (long long)amb.y, amb.time * 86400);
    }
    return buffer;
}

} // namespace

// Results show the time in seconds of the day.
TEST(TextParsingDates, ReadsTheFourFormsAndNothingElse) {
    // parseDate checks shape, not range. 2026-13-45 comes back as written, and 99:99:99 becomes
    // 99*3600 + 99*60 + 99 = 362,439 s. Two-digit years read 00 to 29 as 2000s and 30 to 99 as
    // 1900s, as 1/2/29 and 1/2/30 show.
    struct Case {
        const char* text;
        // Month names are accepted as three letters, as "Sept." or as the full name, in any case;
        // "Marc", a double space and an ordinal suffix are all refused.
        const char* expected;
    } cases[] = {
        {"2026-03-12", "exact(2026,3,12,0)"},
        {"2026/3/5 7:05", "exact(2026,3,5,25500)"},
        {"2026.03.12T10:00:00Z", "exact(2026,3,12,36000)"},
        {"2026-03-12Z", "exact(2026,3,12,0)"},
        {"2026-03/12", "exact(2026,3,12,0)"},
        {"2026-13-45", "exact(2026,13,45,0)"},
        {"0026-01-02", "exact(26,1,2,0)"},
        {"2026-03-12 24:00", "exact(2026,3,12,86400)"},
        {"2026-03-12 99:99:99", "exact(2026,3,12,362439)"},
        {"2026-03-12t10:00", "none"},
        {"2026-03-12T10:00:00.5", "none"},
        {"2026-03-12T10:00+02:00", "none"},
        {"2026-03-12T10", "none"},
        {"2026-03-12 10:0", "none"},
        {"20260-03-12", "none"},
        {"2026-003-12", "none"},
        {"12/03/2026", "ambiguous(12,3,2026,0)"},
        {"03.12.2026 10:00", "ambiguous(3,12,2026,36000)"},
        {"31/12/2026", "ambiguous(31,12,2026,0)"},
        {"12/03-2026", "ambiguous(12,3,2026,0)"},
        {"12/03/2026T10:00:05", "ambiguous(12,3,2026,36005)"},
        {"12/03/2026 10:00Z", "none"},
        {"1/2/26", "ambiguous(1,2,2026,0)"},
        {"1/2/29", "ambiguous(1,2,2029,0)"},
        {"1/2/30", "ambiguous(1,2,1930,0)"},
        {"1/2/00", "ambiguous(1,2,2000,0)"},
        {"1/2/3", "none"},
        {"1/2/026", "none"},
        {"123/2/2026", "none"},
        {"12 Mar 2026", "exact(2026,3,12,0)"},
        {"12-Mar-26", "exact(2026,3,12,0)"},
        {"1 Sept. 2026", "exact(2026,9,1,0)"},
        {"12 March, 2026", "exact(2026,3,12,0)"},
        {"12 MAR 2026", "exact(2026,3,12,0)"},
        {"Mar 12, 2026", "exact(2026,3,12,0)"},
        {"March 12 2026", "exact(2026,3,12,0)"},
        {"Sept. 5, 2026", "exact(2026,9,5,0)"},
        {"Mar 12, 26", "none"},
        {"12 Foo 2026", "none"},
        {"12 Marc 2026", "none"},
        {"Mar  12, 2026", "none"},
        {"March 5th, 2026", "none"},
        {"Tuesday 5, 2026", "none"},
        {"Septembers 5, 2026", "none"},
        {"  2026-03-12\t", "exact(2026,3,12,0)"},
        {"\xC2\xA0" "2026-03-12\xC2\xA0", "exact(2026,3,12,0)"},      // no-break spaces
        {"\xE2\x80\x83" "12/03/2026", "ambiguous(12,3,2026,0)"},     // em space
        {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x96-03-12", "none"}, // full-width digits
        {"2026-03-12\n", "none"},                                     // line breaks are not trimmed
        {"2026" "\xC2\xA0" "-03-12", "none"},                        // non-ASCII between ASCII ends
        {"12 M\xC3\xA4r 2026", "none"},
        {"2026-03-12" "\xC2\xA0" "x", "none"},
        {"2026-03-1Z", "exact(2026,3,1,0)"},                           // yyyy-mm-dd shape, yet not the usual form
        {"2026-03-12 ", "exact(2026,3,12,0)"},
        {"2026:03:12", "none"},
        {"1/2/2", "none"},
        {"", "none"},
        {" \t ", "none"},
        {"1234567890123456789012345678901", "none"},
    };
    // Only spaces, tabs and Unicode spaces at the ends are trimmed; a line break, full-width
    // digits or non-ASCII text inside a date makes it unreadable.
    for (const auto& c : cases) EXPECT_EQ(describe(parseDate(c.text)), c.expected) << c.text;
}

TEST(TextParsingDates, ReadsDurationsWithOneToFourHourDigits) {
    // Hours take one to four digits and may exceed 24, while minutes and seconds need two digits
    // below 60. The second member is true in just the cases that write seconds, and no surrounding
    // space is allowed.
    struct Case {
        const char* text;
        std::optional<ParsedDuration> expected;
    } cases[] = {
        {"1:00", ParsedDuration{1.0 / 24, false}},
        {"0:30:15", ParsedDuration{1815.0 / 86400, true}},
        {"36:00", ParsedDuration{1.5, false}},
        {"9999:59:59", ParsedDuration{(9999.0 * 3600 + 59 * 60 + 59) / 86400, true}},
        {"12345:00", std::nullopt},
        {"1:60", std::nullopt},
        {"1:00:60", std::nullopt},
        {"1:5", std::nullopt},
        {"1:05:7", std::nullopt},
        {" 1:05", std::nullopt},
        {"1:05 ", std::nullopt},
        {":05", std::nullopt},
        {"1:05:", std::nullopt},
        {"1:05x", std::nullopt},
        {"1234", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDuration(c.text), c.expected) << c.text;
}

// The serial for 1900-01-01 is 1, and 1900-03-01 is 61, which leaves 60 for a 29 February 1900
// that excelSerial refuses. In the 1904 system, 1904-01-01 is 0, so 2026-03-12 is 46,093 - 1,462 =
// 44,631. Dates before the system's start, after 9999, or impossible ones such as 31 April give
// nullopt.
TEST(TextParsingDates, SerialsSkipTheFictitiousLeapDayOf1900) {
    struct Case {
        std::int64_t y, m, d;
        bool date1904;
        std::optional<double> expected;
    } cases[] = {
        {1900, 1, 1, false, 1},        {1900, 2, 28, false, 59},      {1900, 2, 29, false, std::nullopt},
        {1900, 3, 1, false, 61},       {2026, 3, 12, false, 46093},   {2024, 2, 29, false, 45351},
        {2100, 2, 29, false, std::nullopt}, {2000, 2, 29, false, 36585}, {9999, 12, 31, false, 2958465},
        {1899, 12, 31, false, std::nullopt}, {10000, 1, 1, false, std::nullopt}, {2026, 4, 31, false, std::nullopt},
        {2026, 13, 1, false, std::nullopt}, {2026, 0, 1, false, std::nullopt}, {2026, 1, 0, false, std::nullopt},
        {1904, 1, 1, true, 0},         {1903, 12, 31, true, std::nullopt}, {2026, 3, 12, true, 44631},
    };
    for (const auto& c : cases)
        EXPECT_EQ(excelSerial(c.y, c.m, c.d, c.date1904, 0), c.expected) << c.y << "-" << c.m << "-" << c.d;
    // A time of 0.5 adds half a day to the serial 46,093.
    EXPECT_EQ(excelSerial(2026, 3, 12, false, 0.5), 46093.5);
    EXPECT_EQ(excelSerial(2026, 3, 12, false, 4.25), 46097.25); // the time is added unchecked
}

TEST(TextParsingDates, DayCountsAgreeWithTheStandardCalendar) {
    using namespace std::chrono;
    // Compared with std::chrono's proleptic Gregorian calendar for years well outside the serial
    // range, including negative years and year 0.
    for (int year : {-400, -1, 0, 1, 1600, 1899, 1900, 1970, 2000, 2024, 2100, 9999, 10000, 32767}) {
        for (unsigned month = 1; month <= 12; ++month) {
            for (unsigned day : {1u, 28u}) {
                const auto expected = sys_days(std::chrono::year(year) / month / day).time_since_epoch().count();
                EXPECT_EQ(daysFromCivil(year, month, day), expected) << year << "-" << month << "-" << day;
                EXPECT_EQ(civilFromDays(expected), (CivilDate{year, month, day}));
            }
        }
    }
    // Every 997 days across more than 10,000 years, the two conversions must invert each other.
    for (std::int64_t days = -800'000; days <= 3'000'000; days += 997)
        EXPECT_EQ(daysFromCivil(civilFromDays(days).y, civilFromDays(days).m, civilFromDays(days).d), days);
}

// formatSerial rounds to the nearest second before splitting into date and time, and prints the
// time only when it is not zero. Serial 60, the 29 February 1900 that does not exist, prints as
// 1900-03-01, the same as 61. With timeOnly set, 0.999999999 still prints only a time, 00:00:00
// after the carry, while 1.75 gets its date as well.
TEST(TextParsingDates, SerialTextRoundsToWholeSecondsAndCarries) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool date1904, timeOnly;
        double serial;
        std::optional<std::string> expected;
    } cases[] = {
        {false, false, 0, "1899-12-31"},
        {false, false, -0.0, "1899-12-31"},
        {false, false, 1, "1900-01-01"},
        {false, false, 59, "1900-02-28"},
        {false, false, 60, "1900-03-01"},
        {false, false, 61, "1900-03-01"},
        {false, false, 46093, "2026-03-12"},
        {false, false, 46093.5, "2026-03-12 12:00:00"},
        {false, false, 46093.000005, "2026-03-12"},            // 0.43 s rounds to no time
        {false, false, 46093.000006, "2026-03-12 00:00:01"},   // 0.52 s rounds up
        {false, false, 2958465, "9999-12-31"},
        {false, false, 2958465.99999999, std::nullopt},        // the second carries past 9999-12-31
        {false, false, 0.999999999, "1900-01-01"},
        {false, true, 0.999999999, "00:00:00"},
        {false, true, 0.75, "18:00:00"},
        {false, true, 0, "00:00:00"},
        {false, true, 1.75, "1900-01-01 18:00:00"},
        {false, false, 2958466, std::nullopt},
        {false, false, -1, std::nullopt},
        {false, false, -0.0001, std::nullopt},
        {false, false, nan, std::nullopt},
        {false, false, inf, std::nullopt},
        {true, false, 0, "1904-01-01"},
        {true, false, 44631, "2026-03-12"},
        {true, false, 2957003, "9999-12-31"},
        {true, false, 2957004, std::nullopt}, // would be 10000-01-01
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSerial(c.date1904, c.timeOnly, c.serial), c.expected)
            << c.serial << (c.date1904 ? " 1904" : "") << (c.timeOnly ? " time" : "");
}

TEST(TextParsingDates, SerialTextReadsBackToTheSameSerial) {
    // Samples a serial every 7,919.37 days across the valid range. The text keeps whole seconds
    // only, so the tolerance is half a second in days plus a little slack.
    for (double serial = 1; serial < 2958466; serial += 7919.37) {
        const auto text = formatSerial(false, false, serial);
        ASSERT_TRUE(text);
        const auto date = parseDate(*text);
        ASSERT_TRUE(date) << *text;
        const auto& exact = std::get<ExactDate>(*date);
        const auto back = excelSerial(exact.y, exact.m, exact.d, false, exact.time);
        ASSERT_TRUE(back) << *text;
        EXPECT_NEAR(*back, serial, 0.5 / 86400 + 1e-9) << *text;
    }
}

// Hours are not wrapped at 24, so 100 days prints as 2400:00:00, and seconds round to the nearest
// one, so 59.9999 s carries into the minutes. Infinite, negative, very large and NaN values print
// as a plain number instead of hours.
TEST(TextParsingDates, DurationTextCountsWholeHours) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double days;
        const char* expected;
    } cases[] = {
        {1.5, "36:00:00"},     {0, "0:00:00"},       {100, "2400:00:00"},   {1.0 / 24, "1:00:00"},
        {1815.0 / 86400, "0:30:15"}, {0.4999999 / 86400, "0:00:00"}, {0.5 / 86400, "0:00:01"},
        {59.9999 / 86400 + 1.0 / 24, "1:01:00"},
        {inf, "inf"},          {-1, "-1"},           {1e20, "1e+20"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.days), c.expected) << c.days;
    EXPECT_EQ(formatDuration(std::numeric_limits<double>::quiet_NaN()), "nan");
}
