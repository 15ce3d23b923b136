/*
 * Tests ColumnEvidence, which takes one cell text at a time and raises counters for each class of
 * value it recognises, and readSeparators, which judges from one value's separator pattern which
 * mark is the decimal. The raised helper observes a single value into empty evidence and lists the
 * nonzero counters by name, so each expectation is a short string. The other tests check four
 * things: whitespace-only cells leave the evidence equal to a default one, first samples are kept
 * per class and cut to thirty characters, an observation taken with observeFresh and merged with
 * add matches observe, and only the first sixty bytes of a value are counted.
 */
#include "text/TextParsing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen::TextParsing;

namespace {

// The counters a single value raises, by name, in field order.
std::string raised(std::string_view value) {
    // New evidence on each call, so every counter shown comes from this one value alone.
    ColumnEvidence e;
    e.observe(value);
    std::string out;
    auto add = [&](const char* name, std::int64_t count) {
        // Zero counters are left out. A count of 1 is written as the bare name and any other count
        // as name=count, so a count of 2 would read "amount=2".
        if (count == 0) return;
        if (!out.empty()) out += ' ';
        out += name;
        if (count != 1) out += "=" + std::to_string(count);
    };
    // The order of these calls fixes the order of names in every expected string of the table
    // below, so a new counter must be added here and into the strings in the same place.
    add("accounting", e.accounting);
    add("amount", e.amountCells);
    add("long", e.longCells);
    add("dot", e.dotCells);
    add("comma", e.commaCells);
    add("ambiguous", e.ambiguousCells);
    add("strongDot", e.strongDot);
    add("strongComma", e.strongComma);
    add("plain", e.plainCells);
    add("code", e.codeCells);
    add("ip", e.ipCells);
    add("unread", e.unreadCells);
    add("org", e.orgCells);
    add("duration", e.durationCells);
    add("seconds", e.durationSeconds);
    add("dates", e.ambiguousDates);
    add("dayFirst", e.dayFirstProof);
    add("monthFirst", e.monthFirstProof);
    return out;
}

} // namespace

// An empty expectation means no counter rose. "1,234" raises amount and ambiguous but neither dot
// nor comma, because its one group of three fits either mark. "0,500" and "1234,567" raise comma,
// because neither can hold a thousands group.
TEST(TextParsingEvidence, EachValueCountsInItsClass) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"1", "plain"},
        {"45", "plain"},
        {"-45", "plain"},
        {"0", "plain"},
        {"0123", "code"},
        {"00123", "code"},
        {"+4712345", "code"},
        {"+123456", "plain"},
        {"123456789012", "long"},
        {"-1234567890123456", "long"},
        {"+-5", "unread"},
        {"5-", ""},                           // reads as -5 but falls in no class
        {"1,234.50", "amount dot strongDot"},
        {"99.5", "amount dot strongDot"},
        {"1.234,50", "amount comma strongComma"},
        {"2,5", "amount comma strongComma"},
        {"1,234", "amount ambiguous"},
        {"1.234", "amount ambiguous"},
        {"0,500", "amount comma strongComma"},
        {"1234,567", "amount comma strongComma"},
        {"12,34,567", "amount dot"},           // Indian groups: a dot-decimal value without a dot
        {"1,234,567", "amount dot"},
        {"1.234.567", "amount comma"},
        {"01,5", "unread"},
        {"10.0.0.1", "ip"},
        {"1.200.100", "ip"},
        {"1.2.26", "dates"},                   // a date, not a dotted code
        {"28/10/2026", "plain dates dayFirst"},
        {"10/28/2026", "plain dates monthFirst"},
        {"03/04/2026", "plain dates"},
        {"28.10.2026", "dates dayFirst"},
        {"2026-03-12", ""},                    // an exact date: neither a number nor unreadable
        {"12 kg", "unread"},
        {"1 234", "amount plain"},
        {"12 34 56", "code"},
        {"123 456 789", "org"},
        {"1:30", "duration"},
        {"0:45:10", "duration seconds"},
        {"$5", "amount plain"},
        {"5 \xE2\x82\xAC", "amount plain"},
        {"12%", "plain"},
        {"(5)", "plain"},
        {"(1)", "plain"},
        {"(12)", "accounting plain"},
        {"(1,234)", "accounting amount ambiguous"},
        {"1e5", "plain"},
        {"1,5e3", "comma strongComma"},
        {"-2.5e3", "dot strongDot"},
        {"abc", ""},
        {"   ", ""},
        {"", ""},
    };
    // The value is streamed after a failure so the failing case can be found in the table.
    for (const auto& c : cases) EXPECT_EQ(raised(c.value), c.expected) << c.value;
}

// A value of spaces and tabs sets no counter and not even anyText, so the whole evidence still
// compares equal to a default ColumnEvidence.
TEST(TextParsingEvidence, OnlySpacesAreNoText) {
    ColumnEvidence e;
    e.observe(" \t ");
    EXPECT_FALSE(e.anyText);
    EXPECT_EQ(e, ColumnEvidence{});
    // Any non-space character sets anyText, even one that raises no counter.
    e.observe("x");
    EXPECT_TRUE(e.anyText);
}

TEST(TextParsingEvidence, KeepsTheFirstSamplesCutToThirtyCharacters) {
    ColumnEvidence e;
    e.observe("12 kg");
    e.observe("3 litres");
    e.observe("0123");
    e.observe("0456");
    // Ten letters, a combining mark, 25 more letters, then " 12 m". It is the third unread value,
    // but firstUnread is already set by "12 kg", so it is only counted.
    e.observe(std::string(10, 'e') + "\xCC\x81" + std::string(25, 'f') + " 12 m"); // e + combining acute
    EXPECT_EQ(e.unreadCells, 3);
    EXPECT_EQ(e.firstUnread, "12 kg");
    EXPECT_EQ(e.firstCode, "0123");

    ColumnEvidence marks;
    // Thirty letters with the combining mark on the last one: the cut at thirty characters keeps
    // the two bytes of the mark, giving a 32-byte sample.
    marks.observe(std::string(29, 'e') + "e\xCC\x81" + "xyz 1 kg");
    EXPECT_EQ(marks.firstUnread, std::string(29, 'e') + "e\xCC\x81"); // the mark stays with its letter

    ColumnEvidence org;
    // The org sample keeps its padding as written, while its class is still found despite the
    // leading space and trailing tab.
    org.observe(" 123 456 789\t");
    org.observe("987 654 321");
    EXPECT_EQ(org.orgCells, 2);
    EXPECT_EQ(org.firstOrg, " 123 456 789\t");
}

// observeFresh reads a value into evidence that has seen nothing and returns the observation.
// add(o, &fresh) merges it, taking first samples from fresh. add(o) alone may only be used when
// wantsFirsts(o) is false, that is when no sample would be needed.
TEST(TextParsingEvidence, AnObservationAddedAgainGivesWhatObservingTheTextWould) {
    const std::vector<std::string> values = {
        "1", "0123", "+4712345", "123456789012", "+-5", "5-", "1,234.50", "1.234,50", "1,234", "0,500",
        "12,34,567", "01,5", "10.0.0.1", "1.2.26", "28/10/2026", "10/28/2026", "28.10.2026", "2026-03-12",
        "12 kg", " 12 kg\t", "1 234", "12 34 56", "123 456 789", "1:30", "0:45:10", "$5", "5 \xE2\x82\xAC",
        "12%", "(12)", "(1,234)", "1,5e3", "abc", "   ", ""};
    // Columns that have seen something else first, and so hold first samples or not.
    const std::vector<std::vector<std::string>> before = {{}, {"0456", "3 m", "987 654 321"}, {"(7)", "x"}};
    // Three histories: nothing seen, a column already holding first code, unread and org samples,
    // and a column with an accounting-like value and plain text.
    for (const auto& seen : before) {
        for (const std::string& value : values) {
            ColumnEvidence observed, added;
            // The comma operator feeds the same history to both copies.
            for (const std::string& v : seen) observed.observe(v), added.observe(v);
            observed.observe(value);
            ColumnEvidence fresh;
            // The observation is taken against empty evidence, so it does not depend on the
            // history it is later merged into.
            const auto o = fresh.observeFresh(value);
            // Once with the first samples at hand, once from the bits alone where they are not wanted.
            ColumnEvidence replayed = added;
            // With the fresh evidence supplied, the merge must equal direct observation for every
            // value after every history.
            added.add(o, &fresh);
            EXPECT_EQ(added, observed) << value << " after " << seen.size();
            // When the column still lacks a sample that o would supply, a merge without the source
            // could not fill it, so that comparison is skipped.
            if (!replayed.wantsFirsts(o)) {
                replayed.add(o);
                EXPECT_EQ(replayed, observed) << value << " after " << seen.size();
            }
        }
    }
    // Twice the same text: the counts double and the first sample stays.
    ColumnEvidence twice, fresh;
    const auto o = fresh.observeFresh("0123");
    twice.add(o, &fresh);
    // firstCode is already set after the first merge, so the second merge needs no source.
    EXPECT_FALSE(twice.wantsFirsts(o));
    twice.add(o);
    // Counts add up across merges while the first sample is kept from the first one.
    EXPECT_EQ(twice.codeCells, 2);
    EXPECT_EQ(twice.firstCode, "0123");
}

// A one and 59 twos make sixty digits, and the letters after them lie outside the window. As a
// whole the text would be unread, but it counts only as a long digit run.
TEST(TextParsingEvidence, CountsOnlyTheFirstSixtyBytes) {
    // Sixty digits and then letters: the counts see only the digits.
    EXPECT_EQ(raised("1" + std::string(59, '2') + "abc"), "long");
}

// Two or more groups of one mark make that mark the grouping one ("1,234,567" gives dotDecimal). A
// single group of three is ambiguous ("999,000"). A zero or a four-digit run before the group
// rules out thousands ("0,500", "1234,567"). Mixed or malformed patterns, and values with units,
// give none.
TEST(TextParsingEvidence, SeparatorsSayWhichMarkIsDecimal) {
    using R = SeparatorReading;
    struct Case {
        const char* value;
        SeparatorReading expected;
    } cases[] = {
        {"1,234.56", R::dotDecimal},     {"1.234,56", R::commaDecimal},   {"12,34,567.89", R::dotDecimal},
        {"1.234.567,5", R::commaDecimal}, {"1,234,567", R::dotDecimal},   {"12,34,567", R::dotDecimal},
        {"1.234.567", R::commaDecimal},  {"1.200.100", R::none},          {"1,234", R::ambiguousComma},
        {"12.345", R::ambiguousDot},     {"999,000", R::ambiguousComma},  {"0,500", R::commaDecimal},
        {"1234,567", R::commaDecimal},   {"1,5", R::commaDecimal},        {"1.5", R::dotDecimal},
        {"12.3456", R::dotDecimal},      {"01.5", R::none},               {"0.5", R::dotDecimal},
        {"1.", R::none},                 {",5", R::none},                 {"1,2.3,4", R::none},
        {"1.234.56", R::none},           {"12,345.6.7", R::none},         {"1234,567.5", R::none},
        {"-1,234.50", R::dotDecimal},    {"$1,234.50", R::dotDecimal},    {"(1.234,50)", R::commaDecimal},
        {"1,234 kg", R::none},           {"1234", R::none},               {"a,b", R::none},
        {"1,23,45,678.5", R::dotDecimal}, {"1,23,45,678", R::dotDecimal},
    };
    for (const auto& c : cases) EXPECT_EQ(readSeparators(c.value), c.expected) << c.value;
}
