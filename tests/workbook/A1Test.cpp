/*
 * Checks the A1 reference helpers against fixed cases: converting column letters to and from
 * numbers, parsing single cells and ranges, reading one column or row part from a position in
 * longer text, space-separated range lists, and formatting ranges back to text. The cases pin the
 * grid at 1048576 rows and 16384 columns (XFD). They show a split in behaviour: columnLetters has
 * no upper limit, while columnNumber and parseCell refuse anything past the grid. readCell also
 * tells a well-formed reference that lies outside the grid apart from text that is no reference at
 * all. The last tests cover CellRange normalization and containment, and CellAddr ordering and
 * hashing.
 */
#include "workbook/A1.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

using Corvalen::CellAddr;
using Corvalen::CellRange;
namespace A1 = Corvalen::A1;

TEST(A1, ColumnLettersAreBijectiveBase26WithoutUpperLimit) {
    // Bijective base 26 has no zero digit, so A to Z stand for 1 to 26. For example 702 = 26·26 +
    // 26 gives ZZ, and 703 = 1·676 + 1·26 + 1 gives AAA. Zero and negative columns, INT64_MIN
    // included, all come out as "A", and INT64_MAX still yields letters, with no overflow or cap.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {1, "A"},     {26, "Z"},       {27, "AA"},  {52, "AZ"}, {53, "BA"},  {702, "ZZ"},
        {703, "AAA"}, {16384, "XFD"},  {16385, "XFE"}, {0, "A"}, {-5, "A"},
        {INT64_MIN, "A"}, {INT64_MAX, "CRPXNLSKVLJFHG"},
    };
    // Streaming the column number into the failure message names the case that failed.
    for (const auto& [column, letters] : cases) EXPECT_EQ(A1::columnLetters(column), letters) << column;
}

TEST(A1, ColumnNumberAcceptsUpToThreeLettersOfEitherCaseUpToXFD) {
    // XFD is 24·676 + 6·26 + 4 = 16384, the last column, so XFE and every four-letter run are
    // refused. So are text with digits or '$' and the empty string. The multi-byte input checks
    // that bytes outside A–Z and a–z are refused.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"A", 1}, {"z", 26}, {"AA", 27}, {"XFD", 16384}, {"xfd", 16384}, {"xFd", 16384},
        {"XFE", std::nullopt}, {"ZZZ", std::nullopt}, {"ZZZZ", std::nullopt}, {"", std::nullopt},
        {"A1", std::nullopt}, {"$A", std::nullopt}, {"\xC3\x84", std::nullopt},
    };
    for (const auto& [letters, number] : cases) EXPECT_EQ(A1::columnNumber(letters), number) << letters;
}

TEST(A1, ColumnLettersAndNumberRoundTripOverEveryColumn) {
    // ASSERT stops at the first mismatch, so one broken conversion does not flood the log with
    // thousands of failures over the 16384 columns.
    for (std::int64_t c = 1; c <= A1::maxColumns; ++c) ASSERT_EQ(A1::columnNumber(A1::columnLetters(c)), c);
}

TEST(A1, ParseCellAcceptsPlainAbsoluteAndLowerCaseReferences) {
    // CellAddr is {row, column}: "xfd1048576" gives row 1048576, column 16384. '$' is optional on
    // each part independently, and leading zeros in the row are ignored however many there are.
    const std::vector<std::pair<std::string, CellAddr>> accepted = {
        {"A1", {1, 1}},     {"$A$1", {1, 1}},   {"$A1", {1, 1}},      {"A$1", {1, 1}},
        {"a1", {1, 1}},     {"xfd1048576", {1048576, 16384}},         {"$B$12", {12, 2}},
        {"B012", {12, 2}},  {"A01", {1, 1}},    {"B1048576", {1048576, 2}},
        {"B0000000000000000000000001", {1, 2}},
    };
    for (const auto& [text, addr] : accepted) EXPECT_EQ(A1::parseCell(text), addr) << text;
}

TEST(A1, ParseCellRefusesEverythingElse) {
    // The last entry is built with an explicit length of 3, so the NUL byte is part of the text
    // and must make it fail. Row 0, rows past 1048576 and a digit run far beyond int64 are refused
    // rather than wrapped.
    const std::vector<std::string> refused = {
        "", "$", "A", "1", "1A", "A1B", "A1$", "$$A1", "AAAA1", "XFE1", "A1048577", "B1048577", "A0",
        "Sheet1!A1", "A:A", "1:1", " A1", "A1 ", "A 1", "$A", "A$", "A$$1", "A-1", "A+1",
        "A99999999999999999999999999999", std::string("A1\0", 3),
    };
    for (const auto& text : refused) EXPECT_EQ(A1::parseCell(text), std::nullopt) << text;
}

TEST(A1, ReadCellTellsReferencesPastTheSheetFromTextThatIsNoReference) {
    using A1::CellPlace;
    // readCell reports any column past the grid as maxColumns + 1, however many letters it has,
    // and any row past it as maxRows + 1, however many digits. Row 0 is kept as 0, so callers can
    // tell it apart.
    constexpr std::int64_t pastRow = A1::maxRows + 1, pastColumn = A1::maxColumns + 1;
    const struct Case {
        std::string text;
        CellPlace place;
        CellAddr at;
    } cases[] = {
        {"B2", CellPlace::inGrid, {2, 2}},
        {"$xfd$1048576", CellPlace::inGrid, {1048576, 16384}},
        {"XFE1", CellPlace::outsideGrid, {1, pastColumn}},
        {"AAAA1", CellPlace::outsideGrid, {1, pastColumn}},
        {"ZZZZZZZZZZZZZZZZZZZZZZZZ7", CellPlace::outsideGrid, {7, pastColumn}},
        {"A0", CellPlace::outsideGrid, {0, 1}},
        {"$b$000", CellPlace::outsideGrid, {0, 2}},
        {"A1048577", CellPlace::outsideGrid, {pastRow, 1}},
        {"A99999999999999999999999999999", CellPlace::outsideGrid, {pastRow, 1}},
        {"XFE0", CellPlace::outsideGrid, {0, pastColumn}},
    };
    for (const Case& c : cases) {
        const A1::CellRead read = A1::readCell(c.text);
        EXPECT_EQ(read.place, c.place) << c.text;
        EXPECT_EQ(read.at, c.at) << c.text;
    }
    // These have the wrong shape (missing part, letters after digits, stray '$' or spaces, sheet
    // prefix, whole-column form), so they are malformed rather than outside the grid.
    for (const std::string text : {"", "9B", "A", "1", "$", "A1B", "A1$", "$$A1", "A$$1", " A1", "A1 ", "Sheet1!A1", "A:A", "A-1"})
        EXPECT_EQ(A1::readCell(text).place, CellPlace::malformed) << text;
}

TEST(A1, ReferencePartsReadTheWholeRunAndStopOnePastTheSheet) {
    // end is the index just past the part, counting any leading '$'; length counts only letters or
    // digits. Example: "$XFD+1" read from 0 has '$' at 0 and XFD at 1 to 3, so end is 4 and length
    // is 3, stopping at '+'. "$1" read as a column is absolute but has zero letters (end 1, length
    // 0), so it is no column. Values stop at one past the sheet, 16385 or 1048577.
    const struct Case {
        bool column;
        std::string text;
        std::size_t pos;
        std::int64_t value;
        std::size_t end, length;
        bool absolute, inGrid;
    } cases[] = {
        {true, "$XFD+1", 0, 16384, 4, 3, true, true},
        {true, "=a1", 1, 1, 2, 1, false, true},
        {true, "xfe1", 0, 16385, 3, 3, false, false},
        {true, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", 0, 16385, 30, 30, false, false},
        {true, "$1", 0, 0, 1, 0, true, false},
        {true, "\xC3\x84", 0, 0, 0, 0, false, false},
        {false, "A$0001)", 1, 1, 6, 4, true, true},
        {false, "1048576", 0, 1048576, 7, 7, false, true},
        {false, "0", 0, 0, 1, 1, false, false},
        {false, "99999999999999999999999999", 0, 1048577, 26, 26, false, false},
        {false, "$x", 0, 0, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        const A1::ReferencePart part = c.column ? A1::readColumnPart(c.text, c.pos) : A1::readRowPart(c.text, c.pos);
        EXPECT_EQ(part.value, c.value) << c.text;
        EXPECT_EQ(part.end, c.end) << c.text;
        EXPECT_EQ(part.length, c.length) << c.text;
        EXPECT_EQ(part.absolute, c.absolute) << c.text;
        // The grid check goes through isColumn or isRow, whichever matches the part read: a part
        // counts only when it has at least one character and its value lies from 1 up to the
        // sheet's limit.
        EXPECT_EQ(c.column ? part.isColumn() : part.isRow(), c.inGrid) << c.text;
    }
}

TEST(A1, ParseCellReadsASliceOfALongerText) {
    const std::string text = "=SUM(B7:C9)";
    // Offsets 5 and 2 pick "B7" out of "=SUM(B7:C9)". parseCell must respect the view's bounds and
    // not read on to ':'.
    const std::string_view slice = std::string_view(text).substr(5, 2);
    EXPECT_EQ(A1::parseCell(slice), (CellAddr{7, 2}));
}

TEST(A1, ParseRangeNormalizesRowsAndColumnsSeparately) {
    // CellRange takes (r1, c1, r2, c2) and the parser keeps the smaller row and the smaller column
    // separately. So "B9:D2", whose corners are neither top-left nor bottom-right, still gives
    // rows 2–9 and columns B–D. Empty sides, extra colons, trailing spaces and sheet prefixes are
    // all refused.
    const std::vector<std::pair<std::string, std::optional<CellRange>>> cases = {
        {"C3", CellRange(3, 3, 3, 3)},
        {"B2:D9", CellRange(2, 2, 9, 4)},
        {"D9:B2", CellRange(2, 2, 9, 4)},
        {"B9:D2", CellRange(2, 2, 9, 4)},
        {"$A$1:$B$2", CellRange(1, 1, 2, 2)},
        {"A1:", std::nullopt},
        {":A1", std::nullopt},
        {":", std::nullopt},
        {"", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A1::B2", std::nullopt},
        {"A:B", std::nullopt},
        {"A1:B2 ", std::nullopt},
        {"Sheet1!A1:B2", std::nullopt},
    };
    for (const auto& [text, range] : cases) EXPECT_EQ(A1::parseRange(text), range) << text;
    // Reading the fields directly checks the normalized corners themselves, not only CellRange's
    // equality operator.
    const auto parsed = A1::parseRange("D9:B2");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->r1, 2);
    EXPECT_EQ(parsed->c1, 2);
    EXPECT_EQ(parsed->r2, 9);
    EXPECT_EQ(parsed->c2, 4);
}

TEST(A1, ParseRangeListSkipsEmptyAndBadPiecesInOrder) {
    // Runs of spaces produce empty pieces, which are skipped. Pieces that fail to parse ("bad",
    // "D4:") are dropped without stopping the rest, and the survivors keep their input order.
    EXPECT_EQ(A1::parseRangeList("A1:B2  C3 bad D4:"),
              (std::vector<CellRange>{CellRange(1, 1, 2, 2), CellRange(3, 3, 3, 3)}));
    EXPECT_EQ(A1::parseRangeList("  D9:B2 A1  "), (std::vector<CellRange>{CellRange(2, 2, 9, 4), CellRange(1, 1, 1, 1)}));
    EXPECT_TRUE(A1::parseRangeList("").empty());
    EXPECT_TRUE(A1::parseRangeList("   ").empty());
    EXPECT_TRUE(A1::parseRangeList("x y:z").empty());
    // Only U+0020 separates: a tab is part of a piece, which then does not parse.
    EXPECT_EQ(A1::parseRangeList("A1\tB2 C3"), (std::vector<CellRange>{CellRange(3, 3, 3, 3)}));
}

TEST(A1, FormatRangeWritesTheRangeAsItStands) {
    // When both corners are the same cell, only one cell is written, with no colon.
    EXPECT_EQ(A1::formatRange(CellRange(2, 2, 2, 2)), "B2");
    EXPECT_EQ(A1::formatRange(CellRange(2, 2, 9, 4)), "B2:D9");
    EXPECT_EQ(A1::formatRange(CellRange(1048576, 16384, 1048576, 16384)), "XFD1048576");
    // Setting the fields one by one bypasses the constructor's normalization, which shows that
    // formatRange writes the corners in the order stored.
    CellRange reversed;
    reversed.r1 = 9;
    reversed.c1 = 4;
    reversed.r2 = 2;
    reversed.c2 = 2;
    EXPECT_EQ(A1::formatRange(reversed), "D9:B2");
    // Ranges are joined by a single space, the separator parseRangeList splits on. No ranges gives
    // an empty string.
    EXPECT_EQ(A1::formatRangeList({CellRange(1, 1, 1, 1), CellRange(2, 2, 3, 3)}), "A1 B2:C3");
    EXPECT_EQ(A1::formatRangeList({}), "");
}

TEST(A1, FormattedRangesParseBackToThemselves) {
    const std::vector<CellRange> ranges = {CellRange(1, 1, 1, 1), CellRange(5, 27, 700, 703),
                                           CellRange(1, 1, 1048576, 16384)};
    // The three ranges cover a single cell, multi-letter columns (27 is AA, 703 is AAA) and the
    // full grid. Each must format and parse back unchanged.
    EXPECT_EQ(A1::parseRangeList(A1::formatRangeList(ranges)), ranges);
}

TEST(CellRange, ConstructorNormalizesCornersAndContainsIsInclusive) {
    // The constructor swaps corners so that r1 ≤ r2 and c1 ≤ c2. contains includes both edges, and
    // each probe outside the range steps past a different edge.
    const CellRange range(9, 4, 2, 2);
    EXPECT_EQ(range, CellRange(2, 2, 9, 4));
    EXPECT_TRUE(range.contains(2, 2));
    EXPECT_TRUE(range.contains(9, 4));
    EXPECT_TRUE(range.contains(5, 3));
    EXPECT_FALSE(range.contains(1, 3));
    EXPECT_FALSE(range.contains(10, 3));
    EXPECT_FALSE(range.contains(5, 1));
    EXPECT_FALSE(range.contains(5, 5));
}

TEST(CellAddr, OrderIsRowFirstThenColumn) {
    // Rows compare first, so {1, 5} sorts before {2, 1} even though its column is larger.
    const CellAddr a{1, 5}, b{2, 1}, c{2, 3};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(c > b);
    EXPECT_TRUE(b <= b);
    EXPECT_TRUE(b >= b);
    EXPECT_FALSE(b < b);
    EXPECT_FALSE(c < a);
}

TEST(CellAddr, DescriptionAndHashing) {
    EXPECT_EQ((CellAddr{7, 3}).description(), "C7");
    EXPECT_EQ((CellAddr{1048576, 16384}).description(), "XFD1048576");
    // {1, 2} and {2, 1} are different cells, while the repeated {1, 2} collapses. CellRange(2, 2,
    // 1, 1) normalizes to the same range as CellRange(1, 1, 2, 2), so its hash must match as well,
    // which leaves two ranges.
    std::unordered_set<CellAddr> addrs = {{1, 2}, {2, 1}, {1, 2}};
    EXPECT_EQ(addrs.size(), 2u);
    std::unordered_set<CellRange> ranges = {CellRange(1, 1, 2, 2), CellRange(2, 2, 1, 1), CellRange(1, 2, 1, 2)};
    EXPECT_EQ(ranges.size(), 2u);
}
