/*
 * Checks how a Cell turns its type code and raw v text into a CellValue, and how CellValue
 * compares and prints. Shared-string indexes resolve against a three-entry table. The table-driven
 * test builds each cell with cellOf, calls value with that table and compares the result by
 * CellValue equality, using describe to print the result when a case fails. Further tests cover
 * NaN text, very long numeric text, a string set by setNewString overriding every type code,
 * inline strings stored as raw XML, and the XML that inlineRaw builds from plain text.
 */
#include "package/Cell.h"
#include "package/CellValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using Corvalen::Cell;
using Corvalen::CellValue;

namespace {

// Shape of a shared-string entry passed to Cell::value; only plain is filled, and index 0 yields
// its plain text in the cases below.
struct Item {
    std::string plain;
};
// Three entries, so indexes 0 to 2 resolve and index 3 falls outside and reads as empty.
const std::vector<Item> sst = {{"first"}, {"second"}, {"third"}};

// Builds a cell at row 1, column 1 with the given code and raw text; nullopt leaves the cell with
// no raw value, which reads as empty for every code in the table.
Cell cellOf(std::uint8_t tcode, std::optional<std::string> v) {
    Cell cell(1, 1);
    cell.tcode = tcode;
    cell.v = v;
    return cell;
}

// Used only to make failure messages readable; the empty case breaks out of the switch and reaches
// the shared return below.
std::string describe(const CellValue& value) {
    switch (value.kind()) {
    case CellValue::Kind::number: return "number " + std::to_string(value.numberValue());
    case CellValue::Kind::string: return "string '" + value.textValue() + "'";
    case CellValue::Kind::boolean: return value.boolValue() ? "bool true" : "bool false";
    case CellValue::Kind::error: return "error '" + value.textValue() + "'";
    case CellValue::Kind::empty: break;
    }
    return "empty";
}

// One table row: the type code, the raw text or nullopt, and the value Cell::value must return.
struct ValueCase {
    std::uint8_t tcode;
    std::optional<std::string> v;
    CellValue expected;
};

} // namespace

// Worked examples: code 2 with "+1" reads index 1 and gives "second", while " 1", "-1" and "3"
// read as empty. Code 0 trims " 12.5 " to 12.5, but "12,5" and "\n5" stay strings, because only
// spaces and tabs are trimmed and the text is read in the C locale. "0x1p3" is a hex float, 1
// times 2 to the 3rd, so it reads as 8. In these cases, bytes outside ASCII before or after the
// digits are trimmed as well.
TEST(CellValue, ValueByTypeCode) {
    const std::vector<ValueCase> cases = {
        // Shared strings: a plain decimal index below the item count.
        {2, "0", CellValue::string("first")},
        {2, "2", CellValue::string("third")},
        {2, "+1", CellValue::string("second")},
        {2, "3", CellValue::empty()},
        {2, "-1", CellValue::empty()},
        {2, "x", CellValue::empty()},
        {2, " 1", CellValue::empty()},
        {2, std::nullopt, CellValue::empty()},
        // Formula strings and dates stay text.
        {3, "abc", CellValue::string("abc")},
        {3, "", CellValue::string("")},
        {3, std::nullopt, CellValue::empty()},
        {7, "2024-01-31", CellValue::string("2024-01-31")},
        // Booleans: "1" or any case of "true".
        {4, "1", CellValue::boolean(true)},
        {4, "TRUE", CellValue::boolean(true)},
        {4, "tRuE", CellValue::boolean(true)},
        {4, "0", CellValue::boolean(false)},
        {4, "2", CellValue::boolean(false)},
        {4, "yes", CellValue::boolean(false)},
        {4, "", CellValue::boolean(false)},
        {4, " 1", CellValue::boolean(false)},
        {4, std::nullopt, CellValue::empty()},
        // Errors.
        {5, "#N/A", CellValue::error("#N/A")},
        {5, std::nullopt, CellValue::empty()},
        // Inline strings without stored XML keep their text in v.
        {6, "a<b", CellValue::string("a<b")},
        {6, std::nullopt, CellValue::empty()},
        // Numbers (codes 0, 1 and 255): trimmed of spaces and tabs, C-locale reading.
        {0, " 12.5 ", CellValue::number(12.5)},
        {0, "\t12.5\t", CellValue::number(12.5)},
        {0, "\xC2\xA0" "7\xE3\x80\x80", CellValue::number(7)},
        {0, "\xE2\x80\x89" "7", CellValue::number(7)},
        {0, "1e3", CellValue::number(1000)},
        {0, "-2.5E-1", CellValue::number(-0.25)},
        {0, "+4", CellValue::number(4)},
        {0, "0x1p3", CellValue::number(8)},
        {0, ".5", CellValue::number(0.5)},
        {0, "INF", CellValue::number(std::numeric_limits<double>::infinity())},
        {0, "-Infinity", CellValue::number(-std::numeric_limits<double>::infinity())},
        {1, "42", CellValue::number(42)},
        {255, "42", CellValue::number(42)},
        {0, "12,5", CellValue::string("12,5")},
        {0, "\n5", CellValue::string("\n5")},
        {0, "5\n", CellValue::string("5\n")},
        {0, "\v5", CellValue::string("\v5")},
        {0, "\r5", CellValue::string("\r5")},
        {0, "  ", CellValue::string("  ")},
        {0, "5 5", CellValue::string("5 5")},
        {0, "0x", CellValue::string("0x")},
        {0, std::string("5\0", 2), CellValue::string(std::string("5\0", 2))},
        {0, "abc", CellValue::string("abc")},
        {0, "", CellValue::empty()},
        {0, std::nullopt, CellValue::empty()},
        {1, "", CellValue::empty()},
    };
    for (const auto& c : cases) {
        // Every case runs against the same table; the message gives the code, the raw text and the
        // result as describe renders it.
        const CellValue got = cellOf(c.tcode, c.v).value(sst);
        EXPECT_EQ(got, c.expected) << "code " << int(c.tcode) << " v '" << c.v.value_or("(none)") << "' gave "
                                   << describe(got);
    }
}

// The kind is checked first and the payload is checked with isnan, because two NaN numbers never
// compare equal.
TEST(CellValue, NaNTextReadsAsANumber) {
    const CellValue value = cellOf(0, "nan").value(sst);
    ASSERT_EQ(value.kind(), CellValue::Kind::number);
    EXPECT_TRUE(std::isnan(value.numberValue()));
}

TEST(CellValue, LongNumberTextsAreReadWhole) {
    // "0." then 200 zeros then "1" is 203 characters and equals 1e-201. The whole text must be
    // read, and one trailing letter turns all of it back into a string.
    const std::string longZero = "0." + std::string(200, '0') + "1";
    EXPECT_EQ(cellOf(0, longZero).value(sst), CellValue::number(1e-201));
    EXPECT_EQ(cellOf(0, longZero + "x").value(sst), CellValue::string(longZero + "x"));
}

// setNewString takes priority for every code tried, including code 2, where "1" would otherwise
// resolve to "second".
TEST(CellValue, ANewStringWinsWhateverTheType) {
    for (std::uint8_t code : {0, 1, 2, 3, 4, 5, 6, 7, 255}) {
        Cell cell = cellOf(code, "1");
        cell.setNewString("replacement");
        EXPECT_EQ(cell.value(sst), CellValue::string("replacement")) << int(code);
    }
}

TEST(CellValue, StoredInlineXMLReadsAsTheTextOfItsRuns) {
    Cell cell = cellOf(6, std::nullopt);
    // The t texts of the two runs join into "abcd"; the bold run properties add nothing and the t
    // inside rPh is skipped.
    cell.setInlineRaw("<is><r><rPr><b/></rPr><t>ab</t></r><r><t>cd</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></is>");
    EXPECT_EQ(cell.value(sst), CellValue::string("abcd"));

    // Entities and _xHHHH_ escapes are decoded, and name prefixes are ignored. Text of elements
    // nested in t is kept and a t under rPr is dropped. Unparsable XML yields an empty string, and
    // when there are two top-level is elements the second one wins.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<is><t>a &amp; b</t></is>", "a & b"},
        {"<is><t>_x0041_</t><r><t>_x0042_</t></r></is>", "AB"},
        {"<is><t>a_x00</t><r><t>41_</t></r></is>", "aA"}, // escapes are decoded over the joined text
        {"<x:is><x:r><x:t>p</x:t></x:r><x:t>q</x:t></x:is>", "pq"},
        {"<is><t>a<b>c</b>d</t></is>", "acd"},
        {"<is><phoneticPr/><t>kept</t></is>", "kept"},
        {"<is><r><rPr><t>no</t></rPr></r></is>", ""},
        {"<is><t>one</t>", ""},   // does not parse
        {"<is><t>a</t></is><is><t>b</t></is>", "b"},
        {"", ""},
    };
    for (const auto& [xml, text] : cases) EXPECT_EQ(Cell::inlineStringPlainText(xml), text) << xml;
}

// The '<' becomes &lt; and the carriage return becomes _x000D_. The underscore of the literal
// _x0041_ becomes _x005F_, so reading the XML back does not decode it into a letter.
TEST(CellValue, InlineRawOfAPlainInlineCellIsBuiltFromItsText) {
    Cell cell = cellOf(6, "a<b\r_x0041_");
    EXPECT_EQ(cell.inlineRaw(), "<is><t xml:space=\"preserve\">a&lt;b_x000D__x005F_x0041_</t></is>");
    // XML is built only for code 6 with a value; a cell holding stored XML returns that XML
    // unchanged, ignoring v.
    EXPECT_EQ(cellOf(6, std::nullopt).inlineRaw(), std::nullopt);
    EXPECT_EQ(cellOf(3, "text").inlineRaw(), std::nullopt);
    Cell stored = cellOf(6, "ignored");
    stored.setInlineRaw("<is><r><t>x</t></r></is>");
    EXPECT_EQ(stored.inlineRaw(), "<is><r><t>x</t></r></is>");
    // The built XML reads back as the same text.
    EXPECT_EQ(Cell::inlineStringPlainText(*cell.inlineRaw()), "a<b\r_x0041_");
}

// Numbers compare as doubles do, so NaN differs from itself and 0.0 equals -0.0; values of
// different kinds are never equal, even when their text matches.
TEST(CellValue, EqualityIsSameCaseAndEqualPayload) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(CellValue::number(nan), CellValue::number(nan));
    EXPECT_EQ(CellValue::number(0.0), CellValue::number(-0.0));
    EXPECT_EQ(CellValue::empty(), CellValue::empty());
    EXPECT_NE(CellValue::string("1"), CellValue::number(1));
    EXPECT_NE(CellValue::string("#N/A"), CellValue::error("#N/A"));
    EXPECT_NE(CellValue::boolean(true), CellValue::boolean(false));
    EXPECT_NE(CellValue::string(""), CellValue::empty());
    EXPECT_TRUE(CellValue::empty().isEmpty());
    EXPECT_FALSE(CellValue::string("").isEmpty());
}

// 3 prints without a decimal point, and 0.1 + 0.2 prints with enough digits to tell it apart from
// 0.3; booleans print in uppercase and empty prints nothing.
TEST(CellValue, Text) {
    EXPECT_EQ(CellValue::number(3).text(), "3");
    EXPECT_EQ(CellValue::number(0.1 + 0.2).text(), "0.30000000000000004");
    EXPECT_EQ(CellValue::string("abc").text(), "abc");
    EXPECT_EQ(CellValue::error("#DIV/0!").text(), "#DIV/0!");
    EXPECT_EQ(CellValue::boolean(true).text(), "TRUE");
    EXPECT_EQ(CellValue::boolean(false).text(), "FALSE");
    EXPECT_EQ(CellValue::empty().text(), "");
}
