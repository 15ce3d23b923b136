/*
 * Tests the text-level helpers of FormulaRewriter on tables of formulas. The helpers covered are
 * shifting relative references by a row and column offset, visiting every reference while leaving
 * the text alone, spotting references into other workbooks, cutting a formula into editable and
 * protected segments, and checking that brackets and quotes balance. Each case streams its formula
 * on failure, so a broken row names itself.
 */
#include "sheet/FormulaText.h"

#include <gtest/gtest.h>

using namespace Corvalen;
namespace FR = Corvalen::FormulaRewriter;
using Segments = std::vector<FR::Segment>;

// Only relative rows and columns move; parts behind '$' stay. If any part would leave the sheet,
// the whole result is nullopt: A1 up one reaches row 0, XFD right one passes the last column, row
// 1048576 down one passes the last row, and an int64 maximum shift does the same. A zero shift
// returns the text as written, lower case included, while a nonzero shift writes moved references
// in upper case. An unquoted [1] workbook prefix keeps its reference as written, but a quoted one
// is shifted.
TEST(FormulaText, ShiftMovesRelativePartsOnly) {
    struct Case {
        const char* formula;
        std::int64_t rows, cols;
        std::optional<std::string> result;
    } cases[] = {
        {"A1", 1, 1, "B2"},
        {"$A$1", 1, 1, "$A$1"},
        {"A1:$B$2", 1, 1, "B2:$B$2"},
        {"Sheet1!A1", 1, 1, "Sheet1!B2"},
        {"'my sheet'!a1", 1, 1, "'my sheet'!B2"}, // the prefix text is untouched
        {"1:3", 2, 0, "3:5"},
        {"A:C", 0, 1, "B:D"},
        {"$A1:B$1", 2, 3, "$A3:E$1"},
        {"A1", -1, 0, std::nullopt},
        {"XFD1", 0, 1, std::nullopt},
        {"A1048576", 1, 0, std::nullopt},
        {"$A$1", -1, -1, "$A$1"},
        {"a1", 0, 0, "a1"}, // not scanned
        {"a1", 1, 0, "A2"},
        {"SUM(a1)", 0, 0, "SUM(a1)"},
        {"[1]Sheet1!A1", 1, 1, "[1]Sheet1!A1"},
        {"'[1]Sheet1'!A1", 1, 1, "'[1]Sheet1'!B2"},
        {"Sheet1!Total+\"A1\"", 1, 1, "Sheet1!Total+\"A1\""},
        {"A1", std::numeric_limits<std::int64_t>::max(), 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FR::shift(c.formula, c.rows, c.cols), c.result) << c.formula;
}

// The callback sees each reference's sheet list. A 3-D span gives both ends, a plain cell gives
// none, a quoted external prefix keeps its brackets, and the sheet-qualified name Data!Total is
// visited as well. The quoted "Z!A1" is a literal and is never visited.
TEST(FormulaText, VisitHandsOverEveryReferenceWithoutChangingTheText) {
    std::vector<std::vector<std::string>> sheets;
    const auto flags = FR::visitReferences("Jan:Mar!A1+B2+'[1]X'!C3+Data!Total+\"Z!A1\"", [&](RefToken& t) {
        sheets.push_back(t.sheets);
        return RefEdit::keep();
    });
    const std::vector<std::vector<std::string>> expected = {{"Jan", "Mar"}, {}, {"[1]X"}, {"Data"}};
    EXPECT_EQ(sheets, expected);
    // Keeping every token leaves only the external bit, raised by the [1] prefix; a single fail
    // from the action becomes the unconvertible bit instead.
    EXPECT_EQ(flags.bits, TransformFlags::externalReference);
    EXPECT_EQ(FR::visitReferences("A1", [](RefToken&) { return RefEdit::fail(); }).bits,
              TransformFlags::unconvertible);
}

// Only a bracketed workbook prefix in front of a sheet name counts, quoted or not. A table column
// such as Sales[Qty], a bare bracket group, a prefix inside a string literal and the empty formula
// do not.
TEST(FormulaText, ExternalWorkbookReferences) {
    struct Case {
        const char* formula;
        bool external;
    } cases[] = {
        {"[1]Data!A1", true},    {"'[2]My Data'!A1", true}, {"SUM([3]S!A:A)", true},
        {"Sales[Qty]", false},   {"\"[1]Data!A1\"", false}, {"[Qty]", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FR::referencesExternalWorkbook(c.formula), c.external) << c.formula;
}

// A true flag marks text that may be edited as code. String literals, quoted sheet names and
// bracket groups are always set apart as not editable. Unquoted sheet names and protected names
// are set apart only when a name set is passed: with nullptr, "Sheet1" and "Sales" stay inside the
// editable runs.
TEST(FormulaText, SegmentsSeparateCodeFromLiteralsNamesAndBrackets) {
    // The second entry is non-ASCII; the case below writes it in a different letter case to show
    // the case-blind match reaches past ASCII.
    const NameSet names{"total", "r\xC3\xA9sum\xC3\xA9"};
    struct Case {
        const char* formula;
        const NameSet* names;
        Segments segments;
    } cases[] = {
        {"SUM(Sheet1!B2,'My Sheet'!C3)", &names,
         {{"SUM(", true}, {"Sheet1", false}, {"!B2,", true}, {"'My Sheet'", false}, {"!C3)", true}}},
        {"A1&\"x\"", &names, {{"A1&", true}, {"\"x\"", false}}},
        {"SUM(Sales[Qty])", &names, {{"SUM(", true}, {"Sales", false}, {"[Qty]", false}, {")", true}}},
        {"SUM(Sales[Qty])", nullptr, {{"SUM(Sales", true}, {"[Qty]", false}, {")", true}}},
        {"SUM(Sheet1!B2,'My Sheet'!C3)", nullptr,
         {{"SUM(Sheet1!B2,", true}, {"'My Sheet'", false}, {"!C3)", true}}},
        {"", &names, {}},
        {"", nullptr, {}},
        // Protected names, whole words only, compared without case; function names stay editable.
        {"Total*2+Totals+xTotal+TOTAL(1)+R\xC3\x89SUM\xC3\x89", &names,
         {{"Total", false}, {"*2+Totals+xTotal+TOTAL(1)+", true}, {"R\xC3\x89SUM\xC3\x89", false}}},
        // A doubled quote closes one segment and opens the next.
        {"\"a\"\"b\"", nullptr, {{"\"a\"", false}, {"\"b\"", false}}},
        // Inside brackets a quote makes the next character literal.
        {"T[[#This Row],[a'[b]]+1", nullptr, {{"T", true}, {"[[#This Row],[a'[b]]", false}, {"+1", true}}},
        // Unclosed groups end as one non-editable segment.
        {"A1&\"open", nullptr, {{"A1&", true}, {"\"open", false}}},
        {"X['a", nullptr, {{"X", true}, {"['a", false}}},
        {"1+'My", &names, {{"1+", true}, {"'My", false}}},
    };
    for (const auto& c : cases) {
        const auto segments = FR::splitSegments(c.formula, c.names);
        EXPECT_EQ(segments, c.segments) << c.formula;
        // Rejoining the segments must give back the formula exactly, so the split covers every
        // byte once, with none lost or added, even for unclosed groups.
        std::string joined;
        for (const auto& s : segments) joined += s.text;
        EXPECT_EQ(joined, c.formula);
    }
}

// A formula is balanced only when its parentheses and braces close in order and every quote and
// bracket closes. Something besides trimmed blanks must also remain, so empty and all-blank input
// is false. Parentheses inside a string literal or a quoted sheet name are not counted. Inside
// brackets a quote escapes the next character, so in T[a'] the ']' is taken literally and the
// bracket stays open.
TEST(FormulaText, Balance) {
    struct Case {
        const char* formula;
        bool balanced;
    } cases[] = {
        {"", false},
        {"   ", false},
        {"\t\xE3\x80\x80\xC2\xA0", false}, // tab, ideographic and no-break spaces are trimmed
        {"\n", true},                     // line breaks are not
        {"SUM(A1", false},
        {"SUM(A1))", false},
        {")(", false},
        {"\"open", false},
        {"'open", false},
        {"T[[#This Row],[a'[b]]", true},
        {"T[a']", false},
        {"T[a'", false},
        {"{1,2}", true},
        {"{1,2", false},
        {"SUM(\"(\")", true},
        {"'It''s'!A1", true},
        {"'a)'!A1+(1)", true},
        {"T[\"]\"]", true},
        {"  SUM(A1)  ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FR::isBalanced(c.formula), c.balanced) << c.formula;
}
