/*
 * Runs the Clean analysis over small one-sheet workbooks and checks the plan it returns: the edits
 * keyed by cell, the counts per kind of change, the capped list of sample changes and the notes
 * for the user. Each test builds a CleanBook whose row 1 holds a header, which the default of one
 * header row leaves alone, and then calls analyze with chosen options. One test calls
 * CleanAnalyzer::analyze directly so it can pass a cancel callback. Trimming and space collapsing
 * are on by default, while text-to-number conversion needs numbersOn.
 */
#include "tools/clean/CleanAnalyzer.h"

#include "base/CorvalenError.h"
#include "tools/clean/CleanBook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Default options plus text-to-number conversion, which is off by default; trimming stays on.
CleanOptions numbersOn() {
    CleanOptions o;
    o.textNumbersToNumbers = true;
    return o;
}

// Collects the note messages in plan order so a test can compare the whole list or only its last
// entry.
std::vector<std::string> messages(const CleanPlan& plan) {
    std::vector<std::string> out;
    for (const ReportNote& n : plan.notes) out.push_back(n.message);
    return out;
}

} // namespace

TEST(CleanSpaces, TrimAndCollapseTable) {
    struct Case {
        std::string text;
        bool collapse;
        std::optional<std::string> after; // absent: no edit
    };
    const std::vector<Case> cases = {
        {"  Anna   Berg ", true, "Anna Berg"},
        {"  Anna   Berg ", false, "Anna   Berg"},
        {"a  b", false, std::nullopt},
        {"a  b", true, "a b"},
        {"Anna\u00A0Berg", true, "Anna Berg"},
        {"Anna\u00A0Berg", false, "Anna Berg"},
        {"   ", true, ""},
        {"clean", true, std::nullopt},
    };
    for (const Case& c : cases) {
        // Row 1 takes the header so that the header-row rule cannot hide the cell under test.
        CleanBook book({row(1, {inlineCell("A1", "Head")}) + row(5, {inlineCell("B5", c.text)})});
        CleanOptions o;
        o.collapseInnerSpaces = c.collapse;
        const CleanPlan plan = book.analyze(o);
        // With no edit, the "trimmed" key must be absent from counts, not present with zero.
        if (!c.after) {
            EXPECT_TRUE(plan.edits.empty()) << c.text;
            EXPECT_FALSE(plan.counts.contains("trimmed")) << c.text;
            continue;
        }
        ASSERT_EQ(plan.edits.size(), 1U) << c.text;
        EXPECT_EQ(plan.edits.at(cellKey(5, 2)), (Edit{CellValue::string(*c.after), std::nullopt, std::nullopt}));
        EXPECT_EQ(plan.counts.at("trimmed"), 1);
        ASSERT_EQ(plan.samples.size(), 1U);
        // A sample holds the file, sheet, A1 reference, kind, text before and text after; the file
        // name is the one CleanBook::analyze passes.
        EXPECT_EQ(plan.samples[0], (CleanChange{"book.xlsx", "Data", "B5", "trim", c.text, *c.after}));
    }
}

TEST(CleanSpaces, OffHeaderRowsTablesRichTextAndFormulasAreLeftAlone) {
    // With trimSpaces off nothing is trimmed, although collapseInnerSpaces keeps its default; both
    // calls check that the plan has neither an edit nor a count.
    CleanOptions off;
    off.trimSpaces = false;
    CleanBook loose({row(2, {inlineCell("A2", " x ")})});
    EXPECT_TRUE(loose.analyze(off).edits.empty());
    EXPECT_FALSE(loose.analyze(off).counts.contains("trimmed"));

    // A1 is in the header row, C3 is ordinary text, C4 points at shared string 0 (a bold run with
    // padded text), and D4 is a formula whose cached string result has spaces; only C3 may be
    // trimmed.
    CleanBook book({row(1, {inlineCell("A1", "Name ")}) + row(3, {inlineCell("C3", "Name ")}) +
                        row(4, {sharedCell("C4", 0), formulaCell("D4", "\" x \"", " x ", true)}),
                    "",
                    {"<r><rPr><b/></rPr><t xml:space=\"preserve\"> a </t></r>"}});
    const CleanPlan plain = book.analyze(CleanOptions{});
    EXPECT_EQ(plain.edits.size(), 1U);
    EXPECT_TRUE(plain.edits.contains(cellKey(3, 3)));
    EXPECT_EQ(messages(plain), (std::vector<std::string>{
                                   "1 cell(s) with mixed text formatting were not trimmed, to keep their formatting."}));
    // The table covers C3:D6 with one header row and no totals row, which makes C3 a table header,
    // so the only trimmable cell is now left alone as well.
    const CleanPlan tabled = book.analyze(CleanOptions{}, {TableRange{CellRange(3, 3, 6, 4), 1, 0, {}}});
    EXPECT_TRUE(tabled.edits.empty());
    EXPECT_EQ(messages(tabled),
              (std::vector<std::string>{"1 table header or total label cell(s) were left as they are, because Excel "
                                        "needs them to match the table definition.",
                                        "1 cell(s) with mixed text formatting were not trimmed, to keep their "
                                        "formatting."}));
    // The table note comes first and is informational; the rich-text note is a warning tied to the
    // Data sheet.
    EXPECT_EQ(tabled.notes[0].severity, NoteSeverity::info);
    EXPECT_EQ(tabled.notes[1].severity, NoteSeverity::warning);
    EXPECT_EQ(tabled.notes[1].sheet, std::optional<std::string>("Data"));
}

TEST(CleanNumbers, ConversionTable) {
    struct Case {
        std::string text;
        int style;
        std::optional<double> value; // absent: stays text
        std::optional<std::string> numFmt;
    };
    // numFmt is the format a converted cell gets. Percentages keep their decimals ("12.5%" gives
    // 0.125 with "0.00%"), a trailing zero as in "2.50" adds "0.00", "2.5" needs no format, a cell
    // formatted as Text is reset to "General", and parentheses mark a negative, so "(1,234)" gives
    // -1234.
    const std::vector<Case> cases = {
        {"12%", 0, 0.12, "0%"},
        {"12.5%", 0, 0.125, "0.00%"},
        {"2.50", 0, 2.5, "0.00"},
        {"2.5", 0, 2.5, std::nullopt},
        {"42", xfText, 42, "General"},
        {"1,234.50", 0, 1234.5, "0.00"},
        {"(1,234)", 0, -1234, std::nullopt},
        {"hello", 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        CleanBook book({row(1, {inlineCell("A1", "Amount")}) + row(2, {inlineCell("A2", c.text, c.style)})});
        const CleanPlan plan = book.analyze(numbersOn());
        // Text that cannot be read as a number yields no edit at all.
        if (!c.value) {
            EXPECT_TRUE(plan.edits.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(plan.edits.contains(cellKey(2, 1))) << c.text;
        const Edit& e = plan.edits.at(cellKey(2, 1));
        EXPECT_EQ(e.value.kind(), CellValue::Kind::number) << c.text;
        EXPECT_DOUBLE_EQ(e.value.numberValue(), *c.value) << c.text;
        EXPECT_EQ(e.numFmt, c.numFmt) << c.text;
        EXPECT_EQ(plan.counts.at("textToNumber"), 1);
        EXPECT_EQ(plan.samples.at(0).kind, "number");
        // The sample's after text is the number as Cell::numberText writes it, not the original
        // text.
        EXPECT_EQ(plan.samples.at(0).after, Cell::numberText(*c.value));
    }
}

TEST(CleanNumbers, SixteenDigitTextsBecomeTheNearestDouble) {
    // Exact comparisons: the neighbouring doubles are within any tolerance's reach.
    struct Case {
        const char* text;
        double value;
    };
    // The test expects each text to land on exactly the double its literal names; for example
    // "9.999999999999999" lands on the double written 9.999999999999998.
    const std::vector<Case> cases = {{"9.999999999999999", 9.999999999999998},
                                     {"-0.9999999999999999", -0.9999999999999999},
                                     {"1.0000000000000002", 1.0000000000000002},
                                     {"123456789012345.6", 123456789012345.6}};
    for (const Case& c : cases) {
        CleanBook book({row(1, {inlineCell("A1", "Amount")}) + row(2, {inlineCell("A2", c.text)})});
        const CleanPlan plan = book.analyze(numbersOn());
        ASSERT_TRUE(plan.edits.contains(cellKey(2, 1))) << c.text;
        const CellValue value = plan.edits.at(cellKey(2, 1)).value;
        ASSERT_EQ(value.kind(), CellValue::Kind::number) << c.text;
        EXPECT_EQ(value.numberValue(), c.value) << c.text;
        // Comparing with strtod ties the analyzer's reading to the C library's reading of the same
        // text.
        EXPECT_EQ(value.numberValue(), std::strtod(c.text, nullptr)) << c.text;
    }
}

TEST(CleanNumbers, DecimalCommaCurrencyAndDurations) {
    // Column A carries a dollar sign, B holds hours and minutes, and C uses a comma for decimals
    // and a dot for thousands, so "1.234,5" must read as 1234.5 and "2,25" as 2.25.
    CleanBook book({row(1, {inlineCell("A1", "Price"), inlineCell("B1", "Time"), inlineCell("C1", "Euro")}) +
                    row(2, {inlineCell("A2", "$2.50"), inlineCell("B2", "1:30"), inlineCell("C2", "1.234,5")}) +
                    row(3, {inlineCell("A3", "$3.75"), inlineCell("B3", "0:45"), inlineCell("C3", "2,25")})});
    const CleanPlan plan = book.analyze(numbersOn());
    // All six body cells convert; the three header cells do not.
    EXPECT_EQ(plan.counts.at("textToNumber"), 6);
    EXPECT_EQ(plan.edits.at(cellKey(2, 1)), (Edit{CellValue::number(2.5), std::nullopt, std::nullopt}));
    EXPECT_DOUBLE_EQ(plan.edits.at(cellKey(3, 1)).value.numberValue(), 3.75);
    // Durations are fractions of a day: 1:30 is 1.5 / 24 = 0.0625, and the cell gets the
    // elapsed-hours format "[h]:mm".
    EXPECT_EQ(plan.edits.at(cellKey(2, 2)), (Edit{CellValue::number(0.0625), std::string("[h]:mm"), std::nullopt}));
    EXPECT_DOUBLE_EQ(plan.edits.at(cellKey(2, 3)).value.numberValue(), 1234.5);
    EXPECT_DOUBLE_EQ(plan.edits.at(cellKey(3, 3)).value.numberValue(), 2.25);
    // The loop keeps the result for the last B2 sample, so it is true only if that sample's after
    // text is the day fraction.
    bool sawDuration = false;
    for (const CleanChange& c : plan.samples)
        if (c.cell == "B2") sawDuration = c.after == "0.0625";
    EXPECT_TRUE(sawDuration);
    // The dollar signs of A2 and A3 are dropped without a currency format, and the note about them
    // comes last.
    EXPECT_EQ(messages(plan).back(), "2 values had a currency symbol that was removed when the text became a number. "
                                     "The cells are not formatted as currency.");
}

TEST(CleanNumbers, LongDigitCodesIdsAndLeadingZerosStayText) {
    // Twelve digits is the shortest code this note covers; the singular wording is checked in
    // full.
    const std::string single = "1 long digit code (12 digits or more, such as barcodes or account numbers) was kept "
                               "as text so Excel does not show them as 4.79E+12. If they are amounts, turn on \"Read "
                               "long digit strings as numbers\".";
    CleanBook one({row(1, {inlineCell("A1", "Code")}) + row(2, {inlineCell("A2", "123456789012")})});
    CleanPlan plan = one.analyze(numbersOn());
    EXPECT_TRUE(plan.edits.empty());
    EXPECT_EQ(messages(plan).back(), single);

    // A3 has a sign and, with trimming off, a trailing space, yet it still counts as a long code,
    // and with two codes the note switches to plural.
    CleanBook two({row(1, {inlineCell("A1", "Code")}) + row(2, {inlineCell("A2", "123456789012")}) +
                   row(3, {inlineCell("A3", "-234567890123 ")})});
    CleanOptions untrimmed = numbersOn();
    untrimmed.trimSpaces = false;
    plan = two.analyze(untrimmed);
    EXPECT_TRUE(plan.edits.empty());
    EXPECT_EQ(messages(plan).back().substr(0, 24), "2 long digit codes (12 d");
    EXPECT_NE(messages(plan).back().find(") were kept as text"), std::string::npos);

    // With longDigitsAsNumbers the same twelve-digit text converts.
    CleanOptions longOn = numbersOn();
    longOn.longDigitsAsNumbers = true;
    plan = one.analyze(longOn);
    EXPECT_EQ(plan.counts.at("textToNumber"), 1);

    // Leading zeros keep both zip codes as text.
    CleanBook ids({row(1, {inlineCell("A1", "Zip")}) + row(2, {inlineCell("A2", "01234")}) +
                   row(3, {inlineCell("A3", "00789")})});
    plan = ids.analyze(numbersOn());
    EXPECT_TRUE(plan.edits.empty());
}

TEST(CleanNumbers, TrimmedThenConvertedCountsBoth) {
    CleanBook book({row(1, {inlineCell("A1", "N")}) + row(2, {inlineCell("A2", "  42 ")})});
    // One cell yields two counted steps and two samples, trim then number, but only one final
    // edit, which holds the number.
    const CleanPlan plan = book.analyze(numbersOn());
    EXPECT_EQ(plan.counts.at("trimmed"), 1);
    EXPECT_EQ(plan.counts.at("textToNumber"), 1);
    EXPECT_EQ(plan.samples.size(), 2U);
    EXPECT_EQ(plan.edits.at(cellKey(2, 1)).value, CellValue::number(42));
}

TEST(CleanNumbers, RepeatedSharedStringsReadAsEachCellWould) {
    // A and B read "1.234" under different marks; C to F hold unreadable texts whose first sample
    // the note names, from a string first seen in another column (E) or trimmed in one cell (F);
    // their one number keeps them text.
    auto t = [](const std::string& text) { return "<t xml:space=\"preserve\">" + text + "</t>"; };
    CleanBookSpec spec{row(1, {inlineCell("A1", "Comma"), inlineCell("B1", "Dot"), inlineCell("C1", "C"),
                               inlineCell("D1", "D"), inlineCell("E1", "E"), inlineCell("F1", "F")}) +
                       row(2, {sharedCell("A2", 1), sharedCell("B2", 2), sharedCell("C2", 3), sharedCell("D2", 4),
                               sharedCell("E2", 3), sharedCell("F2", 5)}) +
                       row(3, {sharedCell("A3", 0), sharedCell("B3", 0), sharedCell("C3", 3), sharedCell("D3", 3),
                               sharedCell("E3", 5), sharedCell("F3", 3)}) +
                       row(4, {sharedCell("A4", 0), sharedCell("B4", 0), sharedCell("C4", 4), sharedCell("D4", 3),
                               sharedCell("E4", 5), sharedCell("F4", 3)}) +
                       row(5, {inlineCell("C5", "7"), inlineCell("D5", "7"), inlineCell("E5", "7"), inlineCell("F5", "7")})};
    // The indexes are 0 "1.234", 1 "1,5", 2 "1.5", 3 "12 kg", 4 "5 m" and 5 " 12 kg". A2's "1,5"
    // makes column A read the shared "1.234" as 1234, while B2's "1.5" makes column B read it as
    // 1.234, so one shared string gives two numbers.
    spec.sharedItems = {t("1.234"), t("1,5"), t("1.5"), t("12 kg"), t("5 m"), t(" 12 kg")};
    CleanBook book(spec);
    // The expectations hold with trimming on and off; only the sample named for F differs, because
    // " 12 kg" keeps its space when untrimmed.
    for (const bool trim : {true, false}) {
        CleanOptions o = numbersOn();
        o.trimSpaces = trim;
        const CleanPlan plan = book.analyze(o);
        std::vector<CleanChange> numbers;
        for (const CleanChange& c : plan.samples)
            if (c.kind == "number") numbers.push_back(c);
        // Only these six conversions happen; the lone "7" in C5 to F5 stays text.
        const std::vector<CleanChange> expected = {
            {"book.xlsx", "Data", "A2", "number", "1,5", "1.5"},     {"book.xlsx", "Data", "B2", "number", "1.5", "1.5"},
            {"book.xlsx", "Data", "A3", "number", "1.234", "1234"},  {"book.xlsx", "Data", "B3", "number", "1.234", "1.234"},
            {"book.xlsx", "Data", "A4", "number", "1.234", "1234"},  {"book.xlsx", "Data", "B4", "number", "1.234", "1.234"}};
        EXPECT_EQ(numbers, expected) << trim;
        EXPECT_EQ(plan.counts.at("textToNumber"), 6) << trim;
        EXPECT_DOUBLE_EQ(plan.edits.at(cellKey(4, 1)).value.numberValue(), 1234) << trim;
        EXPECT_DOUBLE_EQ(plan.edits.at(cellKey(4, 2)).value.numberValue(), 1.234) << trim;

        const std::string padded = trim ? "12 kg" : " 12 kg";
        std::map<std::string, std::string> firstUnread; // by column letter
        // From each note that starts with "Column ", takes the column letter at offset 7 and the
        // quoted sample that follows 'such as "' (9 characters).
        for (const std::string& m : messages(plan)) {
            const auto at = m.find("such as \"");
            if (m.rfind("Column ", 0) != 0 || at == std::string::npos) continue;
            const auto from = at + 9;
            firstUnread[m.substr(7, 1)] = m.substr(from, m.find('"', from) - from);
        }
        // Each column names its own first unreadable cell in row order. E names "12 kg" from E2
        // even though that string first appeared in column C, and F names F2's text trimmed or
        // untrimmed.
        EXPECT_EQ(firstUnread, (std::map<std::string, std::string>{
                                   {"C", "12 kg"}, {"D", "5 m"}, {"E", "12 kg"}, {"F", padded}}))
            << trim;
    }
}

TEST(CleanAnalysis, SamplesStopAtTheLimitWhileCountsStayWhole) {
    std::string rows = row(1, {inlineCell("A1", "H")});
    // Rows 2 to 42 give 41 padded cells, one more than the default sample limit of 40 that
    // CleanBook::analyze passes.
    for (int r = 2; r <= 42; ++r) rows += row(r, {inlineCell("A" + std::to_string(r), " x" + std::to_string(r))});
    CleanBook book({rows});
    const CleanPlan plan = book.analyze(CleanOptions{});
    EXPECT_EQ(plan.counts.at("trimmed"), 41);
    EXPECT_EQ(plan.samples.size(), 40U);
}

TEST(CleanAnalysis, CancellationThrowsWithinFourThousandSteps) {
    std::string rows;
    // The callback answers "cancel" on its first call, so analyze must throw the cancelled error
    // as soon as it polls, well before it finishes the 5,000 rows.
    for (int r = 1; r <= 5000; ++r) rows += row(r, {inlineCell("A" + std::to_string(r), " x ")});
    CleanBook book({rows});
    int asked = 0;
    auto cancel = [&] { ++asked; return true; };
    try {
        CleanAnalyzer::analyze(book.grid, *book.workbook, "book.xlsx", CleanOptions{}, {}, 40, cancel);
        FAIL() << "not cancelled";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
    }
    // The first poll already throws, so the callback runs exactly once.
    EXPECT_EQ(asked, 1);
}
