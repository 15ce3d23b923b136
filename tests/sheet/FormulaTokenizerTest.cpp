/*
 * Tests the reference tokenizer behind FormulaRewriter::transform. It checks which parts of a
 * formula become cell, range, whole-row, whole-column or name tokens, the numbers and absolute
 * flags each token carries, how an action's edit is written back, and how the name and table lists
 * rename or fail a formula. The low-level column, row and reference parsers are tested too. The
 * helpers describe every token as a short string while keeping it, so one case can state both the
 * tokens found and that the text came back unchanged. A random round trip then mixes awkward
 * fragments to show that keeping never alters a byte.
 */
#include "sheet/FormulaTokenizer.h"

#include "workbook/A1.h"

#include <gtest/gtest.h>

#include <random>

using namespace Corvalen;
namespace FR = Corvalen::FormulaRewriter;

namespace {

// Short names for the three bits the cases expect in TransformFlags::bits.
constexpr auto unconvertibleRef = TransformFlags::unconvertible;
constexpr auto external = TransformFlags::externalReference;
constexpr auto rewritten = TransformFlags::rewritten;

// "[Jan|Mar] range B5:A1": the sheets, the kind and the reference as an action would write it.
std::string describe(const RefToken& t) {
    // Sheets are joined by '|' inside brackets, so a 3-D span reads [Jan|Mar]. A name token stops
    // at the word name, since its own text is never rewritten. The other kinds add their kind word
    // and the text referenceText produces.
    std::string d;
    if (!t.sheets.empty()) {
        d += '[';
        for (std::size_t k = 0; k < t.sheets.size(); ++k) d += (k ? "|" : "") + t.sheets[k];
        d += "] ";
    }
    if (t.isName()) return d + "name";
    // Indexed by the numeric Kind, so this order has to follow the order of the first four
    // RefToken::Kind values.
    static const char* kinds[] = {"cell ", "range ", "rowRange ", "colRange "};
    return d + kinds[static_cast<int>(t.kind)] + FR::referenceText(t);
}

// The output text, flag bits and token descriptions of one transform in which every token is kept.
struct Scan {
    std::string text;
    std::uint32_t flags = 0;
    std::vector<std::string> tokens;
};

// Every token is described and then kept. The returned text should therefore equal the input, and
// any flag left over comes from the scan itself, such as an external workbook prefix.
Scan scanKeeping(std::string_view formula) {
    Scan scan;
    auto result = FR::transform(formula, [&](RefToken& t) {
        scan.tokens.push_back(describe(t));
        return RefEdit::keep();
    });
    scan.text = std::move(result.text);
    scan.flags = result.flags.bits;
    return scan;
}

using Tokens = std::vector<std::string>;

} // namespace

// Each case checks that the text comes back unchanged, the tokens found in order, and the flags,
// which default to none. Column letters are read in upper case, so a1 and xfd2 describe as A1 and
// XFD2. Leading zeros are accepted only within the length limit: A01 is A1, but the eight-digit
// A00000001 is nothing. An unquoted [1] prefix hides its whole reference but still raises the
// external bit, while '[x]Data' without a number raises nothing.
TEST(FormulaTokenizer, FindsEveryReferenceAndCopiesTheTextUnchanged) {
    struct Case {
        const char* formula;
        Tokens tokens;
        std::uint32_t flags = 0;
    } cases[] = {
        {"", {}},
        {"1+2*3-(4/5)", {}},
        {"SUM(A1:B2)", {"range A1:B2"}},
        // Literals hide what they hold, doubled quotes included.
        {"\"A1\"&A1", {"cell A1"}},
        {"\"say \"\"A1\"\" now\"&B2", {"cell B2"}},
        {"\"Sheet1!A1 and [1]X!A1\"", {}},
        {"\"unterminated A1", {}},
        // Absolute parts and letter case.
        {"$A$1", {"cell $A$1"}},
        {"A$1", {"cell A$1"}},
        {"$A1", {"cell $A1"}},
        {"a1+xfd2", {"cell A1", "cell XFD2"}},
        // The edges of the sheet.
        {"XFD1048576", {"cell XFD1048576"}},
        {"A01", {"cell A1"}},
        {"XFE1+A1048577+A0+ABCD1+A12345678+A00000001", {}},
        // Whole rows and columns; lone numbers and letters are nothing.
        {"1:3", {"rowRange 1:3"}},
        {"$1:$3", {"rowRange $1:$3"}},
        {"A:C", {"colRange A:C"}},
        {"$A:$C", {"colRange $A:$C"}},
        {"5+A", {}},
        {"A1:B", {"cell A1"}},
        {"A:C1", {"cell C1"}}, // A:C cannot end before the 1, so the scan moves on
        {"B5:A1", {"range B5:A1"}}, // corners as written
        {"A1:$XFD$1048576", {"range A1:$XFD$1048576"}},
        // Unions, intersections, array constants and numbers.
        {"A1,B2", {"cell A1", "cell B2"}},
        {"A1 B2", {"cell A1", "cell B2"}},
        {"{1,2;3,4}", {}},
        {"1.5E3+A1.5", {}},
        // Names that look like references.
        {"R1C1+R[1]C[-1]+RC+LOG10(2)+T1[Col]+A1B", {}},
        {"RC1", {"cell RC1"}},
        {"LOG10(A1)", {"cell A1"}},
        {"$A$1x", {}},
        // Sheet prefixes: unquoted, quoted, doubled quotes, spaces, other scripts, 3-D spans.
        {"Sheet1!A1:B2", {"[Sheet1] range A1:B2"}},
        {"'It''s'!A1", {"[It's] cell A1"}},
        {"'My Sheet'!$C$3", {"[My Sheet] cell $C$3"}},
        {"\xC3\x9C" "bersicht!B3+'Donn\xC3\xA9" "es 2024'!C4",
         {"[\xC3\x9C" "bersicht] cell B3", "[Donn\xC3\xA9" "es 2024] cell C4"}},
        {"Jan:Mar!B2", {"[Jan|Mar] cell B2"}},
        {"'Jan:Mar'!B2", {"[Jan|Mar] cell B2"}},
        {"'Jan 2024':'Mar 2024'!B2:C3", {"[Jan 2024|Mar 2024] range B2:C3"}},
        {"'Jan':Mar!B2", {"[Jan|Mar] cell B2"}},
        {"Sheet1!1:1+Sheet1!B:B", {"[Sheet1] rowRange 1:1", "[Sheet1] colRange B:B"}},
        // References into other workbooks.
        {"'[1]Data'!A1", {"[[1]Data] cell A1"}, external},
        {"'[1]Sheet 1'!A1", {"[[1]Sheet 1] cell A1"}, external},
        {"[1]Data!A1", {}, external},
        {"[1]Sheet1!$A$1:$B$2+C3", {"cell C3"}, external},
        {"[12]Data!A1", {}, external},
        {"'[x]Data'!A1", {"[[x]Data] cell A1"}},
        // Structured references.
        {"Table1[[#This Row],[Qty]]", {}},
        {"SUM(Sales[Price])*2", {}},
        {"[Qty]*B2", {"cell B2"}},
        {"[[#This Row],[Qty]]", {}},
        // Sheet-qualified names and error items.
        {"Sheet1!MyName", {"[Sheet1] name"}},
        {"Sheet1!#REF!", {"[Sheet1] name"}},
        {"'Data'!#DIV/0!+1", {"[Data] name"}},
        {"#REF!+1", {}},
        {"#N/A", {}},
        {"Sheet1!", {}},
        {"Sheet1!+A1", {"cell A1"}},
        // A quote that opens no prefix is copied alone and the rest is scanned.
        {"x&'A1", {"cell A1"}},
        {"'abc'+A1", {"cell A1"}},
        {"'A1", {"cell A1"}},
    };
    for (const auto& c : cases) {
        const Scan scan = scanKeeping(c.formula);
        EXPECT_EQ(scan.text, c.formula);
        EXPECT_EQ(scan.tokens, c.tokens) << c.formula;
        EXPECT_EQ(scan.flags, c.flags) << c.formula;
    }
}

// The braced RefToken fields run as kind, first row, first column, last row and last column. Four
// absolute flags follow, which the $C7, 2:$9 and $B:D cases pin down as first row, first column,
// last row and last column, and then the sheets. B5:A1 keeps its corners as written. A whole-row
// range has column 0 and a whole-column range has row 0. The name S!Total is expected as kind cell
// with first row -1.
TEST(FormulaTokenizer, TokensCarryTheirNumbersAndFlags) {
    struct Case {
        const char* formula;
        RefToken token;
    } cases[] = {
        {"B5:A1", {RefToken::Kind::range, 5, 2, 1, 1, false, false, false, false, {}}},
        {"$C7", {RefToken::Kind::cell, 7, 3, 7, 3, false, true, false, true, {}}},
        {"2:$9", {RefToken::Kind::rowRange, 2, 0, 9, 0, false, false, true, false, {}}},
        {"$B:D", {RefToken::Kind::colRange, 0, 2, 0, 4, false, true, false, false, {}}},
        {"S!Total", {RefToken::Kind::cell, -1, 0, 0, 0, false, false, false, false, {"S"}}},
    };
    for (const auto& c : cases) {
        std::vector<RefToken> seen;
        FR::transform(c.formula, [&](RefToken& t) {
            seen.push_back(t);
            return RefEdit::keep();
        });
        // Each formula holds exactly one reference, so any other number of callbacks fails before
        // the fields are compared.
        ASSERT_EQ(seen.size(), 1u) << c.formula;
        EXPECT_EQ(seen[0], c.token) << c.formula;
    }
}

// RefEdit::replace takes an optional sheet prefix and optional reference text. A given prefix is
// written even where the formula had none, so B2 becomes 'New'!B2. Given text replaces the
// reference part, and two nullopts keep the original text but still raise the rewritten bit. A
// fail leaves the text untouched and raises only the unconvertible bit.
TEST(FormulaTokenizer, AppliesTheEditOfTheAction) {
    struct Case {
        const char* formula;
        RefEdit edit;
        const char* text;
        std::uint32_t flags;
    } cases[] = {
        {"SUM(Data!A1,B2)", RefEdit::fail(), "SUM(Data!A1,B2)", unconvertibleRef},
        {"Data!A1+B2", RefEdit::replace("'New'!", std::nullopt), "'New'!A1+'New'!B2", rewritten},
        {"Data!A1+B2", RefEdit::replace(std::nullopt, "Z9"), "Data!Z9+Z9", rewritten},
        {"'It''s'!a1", RefEdit::replace(std::nullopt, std::nullopt), "'It''s'!a1", rewritten},
        // The name of a name token is never replaced.
        {"Data!Total", RefEdit::replace("X!", "Z9"), "X!Total", rewritten},
        {"Data!#REF!", RefEdit::fail(), "Data!#REF!", unconvertibleRef},
    };
    for (const auto& c : cases) {
        const auto result = FR::transform(c.formula, [&](RefToken&) { return c.edit; });
        EXPECT_EQ(result.text, c.text) << c.formula;
        EXPECT_EQ(result.flags.bits, c.flags) << c.formula;
    }
}

// Transform takes five lists before the action: dropped names, renamed names, dropped tables,
// renamed tables and functions that make a formula unconvertible. A dropped name, dropped table or
// listed function raises unconvertible but keeps the text. A rename rewrites every case-blind
// whole-word match and raises rewritten. A word just before '[' is looked up as a table, never a
// name. A word after '!' belongs to the action and is not looked up.
TEST(FormulaTokenizer, AppliesTheNameTables) {
    // The $total entry pairs with the Sheet1!$Total case, which still raises nothing because no
    // lookup happens right after '!'.
    const NameSet droppedNames{"total", "$total"};
    const NameMap<std::string> nameRenames{{"rate", "Rate_2"}, {"r\xC3\xA9sum\xC3\xA9", "Summary"}};
    const NameSet droppedTables{"old"};
    const NameMap<std::string> tableRenames{{"sales", "Sales_2"}};
    // Entries are upper case here, yet sum(A1) and _xlfn.XLOOKUP still fail the formula. SUMX and
    // the text inside a string literal do not.
    const NameSet failFunctions{"SUM", "XLOOKUP"};
    const NameSet none;
    const NameMap<std::string> noRenames;
    struct Case {
        const char* formula;
        const char* text;
        std::uint32_t flags;
    } cases[] = {
        {"A1*Rate", "A1*Rate_2", rewritten},
        {"RATE+rate", "Rate_2+Rate_2", rewritten},
        {"R\xC3\x89SUM\xC3\x89*2", "Summary*2", rewritten}, // non-ASCII names compare without case
        {"rate[x]", "rate[x]", 0},                          // before "[" a name is a table
        {"Sheet1!Rate", "Sheet1!Rate", 0},                  // qualified names are the action's
        {"1Rate", "1Rate", 0},
        {"Total*2", "Total*2", unconvertibleRef},
        {"Sheet1!$Total", "Sheet1!$Total", 0}, // no lookup right after "!"
        {"Total(1)", "Total(1)", unconvertibleRef}, // function names are looked up too
        {"SUM(Sales[Qty])", "SUM(Sales_2[Qty])", unconvertibleRef | rewritten},
        {"sales[[#This Row],[Qty]]", "Sales_2[[#This Row],[Qty]]", rewritten},
        {"Sales+1", "Sales+1", 0},
        {"Old[Qty]", "Old[Qty]", unconvertibleRef},
        {"[Qty]*2", "[Qty]*2", unconvertibleRef}, // a table-less structured reference might be the dropped table's
        {"sum(A1)", "sum(A1)", unconvertibleRef},
        {"_xlfn.XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)", unconvertibleRef},
        {"SUMX(A1)+\"SUM(\"", "SUMX(A1)+\"SUM(\"", 0},
    };
    for (const auto& c : cases) {
        const auto result = FR::transform(c.formula, droppedNames, nameRenames, droppedTables, tableRenames,
                                          failFunctions, [](RefToken&) { return RefEdit::keep(); });
        EXPECT_EQ(result.text, c.text) << c.formula;
        EXPECT_EQ(result.flags.bits, c.flags) << c.formula;
    }
    // A bracket group at a token start only matters when tables are dropped.
    EXPECT_EQ(FR::transform("[Qty]*2", none, noRenames, none, noRenames, none, [](RefToken&) {
                  return RefEdit::keep();
              }).flags.bits,
              0u);
}

// parseColumnPart and parseRowPart each read an optional '$' and then letters or digits up to the
// given end, and they move pos only on success. A column takes at most three letters and runs 1 to
// 16384. A row takes at most seven digits and runs 1 to 1048576. So $0000001 is row 1, the
// eight-digit 00000001 fails, and 0 is never a row.
TEST(FormulaTokenizer, ReferenceGrammar) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> column, row;
    } parts[] = {
        {"A", 1, std::nullopt},          {"$XFD", 16384, std::nullopt}, {"XFE", std::nullopt, std::nullopt},
        {"ABCD", std::nullopt, std::nullopt}, {"$", std::nullopt, std::nullopt}, {"1048576", std::nullopt, 1048576},
        {"$0000001", std::nullopt, 1},   {"1048577", std::nullopt, std::nullopt}, {"00000001", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
    };
    for (const auto& c : parts) {
        const std::string_view s = c.text;
        std::size_t pos = 0;
        const auto column = FR::parseColumnPart(s, pos, s.size());
        EXPECT_EQ(column ? std::optional(column->value) : std::nullopt, c.column) << c.text;
        EXPECT_EQ(pos, column ? s.size() : 0u) << c.text; // advances only on success
        pos = 0;
        const auto row = FR::parseRowPart(s, pos, s.size());
        EXPECT_EQ(row ? std::optional(row->value) : std::nullopt, c.row) << c.text;
        EXPECT_EQ(pos, row ? s.size() : 0u) << c.text;
    }
    // Parsing starts at index 7, the b just past '!', with the sheet list supplied by the caller.
    // It reads b2:C3 as the range B2:C3 and ends at index 12, the closing parenthesis. Starting at
    // the end of "A1" finds no reference.
    const auto parsed = FR::parseReference("=x+Jan!b2:C3)", 7, {"Jan"});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(describe(parsed->token), "[Jan] range B2:C3");
    EXPECT_EQ(parsed->end, 12u);
    EXPECT_FALSE(FR::parseReference("A1", 2, {}));

    // A reference may stop at the end of the text, at a blank, operator, separator, closing mark,
    // quote, '#', '$', '%' or '&'. A following letter, digit, '.', '\', '_', non-ASCII byte, '!',
    // '(' or '[' means the A1 is part of something longer.
    for (const char* after : {"", " ", ",", ")", ":", "]", "}", "\"", "'", "#", "$", "%", "&", "\n"})
        EXPECT_TRUE(FR::isReferenceEnd(std::string("A1") + after, 2)) << after;
    for (const char* after : {"B", "b", "0", ".", "\\", "_", "\xC3\xA9", "!", "(", "["})
        EXPECT_FALSE(FR::isReferenceEnd(std::string("A1") + after, 2)) << after;
}

// Each column from 1 to A1::maxColumns is written as a whole-column range with only its first end
// absolute, and its letters must match A1::columnLetters. The range case shows the corners written
// as stored, not sorted: row 1048576 column 3 first, then row 2 column 1.
TEST(FormulaTokenizer, ReferenceTextUsesTheLettersOfA1) {
    for (std::int64_t column = 1; column <= A1::maxColumns; ++column) {
        const RefToken t{RefToken::Kind::colRange, 0, column, 0, column, false, true, false, false, {}};
        const std::string letters = A1::columnLetters(column);
        ASSERT_EQ(FR::referenceText(t), "$" + letters + ":" + letters);
    }
    EXPECT_EQ(FR::referenceText({RefToken::Kind::range, 1048576, 3, 2, 1, true, false, false, true, {}}),
              "C$1048576:$A2");
    EXPECT_EQ(FR::referenceText({RefToken::Kind::rowRange, 7, 0, 9, 0, false, false, true, false, {}}), "7:$9");
}

// Formulas of zero to nine fragments are drawn at random from pieces that each bend one grammar
// rule. These include lone quotes and brackets, unfinished literals, stray high bytes, sheet
// prefixes and names. With every token kept, each formula must come back byte for byte. The fixed
// seed makes every run draw the same formulas.
TEST(FormulaTokenizer, KeepingEveryReferenceReturnsAnyFormulaByteForByte) {
    const char* pieces[] = {
        "A1", "$B$2:C3", "1:3", "A:C", "'It''s'!A1", "Jan:Mar!B2", "'Jan:Mar'!B2", "'[1]Data'!A1", "[1]Data!A1",
        "Sales[[#This Row],[Qty]]", "[Qty]", "{1,2;3,4}", "\"x\"\"y\"", "\"open", "'", "''", "[", "]", "[[", "!",
        ":", "$", "#REF!", "Sheet1!#N/A", "\xC3\x9C" "bersicht!B3", "'Donn\xC3\xA9" "es'!C4", "\xFF\xFE", "\xE2\x82",
        "SUM(", ")", ",", " ", "1.5E3", "R1C1", "_xlfn.X(", "Sheet1!Name", "XFD1048576", "A12345678", "\n",
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), count(0, 9);
    for (int round = 0; round < 5000; ++round) {
        std::string formula;
        for (std::size_t k = count(random); k > 0; --k) formula += pieces[pick(random)];
        const Scan scan = scanKeeping(formula);
        ASSERT_EQ(scan.text, formula);
        // Masking out the external bit allows the [1] pieces to raise it. Any other bit would mean
        // keeping a token changed something.
        ASSERT_EQ(scan.flags & ~external, 0u) << formula;
    }
}
