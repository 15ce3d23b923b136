/*
 * Exercises TextReplacer through its public calls. Constructing it from FindOptions checks the
 * search. replace() rewrites one plain text and reports a regex test that ran out of time.
 * replaceInFormula() rewrites only the code parts of a formula and checks the names it would
 * change. The replacer reaches a RegexBudget through its budget pointer, and copies share that
 * budget; the budget counts timeouts and skipped tests, and once timeouts reaches maxTimeouts,
 * budgeted calls stop running. formulaNameGuard decides whether a formula names only sheets and
 * tables the replacer knows.
 */
#include "tools/find/TextReplacer.h"

#include "base/CorvalenError.h"
#include "platform/UnicodeText.h"
#include "sheet/FormulaText.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Corvalen {
namespace {

// Sets only the search and the replacement; matchCase, wholeCell and regex keep FindOptions' own
// defaults, so each test sets the flags it relies on after this call.
FindOptions options(std::string find, std::string replace) {
    FindOptions o;
    o.find = std::move(find);
    o.replace = std::move(replace);
    return o;
}

TEST(TextReplacerTest, RefusesAnEmptySearchAndAPatternThatDoesNotCompile) {
    struct Case {
        const char* what;
        std::string find;
        bool regex;
        std::string message;
    };
    // An empty search is refused with the same message whether or not regex is set; the two
    // malformed patterns are refused with the compile-error message instead.
    const std::vector<Case> cases = {
        {"empty plain", "", false, "Type the text to find."},
        {"empty pattern", "", true, "Type the text to find."},
        {"unclosed group", "(ab", true, "The search pattern is not a valid regular expression."},
        {"dangling quantifier", "*a", true, "The search pattern is not a valid regular expression."},
    };
    for (const auto& c : cases) {
        auto o = options(c.find, "x");
        o.regex = c.regex;
        try {
            TextReplacer r(o);
            // Runs only when the constructor accepted the input; the case name shows which input
            // got through.
            ADD_FAILURE() << c.what;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e.kind(), CorvalenError::Kind::invalidOptions) << c.what;
            EXPECT_EQ(e.description(), c.message) << c.what;
        }
    }
    // Blanks are something to find.
    EXPECT_NO_THROW(TextReplacer(options(" ", "x")));
}

TEST(TextReplacerTest, ReplacesInOneText) {
    struct Case {
        const char* what;
        std::string find, replace;
        bool matchCase, wholeCell, regex;
        std::string text;
        std::optional<std::string> expected;
    };
    // std::nullopt means there is nothing to write. Identical output counts as no change, so
    // replacing abc by abc gives nullopt, but abc by ABC changes bytes and is returned. For "aaa"
    // with "aa", the match at 0 uses two characters and the scan resumes at 2, giving "ba". "$12"
    // with two groups is read as $1 followed by a literal 2, because group 12 does not exist. "x*"
    // on "ab" matches empty at 0, 1 and 2, giving "-a-b-".
    const std::vector<Case> cases = {
        {"case ignored", "abc", "x", false, false, false, "ABC-abc", "x-x"},
        {"case kept", "abc", "x", true, false, false, "ABC-abc", "ABC-x"},
        {"no occurrence", "abc", "x", false, false, false, "ab c", std::nullopt},
        {"non-overlapping, left to right", "aa", "b", false, false, false, "aaa", "ba"},
        {"dollar digit literal in plain mode", "a", "$1", false, false, false, "cat", "c$1t"},
        {"backslash literal in plain mode", "a", "\\n", false, false, false, "a", "\\n"},
        {"same text gives nothing", "abc", "abc", false, false, false, "xabcx", std::nullopt},
        {"same text ignoring case still changes", "abc", "ABC", false, false, false, "abc", "ABC"},
        {"whole cell ignoring case", "yes", "Ja", false, true, false, "YES", "Ja"},
        {"whole cell needs the whole text", "yes", "Ja", false, true, false, "yes please", std::nullopt},
        {"whole cell to the same text", "yes", "yes", false, true, false, "yes", std::nullopt},
        {"whole cell case kept", "yes", "Ja", true, true, false, "YES", std::nullopt},
        {"accents are not folded", "e", "x", false, false, false, "\xC3\xA9t\xC3\xA9", std::nullopt},
        {"non-ASCII letters ignore case", "\xC3\xA9t\xC3\xA9", "summer", false, false, false, "\xC3\x89T\xC3\x89!", "summer!"},
        {"canonically equivalent text matches", "\xC3\xA9", "e", true, false, false, "cafe\xCC\x81", "cafe"},
        {"a match does not split a letter from its mark", "e", "x", true, false, false, "e\xCC\x81", std::nullopt},
        {"regex swaps groups", "(\\d+)-(\\d+)", "$2-$1", false, false, true, "12-34", "34-12"},
        {"regex whole match group 0", "b+", "[$0]", false, false, true, "abbc", "a[bb]c"},
        {"regex backslash takes the next character", "b", "\\$1", false, false, true, "abc", "a$1c"},
        {"regex dollar before a non-digit is itself", "b", "US$ 5", false, false, true, "b", "US$ 5"},
        {"regex group beyond the count is empty", "(b)", "<$9>", false, false, true, "abc", "a<>c"},
        {"regex two digits taken while valid", "(a)(b)", "$12", false, false, true, "ab", "a2"},
        {"regex ignoring case", "ABC", "x", false, false, true, "abc", "x"},
        {"regex whole cell anchors the alternative", "a|b", "x", false, true, true, "a", "x"},
        {"regex whole cell refuses a longer text", "a|b", "x", false, true, true, "ab", std::nullopt},
        {"regex empty matches", "x*", "-", false, false, true, "ab", "-a-b-"},
        {"regex same result gives nothing", "a", "a", false, false, true, "banana", std::nullopt},
        {"regex over multi-byte text", "\xC3\xA9(.)", "$1", false, false, true, "\xC3\xA9t\xC3\xA9!", "t!"},
    };
    for (const auto& c : cases) {
        auto o = options(c.find, c.replace);
        o.matchCase = c.matchCase;
        o.wholeCell = c.wholeCell;
        o.regex = c.regex;
        const TextReplacer r(o);
        // The second argument true makes the call count against the shared budget; none of these
        // patterns should reach the deadline.
        const auto result = r.replace(c.text, true);
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_FALSE(result.slow) << c.what;
    }
}

TEST(TextReplacerTest, ACatastrophicPatternStopsAtItsDeadlineAndSpendsTheBudget) {
    // The nested quantifier makes the engine backtrack through an exploding number of ways to
    // split the run of a's before the final b fails the $ anchor.
    auto o = options("(a+)+$", "x");
    o.regex = true;
    const TextReplacer r(o);
    const std::string text = std::string(40, 'a') + "b";
    const auto start = std::chrono::steady_clock::now();
    auto result = r.replace(text, true);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.slow);
    EXPECT_FALSE(result.text);
    // One budgeted timeout is recorded; the 3 second bound shows the deadline cut the search
    // short.
    EXPECT_EQ(r.budget->timeouts, 1);
    EXPECT_LT(took, std::chrono::seconds(3));

    // Unbudgeted tests keep the deadline but do not count against the budget.
    result = r.replace(text, false);
    EXPECT_TRUE(result.slow);
    EXPECT_EQ(r.budget->timeouts, 1);

    // A spent budget skips budgeted tests at once and counts them; unbudgeted ones still run.
    r.budget->timeouts = RegexBudget::maxTimeouts;
    // "aaa" would match at once, but a spent budget skips budgeted calls; the call is reported
    // slow and counted in notTested rather than in timeouts.
    result = r.replace("aaa", true);
    EXPECT_TRUE(result.slow);
    EXPECT_FALSE(result.text);
    EXPECT_EQ(r.budget->notTested, 1);
    // Unbudgeted, the same call runs: (a+)+$ matches all of "aaa", giving "x", and notTested stays
    // at 1.
    result = r.replace("aaa", false);
    EXPECT_FALSE(result.slow);
    EXPECT_EQ(result.text, "x");
    EXPECT_EQ(r.budget->notTested, 1);
}

TEST(TextReplacerTest, ATimedOutTextKeepsNoneOfItsEarlierMatches) {
    // The c alternative matches and would be replaced first; the timeout later in the same text
    // must throw that result away, so text stays empty rather than partly changed.
    auto o = options("c|(a+)+$", "x");
    o.regex = true;
    const TextReplacer r(o);
    const auto result = r.replace("c" + std::string(40, 'a') + "b", true);
    EXPECT_TRUE(result.slow);
    EXPECT_FALSE(result.text);
}

TEST(TextReplacerTest, ACancelDuringATestThrowsCancelled) {
    auto o = options("(a+)+$", "x");
    o.regex = true;
    const TextReplacer r(o);
    // A cancel check that always answers yes turns the long test into a cancelled error instead of
    // a timeout.
    r.budget->isCancelled = [] { return true; };
    try {
        (void)r.replace(std::string(40, 'a') + "b", false);
        ADD_FAILURE() << "no throw";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cancelled);
    }
    // A cancelled test is not counted as a timeout.
    EXPECT_EQ(r.budget->timeouts, 0);
}

TEST(TextReplacerTest, CopiesShareOneBudget) {
    auto o = options("(a+)+$", "x");
    o.regex = true;
    const TextReplacer r(o);
    // The copy keeps the same budget, but its name sets are its own: the timeout shows up through
    // r while the name added to the copy does not.
    TextReplacer copy = r;
    copy.sheetNames.insert("s");
    (void)copy.replace(std::string(40, 'a') + "b", true);
    EXPECT_EQ(r.budget->timeouts, 1);
    EXPECT_TRUE(r.sheetNames.empty());
}

// Names are stored in lower case. The cases below look up "Data", "Rates" and "Sheet1" and still
// find them, so these lookups ignore case. "rates" is only protected, and acts as a defined name;
// "sales" is also the one table.
TextReplacer formulaReplacer(std::string find, std::string replace, bool changeNames = false, bool regex = false,
                             bool wholeCell = false) {
    auto o = options(std::move(find), std::move(replace));
    o.changeNamesInFormulas = changeNames;
    o.regex = regex;
    o.wholeCell = wholeCell;
    TextReplacer r(o);
    for (const char* name : {"sheet1", "data", "rates", "sales"}) r.protectedNames.insert(name);
    for (const char* name : {"sheet1", "data"}) r.sheetNames.insert(name);
    r.tableNameSet.insert("sales");
    return r;
}

TEST(TextReplacerTest, ReplacesInsideFormulaCode) {
    struct Case {
        const char* what;
        TextReplacer replacer;
        std::string formula;
        std::optional<std::string> expected;
        bool valid, nameHit, quotedHit;
    };
    // nameHit marks a match left alone because it is a protected name. quotedHit marks a match
    // found only inside a string literal. valid is false when the result fails the balance check
    // or names a sheet or table that does not exist; the rewritten text is still returned in that
    // case. Quoted sheet names such as 'Data' are neither replaced nor reported as hits.
    const std::vector<Case> cases = {
        {"case ignored in code", formulaReplacer("a1", "C3"), "SUM(A1)", "SUM(C3)", true, false, false},
        {"non-ASCII code", formulaReplacer("\xC3\xA9t\xC3\xA9", "x"), "\xC3\x89T\xC3\x89_2+1", std::nullopt, true, false, false},
        {"non-ASCII word ignoring case", formulaReplacer("\xC3\xA9t\xC3\xA9", "x"), "\xC3\x89T\xC3\x89+1", "x+1", true, false, false},
        {"a reference, not its longer neighbours", formulaReplacer("A1", "C3"), "SUM(A1,A10)", "SUM(C3,A10)", true, false, false},
        {"not after a letter, a dot or a sheet", formulaReplacer("A1", "C3"), "BA1+Sheet1.A1", std::nullopt, true, false, false},
        {"only in quoted text", formulaReplacer("A1", "C3"), "\"A1\"&B2", std::nullopt, true, false, true},
        {"a defined name is kept", formulaReplacer("Rates", "Fees"), "B2*Rates", std::nullopt, true, true, false},
        {"a sheet name is kept", formulaReplacer("Data", "Info"), "Data!A1+1", std::nullopt, true, true, false},
        {"a table name is kept", formulaReplacer("Sales", "Deals"), "SUM(Sales[Amount])", std::nullopt, true, true, false},
        {"a quoted sheet name is no hit", formulaReplacer("Data", "Info"), "'Data'!A1", std::nullopt, true, false, false},
        {"a function name stays code", formulaReplacer("SUM", "MAX"), "SUM(A1)", "MAX(A1)", true, false, false},
        {"names may change when asked", formulaReplacer("Rates", "Fees", true), "B2*Rates", "B2*Fees", true, false, false},
        {"a new sheet name must exist", formulaReplacer("Data", "Info", true), "Data!A1+1", "Info!A1+1", false, false, false},
        {"an existing sheet is accepted", formulaReplacer("Data", "Sheet1", true), "Data!A1+1", "Sheet1!A1+1", true, false, false},
        {"a new table name must exist", formulaReplacer("Sales", "Deals", true), "SUM(Sales[Amount])", "SUM(Deals[Amount])", false, false, false},
        {"an unbalanced result is refused", formulaReplacer("(", "x"), "SUM(A1)", "SUMxA1)", false, false, false},
        {"an unbalanced quote is refused", formulaReplacer("&", "\""), "A1&B1", "A1\"B1", false, false, false},
        {"whole cell replaces the whole formula", formulaReplacer("A1+1", "A2", false, false, true), "a1+1", "A2", true, false, false},
        {"whole cell ignores protection", formulaReplacer("Data!A1", "Sheet1!A1", false, false, true), "Data!A1", "Sheet1!A1", true, false, false},
        {"regex per code segment", formulaReplacer("A(\\d)", "B$1", false, true), "A1+\"A2\"", "B1+\"A2\"", true, false, true},
        {"a change of case is a change", formulaReplacer("A1", "a1"), "A1", "a1", true, false, false},
        {"the same formula gives nothing", formulaReplacer("A1", "A1"), "SUM(A1)", std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        const auto result = c.replacer.replaceInFormula(c.formula);
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_EQ(result.valid, c.valid) << c.what;
        EXPECT_EQ(result.nameHit, c.nameHit) << c.what;
        EXPECT_EQ(result.quotedHit, c.quotedHit) << c.what;
    }
}

TEST(TextReplacerTest, TheNameGuardChecksSheetsAndTables) {
    // changeNames is true, so the guard is the only thing between a renamed sheet or table and the
    // result.
    const auto r = formulaReplacer("x", "y", true);
    struct Case {
        std::string formula;
        bool accepted;
    };
    // A reference prefixed by [1] is accepted although Other is not a sheet here. Table names are
    // accepted in any case, as "sales" shows. Brackets inside quotes, in an array constant, with
    // no name before them or after a number are not checked as tables.
    const std::vector<Case> cases = {
        {"Data!A1+'Sheet1'!B2", true},
        {"Missing!A1", false},
        {"'My Sheet'!A1", false},
        {"[1]Other!A1", true},
        {"SUM(Sales[Amount])", true},
        {"SUM(sales[[#This Row],[Amount]])", true},
        {"SUM(Deals[Amount])", false},
        {"\"Deals[x]\"&A1", true},
        {"{1,2}+A1", true},
        {"[Amount]", true},
        {"2[x]", true},
    };
    for (const auto& c : cases) EXPECT_EQ(r.formulaNameGuard(c.formula), c.accepted) << c.formula;
    // Without sheet names every formula passes; without tables no table name does.
    TextReplacer bare(options("x", "y"));
    EXPECT_TRUE(bare.formulaNameGuard("Missing!A1+Deals[x]"));
    bare.sheetNames.insert("data");
    EXPECT_FALSE(bare.formulaNameGuard("Deals[x]"));
}

TEST(TextReplacerTest, SlowFormulaSegmentsAreRecordedByTheirFirstCharacters) {
    // The regex runs on the quoted text as well, so the 60 a's inside the literal reach the
    // deadline.
    auto r = formulaReplacer("(a+)+$", "x", false, true);
    const std::string literal = "\"" + std::string(60, 'a') + "b\"";
    const auto result = r.replaceInFormula("LEN(" + literal + ")");
    EXPECT_FALSE(result.text);
    ASSERT_EQ(r.budget->hidden.size(), 1u);
    // The slow segment is recorded by its first 40 characters, opening quote included: one quote
    // and 39 a's.
    EXPECT_EQ(*r.budget->hidden.begin(), literal.substr(0, 40));
}

TEST(TextReplacerTest, PreviewTruncation) {
    FindPreview p;
    // isTruncated compares totalMatches with the number of matches kept: 2 of 2 is complete, 3 of
    // 2 is cut.
    p.totalMatches = 2;
    p.matches.resize(2);
    EXPECT_FALSE(p.isTruncated());
    p.totalMatches = 3;
    EXPECT_TRUE(p.isTruncated());
}

} // namespace
} // namespace Corvalen

namespace Corvalen {
namespace {

// Formula texts of hostile shape (unclosed quotes and brackets, names, marks, stray bytes): the
// replacer answers without failing, and a formula it changes comes back only from replaceable code.
TEST(TextReplacerTest, ArbitraryFormulaTextsNeverFail) {
    // The pieces include unpaired quotes and brackets, a combining mark and the byte \xFF, which
    // is not valid UTF-8.
    const std::vector<std::string> pieces = {"A1", "a1", "\"", "'", "[", "]", "!", "(", ")", "{", "}", "Data", "Rates",
                                             "Sales", "#", "_", ".", "\xC3\xA9", "e\xCC\x81", "\xFF", "&", ",", " ", "1"};
    // A fixed seed with a linear congruential step makes every run build the same 3000 formulas.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // The replacers cover plain, name-changing, regex, whole-cell and quote-inserting
    // replacements.
    std::vector<TextReplacer> replacers = {formulaReplacer("A1", "B2"), formulaReplacer("a1", "\"", true),
                                           formulaReplacer("Data", "X", true), formulaReplacer("[A-Z]+", "$0$0", false, true),
                                           formulaReplacer("Rates", "Rates2", false, false, true)};
    for (int i = 0; i < 3000; ++i) {
        std::string formula;
        // Each formula has 1 to 12 pieces.
        const auto count = 1 + next() % 12;
        for (std::uint32_t k = 0; k < count; ++k) formula += pieces[next() % pieces.size()];
        for (const auto& r : replacers) {
            const auto result = r.replaceInFormula(formula);
            if (result.text) {
                // A returned text is always a real change, never the input repeated.
                EXPECT_NE(*result.text, formula);
            }
            if (result.text && result.valid) {
                // Any result marked valid must also pass the balance check on its own; the plain
                // replace and the name guard are then run only to show they do not fail.
                EXPECT_TRUE(FormulaRewriter::isBalanced(*result.text)) << *result.text;
            }
            (void)r.replace(formula, true);
            (void)r.formulaNameGuard(formula);
        }
    }
}

} // namespace
} // namespace Corvalen
