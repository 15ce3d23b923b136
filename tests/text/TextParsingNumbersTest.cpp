/*
 * Tests parseNumber and the helpers it leans on: stripping of decorations, the cheap prefilter,
 * the exponent-form check, dotted-address detection and the region's decimal mark. The Rule helper
 * turns designated-initializer flags into NumberRules, number builds the expected ParsedNumber,
 * and show prints a result so that a mismatch, including a missing value, reads plainly. Most
 * cases compare the show strings and then the doubles. The rounding tests compare bit-for-bit with
 * std::strtod on the same number written plainly.
 */
#include "text/TextParsing.h"

#include "platform/Region.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Corvalen::TextParsing;

namespace {

using enum Decimal;

// Only these four NumberRules fields are set. All other fields keep their defaults.
struct Rule {
    bool paren = false, longDigits = false, keepText = false, dotted = false;
    NumberRules rules() const {
        NumberRules r;
        r.parenSingleDigitIsNegative = paren;
        r.longDigitsAreNumbers = longDigits;
        r.keepText = keepText;
        r.dottedGroupsAreNumbers = dotted;
        return r;
    }
};

// The arguments run value, decimals, percent, while the braces fill value, isPercent, decimals in
// the struct's order.
std::optional<ParsedNumber> number(double value, std::int64_t decimals = 0, bool percent = false) {
    return ParsedNumber{value, percent, decimals};
}

// std::to_string prints six fixed decimals, so show only tells values apart to about 1e-6. 1e-30
// shows as "0.000000", which is why the doubles are also compared.
std::string show(const std::optional<ParsedNumber>& n) {
    if (!n) return "none";
    return std::to_string(n->value) + (n->isPercent ? "%" : "") + " d" + std::to_string(n->decimals);
}

} // namespace

TEST(TextParsingNumbers, ReadsEveryWrittenForm) {
    struct Case {
        std::string text;
        Decimal mark;
        std::optional<ParsedNumber> expected;
        // All flags default to off, and most cases use that.
        Rule rule = {};
    } cases[] = {
        // plain and fast-path values
        {"1234", dot, number(1234)},
        {"1234", comma, number(1234)},
        {"-12.50", dot, number(-12.5, 2)},
        {"+5", dot, number(5)},
        {"0", dot, number(0)},
        {"0.5", dot, number(0.5, 1)},
        {"-0.5", dot, number(-0.5, 1)},
        {"-0.25", dot, number(-0.25, 2)},
        {".5", dot, number(0.5, 1)},
        {"-.5", dot, number(-0.5, 1)},
        {"0.1", dot, number(0.1, 1)},
        {"123456789012.5", dot, number(123456789012.5, 1)},
        {"1.00000000000000000000001", dot, number(1.00000000000000000000001, 23)}, // beyond the powers table
        {"12345678901234567.5", dot, number(12345678901234567.5, 1)},             // too many digits for the scan
        {"0.000000000000000000000000000001", dot, number(1e-30, 30)},
        // separators
        {"1,234.56", dot, number(1234.56, 2)},
        {"1,234.56", comma, std::nullopt},
        {"1.234,56", comma, number(1234.56, 2)},
        {"1.234,56", dot, std::nullopt},
        {"12,34,567.89", dot, number(1234567.89, 2)},
        {"1 234 567", comma, number(1234567)},
        {"1 234,5", comma, number(1234.5, 1)},
        {"1\xC2\xA0" "234,5", comma, number(1234.5, 1)}, // no-break space groups
        {"1\xE2\x80\xAF" "234", dot, number(1234)},       // narrow no-break space groups
        {"1'234.50", dot, number(1234.5, 2)},
        {"1\xE2\x80\x99" "234.50", dot, number(1234.5, 2)},
        {"1'234.50", comma, std::nullopt},
        {"12 34 56", dot, std::nullopt},
        {"1,5", comma, number(1.5, 1)},
        {"1,5", dot, std::nullopt},
        {"1.5", comma, std::nullopt},
        {"1.234", comma, number(1234)},
        {"1.200.100", comma, std::nullopt},
        {"1.200.100", comma, number(1200100), Rule{.dotted = true}},
        {"1.200.100,5", comma, number(1200100.5, 1)},
        {"1.234.567", comma, number(1234567)},
        {"1.000.000", comma, number(1000000)},
        {"192.168.100.100", comma, std::nullopt},
        {"1,2345", dot, std::nullopt},
        {",5", dot, std::nullopt},
        {",5", comma, std::nullopt},
        {"5.", dot, std::nullopt},
        {"5.", comma, std::nullopt},
        {".", dot, std::nullopt},
        {"", dot, std::nullopt},
        {"-", dot, std::nullopt},
        {"1.2.3", dot, std::nullopt},
        // percentages
        {"12%", dot, number(0.12, 0, true)},
        {"12 %", dot, number(0.12, 0, true)},
        {"12.5%", dot, number(0.125, 1, true)},
        {"%12", dot, std::nullopt},
        {"1e2%", dot, number(1, 0, true)},
        // signs, parentheses, currencies
        {"(1,234)", dot, number(-1234)},
        {"(1,234)", comma, number(-1.234, 3)},
        {"(12)", dot, number(-12)},
        {"(1.5)", dot, number(-1.5, 1)},
        {"1234-", dot, number(-1234)},
        {"-$5", dot, number(-5)},
        {"$-5", dot, number(-5)},
        {"($1,234.50)", dot, number(-1234.5, 2)},
        {"(1)", dot, std::nullopt},
        {"(1)", dot, number(-1), Rule{.paren = true}},
        {"\xE2\x82\xAC 1.234,50", comma, number(1234.5, 2)},
        {"5 kr", dot, number(5)},
        {"SEK 10", dot, number(10)},
        {"10 \xC2\xA3", dot, number(10)},
        {"5 usd", dot, std::nullopt},
        {"12 kg", dot, std::nullopt},
        {"abc1", dot, std::nullopt},
        {"$$$$5", dot, std::nullopt}, // three passes remove three marks only
        {"$$$5", dot, number(5)},
        {"\xE2\x88\x92" "5", dot, number(-5)},                // minus sign U+2212
        {"(\xE2\x88\x92" "5)", dot, number(5)},               // parentheses and a minus: +5
        {"$\xCC\x81" "5", dot, std::nullopt},                 // a "$" that a combining mark joins is no "$"
        {"\t 42 \xC2\xA0", dot, number(42)},
        // codes
        {"0123", dot, std::nullopt},
        {"007", dot, std::nullopt},
        {"00.5", dot, std::nullopt},
        {"00123", dot, std::nullopt},
        {"-0123", dot, std::nullopt},
        {"+4712345678", dot, std::nullopt},
        {"+4712345", dot, std::nullopt},
        {"+123456", dot, number(123456)},
        {"+47 123 45", dot, std::nullopt},
        {"123456789012", dot, std::nullopt},
        {"123456789012", dot, number(123456789012), Rule{.longDigits = true}},
        {"1234567890123456", dot, std::nullopt},                                     // a 16-digit ID
        {"1234567890123456", dot, number(1234567890123456), Rule{.longDigits = true}},
        {"12345678901", dot, number(12345678901)},
        {std::string(41, '1'), dot, std::nullopt, Rule{.longDigits = true}},
        {"(12345678901234)", dot, std::nullopt},
        // exponent form
        {"1e3", dot, number(1000)},
        {"1e3", comma, number(1000)},
        {"1,5e3", comma, number(1500)},
        {"1,5e3", dot, std::nullopt},
        {"1.5e3", comma, std::nullopt},
        {"-2.5E-3", dot, number(-0.0025)},
        {"+1e5", dot, number(100000)},
        {"1e999", dot, std::nullopt},
        {"1e-999", dot, number(0)},
        {"1e1000", dot, std::nullopt},
        {"e5", dot, std::nullopt},
        // foreign digits pass the patterns but are no number
        {"\xD9\xA1\xD9\xA2", dot, std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", dot, std::nullopt},
        // characters no number holds end the reading early; signs still work where numbers allow them
        {"5-%", dot, number(-0.05, 0, true)},
        {"1e-5", dot, number(0.00001)},
        {"5 NOK", dot, number(5)},
        {"EUR-5", dot, number(-5)},
        {"2026-03-12", dot, std::nullopt},
        {"12/03/2026", dot, std::nullopt},
        {"1:30", dot, std::nullopt},
        {"5\n", dot, std::nullopt},
        // keepText
        {"1", dot, std::nullopt, Rule{.keepText = true}},
    };
    // The mark and the rules are taken per case. The percent flag and the decimal count are part
    // of the compared string: "12.5%" must give 0.125 with one decimal, and "(1,234)" under the
    // comma mark must give -1.234 with three.
    for (const auto& c : cases) {
        const auto got = parseNumber(c.text, c.mark, c.rule.rules());
        EXPECT_EQ(show(got), show(c.expected)) << c.text << (c.mark == dot ? " (dot)" : " (comma)");
        // Skipped when either side is missing, since show already reports that mismatch.
        if (got && c.expected) {
            EXPECT_DOUBLE_EQ(got->value, c.expected->value) << c.text;
        }
    }
}

// Each text is compared for exact equality with strtod, not within a tolerance.
TEST(TextParsingNumbers, FastValuesAreCorrectlyRounded) {
    // One exact division by a power of ten rounds like a full decimal conversion.
    for (const char* text : {"0.1", "0.3", "123.456", "9007199254740.99", "0.000000000000000000001", "-77.07"}) {
        // Empty braces give default NumberRules.
        const auto got = parseNumber(text, dot, {});
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(got->value, std::strtod(text, nullptr)) << text;
    }
}

TEST(TextParsingNumbers, LongDigitRunsReadToTheNearestDouble) {
    // Past fifteen significant digits the digits no longer fit a double exactly, and one division
    // would round twice: each text must read as strtod reads its plain form.
    struct Case {
        std::string text;
        Decimal mark;
        const char* plain; // the same number as strtod takes it
        Rule rule = {};
    };
    // The plain string is the same number without grouping, decoration or comma decimal:
    // "9.999.999.999.999,999" read with the comma mark must equal strtod of "9999999999999.999".
    // Parentheses and a trailing minus map to a leading minus.
    const std::vector<Case> cases = {
        {"9.999999999999999", dot, "9.999999999999999"},
        {"-9.999999999999999", dot, "-9.999999999999999"},
        {"0.9999999999999999", dot, "0.9999999999999999"},
        {"1.000000000000001", dot, "1.000000000000001"},
        {"0.1000000000000001", dot, "0.1000000000000001"},
        {"123456789012345.6", dot, "123456789012345.6"},
        {"900719925474099.3", dot, "900719925474099.3"},
        {"99999999999999.99", dot, "99999999999999.99"},
        {"0.000009999999999999999", dot, "0.000009999999999999999"},
        {"0.30000000000000004", dot, "0.30000000000000004"},
        {"1.0000000000000002", dot, "1.0000000000000002"},
        {"4503599627370497.5", dot, "4503599627370497.5"}, // halfway: to even
        {"4503599627370498.5", dot, "4503599627370498.5"},
        {"9007199254740993", dot, "9007199254740993", Rule{.longDigits = true}}, // halfway above 2^53
        {"9007199254740995", dot, "9007199254740995", Rule{.longDigits = true}},
        {"9999999999999999", dot, "9999999999999999", Rule{.longDigits = true}},
        {"12345678901234567890", dot, "12345678901234567890", Rule{.longDigits = true}},
        {"9.999999999999999e22", dot, "9.999999999999999e22"},
        {"1.7976931348623157e308", dot, "1.7976931348623157e308"},
        {"2.225073858507201e-308", dot, "2.225073858507201e-308"},
        {"2.4703282292062328e-324", dot, "2.4703282292062328e-324"},
        {"9,999999999999999e3", comma, "9.999999999999999e3"},
        {"9,999999999999999", comma, "9.999999999999999"},
        {"9.999.999.999.999,999", comma, "9999999999999.999"},
        {"9,999,999,999,999.999", dot, "9999999999999.999"},
        {"9,99,99,99,99,99,999.99", dot, "99999999999999.99"},
        {"9 999 999 999 999,999", comma, "9999999999999.999"},
        {"(9.999999999999999)", dot, "-9.999999999999999"},
        {"$9.999999999999999", dot, "9.999999999999999"},
        {"9.999999999999999-", dot, "-9.999999999999999"},
    };
    for (const Case& c : cases) {
        const auto got = parseNumber(c.text, c.mark, c.rule.rules());
        // ASSERT ends the test at the first unread case, because the next line dereferences the
        // result.
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(got->value, std::strtod(c.plain, nullptr)) << c.text;
    }
    // Together with the first case, this pins that strtod of "9.999999999999999" and the literal
    // 9.999999999999998 are the same double.
    EXPECT_EQ(parseNumber("9.999999999999999", dot, {})->value, 9.999999999999998);
}

// The expected struct holds the remaining text, a percent flag and a negation flag. A lone leading
// minus stays in the text ("-5"), while one before a currency mark sets the flag ("-$5"). Only one
// pair of parentheses comes off ("((5))"). Space groups are joined ("EUR 1 234,50" gives
// "1234,50"), and a bad group such as "1 23" empties the text.
TEST(TextParsingNumbers, DecorationsComeOffInOrder) {
    struct Case {
        std::string text;
        StrippedNumber expected;
    } cases[] = {
        {"-$5", {"5", false, true}},
        {"-5", {"-5", false, false}},
        {"($1,234.50)", {"1,234.50", false, true}},
        {"(\xE2\x88\x92" "5)", {"-5", false, true}},
        {" 12 % ", {"12", true, false}},
        {"5-", {"5", false, true}},
        {"-", {"-", false, false}},
        {"((5))", {"(5)", false, true}},
        {"EUR 1 234,50", {"1234,50", false, false}},
        {"1 23", {"", false, false}},
        {"1'2", {"", false, false}},
        {"1\xE2\x80\x99" "234'567", {"1234567", false, false}},
        {"kr 5 kr", {"5", false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(stripNumberDecorations(c.text), c.expected) << c.text;
}

// The prefilter accepts some texts that parseNumber rejects: "5 USD" passes here, while "5 usd"
// parses to none above. False rules a text out, while true only means the full parse must decide.
TEST(TextParsingNumbers, CheapPrefilterRejectsWordsAndUnits) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"", false},        {"abc", false},   {"12 kg", false}, {"abc1", false}, {"EUR 5", true},
        {"5 kr", true},     {"usd5", true},   {"5 USD", true},  {"12", true},    {"\xE2\x82\xAC", true},
        {"12 sek", true},   {"x1y", false},   {"(1)", true},
    };
    for (const auto& c : cases) EXPECT_EQ(mightBeNumber(c.text), c.expected) << c.text;
}

// The result says which mark the mantissa uses: withoutMark, dot or comma. none means no valid
// exponent form, as with a missing exponent, a dot with no digits after it, an exponent out of
// range or too long a text.
TEST(TextParsingNumbers, ExponentFormAndItsMark) {
    struct Case {
        const char* text;
        ExponentMark expected;
    } cases[] = {
        {"1e5", ExponentMark::withoutMark},   {"-2.5E-3", ExponentMark::dot},
        {"1,5e3", ExponentMark::comma},       {"  1e5 ", ExponentMark::withoutMark},
        {"1e1000", ExponentMark::none},       {"e5", ExponentMark::none},
        {"1.e5", ExponentMark::none},         {"1e", ExponentMark::none},
        {"12345678901234567890123e1", ExponentMark::none}, // 25 bytes
        {"\xD9\xA1" "e5", ExponentMark::withoutMark},      // any decimal digit, as in the pattern
    };
    // 24 bytes are still read, while 25 bytes in the table give none.
    EXPECT_EQ(exponentMark("1234567890123456789012e1"), ExponentMark::withoutMark); // 24 bytes
    for (const auto& c : cases) EXPECT_EQ(exponentMark(c.text), c.expected) << c.text;
}

// Group values above 255 ("256.1.1") and empty groups ("1..2") stop a text from counting as an
// address. A two-part "1.2" does not count either.
TEST(TextParsingNumbers, DottedAddressesAreNotThousands) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"1.200.100", true},      {"192.168.100.100", true}, {"1.234.567", false}, {"1.000.000", false},
        {"10.0.0", true},         {"1.2", false},            {"1.255.000", false}, {"256.1.1", false},
        {"1.2.3.4.5", true},      {"1..2", false},           {"0001.2.3", true},
    };
    for (const auto& c : cases) EXPECT_EQ(looksLikeDottedAddress(c.text), c.expected) << c.text;
}

TEST(TextParsingNumbers, RegionDecimalFollowsThePinnedSeparator) {
    // Pinning overrides the region for regionDecimal. Only a comma maps to the comma, and every
    // other separator, including the Arabic one, maps to dot.
    Corvalen::Region::pinDecimalSeparator(",");
    EXPECT_EQ(regionDecimal(), comma);
    Corvalen::Region::pinDecimalSeparator(".");
    EXPECT_EQ(regionDecimal(), dot);
    Corvalen::Region::pinDecimalSeparator("\xD9\xAB"); // Arabic decimal separator
    EXPECT_EQ(regionDecimal(), dot);
    // Unpins so later tests see the unpinned region again.
    Corvalen::Region::pinDecimalSeparator(std::nullopt);
}
