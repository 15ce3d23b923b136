/*
 * Tests planColumn, which turns one column's ColumnEvidence into a ColumnPlan: the decimal mark to
 * read with, the NumberRules, and an optional note with a severity and text. Evidence is built by
 * observing values and then attaching a header. The plan helper passes the dot and comma counts of
 * the other columns, a chosen mark, the long-digits option and the name "Column B" that starts
 * every note. RegionMark pins the region's mark for a scope, and several tests check a plan by
 * parsing values with its mark and rules. headerKind and isZeroPrefixedDigits are tested on their
 * own.
 */
#include "text/TextParsing.h"

#include "platform/Region.h"

#include <gtest/gtest.h>

using namespace Corvalen::TextParsing;
using Severity = Corvalen::NoteSeverity;

namespace {

using enum Decimal;

// Pins the region's decimal mark for one test.
struct RegionMark {
    // Because the destructor unpins, the region is restored even when an ASSERT leaves the test
    // early.
    explicit RegionMark(Decimal mark) { Corvalen::Region::pinDecimalSeparator(mark == comma ? "," : "."); }
    ~RegionMark() { Corvalen::Region::pinDecimalSeparator(std::nullopt); }
};

ColumnEvidence evidenceOf(std::initializer_list<std::string_view> values, std::optional<std::string> header = {}) {
    ColumnEvidence e;
    for (auto v : values) e.observe(v);
    // The header is set after the values, so observe never sees it.
    e.header = std::move(header);
    return e;
}

// Defaults describe a column with no other numeric columns, no mark chosen and the long-digits
// option off.
struct Choice {
    std::int64_t dotColumns = 0, commaColumns = 0;
    std::optional<Decimal> chosen = std::nullopt;
    bool longDigits = false;
};

ColumnPlan plan(const ColumnEvidence& e, Choice c = {}) {
    // Arguments are forwarded in planColumn's order, and the fixed name shows up as the prefix of
    // each note.
    return planColumn(e, c.dotColumns, c.commaColumns, c.chosen, c.longDigits, "Column B");
}

std::string leftAsText(const std::string& reason) { return "Column B was left as text: " + reason; }

// The shared phrases are joined into the expected notes, so their wording must match the planner's
// exactly.
const std::string codesReason = "it mixes codes (leading zeros, phone numbers, addresses or very long digit strings)";
const std::string wholeColumn = ", and a column is converted completely or not at all.";

} // namespace

// Every case must keep text and carry a note. Conflicts the user can settle, such as both marks, a
// chosen mark that the values contradict, or dates in both orders, come as warnings. Codes, units,
// organisation numbers, telling headers and mixed times come as info.
TEST(TextParsingPlan, NotesSayWhyAColumnStaysText) {
    RegionMark region(dot);
    struct Case {
        const char* name;
        ColumnEvidence evidence;
        Choice choice;
        Severity severity;
        std::string text;
    } cases[] = {
        {"both marks", evidenceOf({"1,234.50", "1.234,50"}), {}, Severity::warning,
         leftAsText("it writes numbers both as 1,234.56 and as 1.234,56. Choose the decimal mark to convert it.")},
        {"chosen dot", evidenceOf({"2,5"}), {.chosen = dot}, Severity::warning,
         leftAsText("some values are written the other way than the decimal mark you chose (1,234.56).")},
        {"chosen comma", evidenceOf({"2.5"}), {.chosen = comma}, Severity::warning,
         leftAsText("some values are written the other way than the decimal mark you chose (1.234,56).")},
        {"leading zeros", evidenceOf({"0123", "45"}), {}, Severity::info,
         leftAsText(codesReason + " (first: 0123) with numbers" + wholeColumn)},
        {"16-digit ids", evidenceOf({"1234567890123456", "5"}), {}, Severity::info,
         leftAsText(codesReason + " with numbers" + wholeColumn)},
        {"dotted codes", evidenceOf({"10.0.0.1", "5"}), {}, Severity::info,
         leftAsText(codesReason + " (first: 10.0.0.1) with numbers" + wholeColumn)},
        {"units", evidenceOf({"12 kg", "3"}), {}, Severity::info,
         leftAsText("1 value(s) such as \"12 kg\" have digits but could not be read as numbers (units, letters or "
                    "text around them)" + wholeColumn)},
        {"org beside number", evidenceOf({"123 456 789", "1000"}), {}, Severity::info,
         leftAsText("values like 123 456 789 are nine digits in groups of three, as organisation numbers are "
                    "written, and numbers would lose their spaces.")},
        {"org alone", evidenceOf({"987 654 321"}), {}, Severity::info,
         leftAsText("values like 987 654 321 are nine digits in groups of three, as organisation numbers are "
                    "written, and numbers would lose their spaces.")},
        {"phone header", evidenceOf({"12345", "67890"}, "Phone"), {}, Severity::info,
         leftAsText("the header \"Phone\" says these are phone numbers, not amounts, so the digits stay as they are "
                    "(text).")},
        {"id header", evidenceOf({"12345"}, "Customer ID"), {}, Severity::info,
         leftAsText("the header \"Customer ID\" says these are IDs, not amounts, so the digits stay as they are "
                    "(text).")},
        {"times beside numbers", evidenceOf({"1:30", "2"}), {}, Severity::info,
         leftAsText("it mixes times such as 1:30 with other values" + wholeColumn)},
        {"times beside codes", evidenceOf({"1:30", "0123"}), {}, Severity::info,
         leftAsText("it mixes times such as 1:30 with other values" + wholeColumn)},
        {"date orders conflict", evidenceOf({"28/10/2026", "10/28/2026"}), {}, Severity::warning,
         leftAsText("it has dates written day first (28/10/2026) and month first (10/28/2026), so none were "
                    "converted.")},
    };
    // The note is asserted before it is dereferenced, since a missing note would crash the next
    // lines.
    for (const auto& c : cases) {
        const ColumnPlan p = plan(c.evidence, c.choice);
        EXPECT_TRUE(p.rules.keepText) << c.name;
        ASSERT_TRUE(p.note) << c.name;
        EXPECT_EQ(p.note->severity, c.severity) << c.name;
        EXPECT_EQ(p.note->text, c.text) << c.name;
    }
}

// The value evidence decides the mark over the region, and a chosen mark decides over both. Plain
// values follow the majority of the other columns, and a tie falls back to the region (one each
// under a comma region gives comma). A column holding only codes still converts, with no note.
TEST(TextParsingPlan, ColumnsThatConvertCarryTheirMark) {
    struct Case {
        const char* name;
        ColumnEvidence evidence;
        Decimal region;
        Choice choice;
        Decimal mark;
    } cases[] = {
        {"plain under dot region", evidenceOf({"1", "2", "3"}), dot, {}, dot},
        {"plain under comma region", evidenceOf({"1", "2", "3"}), comma, {}, comma},
        {"plain follows other columns", evidenceOf({"1", "2"}), comma, {.dotColumns = 2}, dot},
        {"plain with tied columns", evidenceOf({"1", "2"}), comma, {.dotColumns = 1, .commaColumns = 1}, comma},
        {"dot values", evidenceOf({"1,234.50", "99.5"}), comma, {}, dot},
        {"comma values", evidenceOf({"1.234,50", "2,5"}), dot, {}, comma},
        {"chosen comma", evidenceOf({"1,5", "7"}), dot, {.chosen = comma}, comma},
        {"amount header", evidenceOf({"12345", "67890"}, "Amount"), dot, {}, dot},
        {"dates as numbers", evidenceOf({"28/10/2026", "03/04/2026"}), dot, {}, dot},
        {"long digits with amounts", evidenceOf({"123456789012", "1,234.00"}), dot, {}, dot},
        {"long digits by option", evidenceOf({"123456789012", "5"}), dot, {.longDigits = true}, dot},
        {"codes alone", evidenceOf({"0123", "0456"}), dot, {}, dot},
    };
    for (const auto& c : cases) {
        // The region is pinned inside the loop so that each case uses its own.
        RegionMark region(c.region);
        const ColumnPlan p = plan(c.evidence, c.choice);
        EXPECT_EQ(p.mark, c.mark) << c.name;
        EXPECT_FALSE(p.rules.keepText) << c.name;
        // The note text is printed on failure to show which note was unexpected.
        EXPECT_FALSE(p.note) << c.name << ": " << (p.note ? p.note->text : "");
    }
}

// Two ambiguous values with no other hint: the planner reads them with the region's mark and warns
// that a wrong reading is out by a factor of 1,000.
TEST(TextParsingPlan, GuessedThousandsAreConvertedWithAWarning) {
    const auto e = evidenceOf({"1,234", "5,678"});
    {
        RegionMark region(comma);
        const ColumnPlan p = plan(e);
        EXPECT_EQ(p.mark, comma);
        EXPECT_FALSE(p.rules.keepText);
        ASSERT_TRUE(p.note);
        EXPECT_EQ(p.note->severity, Severity::warning);
        EXPECT_EQ(p.note->text,
                  "Column B: check this, a wrong reading is out by a factor of 1,000. Nothing in the file shows the "
                  "decimal mark, so values like 1,234 or 1.234 were read with the comma as the decimal mark (this "
                  "computer's region setting), that is 1,234 as one and 234 thousandths. Choose the decimal mark to "
                  "change this.");
        // Under the comma mark, 1,234 reads as 1.234.
        EXPECT_EQ(parseNumber("1,234", p.mark, p.rules)->value, 1.234);

        // When the other columns use dot but the region uses comma, the column is kept as text
        // rather than guessed.
        const ColumnPlan left = plan(e, {.dotColumns = 2});
        EXPECT_EQ(left.mark, comma);
        EXPECT_TRUE(left.rules.keepText);
        // No ASSERT guards this dereference, so a missing note would crash here.
        EXPECT_EQ(left.note->severity, Severity::warning);
        EXPECT_EQ(left.note->text,
                  leftAsText("values like 1,234 or 1.234 could be thousands or decimals; the other columns use the "
                             "dot as the decimal mark but this computer's region uses the comma. Choose the decimal "
                             "mark to convert it."));
    }
    {
        RegionMark region(dot);
        // With three dot columns to one comma column, the majority dot wins, and 1,234 reads as
        // 1234.
        const ColumnPlan p = plan(e, {.dotColumns = 3, .commaColumns = 1});
        EXPECT_EQ(p.mark, dot);
        EXPECT_FALSE(p.rules.keepText);
        EXPECT_EQ(p.note->text,
                  "Column B: check this, a wrong reading is out by a factor of 1,000. Nothing in the file shows the "
                  "decimal mark, so values like 1,234 or 1.234 were read with the dot as the decimal mark (like the "
                  "other columns), that is 1,234 as one thousand two hundred and thirty-four. Choose the decimal mark "
                  "to change this.");
        EXPECT_EQ(parseNumber("1,234", p.mark, p.rules)->value, 1234);
    }
}

TEST(TextParsingPlan, CommaRegionReadsGroupedDecimals) {
    RegionMark region(comma);
    // Grouped comma decimals fix the mark without a note.
    const ColumnPlan p = plan(evidenceOf({"1.234,56", "12,5"}));
    EXPECT_EQ(p.mark, comma);
    EXPECT_FALSE(p.note);
    EXPECT_EQ(parseNumber("1.234,56", p.mark, p.rules)->value, 1234.56);
    // With no evidence of the mark, a comma region still reads the comma as decimal.
    EXPECT_EQ(parseNumber("1.234,56", regionDecimal(), {})->value, 1234.56);
}

// datesAreDayFirst is true when a value can only be day first (28 cannot be a month) and false
// when it can only be month first. It stays nullopt when both kinds of proof or neither appear.
TEST(TextParsingPlan, NumericDatesFollowTheColumnsProof) {
    RegionMark region(dot);
    EXPECT_EQ(plan(evidenceOf({"28/10/2026", "03/04/2026"})).rules.datesAreDayFirst, true);
    EXPECT_EQ(plan(evidenceOf({"10/28/2026", "03/04/2026"})).rules.datesAreDayFirst, false);
    EXPECT_EQ(plan(evidenceOf({"28/10/2026", "10/28/2026"})).rules.datesAreDayFirst, std::nullopt);

    // A column of dates with no proof of their order still converts but carries an info note that
    // planColumn adds, since decideColumn alone gives none.
    const ColumnPlan undecided = plan(evidenceOf({"03/04/2026"}));
    EXPECT_EQ(undecided.rules.datesAreDayFirst, std::nullopt);
    EXPECT_FALSE(undecided.rules.keepText);
    ASSERT_TRUE(undecided.note);
    EXPECT_EQ(undecided.note->severity, Severity::info);
    EXPECT_EQ(undecided.note->text, "Column B: dates such as 03/04/2026 could be day first or month first and "
                                    "nothing in the column says which, so they were left as text.");
    // decideColumn alone has no such note.
    EXPECT_FALSE(decideColumn(evidenceOf({"03/04/2026"}), 0, 0, std::nullopt, false, "Column B").note);
}

TEST(TextParsingPlan, RulesFollowTheEvidence) {
    RegionMark region(dot);
    // A parenthesised value of more than one digit turns on parenSingleDigitIsNegative, so "(5)"
    // then reads as -5. "(1)" alone does not turn it on.
    const ColumnPlan accounting = plan(evidenceOf({"(1,234)", "5"}));
    EXPECT_TRUE(accounting.rules.parenSingleDigitIsNegative);
    EXPECT_EQ(parseNumber("(5)", accounting.mark, accounting.rules)->value, -5);
    EXPECT_FALSE(plan(evidenceOf({"(1)", "5"})).rules.parenSingleDigitIsNegative);

    // Any value with seconds sets durationSeconds. Minutes-only columns leave it off.
    const ColumnPlan times = plan(evidenceOf({"1:30", "0:45:10"}));
    EXPECT_TRUE(times.rules.durationsAreTimes);
    EXPECT_TRUE(times.rules.durationSeconds);
    EXPECT_FALSE(times.note);
    const ColumnPlan minutes = plan(evidenceOf({"1:30", "12:00"}));
    EXPECT_TRUE(minutes.rules.durationsAreTimes);
    EXPECT_FALSE(minutes.rules.durationSeconds);

    // Dotted groups count as numbers when the column reads with the comma, whether chosen or shown
    // by "1,5", and not when "1.5" shows the dot.
    EXPECT_TRUE(plan(evidenceOf({"1.2", "1,5"}), {.chosen = comma}).rules.dottedGroupsAreNumbers);
    EXPECT_TRUE(plan(evidenceOf({"1,5"})).rules.dottedGroupsAreNumbers);
    EXPECT_FALSE(plan(evidenceOf({"1.5"})).rules.dottedGroupsAreNumbers);

    // Long digit runs are read as numbers when the column also holds amounts.
    const ColumnPlan longWithAmounts = plan(evidenceOf({"123456789012", "1,234.00"}));
    EXPECT_TRUE(longWithAmounts.rules.longDigitsAreNumbers);
    EXPECT_EQ(parseNumber("123456789012", longWithAmounts.mark, longWithAmounts.rules)->value, 123456789012.0);
}

TEST(TextParsingPlan, LeadingZerosAndLongIdsStayText) {
    RegionMark region(dot);
    for (auto values : {std::initializer_list<std::string_view>{"00123", "00456", "789"},
                        std::initializer_list<std::string_view>{"1234567890123456", "2345678901234567"}}) {
        const ColumnEvidence e = evidenceOf(values);
        const ColumnPlan p = plan(e);
        // Values longer than three characters are the codes and IDs, and none of them may parse
        // under the plan. "789" is skipped as a plain number.
        for (auto v : values)
            if (v.size() > 3) {
                EXPECT_FALSE(parseNumber(v, p.mark, p.rules)) << v;
            }
    }
}

// Matching ignores case and accents, precomposed or decomposed. "telephones", "Code post" and "ID
// number" match no kind, and "Telephone date" takes the first kind that holds.
TEST(TextParsingPlan, HeaderKinds) {
    struct Case {
        const char* header;
        std::optional<std::string_view> expected;
    } cases[] = {
        {"Phone", "phone numbers"},
        {"Customer ID", "IDs"},
        {"customer_id", "IDs"},
        {"ID number", std::nullopt},
        {"Order UUID", "IDs"},
        {"Amount", std::nullopt},
        {"ZIP", "postal codes"},
        {"Post code", "postal codes"},
        {"Code postal", "postal codes"},
        {"Code post", std::nullopt},
        {"T\xC3\x89L\xC3\x89PHONE", "phone numbers"},
        {"Te\xCC\x81le\xCC\x81phone", "phone numbers"}, // decomposed accents
        {"Account No.", "account numbers"},
        {"Bank-Account", "account numbers"},
        {"F\xC3\x98" "DSELSNUMMER", "personal or tax numbers"},
        {"VAT number", "product, organisation or payment codes"},
        {"Booking date", "dates"},
        {"Telephone date", "phone numbers"}, // the first kind that holds
        {"---", std::nullopt},
        {"", std::nullopt},
        {"telephones", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(headerKind(c.header), c.expected) << c.header;
}

// In these cases true needs a fraction with the given number of digits ending in zero, with only
// padding and group marks around it. Currency, units and percent give false, and so does a count
// of 0. Fifteen decimals still pass, while sixteen do not.
TEST(TextParsingPlan, WrittenDecimalsKeptWhenTheValueEndsInZero) {
    struct Case {
        const char* text;
        std::int64_t decimals;
        bool expected;
    } cases[] = {
        {"2.50", 2, true},       {"12.50", 2, true},     {"0.50", 2, true},      {"0.5", 1, false},
        {"12.5", 1, false},      {" 1,234.50 ", 2, true}, {"1'234.50", 2, true}, {"-2.50", 2, true},
        {"12.50 kr", 2, false},  {"$12.50", 2, false},    {"12.50%", 2, false},  {"2.50", 0, false},
        {"1.0000000000000000", 16, false}, {"1.000000000000000", 15, true},       {"", 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isZeroPrefixedDigits(c.text, c.decimals), c.expected) << c.text;
}

namespace {

// Prints the mark, each enabled rule in a fixed order, the date order and the note, so a
// mismatched plan reads plainly.
std::string described(const ColumnPlan& p) {
    const NumberRules& r = p.rules;
    std::string out = p.mark == dot ? "dot" : "comma";
    for (const auto& [name, on] : {std::pair{" keepText", r.keepText}, {" paren", r.parenSingleDigitIsNegative},
                                   {" long", r.longDigitsAreNumbers}, {" dotted", r.dottedGroupsAreNumbers},
                                   {" durations", r.durationsAreTimes}, {" seconds", r.durationSeconds}})
        if (on) out += name;
    if (r.datesAreDayFirst) out += *r.datesAreDayFirst ? " dayFirst" : " monthFirst";
    return out + (p.note ? " | " + p.note->text : "");
}

} // namespace

TEST(TextParsingPlan, PaddingAroundValuesDoesNotChangeTheDecision) {
    RegionMark region(dot);
    // Columns as written without padding; each is decided the same way with any padding around
    // every value, and the plan then reads all of the padded values or none of them.
    const std::vector<std::vector<std::string>> columns = {
        {"001", "042", "099", "100", "250"},              // codes with leading zeros
        {"+4712345678", "+4798765432", "55"},             // phone numbers
        {"123456789012", "5"},                            // long digit strings
        {"10.0.0.1", "5"},                                // dotted codes
        {"1", "25", "300"},                               // plain numbers
        {"1,234.50", "99.5"},                             // dot decimals
        {"1.234,50", "2,5"},                              // comma decimals
        {"1 234", "5 678 901"},                           // space groups
        {"28/10/2026", "03/04/2026"},                     // numeric dates
        {"1:30", "0:45:10"},                              // durations
    };
    const std::vector<std::pair<std::string, std::string>> paddings = {
        {" ", " "}, {"  ", ""}, {"", "   "}, {"\t", "\t"}, {"\xC2\xA0", "\xC2\xA0"}, {std::string(64, ' '), " "},
    };
    for (const auto& column : columns) {
        ColumnEvidence plainEvidence;
        for (const auto& v : column) plainEvidence.observe(v);
        const ColumnPlan expected = plan(plainEvidence);
        for (const auto& [before, after] : paddings) {
            ColumnEvidence padded;
            for (const auto& v : column) padded.observe(before + v + after);
            const ColumnPlan p = plan(padded);
            const std::string label = column.front() + " padded by " + std::to_string(before.size()) + "+" +
                                      std::to_string(after.size()) + " bytes";
            EXPECT_EQ(described(p), described(expected)) << label;
            // The whole plans are compared as well, which covers fields that described does not
            // print.
            EXPECT_TRUE(p == expected) << label;
            // Numbers only: durations and dates are read by their own readers.
            if (!p.rules.durationsAreTimes && !p.rules.datesAreDayFirst) {
                std::size_t read = 0;
                for (const auto& v : column) read += parseNumber(before + v + after, p.mark, p.rules).has_value();
                // Under keepText no padded value may parse, and otherwise every one must, matching
                // the all-or-nothing notes.
                EXPECT_EQ(read, p.rules.keepText ? 0 : column.size()) << label;
            }
        }
    }
}
