/*
 * Checks how analyze turns date texts into date serial numbers when standardiseDates is on. Each
 * test builds a small workbook with CleanBook, runs analyze with some options and inspects the
 * plan's edits, counts, notes and samples. datesOn supplies the options, columnB lays texts out
 * under a header, and serials picks the numeric edits out by row. The serial numbers expected
 * below are days in the 1900 system: 46085 is 4 March 2026, 46106 is 25 March, 46115 is 3 April
 * and 46147 is 5 May.
 */
#include "tools/clean/CleanAnalyzer.h"

#include "tools/clean/CleanBook.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Order defaults to automatic; every other option keeps its CleanOptions default.
CleanOptions datesOn(CleanOptions::DateOrder order = CleanOptions::DateOrder::automatic) {
    CleanOptions o;
    o.standardiseDates = true;
    o.dateOrder = order;
    return o;
}

// Column B holds the texts from row 2 down under a header.
CleanBook columnB(const std::vector<std::string>& texts, bool date1904 = false) {
    // Row 1 holds a header so the texts start at row 2, and row 1 is never read as a date.
    std::string rows = row(1, {inlineCell("B1", "When")});
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Text index 0 lands in row 2, index 1 in row 3, and so on.
        const int r = static_cast<int>(i) + 2;
        rows += row(r, {inlineCell("B" + std::to_string(r), texts[i])});
    }
    CleanBookSpec spec{rows};
    // Passed through to the spec so that The1904SystemShiftsSerials can compare both date systems
    // on the same text.
    spec.date1904 = date1904;
    return CleanBook(spec);
}

// Keeps only edits whose new value is a number, keyed by row alone; text edits such as trims are
// dropped. Callers use a single column, because number edits in two columns of one row would share
// a key.
std::map<std::int64_t, double> serials(const CleanPlan& plan) {
    std::map<std::int64_t, double> out;
    for (const auto& [key, edit] : plan.edits)
        if (edit.value.kind() == CellValue::Kind::number) out[keyRow(key)] = edit.value.numberValue();
    return out;
}

} // namespace

TEST(CleanDates, RepeatedSharedDatesAreReadAsEachCellWould) {
    // The same shared strings in two columns: one's order is proven day first, the other's is not,
    // so its ambiguous dates stay text; a trimmed copy reads as its untrimmed twin.
    auto t = [](const std::string& text) { return "<t xml:space=\"preserve\">" + text + "</t>"; };
    // Column A gets items 0, 1, 0, 2; column B gets 0, 0, 2, 2; column C gets 3, 3, 0, 3. Only
    // column A holds "28/03/2026", whose 28 cannot be a month, so only A's order is proven day
    // first.
    CleanBookSpec spec{row(1, {inlineCell("A1", "Day first"), inlineCell("B1", "Unproven"), inlineCell("C1", "Words")}) +
                       row(2, {sharedCell("A2", 0), sharedCell("B2", 0), sharedCell("C2", 3)}) +
                       row(3, {sharedCell("A3", 1), sharedCell("B3", 0), sharedCell("C3", 3)}) +
                       row(4, {sharedCell("A4", 0), sharedCell("B4", 2), sharedCell("C4", 0)}) +
                       row(5, {sharedCell("A5", 2), sharedCell("B5", 2), sharedCell("C5", 3)})};
    // Item 2 is item 0 wrapped in spaces, so once trimmed it must read exactly as item 0.
    spec.sharedItems = {t("03/04/2026"), t("28/03/2026"), t(" 03/04/2026 "), t("North")};
    CleanBook book(spec);
    const CleanPlan plan = book.analyze(datesOn());
    // Day first, "03/04/2026" is 3 April and "28/03/2026" is 28 March.
    const double april3 = *TextParsing::excelSerial(2026, 4, 3, false, 0);
    const double march28 = *TextParsing::excelSerial(2026, 3, 28, false, 0);
    std::map<std::int64_t, double> a, b;
    for (const auto& [key, edit] : plan.edits)
        if (edit.value.kind() == CellValue::Kind::number) (keyColumn(key) == 1 ? a : b)[keyRow(key)] = edit.value.numberValue();
    EXPECT_EQ(a, (std::map<std::int64_t, double>{{2, april3}, {3, march28}, {4, april3}, {5, april3}}));
    EXPECT_TRUE(b.empty());
    // Only column A's four cells are converted.
    EXPECT_EQ(plan.counts.at("dates"), 4);
    std::vector<std::string> notes;
    for (const ReportNote& n : plan.notes) notes.push_back(n.message.substr(0, 30));
    // Only the first 30 characters are compared: the column's count and letter, with B's note
    // before C's. C's one date is the lone item 0.
    EXPECT_EQ(notes, (std::vector<std::string>{"4 date(s) in column B are ambi", "1 date(s) in column C are ambi"}));
    std::vector<std::pair<std::string, std::string>> dates; // cell and text before
    for (const CleanChange& c : plan.samples)
        if (c.kind == "date") dates.emplace_back(c.cell, c.before);
    // A5's before is the trimmed text, not the spaced shared item.
    EXPECT_EQ(dates, (std::vector<std::pair<std::string, std::string>>{
                         {"A2", "03/04/2026"}, {"A3", "28/03/2026"}, {"A4", "03/04/2026"}, {"A5", "03/04/2026"}}));
    // Room for one date after the three trims: the first in the grid's order.
    const CleanPlan few = book.analyze(datesOn(), {}, 4);
    ASSERT_EQ(few.samples.size(), 4U);
    EXPECT_EQ(few.samples[3].cell, "A2");
    EXPECT_EQ(few.samples[3].kind, "date");
}

TEST(CleanDates, ReadingOrderTable) {
    using Order = CleanOptions::DateOrder;
    // Given when one column proves both orders, or proves none; then nothing in it is converted,
    // not even ISO text.
    const std::string mixed = "Column B mixes day-first and month-first dates; its dates were left as they are.";
    const std::string ambiguous1 = "1 date(s) in column B are ambiguous (day or month first) and were left as text. "
                                   "Choose day-first or month-first to convert them.";
    struct Case {
        std::vector<std::string> texts;
        Order order;
        std::map<std::int64_t, double> serials; // by row
        std::vector<std::string> notes;
    };
    // In order: a forced day-first read; a forced month-first read; 25/03 proving day first, so
    // 03/04 is 3 April; both orders proven, so nothing changes; 13/13 valid in neither order;
    // 05/05 reading the same either way, so it converts while 03/04 stays text; 12/25 impossible
    // day first; ISO text converted under automatic.
    const std::vector<Case> cases = {
        {{"03/04/2026"}, Order::dayFirst, {{2, 46115}}, {}},
        {{"03/04/2026"}, Order::monthFirst, {{2, 46085}}, {}},
        {{"25/03/2026", "03/04/2026"}, Order::automatic, {{2, 46106}, {3, 46115}}, {}},
        {{"25/03/2026", "03/25/2026", "2026-03-25"}, Order::automatic, {}, {mixed}},
        {{"13/13/2026"}, Order::automatic, {}, {mixed}},
        {{"03/04/2026", "05/05/2026"}, Order::automatic, {{3, 46147}}, {ambiguous1}},
        {{"12/25/2026"}, Order::dayFirst, {}, {ambiguous1}},
        {{"2026-03-25"}, Order::automatic, {{2, 46106}}, {}},
    };
    for (const Case& c : cases) {
        const CleanPlan plan = columnB(c.texts).analyze(datesOn(c.order));
        EXPECT_EQ(serials(plan), c.serials) << c.texts[0];
        std::vector<std::string> notes;
        for (const ReportNote& n : plan.notes) {
            notes.push_back(n.message);
            // Every note in this table is a warning.
            EXPECT_EQ(n.severity, NoteSeverity::warning);
        }
        EXPECT_EQ(notes, c.notes) << c.texts[0];
        // Each edit, in every case, carries the yyyy-mm-dd number format.
        for (const auto& [key, edit] : plan.edits) EXPECT_EQ(edit.numFmt, std::optional<std::string>("yyyy-mm-dd"));
        if (!c.serials.empty()) {
            EXPECT_EQ(plan.counts.at("dates"), static_cast<std::int64_t>(c.serials.size()));
            EXPECT_EQ(plan.samples.at(0).kind, "date");
            // A date sample's after shows the format, not the serial.
            EXPECT_EQ(plan.samples.at(0).after, "yyyy-mm-dd");
        }
    }
}

TEST(CleanDates, The1904SystemShiftsSerials) {
    const auto s1900 = serials(columnB({"2026-03-25"}).analyze(datesOn()));
    const auto s1904 = serials(columnB({"2026-03-25"}, true).analyze(datesOn()));
    // 1462 days separate the 1900 and 1904 systems, so the same date is 1462 lower in a 1904 book.
    EXPECT_DOUBLE_EQ(s1900.at(2) - s1904.at(2), 1462);
}

TEST(CleanDates, TrimmedTextIsReadAndHeaderRowsAreNot) {
    // B1 looks like an ISO date but sits in the header row, so it is neither counted nor
    // converted.
    CleanBook book({row(1, {inlineCell("B1", "2026-01-01")}) + row(2, {inlineCell("B2", "  2026-03-25 ")})});
    const CleanPlan plan = book.analyze(datesOn());
    EXPECT_EQ(plan.counts.at("trimmed"), 1);
    EXPECT_EQ(plan.counts.at("dates"), 1);
    EXPECT_EQ(serials(plan), (std::map<std::int64_t, double>{{2, 46106}}));
    // The single edit at B2 carries both the trim and the date conversion.
    EXPECT_EQ(plan.edits.at(cellKey(2, 2)).numFmt, std::optional<std::string>("yyyy-mm-dd"));
}

TEST(CleanDates, DateFormattedNumbersAreReformattedByTheRun) {
    // A1 sits in the header row, B2 has a time format, D2 is a formula and A3 has style 0.
    CleanBook book({row(1, {numberCell("A1", "46000", xfDayMonth)}) +
                    row(2, {numberCell("A2", "46000", xfDayMonth), numberCell("B2", "0.5", xfTime),
                            numberCell("C2", "46000", xfDate), formulaCell("D2", "A2", "46000")}) +
                    row(3, {numberCell("A3", "1", 0)})});
    const CleanPlan plan = book.analyze(datesOn());
    // Numbers already in a date format are not edited cell by cell: the plan sets one reformat
    // flag and counts them.
    EXPECT_TRUE(plan.reformatDates);
    EXPECT_EQ(plan.counts.at("dateFormats"), 2);
    EXPECT_TRUE(plan.edits.empty());
    EXPECT_TRUE(plan.samples.empty());

    // A time-formatted number alone does not set the flag.
    CleanBook none({row(2, {numberCell("B2", "0.5", xfTime)})});
    EXPECT_FALSE(none.analyze(datesOn()).reformatDates);
}

TEST(CleanDates, TheNumberStepsDateNotesAreLeftOutWhenTheDateStepRuns) {
    // The number decision alone would say these dates were left as text while the date step
    // converts them with the chosen order.
    CleanOptions both = datesOn(CleanOptions::DateOrder::dayFirst);
    both.textNumbersToNumbers = true;
    // Day-first is forced, so both ambiguous texts convert.
    const CleanPlan plan = columnB({"03/04/2026", "05/06/2026"}).analyze(both);
    EXPECT_EQ(plan.counts.at("dates"), 2);
    EXPECT_TRUE(plan.notes.empty()) << plan.notes.at(0).message;

    CleanOptions numbersOnly;
    numbersOnly.textNumbersToNumbers = true;
    // The number step on its own gives one note for the same texts.
    EXPECT_EQ(columnB({"03/04/2026", "05/06/2026"}).analyze(numbersOnly).notes.size(), 1U);
}

TEST(CleanDates, TheDateStepDropsTheNumberStepsNoteThatAHeaderNamesDates) {
    // The number step's note that a "Date" header keeps the digits as text.
    const std::string header = "Column C was left as text: the header \"Date\" says these are dates, not amounts, so "
                               "the digits stay as they are (text).";
    std::string rows = row(1, {inlineCell("C1", "Date")});
    const std::vector<std::string> texts = {"25/03/2026", "26/03/2026", "03/04/2026"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string ref = "C" + std::to_string(i + 2);
        rows += row(static_cast<int>(i) + 2, {inlineCell(ref, texts[i])});
    }
    CleanBook book({rows});
    CleanOptions numbersOnly;
    numbersOnly.textNumbersToNumbers = true;
    const CleanPlan kept = book.analyze(numbersOnly);
    ASSERT_EQ(kept.notes.size(), 1U);
    EXPECT_EQ(kept.notes[0].message, header);

    CleanOptions both = datesOn();
    both.textNumbersToNumbers = true;
    // Once the date step runs, the three texts become dates and that note is gone.
    const CleanPlan plan = book.analyze(both);
    EXPECT_EQ(plan.counts.at("dates"), 3);
    EXPECT_TRUE(plan.notes.empty()) << plan.notes.at(0).message;
}
