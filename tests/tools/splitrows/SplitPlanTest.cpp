/*
 * Tests buildSplitPlan and the defaults of SplitRowsOptions. Each SplitPlanning case writes a
 * one-sheet workbook into a scratch folder, opens it and plans a split of its first worksheet. It
 * then checks the plan's group names, counts, data rows, the group index of each data row, its
 * header rows and its shared-string tallies. The cases cover how a key cell's value and format
 * become group text, which rows count as header or data rows, and every-N naming. They also cover
 * group limits and bad options, capped sampling passes, unordered or unnumbered rows, and shared
 * formula masters.
 */
#include "tools/splitrows/SplitPlan.h"

#include "base/CorvalenError.h"
#include "support/ScratchFolder.h"
#include "tools/splitrows/SplitBook.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::SplitTesting;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Counts = std::vector<std::int64_t>;
using Rows = std::vector<std::int32_t>;
using Mode = SplitRowsOptions::Mode;

class SplitPlanning : public ::testing::Test {
protected:
    TestSupport::ScratchFolder folder;

    // The sheet is always named Data and written to Book.xlsx, so each call replaces the previous
    // call's book. An absent cap passes 0 and true for the argument after it; a given cap passes
    // its value and false.
    SplitPlan plan(const std::string& sheetData, const SplitRowsOptions& options, std::optional<std::int64_t> cap = {},
                   const std::vector<std::string>& strings = {}) {
        writeBook(folder / "Book.xlsx", {{"Data", sheetData}}, strings);
        const auto workbook = SourceWorkbook::open(folder / "Book.xlsx");
        return buildSplitPlan(*workbook, workbook->worksheets().front(), options, cap.value_or(0), !cap, true, {});
    }
    // The description of the error planning throws, or "" when it succeeds.
    std::string failure(const std::string& sheetData, const SplitRowsOptions& options) {
        // Only CorvalenError is caught; any other exception escapes and fails the test.
        try {
            plan(sheetData, options);
        } catch (const CorvalenError& error) {
            return error.description();
        }
        return "";
    }
};

// The header fills A1 and C1 and leaves B1 empty; tests split by column 3 or by column 1 under it.
std::string header() { return row(1, str("A1", "Name") + str("C1", "Region")); }

} // namespace

TEST(SplitRowsOptions, DefaultsAreThoseOfTheTool) {
    const SplitRowsOptions options(Mode::everyRows(100));
    EXPECT_EQ(options.mode, Mode::everyRows(100));
    EXPECT_EQ(options.headerRows, 1);
    EXPECT_EQ(options.sheet, std::nullopt);
    EXPECT_EQ(options.blankLabel, "(blank)");
    EXPECT_EQ(options.maxGroups, 500);
}

TEST_F(SplitPlanning, KeysMeetAcrossCaseAndSpacesAndTheFirstSpellingNamesTheGroup) {
    const std::string data = header() + row(2, str("A2", "a") + str("C2", "North")) +
                             row(3, str("A3", "b") + str("C3", "north ")) + row(4, str("A4", "c") + str("C4", " NORTH")) +
                             row(5, str("A5", "d") + str("C5", "South")) + row(6, str("A6", "e") + cellXML("C6", "<v></v>", " t=\"str\"")) +
                             row(7, str("A7", "f"));
    // North, "north " and " NORTH" meet under the first spelling, North. C6 holds an empty str
    // value and row 7 has no C cell, so both go to (blank), which gives counts 3, 1 and 2. The
    // blank group comes after South because its first row, 6, comes after row 5.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::byColumn(3)));
    EXPECT_EQ(p.names, (Names{"North", "South", "(blank)"}));
    EXPECT_EQ(p.counts, (Counts{3, 1, 2}));
    EXPECT_EQ(p.dataRows, (Rows{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(p.dataGroup, (Rows{0, 0, 0, 1, 2, 2}));
    EXPECT_EQ(p.headerRows, (Counts{1}));
    EXPECT_EQ(p.maxCol, 3);
}

TEST_F(SplitPlanning, KeyTextFollowsTheValueAndItsFormat) {
    struct Case {
        const char* what;
        std::vector<std::string> cells; // the split column's cells, one per data row
        Names names;
    };
    // Every case splits by column B and shares the string table West (0) and EAST (1). An unstyled
    // 45000 stays a number while s="1" turns it into a date. A type of str wins over a date style.
    // In the duration style, 1.5 gives 36:00:00 but -1 stays -1. A literal "(blank)" and a blank
    // cell end up in two groups of the same name.
    const std::vector<Case> cases = {
        {"1 and 1.0 are one number", {num("B2", "1"), num("B3", "1.0")}, {"1"}},
        {"a date format gives the date", {num("B2", "45000", 1), num("B3", "45000")}, {"2023-03-15", "45000"}},
        {"a time format gives the time", {num("B2", "0.75", 2)}, {"18:00:00"}},
        {"a duration format gives hours", {num("B2", "1.5", 3), num("B3", "-1", 3)}, {"36:00:00", "-1"}},
        {"a date type is not read as a serial", {cellXML("B2", "<v>45000</v>", " s=\"1\" t=\"str\"")}, {"45000"}},
        {"Booleans and their text meet", {cellXML("B2", "<v>1</v>", " t=\"b\""), str("B3", "TRUE")}, {"TRUE"}},
        {"an error gives its text", {cellXML("B2", "<v>#DIV/0!</v>", " t=\"e\"")}, {"#DIV/0!"}},
        {"inner runs of spaces collapse", {str("B2", "North  East"), str("B3", " north east")}, {"North East"}},
        {"a literal (blank) is not the blank group", {str("B2", "(blank)"), str("B3", "  ")}, {"(blank)", "(blank)"}},
        {"shared strings are resolved", {cellXML("B2", "<v>0</v>", " t=\"s\""), cellXML("B3", "<v>1</v>", " t=\"s\"")},
         {"West", "EAST"}},
    };
    for (const Case& c : cases) {
        // Each row also has an inline x in column A, so the row counts as data even when its key
        // cell is blank.
        std::string data = row(1, str("A1", "h"));
        std::int64_t r = 2;
        for (const std::string& cell : c.cells) {
            data += row(r, str("A" + std::to_string(r), "x") + cell);
            ++r;
        }
        // Each case writes and plans its own Book.xlsx, replacing the one before.
        EXPECT_EQ(plan(data, SplitRowsOptions(Mode::byColumn(2)), {}, {"West", "EAST"}).names, c.names) << c.what;
    }
}

TEST_F(SplitPlanning, HeaderRowsNeedACellAndDataRowsNeedContent) {
    struct Case {
        const char* what;
        std::string data;
        std::int64_t headerRows;
        Counts headers;
        Rows dataRows;
    };
    // A row 1 with only a styled empty cell is still a header row, but the same cell in a data row
    // leaves that row out. An empty v element or a formula without a value does make a data row,
    // and hidden="1" does not remove one.
    const std::vector<Case> cases = {
        {"a styled row 1 is a header row", row(1, "<c r=\"A1\" s=\"1\"/>") + row(2, num("A2", "1")), 1, {1}, {2}},
        {"a row 1 without cells is no header row", row(1, "") + row(2, num("A2", "1")), 1, {}, {2}},
        {"no header rows", row(1, num("A1", "1")) + row(2, num("A2", "2")), 0, {}, {1, 2}},
        {"a styled data row is left out", row(1, num("A1", "1")) + row(2, "<c r=\"A2\" s=\"1\"/>") + row(3, num("A3", "3")),
         1, {1}, {3}},
        {"an empty v counts as content", row(1, num("A1", "1")) + row(2, "<c r=\"A2\"><v></v></c>"), 1, {1}, {2}},
        {"a formula without a value counts", row(1, num("A1", "1")) + row(2, "<c r=\"A2\"><f>1+1</f></c>"), 1, {1}, {2}},
        {"a hidden row is a data row", row(1, num("A1", "1")) + row(2, num("A2", "2"), " hidden=\"1\""), 1, {1}, {2}},
        {"two header rows", row(1, num("A1", "1")) + row(2, num("A2", "2")) + row(3, num("A3", "3")), 2, {1, 2}, {3}},
    };
    for (const Case& c : cases) {
        SplitRowsOptions options(Mode::everyRows(10));
        options.headerRows = c.headerRows;
        const SplitPlan p = plan(c.data, options);
        EXPECT_EQ(p.headerRows, c.headers) << c.what;
        EXPECT_EQ(p.dataRows, c.dataRows) << c.what;
    }
}

TEST_F(SplitPlanning, EveryNRowsCountsDataRowsOnly) {
    const std::string data = header() + row(2, num("A2", "2")) + row(3, num("A3", "3")) + row(4, "<c r=\"A4\" s=\"1\"/>") +
                             row(5, num("A5", "5")) + row(6, num("A6", "6")) + row(7, num("A7", "7"));
    // Row 4 holds only a styled empty cell, so it is neither kept nor counted. The five data rows
    // in twos give parts of 2, 2 and 1, and row 5 starts part 2.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::everyRows(2)));
    EXPECT_EQ(p.names, (Names{"part 1", "part 2", "part 3"}));
    EXPECT_EQ(p.counts, (Counts{2, 2, 1}));
    EXPECT_EQ(p.dataRows, (Rows{2, 3, 5, 6, 7}));
    EXPECT_EQ(p.dataGroup, (Rows{0, 0, 1, 1, 2}));
}

TEST(SplitGroupNames, EveryNGroupsArePaddedToTheDigitsOfTheirCount) {
    // The padding width is the number of digits in the group count: 3 groups take one digit, 12
    // take two and 150 take three.
    EXPECT_EQ(everyRowsGroupNames(3), (Names{"part 1", "part 2", "part 3"}));
    const Names twelve = everyRowsGroupNames(12);
    EXPECT_EQ(twelve.front(), "part 01");
    EXPECT_EQ(twelve[8], "part 09");
    EXPECT_EQ(twelve.back(), "part 12");
    const Names many = everyRowsGroupNames(150);
    EXPECT_EQ(many.front(), "part 001");
    EXPECT_EQ(many.back(), "part 150");
}

// The width steps up exactly when the count gains a digit: 9 groups take one digit, 10 take two,
// 99 two and 100 three. Planned one data row per group, so the plan's own count decides.
TEST_F(SplitPlanning, EveryNGroupNamesGainADigitAtExactlyTenAndAHundredGroups) {
    struct Case {
        int groups;
        std::string first, ninth, last;
    };
    const std::vector<Case> cases{{9, "part 1", "part 9", "part 9"},
                                  {10, "part 01", "part 09", "part 10"},
                                  {99, "part 01", "part 09", "part 99"},
                                  {100, "part 001", "part 009", "part 100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        std::string data = header();
        // Data rows run from 2 to groups+1, one per group with everyRows(1), so 10 groups use rows
        // 2 to 11.
        for (int r = 2; r < c.groups + 2; ++r) data += row(r, num("A" + std::to_string(r), std::to_string(r)));
        const SplitPlan p = plan(data, SplitRowsOptions(Mode::everyRows(1)));
        ASSERT_EQ(p.names.size(), static_cast<std::size_t>(c.groups));
        EXPECT_EQ(p.names.front(), c.first);
        // The ninth name is also the last one when there are exactly nine groups.
        EXPECT_EQ(p.names[8], c.ninth);
        EXPECT_EQ(p.names.back(), c.last);
    }
}

TEST_F(SplitPlanning, GroupLimitsAndBadOptionsAreRefusedWithTheirMessages) {
    std::string fourValues = header();
    // Four distinct values, v2 to v5, sit in column C. A limit of 3 refuses them and a limit of 4
    // accepts them, so the limit itself is allowed.
    for (int r = 2; r <= 5; ++r) fourValues += row(r, str("C" + std::to_string(r), "v" + std::to_string(r)));
    SplitRowsOptions byC(Mode::byColumn(3));
    byC.maxGroups = 3;
    EXPECT_EQ(failure(fourValues, byC),
              "Splitting by this column would create more than 3 files (the limit is 3). Pick another column or raise the limit.");
    byC.maxGroups = 4;
    EXPECT_EQ(failure(fourValues, byC), "");

    std::string rows21 = header();
    // Rows 2 to 22 make 21 data rows, and every 10 gives 3 files, over the limit of 2. Cutting at
    // the last "<row" drops that row and leaves 20 rows, which is exactly 2 files.
    for (int r = 2; r <= 22; ++r) rows21 += row(r, num("A" + std::to_string(r), "1"));
    SplitRowsOptions every10(Mode::everyRows(10));
    every10.maxGroups = 2;
    EXPECT_EQ(failure(rows21, every10), "Splitting every 10 rows would create more than 2 files (the limit is 2).");
    const std::string rows20 = rows21.substr(0, rows21.rfind("<row"));
    EXPECT_EQ(failure(rows20, every10), "");

    // These option checks fail with their own messages before any grouping.
    EXPECT_EQ(failure(rows20, SplitRowsOptions(Mode::everyRows(0))), "Rows per file must be at least 1.");
    EXPECT_EQ(failure(rows20, SplitRowsOptions(Mode::byColumn(0))), "Choose the column to split by.");
}

TEST_F(SplitPlanning, TheDefaultLimitAllows500ValuesAndRefusesThe501st) {
    std::string data = header();
    // Rows 2 to 501 hold 500 distinct numbers in C, exactly the default maxGroups; row 502 adds
    // the 501st value.
    for (int r = 2; r <= 501; ++r) data += row(r, num("C" + std::to_string(r), std::to_string(r)));
    EXPECT_EQ(plan(data, SplitRowsOptions(Mode::byColumn(3))).names.size(), 500u);
    data += row(502, num("C502", "502"));
    EXPECT_EQ(failure(data, SplitRowsOptions(Mode::byColumn(3))),
              "Splitting by this column would create more than 500 files (the limit is 500). Pick another column or raise "
              "the limit.");
}

TEST_F(SplitPlanning, ACappedPassStopsAtTheFirstRowAfterTheCap) {
    std::string data = header();
    for (int r = 2; r <= 6; ++r) data += row(r, num("A" + std::to_string(r), "1"));
    // A cap of 5 meets exactly five data rows, and no row element follows them, so the pass reads
    // everything and sampledAfterRow stays empty.
    const SplitPlan exact = plan(data, SplitRowsOptions(Mode::everyRows(2)), 5);
    EXPECT_EQ(exact.sampledAfterRow, std::nullopt);
    EXPECT_EQ(exact.dataRows.size(), 5u);

    // The next row element stops the pass even when it holds nothing.
    const SplitPlan stopped = plan(data + row(9, "<c r=\"A9\" s=\"1\"/>") + row(10, num("A10", "1")),
                                   SplitRowsOptions(Mode::everyRows(2)), 5);
    // Rows 2 to 6 fill the cap of 5, so row 9 is the next row element and ends the pass even
    // though it holds only a styled cell. The counts 2, 2 and 1 cover the five rows read, and row
    // 10 is never reached.
    EXPECT_EQ(stopped.sampledAfterRow, 9);
    EXPECT_EQ(stopped.counts, (Counts{2, 2, 1}));

    // Header rows never stop the pass.
    SplitRowsOptions twoHeaders(Mode::everyRows(2));
    twoHeaders.headerRows = 2;
    // With a cap of 0, rows 1 and 2 are still read as the two header rows. Row 3, the first data
    // row, ends the pass and is reported as sampledAfterRow.
    const SplitPlan headersOnly = plan(header() + row(2, num("A2", "1")) + row(3, num("A3", "1")), twoHeaders, 0);
    EXPECT_EQ(headersOnly.headerRows, (Counts{1, 2}));
    EXPECT_EQ(headersOnly.sampledAfterRow, 3);
}

TEST_F(SplitPlanning, RowsOutOfOrderAreSortedWithTheirGroups) {
    const std::string data = header() + row(5, str("C5", "x")) + row(3, str("C3", "y")) + row(4, str("C4", "x"));
    // The rows arrive as 5, 3, 4. dataRows is sorted, but groups are numbered in file order, so x
    // (first met at row 5) is group 0 and y (row 3) is group 1. Row 2 is not a data row at all and
    // has no group.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::byColumn(3)));
    EXPECT_EQ(p.dataRows, (Rows{3, 4, 5}));
    EXPECT_EQ(p.dataGroup, (Rows{1, 0, 0}));
    EXPECT_EQ(p.groupOfRow(5), 0);
    EXPECT_EQ(p.groupOfRow(3), 1);
    EXPECT_EQ(p.groupOfRow(2), std::nullopt);
    EXPECT_EQ(p.rowsByGroup(), (std::vector<Rows>{{4, 5}, {3}}));
}

TEST_F(SplitPlanning, RowsWithoutANumberFollowThePreviousRow) {
    const std::string data = header() + row(7, str("C7", "x")) + row(0, str("C8", "y")) + row(0, str("C9", "x"));
    // row(0, ...) writes rows without r; they take 8 and 9, one past the row before each, which
    // matches their cell references.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::byColumn(3)));
    EXPECT_EQ(p.dataRows, (Rows{7, 8, 9}));
    EXPECT_EQ(p.dataGroup, (Rows{0, 1, 0}));
}

TEST_F(SplitPlanning, SharedFormulaMastersAreKeptWhenAskedFor) {
    const std::string data = header() + row(2, "<c r=\"A2\"><f t=\"shared\" ref=\"A2:A3\" si=\"0\">B2*2</f><v>2</v></c>") +
                             row(3, "<c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>4</v></c>");
    // The master cell A2 carries si "0" and the ref A2:A3; the follower A3 carries only si.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::everyRows(1)));
    ASSERT_EQ(p.masters.count("0"), 1u);
    // The expected entry pairs 2 and 1, which match A2's row and column, with the master's formula
    // text.
    EXPECT_EQ(p.masters.at("0"), (SharedMaster{2, 1, "B2*2"}));
}

TEST_F(SplitPlanning, EachSharedStringIsCountedForTheHeaderOrTheGroupThatUsesItFirst) {
    // Strings: 0 Key, 1 A, 2 B, 3 x, 4 y, 5 z.
    const auto s = [](const std::string& ref, int index) { return cellXML(ref, "<v>" + std::to_string(index) + "</v>", " t=\"s\""); };
    const std::string data = row(1, s("A1", 0) + s("B1", 3)) + row(2, s("A2", 1) + s("B2", 3)) +
                             row(3, s("A3", 2) + s("B3", 4) + str("C3", "inline")) +
                             row(4, s("A4", 1) + s("B4", 4) + s("C4", 5)) + row(5, s("A5", 2) + s("B5", 5) + s("C5", 5)) +
                             row(6, s("A6", 1) + s("B6", 99));
    // The header uses strings 0 and 3, so headerStrings is 2. Group A takes 1 at row 2 and 5 at
    // row 4; string 4 was already taken by B at row 3. Group B takes 2 and 4 at row 3 and then
    // only reuses strings. Index 99 is past the table and counts for no group, which leaves 2 and
    // 2.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::byColumn(1)), {}, {"Key", "A", "B", "x", "y", "z"});
    EXPECT_EQ(p.names, (Names{"A", "B"}));
    EXPECT_EQ(p.headerStrings, 2);
    EXPECT_EQ(p.newStrings, (Counts{2, 2}));
}

TEST_F(SplitPlanning, KeysFromTheStringTableMeetTheirOtherSpellingsRowAfterRow) {
    // Table keys met again, an inline spelling of one, a table item spelling another, and an
    // index the table does not hold (blank).
    const auto s = [](const std::string& ref, int index) { return cellXML(ref, "<v>" + std::to_string(index) + "</v>", " t=\"s\""); };
    std::string data = row(1, str("A1", "Key"));
    const std::vector<std::string> keys = {s("A2", 0), s("A3", 1), str("A4", " west"), s("A5", 1), s("A6", 0),
                                           s("A7", 9), s("A8", 2), s("A9", 1)};
    for (std::size_t k = 0; k < keys.size(); ++k) data += row(static_cast<std::int64_t>(k + 2), keys[k]);
    // The table holds West, EAST and "east ". Index 0 and the inline " west" go to West. Indices 1
    // and 2 go to EAST, because "east " meets it once trimmed. Index 9 is past the table and goes
    // to (blank). That gives counts 3, 4 and 1.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::byColumn(1)), {}, {"West", "EAST", "east "});
    EXPECT_EQ(p.names, (Names{"West", "EAST", "(blank)"}));
    EXPECT_EQ(p.dataGroup, (Rows{0, 1, 0, 1, 0, 2, 1, 1}));
    EXPECT_EQ(p.counts, (Counts{3, 4, 1}));
}

TEST_F(SplitPlanning, ARowWithoutAKeyCellIsBlankWhateverKeyCameBefore) {
    // The key of a row is its own: a row without a cell in the key column, or with an empty one,
    // goes to the blank group even right after a row keyed by a table string or by inline text.
    const auto s = [](const std::string& ref, int index) { return cellXML(ref, "<v>" + std::to_string(index) + "</v>", " t=\"s\""); };
    const std::string data = header() + row(2, str("A2", "a") + s("C2", 0)) + row(3, str("A3", "b")) +
                             row(4, s("C4", 0)) + row(5, str("A5", "c") + str("B5", "d")) +
                             row(6, str("A6", "e") + str("C6", "South")) + row(7, str("A7", "f")) +
                             row(8, s("A8", 0) + s("C8", 1)) + row(9, s("A9", 0) + cellXML("C9", "", " s=\"0\"")) +
                             row(10, str("A10", "g") + s("C10", 0));
    // The table holds North and south. Rows 3, 5, 7 and 9 have no C cell or an empty one and go to
    // blank, even when the row before was keyed. Inline South at row 6 is met before table "south"
    // at row 8, so the group is named South and row 8 joins it.
    const SplitPlan p = plan(data, SplitRowsOptions(Mode::byColumn(3)), {}, {"North", "south"});
    EXPECT_EQ(p.names, (Names{"North", "(blank)", "South"}));
    EXPECT_EQ(p.dataRows, (Rows{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(p.dataGroup, (Rows{0, 1, 0, 1, 2, 1, 2, 1, 0}));
    EXPECT_EQ(p.counts, (Counts{3, 4, 2}));
}
