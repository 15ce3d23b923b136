/*
 * Tests Cell, a compact cell record holding row, column, style, a numeric type code tcode, a value
 * text v and a copy-on-write ext for its rarer parts; it also tests CellText. Type attribute texts
 * map to codes 0 to 7, and anything else gives 255 with the text kept in ext. ext exists only
 * while one of its five parts is set, and copies share it; each setter gives a copy its own ext
 * before changing a shared one. Further tests cover sharedStringIndex parsing, the number writers
 * and CellText's inline and heap storage.
 */
#include "package/Cell.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using Corvalen::Cell;
using Corvalen::CellExt;
using Corvalen::CellFormula;
using Corvalen::CellText;
using Corvalen::XAttr;

namespace {

// A shared formula over A1:A3 with group 0; only the text differs between uses.
CellFormula sharedFormula(std::string text) {
    CellFormula f;
    f.text = std::move(text);
    f.type = "shared";
    f.ref = "A1:A3";
    f.si = "0";
    return f;
}

} // namespace

TEST(Cell, ANewCellHoldsOnlyItsPosition) {
    const Cell cell(5, 2);
    EXPECT_EQ(cell.row(), 5);
    EXPECT_EQ(cell.col(), 2);
    EXPECT_EQ(cell.style(), 0);
    EXPECT_EQ(cell.tcode, 0);
    EXPECT_FALSE(cell.v);
    EXPECT_FALSE(cell.ext);
    EXPECT_EQ(cell.formula(), nullptr);
    EXPECT_TRUE(cell.extra().empty());
    EXPECT_EQ(cell.newString(), std::nullopt);
}

TEST(Cell, TypeAttributeMapsTextsToCodesAndKeepsUnknownTexts) {
    // Known texts and their codes; the empty text is code 0.
    const std::vector<std::pair<std::string, int>> known = {
        {"", 0}, {"n", 1}, {"s", 2}, {"str", 3}, {"b", 4}, {"e", 5}, {"inlineStr", 6}, {"d", 7},
    };
    for (const auto& [text, code] : known) {
        Cell cell;
        cell.setTypeAttribute(text);
        EXPECT_EQ(cell.tcode, code) << text;
        EXPECT_EQ(cell.typeAttribute(), text);
        EXPECT_FALSE(cell.ext) << text;
    }
    // Matching is exact: a different case, a trailing space or an unknown text all give 255 and
    // keep the text.
    for (const std::string text : {"S", "inlinestr", "x", "s "}) {
        Cell cell;
        cell.setTypeAttribute(text);
        EXPECT_EQ(cell.tcode, 255) << text;
        EXPECT_EQ(cell.typeAttribute(), text);
        ASSERT_TRUE(cell.ext);
        EXPECT_EQ(cell.ext->otherType, text);
    }
}

TEST(Cell, TypeAttributeOfCode255WithoutStoredTextIsEmpty) {
    Cell cell;
    // Setting the code directly stores no text, so the attribute reads back empty.
    cell.tcode = 255;
    EXPECT_EQ(cell.typeAttribute(), "");
}

TEST(Cell, SettingAKnownTypeAfterAnUnknownOneDropsTheStoredText) {
    Cell cell;
    cell.setTypeAttribute("weird");
    // A known type drops the stored text, and with nothing else held, ext is released.
    cell.setTypeAttribute("s");
    EXPECT_EQ(cell.tcode, 2);
    EXPECT_FALSE(cell.ext);
}

TEST(Cell, ExtLivesOnlyWhileItHoldsSomething) {
    Cell cell;
    cell.setFormula(sharedFormula("B1*2"));
    cell.setNewString("new");
    ASSERT_TRUE(cell.ext);
    // ext stays, because the new string still lives in it.
    cell.setFormula(std::nullopt);
    ASSERT_TRUE(cell.ext);
    EXPECT_EQ(cell.formula(), nullptr);
    cell.setNewString(std::nullopt);
    EXPECT_FALSE(cell.ext);

    cell.setExtra({{"cm", "1"}});
    ASSERT_TRUE(cell.ext);
    EXPECT_EQ(cell.extra(), (std::vector<XAttr>{{"cm", "1"}}));
    cell.setExtra({});
    EXPECT_FALSE(cell.ext);

    cell.setInlineRaw("<is><r><t>a</t></r></is>");
    ASSERT_TRUE(cell.ext);
    cell.setInlineRaw(std::nullopt);
    EXPECT_FALSE(cell.ext);

    // Clearing what is not there creates nothing.
    Cell plain;
    plain.setFormula(std::nullopt);
    plain.setNewString(std::nullopt);
    plain.setExtra({});
    plain.setInlineRaw(std::nullopt);
    // Clearing parts that were never set creates no ext.
    EXPECT_FALSE(plain.ext);
}

TEST(Cell, EnsureExtCopiesASharedExtBeforeAChange) {
    Cell original(1, 1);
    original.setFormula(sharedFormula("B1*2"));
    Cell copy = original;
    EXPECT_EQ(copy.ext.get(), original.ext.get()); // copying shares
    // Two owners: the original and the copy.
    EXPECT_EQ(original.ext.useCount(), 2);

    // The setter finds a shared ext and gives copy its own before writing, so original keeps B1*2.
    copy.setFormula(sharedFormula("C1*3"));
    EXPECT_NE(copy.ext.get(), original.ext.get());
    EXPECT_EQ(original.formula()->text, "B1*2");
    EXPECT_EQ(copy.formula()->text, "C1*3");
    // After the split, original is the only owner of its ext.
    EXPECT_TRUE(original.ext.unique());

    // A uniquely held ext is changed in place.
    const CellExt* before = copy.ext.get();
    copy.ensureExt().newString = "x";
    EXPECT_EQ(copy.ext.get(), before);

    // Removing from a copy leaves the original whole.
    Cell third = original;
    third.setFormula(std::nullopt);
    // Clearing the only part of a shared ext leaves third with no ext and leaves original
    // untouched.
    EXPECT_FALSE(third.ext);
    ASSERT_NE(original.formula(), nullptr);
    EXPECT_EQ(original.formula()->text, "B1*2");

    // Every setter of a copy leaves the original's ext untouched.
    Cell fourth = original;
    fourth.setExtra({{"cm", "2"}});
    fourth.setNewString("n");
    fourth.setTypeAttribute("odd");
    fourth.setInlineRaw("<is/>");
    EXPECT_TRUE(original.extra().empty());
    EXPECT_EQ(original.newString(), std::nullopt);
    // original's ext still holds its formula, so it exists, but no setter of fourth reached it.
    EXPECT_FALSE(original.ext->otherType);
    EXPECT_FALSE(original.ext->inlineRaw);
}

TEST(Cell, EnsureExtCreatesAnEmptyExtWhenThereIsNone) {
    Cell cell;
    CellExt& ext = cell.ensureExt();
    EXPECT_TRUE(ext.isEmpty());
    EXPECT_TRUE(cell.ext.unique());
}

TEST(CellExt, IsEmptyTestsExactlyTheFiveParts) {
    EXPECT_TRUE(CellExt{}.isEmpty());
    // Each part counts as present even when empty: a default formula or an empty string still
    // makes ext non-empty.
    CellExt e1; e1.formula = CellFormula{};
    CellExt e2; e2.inlineRaw = "";
    CellExt e3; e3.extra = {{"a", "b"}};
    CellExt e4; e4.newString = "";
    CellExt e5; e5.otherType = "";
    for (const CellExt* e : {&e1, &e2, &e3, &e4, &e5}) EXPECT_FALSE(e->isEmpty());
}

TEST(Cell, ClearingInlineRawClearsTheValueOnlyWhenTheInlineTextLivedThere) {
    Cell inlineCell;
    // For an inline string (code 6) with no stored XML, v holds the inline text, so clearing the
    // inline XML clears v as well.
    inlineCell.tcode = 6;
    inlineCell.v = "text";
    inlineCell.setInlineRaw(std::nullopt);
    EXPECT_FALSE(inlineCell.v);

    Cell formulaString;
    // Code 3 is str; here v is not inline text and stays.
    formulaString.tcode = 3;
    formulaString.v = "text";
    formulaString.setInlineRaw(std::nullopt);
    EXPECT_EQ(formulaString.v, "text");

    // With stored XML the value text is not the inline text and stays.
    Cell stored;
    stored.tcode = 6;
    stored.v = "cached";
    stored.setInlineRaw("<is><r><t>a</t></r></is>");
    stored.setInlineRaw(std::nullopt);
    EXPECT_EQ(stored.v, "cached");
    EXPECT_FALSE(stored.ext);
}

TEST(Cell, SharedStringIndexIsAPlainDecimalBelowTheCount) {
    // Index text may have a sign and leading zeros, must hold decimal digits only, and must be
    // below the count, which is 3 here. So -0 gives 0, while -1 and 3 fail. Spaces, a decimal
    // point, a bare sign, overflow and a missing value all give nullopt.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::size_t>>> cases = {
        {"0", 0}, {"2", 2}, {"+1", 1}, {"-0", 0}, {"002", 2},
        {"3", std::nullopt}, {"-1", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"+", std::nullopt},
        {"99999999999999999999999999999", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [text, index] : cases) {
        Cell cell;
        cell.tcode = 2;
        cell.v = text;
        EXPECT_EQ(cell.sharedStringIndex(3), index) << text.value_or("(none)");
    }
    Cell cell;
    cell.v = "0";
    // With a count of 0, no index is below the count.
    EXPECT_EQ(cell.sharedStringIndex(0), std::nullopt);
    // Every length up to nine digits, each digit in each place, against a large count.
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> longCases = {
        {"7", 7}, {"10", 10}, {"908", 908}, {"1234", 1234}, {"50607", 50607}, {"987654", 987654},
        {"1000001", 1000001}, {"12345678", 12345678}, {"87654321", 87654321}, {"00000009", 9},
        {"99999999", 99999999}, {"123456789", 123456789}, {"1234567/", std::nullopt}, {"1234:678", std::nullopt},
        {"12 45678", std::nullopt}, {"1234567\x80", std::nullopt}, {"1000000000", std::nullopt},
    };
    // The count is 1,000,000,000, so 1000000000 equals it and fails. / and : are the characters on
    // either side of the ASCII digits, and 0x80 is a byte outside ASCII; each fails the parse.
    for (const auto& [text, index] : longCases) {
        Cell c;
        c.tcode = 2;
        c.v = text;
        EXPECT_EQ(c.sharedStringIndex(1'000'000'000), index) << text;
    }
}

TEST(Cell, NumberText) {
    // Positional text from 1e-4 to just below 1e15, exponent form outside that range (1e-05,
    // 1e+15). In the positional range the text is the shortest that reads back, so 0.1 + 0.2 gives
    // 0.30000000000000004. Negative zero gives 0, and NaN loses its sign.
    const std::vector<std::pair<double, std::string>> cases = {
        {3, "3"},
        {-2.0, "-2"},
        {-0.0, "0"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {2.5, "2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {1e15, "1e+15"},
        {std::ldexp(1.0, 60), "1.152921504606847e+18"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(Cell::numberText(x), text) << text;
}

TEST(Cell, NumberTextReadsBackExactlyForAwkwardValues) {
    // Each text must parse back with stod to the same double, including values near the limit of
    // exact integers and a large quotient.
    for (double x : {0.1 + 0.2, 1.0 / 3, 1e15 + 0.5, 4503599627370495.5, 1e-4 * 3, 6.02214076e23, 1e300 / 7}) {
        const std::string text = Cell::numberText(x);
        EXPECT_EQ(std::stod(text), x) << text;
    }
}

// In the middle range the text is the shortest that reads back, positional: the quick way for
// numbers of a few decimals must give what the general writer gives, byte for byte.
TEST(Cell, NumberTextInTheMiddleRangeIsTheShortestPositionalText) {
    // Fixed seed, so every run checks the same values.
    std::mt19937_64 random(20261215);
    std::vector<double> values = {0.1, 0.5, 0.0001, 0.00015, 1.5, 99.99, 123456.789, 0.30000000000000004,
                                  999999999999999.9, 99999999999999.99, 0.1 + 0.7, 1e-4 + 1e-19, 2.675,
                                  std::nextafter(0.1, 1.0), std::nextafter(1e15, 0.0), 4503599627370495.5};
    for (int i = 0; i < 200'000; ++i) {
        // Decimals of up to 15 digits, as people type them, and doubles of every bit pattern.
        const auto digits = static_cast<double>(random() % 1'000'000'000'000'000ull);
        // An integer below 10^18 divided by a power of ten from 10^0 to 10^18.
        values.push_back(digits / std::pow(10.0, static_cast<double>(random() % 19)));
        const double fraction = std::ldexp(static_cast<double>(random() >> 11), -53); // all 53 bits
        // Scaled by 2^-13 to 2^50, so values fall on both sides of each end of the middle range.
        values.push_back(std::ldexp(fraction, static_cast<int>(random() % 64) - 13));
    }
    // std::to_chars in fixed format without a precision writes the shortest positional text that
    // reads back, and serves as the reference.
    char expected[Cell::numberTextBytes];
    Cell::NumberTextBuffer buffer;
    for (double magnitude : values) {
        // Only the range written positionally; the negated form also skips NaN.
        if (!(magnitude >= 1e-4 && magnitude < 1e15)) continue;
        for (const double x : {magnitude, -magnitude}) {
            const auto written = std::to_chars(expected, expected + sizeof expected, x, std::chars_format::fixed);
            ASSERT_EQ(Cell::writeNumberText(x, buffer),
                      std::string_view(expected, static_cast<std::size_t>(written.ptr - expected)))
                << std::hexfloat << x;
        }
    }
}

TEST(Cell, ExportNumberTextUsesFifteenSignificantDigits) {
    // 0.1 + 0.2 rounds to 0.3, 1/3 keeps 15 threes, and trailing zeros are dropped.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2, "2"},
        {1e-7, "1e-07"},
        {-2.5, "-2.5"},
        {std::ldexp(1.0, 60), "1.152921504606847e+18"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(Cell::exportNumberText(x), text) << text;
}

TEST(Cell, StaysCompact) {
    // An upper bound on the record's size; a new or wider field can break it.
    EXPECT_LE(sizeof(Cell), 40u);
}

TEST(CellText, HoldsShortTextsInlineAndLongOnesOnTheHeap) {
    // Texts of 18 and 19 characters, long text and an embedded NUL, which must survive, so lengths
    // do not come from a terminator.
    const std::vector<std::string> texts = {"", "7", "123456789012345678", "1234567890123456789",
                                            std::string(1000, 'x'), std::string("a\0b", 3)};
    for (const auto& text : texts) {
        CellText t = text;
        EXPECT_TRUE(t.has_value());
        EXPECT_EQ(t.view(), text);
        CellText copy = t;
        EXPECT_EQ(copy, t);
        CellText moved = std::move(copy);
        EXPECT_EQ(moved.view(), text);
        // A moved-from text holds no value.
        EXPECT_FALSE(copy.has_value());
    }
    CellText none;
    EXPECT_FALSE(none.has_value());
    // Absent text differs from empty text and compares equal to std::nullopt.
    EXPECT_NE(none, CellText(""));
    EXPECT_EQ(none, std::nullopt);
}

TEST(CellText, ReassignmentReusesItsBlockAndSurvivesAliasing) {
    CellText t = std::string(100, 'a');
    const char* block = t.view().data();
    t = std::string(50, 'b');
    // Shorter text reuses the heap block.
    EXPECT_EQ(t.view().data(), block);
    EXPECT_EQ(t.view(), std::string(50, 'b'));
    t = "short";
    EXPECT_EQ(t.view(), "short");
    t.reset();
    EXPECT_FALSE(t.has_value());
    t = std::string(80, 'c');
    // The block survives a short text and a reset, and an 80-character text lands in it again.
    EXPECT_EQ(t.view().data(), block);

    t = "0123456789";
    // The assigned view points into the text's own storage, so it must be read before being
    // overwritten.
    t = t.view().substr(4);
    EXPECT_EQ(t.view(), "456789");
    t = std::string(40, 'd') + "tail";
    t = t.view().substr(40);
    EXPECT_EQ(t.view(), "tail");
    // Self-assignment must keep the text.
    t = t; // self-assignment
    EXPECT_EQ(t.view(), "tail");
}
