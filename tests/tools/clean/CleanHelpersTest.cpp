/*
 * Tests the helpers the Clean analysis is built from, one at a time. These cover option defaults
 * and their raw names, packed cell keys, text and format checks, which cells are left alone, row
 * content and texts, planned fills, cancel polling, row hashing for duplicates, decimal-mark
 * evidence per column and the fast reading of plain numbers. Most helpers are called directly from
 * CleanAnalyzer with small hand-made inputs; a CleanBook supplies real styles and grids where a
 * helper needs them.
 */
#include "tools/clean/CleanAnalyzer.h"

#include "base/CorvalenError.h"
#include "tools/clean/CleanBook.h"
#include "tools/clean/CleanSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace CA = Corvalen::CleanAnalyzer;

// Only trimming and collapsing are on by default, and each enum value round-trips through its raw
// string.
TEST(CleanOptions, DefaultsTrimAndCollapseOnlyWithOneHeaderRow) {
    const CleanOptions o;
    EXPECT_TRUE(o.trimSpaces);
    EXPECT_TRUE(o.collapseInnerSpaces);
    EXPECT_FALSE(o.textNumbersToNumbers || o.standardiseDates || o.unmergeAndFill || o.removeDuplicates ||
                 o.caseSensitiveDuplicates || o.removeEmptyRows || o.removeEmptyColumns || o.longDigitsAsNumbers);
    EXPECT_EQ(o.dateFormat, "yyyy-mm-dd");
    EXPECT_EQ(o.headerRows, 1);
    EXPECT_EQ(o.dateOrder, CleanOptions::DateOrder::automatic);
    EXPECT_EQ(o.decimalMark, CleanOptions::DecimalMark::automatic);
    EXPECT_TRUE(o.fillDownColumns.empty());
    EXPECT_TRUE(o.duplicateColumns.empty());
    EXPECT_FALSE(o.sheets.has_value());
    for (auto order : allCleanDateOrders) EXPECT_EQ(cleanDateOrderFromRawValue(rawValue(order)), order);
    for (auto mark : allCleanDecimalMarks) EXPECT_EQ(cleanDecimalMarkFromRawValue(rawValue(mark)), mark);
    EXPECT_EQ(rawValue(CleanOptions::DateOrder::automatic), "auto");
}

TEST(CleanPlan, CellKeysPackRowAndColumn) {
    // The expected keys fit row × 1,048,576 + column: 3 × 1,048,576 + 16,384 = 3,162,112. The
    // largest row and the largest column both come back intact.
    EXPECT_EQ(cellKey(1, 1), 1'048'577);
    EXPECT_EQ(cellKey(3, 16'384), 3'162'112);
    EXPECT_EQ(keyRow(cellKey(3, 16'384)), 3);
    EXPECT_EQ(keyColumn(cellKey(3, 16'384)), 16'384);
    EXPECT_EQ(keyRow(cellKey(1'048'576, 1)), 1'048'576);
}

TEST(CleanAnalyzer, TextTests) {
    struct Case { std::string text; bool digits; bool currency; };
    // An empty text counts as all digits. Only ASCII digits count, so Arabic-Indic digits and a
    // leading space fail. Dollar, euro, pound and yen signs count anywhere in the text, but "kr"
    // does not.
    const std::vector<Case> cases = {
        {"0123", true, false},   {"", true, false},          {"12a", false, false},
        {" 12", false, false},   {"\u0661\u0662", false, false}, {"$12", false, true},
        {"12 \u20AC", false, true}, {"\u00A33", false, true},  {"\u00A5", false, true}, {"12 kr", false, false},
        // Near misses of the signs' bytes: a cut euro, other characters sharing a lead byte.
        {"12 \xE2\x82", false, false}, {"\u20AD", false, false}, {"\u00A0" "12", false, false},
        {"\u00A9", false, false},     {"1\u20AC2", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CA::isAsciiDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(CA::hasCurrencySymbol(c.text), c.currency) << c.text;
    }
}

TEST(CleanAnalyzer, TextFormatIsNumFmt49AndAnIndexBeyondTheListIsNot) {
    CleanBook book({row(1, {inlineCell("A1", "x")})});
    std::unordered_map<std::int64_t, bool> cache;
    // xf 1 uses numFmt 49. Neither xf 99, which lies past the six cellXfs, nor the invalid -1 is a
    // text format.
    EXPECT_TRUE(CA::isTextFormat(xfText, cache, *book.workbook->styles()));
    EXPECT_FALSE(CA::isTextFormat(0, cache, *book.workbook->styles()));
    EXPECT_FALSE(CA::isTextFormat(99, cache, *book.workbook->styles()));
    EXPECT_FALSE(CA::isTextFormat(-1, cache, *book.workbook->styles()));
    // Each distinct index asked, valid or not, is stored in the cache.
    EXPECT_EQ(cache.size(), 4U);
    cache[0] = true; // answers come from the cache once known
    EXPECT_TRUE(CA::isTextFormat(0, cache, *book.workbook->styles()));
}

TEST(CleanAnalyzer, LeftAloneCoversHeaderRowsTableHeadersAndTotalsLabels) {
    CleanOptions noHeader;
    noHeader.headerRows = 0;
    // With no header rows and no tables, nothing is left alone.
    for (std::int64_t r = 1; r <= 3; ++r)
        for (std::int64_t c = 1; c <= 3; ++c) EXPECT_FALSE(CA::isLeftAlone(r, c, noHeader, {}));
    const CleanOptions one;
    // Steps of 4095 test columns 1, 4096, 8191, 12286 and 16381 of the header row.
    for (std::int64_t c = 1; c <= 16'384; c += 4095) EXPECT_TRUE(CA::isLeftAlone(1, c, one, {}));
    EXPECT_FALSE(CA::isLeftAlone(2, 1, one, {}));

    // The table spans C5:F20 with two header rows (5 and 6), one totals row (20) and totals labels
    // in columns 3 and 5.
    const std::vector<TableRange> tables = {TableRange{CellRange(5, 3, 20, 6), 2, 1, {3, 5}}};
    struct Case { std::int64_t row, col; bool alone; };
    for (const Case& c : std::vector<Case>{{5, 3, true}, {6, 6, true}, {7, 3, false}, {5, 2, false}, {5, 7, false},
                                           {20, 3, true}, {20, 5, true}, {20, 4, false}, {21, 3, false}})
        EXPECT_EQ(CA::isLeftAlone(c.row, c.col, noHeader, tables), c.alone) << c.row << "," << c.col;
    // The columns of each table are listed in turn, so column 3, shared by both tables, appears
    // twice.
    EXPECT_EQ(CA::tableColumns({TableRange{CellRange(1, 2, 3, 3), 1, 0, {}}, TableRange{CellRange(1, 3, 2, 4), 1, 0, {}}}),
              (std::vector<std::int64_t>{2, 3, 3, 4}));
}

TEST(CleanAnalyzer, RowContentCountsFormulasAndPlannedValuesButNotFormatting) {
    // Row 2 is a formula with an empty string result, row 3 a styled blank, row 4 text planned to
    // become empty and row 5 an empty inline string.
    CleanBook book({row(1, {inlineCell("A1", "x")}) + row(2, {formulaCell("A2", "\"\"", "", true)}) +
                    row(3, {blankCell("A3", xfFilled)}) + row(4, {inlineCell("A4", "gone")}) +
                    row(5, {inlineCell("A5", "")})});
    EditMap edits;
    CA::planEdit(*book.grid.cell(4, 1), CellValue::empty(), std::nullopt, edits);
    // Formulas and empty strings count as content but styles do not, a planned empty value removes
    // content, and an absent row has none.
    auto content = [&](std::int64_t r) { return CA::rowHasContent(book.grid.cellsInRow(r), edits, book.grid, r); };
    EXPECT_TRUE(content(1));
    EXPECT_TRUE(content(2));
    EXPECT_FALSE(content(3));
    EXPECT_FALSE(content(4));
    EXPECT_TRUE(content(5));
    EXPECT_FALSE(content(9));
    const std::vector<std::int64_t> cols = {1, 2};
    // Missing cells and cells planned empty both give empty texts, one for each requested column.
    EXPECT_EQ(CA::rowTexts(cols, edits, book.grid, 1), (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(CA::rowTexts(cols, edits, book.grid, 4), (std::vector<std::string>{"", ""}));
}

TEST(CleanAnalyzer, PlanFillKeepsAnEarlierNumberFormatAndMarksMissingCells) {
    CleanBook book({row(2, {numberCell("A2", "1")})});
    CleanPlan plan;
    // The earlier planEdit set the format "0.00", which a later fill without a format keeps while
    // the value and style source change.
    CA::planEdit(*book.grid.cell(2, 1), CellValue::number(2), std::string("0.00"), plan.edits);
    CA::planFill(2, 1, CellValue::string("x"), 5, book.grid, plan);
    CA::planFill(2, 2, CellValue::string("z"), std::nullopt, book.grid, plan);
    CA::planFill(2, 2, CellValue::string("y"), std::nullopt, book.grid, plan); // listed once, last value wins
    EXPECT_EQ(plan.edits.at(cellKey(2, 1)), (Edit{CellValue::string("x"), std::string("0.00"), 5}));
    EXPECT_EQ(plan.edits.at(cellKey(2, 2)), (Edit{CellValue::string("y"), std::nullopt, std::nullopt}));
    // Only the absent cell B2 is listed as missing, once, although it was filled twice.
    EXPECT_EQ(plan.missing, (std::vector<CellKey>{cellKey(2, 2)}));
}

TEST(CleanAnalyzer, PollCancelAsksOnEvery4096thCallOnly) {
    std::int64_t counter = 0;
    int asked = 0;
    auto never = [&] { ++asked; return false; };
    // The 8,192 calls include the 4,096th and the 8,192nd, so the callback is asked twice.
    for (int i = 0; i < 8192; ++i) CA::pollCancel(counter, never);
    EXPECT_EQ(asked, 2);
    counter = 0;
    // An empty callback is never asked and never throws.
    for (int i = 0; i < 10'000; ++i) CA::pollCancel(counter, {});
    auto always = [] { return true; };
    counter = 0;
    for (int i = 0; i < 4095; ++i) CA::pollCancel(counter, always);
    try {
        // The 4,096th call is the first to ask, and a true answer throws the cancelled error.
        CA::pollCancel(counter, always);
        FAIL() << "no cancellation";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
    }
}

TEST(CleanAnalyzer, RowHashMatchesTheKnownKeyAndSeparatesSplitTexts) {
    const std::vector<std::string> abc = {"abc"};
    // The key of a single "abc" is fixed, so any change to the hash shows up here. Texts are
    // hashed with their boundaries, so "a" + "bc" and "ab" + "c" differ.
    EXPECT_EQ(CA::rowHash(abc), (CA::RowHash{0xfc17c483ee0763bcULL, 0x0d2ff1db1c3c26beULL}));
    const std::vector<std::string> aBc = {"a", "bc"}, abC = {"ab", "c"};
    EXPECT_NE(CA::rowHash(aBc), CA::rowHash(abC));
}

TEST(CleanAnalyzer, LoweredASCIIHashesAsTheLowerCasedTextAndRefusesOtherText) {
    const std::vector<std::pair<std::string, std::string>> ascii = {
        {"", ""}, {"North", "north"}, {"ABC xyz 12@[`{", "abc xyz 12@[`{"}, {"Z", "z"}, {"A\tB", "a\tb"}};
    for (const auto& [text, lower] : ascii) {
        CA::RowHasher lowered, plain;
        lowered.add("x");
        plain.add("x");
        EXPECT_TRUE(lowered.addLoweredASCII(text)) << text;
        plain.add(lower);
        EXPECT_EQ(lowered.key(), plain.key()) << text;
    }
    // Any byte above ASCII makes addLoweredASCII refuse, and the hasher must be left as if it had
    // not been called.
    for (const std::string text : {"\u00C9cole", "abc\xFF", "Stra\u00DFe"}) {
        CA::RowHasher hasher, untouched;
        hasher.add("x");
        untouched.add("x");
        EXPECT_FALSE(hasher.addLoweredASCII(text)) << text;
        EXPECT_EQ(hasher.key(), untouched.key()) << text;
    }
}

TEST(CleanAnalyzer, ColumnsWithOneMarkOnly) {
    std::map<std::int64_t, TextParsing::ColumnEvidence> evidence;
    // Column 1 has only dot evidence, column 2 only comma evidence, column 3 both and column 4
    // none, so each one-mark list holds exactly one column.
    evidence[1].strongDot = 2;
    evidence[2].strongComma = 1;
    evidence[3].strongDot = 1;
    evidence[3].strongComma = 1;
    evidence[4];
    EXPECT_EQ(CA::dotColumns(evidence).size(), 1U);
    EXPECT_EQ(CA::commaColumns(evidence).size(), 1U);
    // inNeither and onlyInSecond take the column, then the first set, then the second set.
    EXPECT_TRUE(CA::inNeither(3, {1}, {2}));
    EXPECT_FALSE(CA::inNeither(2, {1}, {2}));
    EXPECT_TRUE(CA::onlyInSecond(2, {1}, {2}));
    EXPECT_FALSE(CA::onlyInSecond(1, {1}, {1}));
}

TEST(CleanAnalyzer, RowsWithCollidingKeysAreConfirmedByTheirTexts) {
    const std::map<std::int64_t, std::vector<std::string>> rows = {
        {2, {"a", "b"}}, {3, {"c", "d"}}, {4, {"a", "b"}}, {5, {"c", "d"}}};
    auto textsOf = [&](std::int64_t row) { return rows.at(row); };
    // With one key for every row, only the stored texts tell rows apart: row 3 is new although its
    // key matches row 2's, and rows 4 and 5 repeat rows 2 and 3.
    const CA::RowHash same{1, 2}; // as if every row's key collided
    CA::SeenRows seen;
    EXPECT_FALSE(seen.repeats(2, same, textsOf));
    EXPECT_FALSE(seen.repeats(3, same, textsOf));
    EXPECT_TRUE(seen.repeats(4, same, textsOf));
    EXPECT_TRUE(seen.repeats(5, same, textsOf));
}

TEST(CleanAnalyzer, PlainNumbersReadAsTheCellsOwnReadingDoes) {
    const SharedStringList none;
    struct Case { const char* v; bool plain; };
    // Accepted texts include leading zeros and negative zero. Refused texts include sixteen
    // digits, a trailing or leading dot, an exponent, a space, a lone sign, a plus sign, two dots
    // and empty text.
    for (const Case& c : std::vector<Case>{{"12", true}, {"-0", true}, {"0.50", true}, {"00012", true},
                                           {"123456789012345", true}, {"0.1000000000000001", false},
                                           {"1234567890123456", false}, {"1.", false}, {".5", false},
                                           {"1e5", false}, {" 1", false}, {"-", false}, {"1.2.3", false},
                                           {"+1", false}, {"", false}}) {
        Cell cell(2, 1);
        cell.v = c.v;
        const auto plain = CA::plainNumber(cell);
        EXPECT_EQ(plain.has_value(), c.plain) << c.v;
        if (plain) {
            const CellValue own = cell.value(none);
            ASSERT_EQ(own.kind(), CellValue::Kind::number) << c.v;
            // signbit checks that "-0" keeps its sign, which equality alone cannot show.
            EXPECT_EQ(std::signbit(*plain), std::signbit(own.numberValue())) << c.v;
            EXPECT_EQ(*plain, own.numberValue()) << c.v;
        }
    }
    Cell text(2, 1);
    text.v = "12";
    text.setTypeAttribute("str");
    // A cell typed as a string is never a plain number, however its text reads.
    EXPECT_FALSE(CA::plainNumber(text));

    // Decimals of every length the fast reading takes round as the general reader does.
    std::mt19937 random(7);
    // The fixed seed 7 makes the 20,000 cases repeat on every run; each has a random sign, 1 to 15
    // integer digits, a dot and 1 to 15 fraction digits.
    for (int n = 0; n < 20'000; ++n) {
        std::string v = random() % 2 ? "-" : "";
        for (int d = 1 + static_cast<int>(random() % 15); d > 0; --d) v += static_cast<char>('0' + random() % 10);
        v += '.';
        for (int d = 1 + static_cast<int>(random() % 15); d > 0; --d) v += static_cast<char>('0' + random() % 10);
        Cell cell(2, 1);
        cell.v = v;
        // Comparing against an optional that holds a value requires every one of these texts to be
        // taken by the fast reading and to match the cell's own reading.
        ASSERT_EQ(CA::plainNumber(cell), std::optional<double>(cell.value(none).numberValue())) << v;
    }
}
