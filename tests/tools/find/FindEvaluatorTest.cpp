/*
 * Exercises FindEvaluator, which decides per cell whether a find-and-replace applies and what the
 * result is, and FindHooks, which applies those decisions to cells and table parts and tallies
 * them. The evaluator helper builds a TextReplacer with two protected names and a sheet name, then
 * an evaluator over a fixed shared-string table and optional table ranges. The Cell builders set
 * the type code, value and formula that the evaluator reads. The tests follow values and formulas,
 * shared-formula masters, table labels, the regex time budget across a first and a second pass,
 * rich text, and how the hooks rewrite, refuse and stop.
 */
#include "tools/find/FindEvaluator.h"
#include "tools/find/FindHooks.h"

#include "package/Cell.h"
#include "workbook/SharedStrings.h"
#include "tools/find/FindFixtures.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using Kind = FindEvaluator::Outcome::Kind;

std::shared_ptr<SharedStringList> strings() {
    auto sst = std::make_shared<SharedStringList>();
    sst->append("Acme Ltd");                                                            // 0
    // The second argument gives the plain text of the rich entry. Index 1 is the only rich item,
    // which the rich-text test relies on.
    sst->append("<si><r><rPr><b/></rPr><t>Acme</t></r><r><t> bold</t></r></si>", "Acme bold"); // 1
    sst->append("Region");                                                              // 2
    sst->append("Total");                                                               // 3
    return sst;
}

using FindTesting::opts;

std::unique_ptr<FindEvaluator> evaluator(const FindOptions& o, std::vector<TableRange> tables = {}) {
    TextReplacer rep(o);
    // The protected-name case below matches "Rates", while the set holds "rates".
    for (const char* name : {"data", "rates"}) rep.protectedNames.insert(name);
    rep.sheetNames.insert("data");
    return std::make_unique<FindEvaluator>(rep, o, strings(), std::move(tables));
}

Cell shared(std::int32_t row, std::int32_t col, int index) {
    Cell c(row, col);
    c.tcode = Cell::typeShared;
    // The value is the index into the shared-string list.
    c.v = std::to_string(index);
    return c;
}

// The type code is left at its default, which the cases treat as a number.
Cell number(std::int32_t row, std::int32_t col, std::string v) {
    Cell c(row, col);
    c.v = v;
    return c;
}

Cell inlineText(std::int32_t row, std::int32_t col, std::string text) {
    Cell c(row, col);
    c.tcode = Cell::typeInlineString;
    c.v = text;
    return c;
}

Cell formula(std::int32_t row, std::int32_t col, std::string text, std::optional<std::string> type = std::nullopt,
             std::optional<std::string> si = std::nullopt, std::optional<std::string> ref = std::nullopt) {
    Cell c(row, col);
    // The stored value "1" lets the tests see whether values are searched alongside the formula.
    c.v = "1";
    CellFormula f;
    f.text = std::move(text);
    f.type = std::move(type);
    f.si = std::move(si);
    f.ref = std::move(ref);
    c.setFormula(f);
    return c;
}

TEST(FindEvaluatorTest, ValueCells) {
    struct Case {
        const char* what;
        FindOptions o;
        Cell cell;
        Kind kind;
        std::string after;
        std::optional<double> number;
    };
    auto numbers = [](std::string f, std::string r) {
        auto o = opts(std::move(f), std::move(r));
        o.includeNumbers = true;
        return o;
    };
    auto noValues = opts("Acme", "X");
    noValues.inValues = false;
    // For example, 2024 with "20" replaced by "x" becomes the text "x24", so no number is
    // reported. "1234.50" is searched as its general text 1234.5, and 1e20 as "1e+20". Replacement
    // results such as inf, 1e999 or nan stay text. A replacement of 32767 characters is accepted,
    // while 32768 is tooLong and reports A1.
    const std::vector<Case> cases = {
        {"shared string", opts("Acme", "Apex"), shared(1, 1, 0), Kind::hit, "Apex Ltd", std::nullopt},
        {"inline string", opts("acme", "Apex"), inlineText(1, 1, "ACME"), Kind::hit, "Apex", std::nullopt},
        {"no match", opts("Zeta", "X"), shared(1, 1, 0), Kind::none, "", std::nullopt},
        {"values not searched", noValues, shared(1, 1, 0), Kind::none, "", std::nullopt},
        {"numbers skipped by default", opts("2024", "2025"), number(1, 1, "2024"), Kind::none, "", std::nullopt},
        {"number to number", numbers("2024", "2025"), number(1, 1, "2024"), Kind::hit, "2025", 2025.0},
        {"number to text", numbers("20", "x"), number(1, 1, "2024"), Kind::hit, "x24", std::nullopt},
        {"number searched as its general text", numbers("1234.5", "7"), number(1, 1, "1234.50"), Kind::hit, "7", 7.0},
        {"large number with exponent", numbers("1e+20", "5"), number(1, 1, "100000000000000000000"), Kind::hit, "5", 5.0},
        {"integral number without a point", numbers("3.0", "x"), number(1, 1, "3"), Kind::none, "", std::nullopt},
        {"infinity stays text", numbers("12", "inf"), number(1, 1, "12"), Kind::hit, "inf", std::nullopt},
        {"overflow stays text", numbers("12", "1e999"), number(1, 1, "12"), Kind::hit, "1e999", std::nullopt},
        {"nan stays text", numbers("12", "nan"), number(1, 1, "12"), Kind::hit, "nan", std::nullopt},
        {"text cell stays text", opts("Acme Ltd", "42"), shared(1, 1, 0), Kind::hit, "42", std::nullopt},
        {"booleans are never searched", opts("TRUE", "x"), [] { Cell c(1, 1); c.tcode = Cell::typeBool; c.v = "1"; return c; }(), Kind::none, "", std::nullopt},
        {"errors are never searched", opts("#N/A", "x"), [] { Cell c(1, 1); c.tcode = Cell::typeError; c.v = "#N/A"; return c; }(), Kind::none, "", std::nullopt},
        {"exactly the text limit", opts("Acme Ltd", std::string(32767, 'x')), shared(1, 1, 0), Kind::hit, std::string(32767, 'x'), std::nullopt},
        {"over the text limit", opts("Acme Ltd", std::string(32768, 'x')), shared(1, 1, 0), Kind::tooLong, "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto e = evaluator(c.o);
        const auto out = e->evaluate(c.cell);
        EXPECT_EQ(out.kind, c.kind) << c.what;
        if (c.kind == Kind::hit) {
            EXPECT_EQ(out.hit.after, c.after) << c.what;
            EXPECT_EQ(out.hit.number, c.number) << c.what;
            // A value hit never carries the formula mark.
            EXPECT_FALSE(out.hit.formula) << c.what;
        }
        if (c.kind == Kind::tooLong) {
            EXPECT_EQ(out.reference, "A1") << c.what;
        }
    }
}

TEST(FindEvaluatorTest, FormulaCells) {
    auto f = [](std::string find, std::string replace, bool inFormulas = true, bool inValues = true) {
        auto o = opts(std::move(find), std::move(replace));
        o.inFormulas = inFormulas;
        o.inValues = inValues;
        return o;
    };
    struct Case {
        const char* what;
        FindOptions o;
        Cell cell;
        Kind kind;
        std::string before, after;
    };
    // Turning formulas off also leaves the stored value unsearched. Replacing "(" makes "SUMxA1)",
    // which is unbalanced and refused. A resulting formula of 8192 characters is accepted and 8193
    // is refused.
    const std::vector<Case> cases = {
        {"formulas not searched, value ignored too", f("1", "2", false), formula(1, 1, "A1+1"), Kind::none, "", ""},
        {"a formula searched without values", f("A1", "B1", true, false), formula(1, 1, "A1+1"), Kind::hit, "A1+1", "B1+1"},
        {"a protected name", f("Rates", "Fees"), formula(1, 1, "B2*Rates"), Kind::protectedName, "", ""},
        {"an unbalanced result", f("(", "x"), formula(1, 1, "SUM(A1)"), Kind::refused, "", ""},
        {"exactly the formula limit", f("A1", "A1" + std::string(8190, ' ')), formula(1, 1, "A1"), Kind::hit, "A1", "A1" + std::string(8190, ' ')},
        {"over the formula limit", f("A1", "A1" + std::string(8191, ' ')), formula(1, 1, "A1"), Kind::refused, "", ""},
    };
    for (const auto& c : cases) {
        auto e = evaluator(c.o);
        const auto out = e->evaluate(c.cell);
        EXPECT_EQ(out.kind, c.kind) << c.what;
        if (c.kind == Kind::hit) {
            EXPECT_TRUE(out.hit.formula) << c.what;
            EXPECT_EQ(out.hit.before, c.before) << c.what;
            EXPECT_EQ(out.hit.after, c.after) << c.what;
        }
        if (c.kind == Kind::refused) {
            EXPECT_EQ(out.reference, "A1") << c.what;
        }
    }
}

TEST(FindEvaluatorTest, SharedFormulaMembersUseTheirMasterMoved) {
    auto o = opts("A2", "C2");
    o.inFormulas = true;
    auto e = evaluator(o);
    // Not seen yet: nothing to search.
    EXPECT_EQ(e->evaluate(formula(3, 2, "", "shared", "0")).kind, Kind::none);
    // The master for group "0" is at row 2, column 2. The member at row 3 is one row lower, so its
    // A1 becomes A2, which the find then turns into C2.
    e->storeMaster("0", 2, 2, "A1+1");
    const auto out = e->evaluate(formula(3, 2, "", "shared", "0"));
    ASSERT_EQ(out.kind, Kind::hit);
    EXPECT_EQ(out.hit.before, "A2+1");
    EXPECT_EQ(out.hit.after, "C2+1");
}

TEST(FindEvaluatorTest, QuotedMatchesAreRecordedOnceWithTheFirstCell) {
    auto o = opts("Acme", "Apex");
    o.inFormulas = true;
    auto e = evaluator(o);
    // Matches inside quoted strings are not replaced but recorded. Evaluating the same cell again
    // adds no second key, and the first cell, row 2 column 3, is C2.
    EXPECT_EQ(e->evaluate(formula(2, 3, "\"Acme\"&A1")).kind, Kind::none);
    EXPECT_EQ(e->evaluate(formula(5, 1, "IF(A1=\"Acme\",1,0)")).kind, Kind::none);
    EXPECT_EQ(e->evaluate(formula(2, 3, "\"Acme\"&A1")).kind, Kind::none);
    EXPECT_EQ(e->quotedKeys.size(), 2u);
    EXPECT_EQ(e->quotedFirst, "C2");
}

TEST(FindEvaluatorTest, TableHeaderAndTotalsLabelsAreKept) {
    TableRange table;
    table.ref = CellRange{1, 1, 10, 3};
    table.headerRows = 1;
    table.totalsRows = 1;
    // Column 1 of the totals row holds a label, so totals text there is kept while column 2 of
    // that row is replaced.
    table.totalsLabelCols = {1};
    auto o = opts("Region", "Area");
    o.inFormulas = true;
    auto e = evaluator(o, {table});
    EXPECT_EQ(e->evaluate(shared(1, 2, 2)).kind, Kind::tableText);
    EXPECT_EQ(e->evaluate(shared(1, 4, 2)).kind, Kind::hit);  // right of the table
    EXPECT_EQ(e->evaluate(shared(5, 2, 2)).kind, Kind::hit);  // a data row
    // A quoted match in a header-row formula is not a hit either.
    EXPECT_EQ(e->evaluate(formula(1, 2, "\"Region\"")).kind, Kind::none);
    auto t = opts("Total", "Sum");
    auto totals = evaluator(t, {table});
    EXPECT_EQ(totals->evaluate(shared(10, 1, 3)).kind, Kind::tableText);
    EXPECT_EQ(totals->evaluate(shared(10, 2, 3)).kind, Kind::hit);
}

TEST(FindEvaluatorTest, ASpentBudgetSkipsTextCellsOfTheFirstPass) {
    auto o = opts("(a+)+$", "x");
    o.regex = true;
    o.includeNumbers = true;
    o.inFormulas = true;
    auto e = evaluator(o);
    // Marks the budget as spent without any real timeout.
    e->rep.budget->timeouts = RegexBudget::maxTimeouts;
    auto out = e->evaluate(inlineText(12, 28, "aaa"));
    EXPECT_EQ(out.kind, Kind::slow);
    // Column 28 is AB, so the reference is AB12. slowCells stays empty because nothing actually
    // timed out.
    EXPECT_EQ(out.reference, "AB12");
    EXPECT_EQ(e->notTested, 1);
    EXPECT_EQ(e->firstSlow, "AB12");
    EXPECT_TRUE(e->slowCells.empty());
    // Numbers and formulas still reach the replacer, which skips them and records their texts.
    EXPECT_EQ(e->evaluate(number(1, 1, "12")).kind, Kind::none);
    EXPECT_EQ(e->evaluate(formula(1, 2, "A1+1")).kind, Kind::none);
    EXPECT_EQ(e->rep.budget->notTested, 2);
    EXPECT_EQ(e->rep.budget->hidden, (std::set<std::string>{"12", "A1+1"}));
    // The second pass tests text cells again, unbudgeted.
    e->secondPass = true;
    out = e->evaluate(inlineText(12, 28, "aaa"));
    EXPECT_EQ(out.kind, Kind::hit);
    EXPECT_EQ(out.hit.after, "x");
}

TEST(FindEvaluatorTest, ATimedOutTextCellStaysSlowInTheSecondPass) {
    auto o = opts("(a+)+$", "x");
    o.regex = true;
    auto e = evaluator(o);
    // Forty a's and a b make the nested pattern backtrack until it times out, which records the
    // cell in slowCells.
    const auto cell = inlineText(2, 1, std::string(40, 'a') + "b");
    EXPECT_EQ(e->evaluate(cell).kind, Kind::slow);
    EXPECT_EQ(e->slowCells.size(), 1u);
    e->secondPass = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e->evaluate(cell).kind, Kind::slow);
    // The second pass answers slow straight from the record, without rerunning the pattern, so the
    // timeout count stays 1.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(e->rep.budget->timeouts, 1);
}

TEST(FindEvaluatorTest, RichText) {
    auto e = evaluator(opts("a", "b"));
    EXPECT_FALSE(e->isRichText(shared(1, 1, 0)));
    EXPECT_TRUE(e->isRichText(shared(1, 1, 1)));
    // An index past the end of the list is not rich.
    EXPECT_FALSE(e->isRichText(shared(1, 1, 99)));
    Cell rich(1, 1);
    rich.tcode = Cell::typeInlineString;
    rich.setInlineRaw("<is><r><t>a</t></r></is>");
    EXPECT_TRUE(e->isRichText(rich));
    EXPECT_FALSE(e->isRichText(inlineText(1, 1, "a")));
}

TEST(FindHooksTest, TheCellHookAppliesEachKindOfMatch) {
    auto o = opts("A1", "B1");
    o.inFormulas = true;
    o.includeNumbers = true;
    auto e = evaluator(o);
    Counter counter;

    // A shared-formula member carrying a ref. After the rewrite it is a plain formula with type,
    // si and ref cleared, no stored value and its cm attribute kept.
    Cell member = formula(3, 1, "A1+1", "shared", "0", "A3:A9");
    member.setExtra({{"cm", "1"}});
    ASSERT_TRUE(FindHooks::rewriteCell(*e, counter, member));
    ASSERT_TRUE(member.formula());
    EXPECT_EQ(member.formula()->text, "B1+1");
    EXPECT_FALSE(member.formula()->type);
    EXPECT_FALSE(member.formula()->si);
    EXPECT_FALSE(member.formula()->ref);
    EXPECT_FALSE(member.v.has_value());
    EXPECT_EQ(member.extra().size(), 1u);

    // An array formula keeps its type and ref, while the stored value and the formula-string type
    // code are cleared.
    Cell array = formula(4, 1, "SUM(A1:A2)", "array", std::nullopt, "D4");
    array.tcode = Cell::typeFormulaString;
    FindHooks::rewriteCell(*e, counter, array);
    EXPECT_EQ(array.formula()->type, "array");
    EXPECT_EQ(array.formula()->ref, "D4");
    EXPECT_FALSE(array.v.has_value());
    EXPECT_EQ(array.tcode, Cell::typeNone);

    auto numbers = opts("20", "30");
    numbers.includeNumbers = true;
    auto ne = evaluator(numbers);
    Cell n = number(5, 1, "2024");
    n.tcode = Cell::typeNumber;
    FindHooks::rewriteCell(*ne, counter, n);
    EXPECT_EQ(n.tcode, Cell::typeNone);
    // 2024 with "20" replaced by "30" gives 3024, and the number type code is reset to none.
    EXPECT_EQ(n.v.view(), "3024");

    auto words = opts("Acme", "Apex");
    auto we = evaluator(words);
    Cell rich(6, 1);
    rich.tcode = Cell::typeInlineString;
    rich.setInlineRaw("<is><r><rPr><b/></rPr><t>Acme</t></r><r><t> Co</t></r></is>");
    FindHooks::rewriteCell(*we, counter, rich);
    EXPECT_FALSE(rich.inlineRaw() && rich.inlineRaw()->find("<r>") != std::string::npos);
    // The rich runs are flattened into one plain new string.
    EXPECT_EQ(rich.newString(), "Apex Co");
    // Four changed cells, two of them formulas and one rich.
    EXPECT_EQ(counter.count, 4);
    EXPECT_EQ(counter.formulas, 2);
    EXPECT_EQ(counter.rich, 1);
}

TEST(FindHooksTest, TheCellHookTalliesWhatItLeavesAlone) {
    auto o = opts("(", "x");
    o.inFormulas = true;
    auto e = evaluator(o);
    Counter counter;
    for (int row = 1; row <= 4; ++row) {
        Cell c = formula(row, 2, "SUM(A1)");
        // A refused formula still returns true and keeps its text.
        EXPECT_TRUE(FindHooks::rewriteCell(*e, counter, c));
        EXPECT_EQ(c.formula()->text, "SUM(A1)");
    }
    EXPECT_EQ(counter.refusedCount, 4);
    // All four refusals are counted, but only the first three references are listed.
    EXPECT_EQ(counter.refused, (std::vector<std::string>{"B1", "B2", "B3"}));
    EXPECT_EQ(counter.count, 0);
}

TEST(FindHooksTest, TheFirstPassStopsAtTheFirstHitOnlyWithoutFormulaSearch) {
    auto e = evaluator(opts("Acme", "Apex"));
    ScanFlags flags;
    // Shared index 2 is "Region", which does not match.
    FindHooks::scanCell(*e, flags, shared(1, 1, 2));
    EXPECT_FALSE(flags.found);
    // Without formula search the first value hit ends the scan by throwing StopScan.
    EXPECT_THROW(FindHooks::scanCell(*e, flags, shared(2, 1, 0)), StopScan);
    EXPECT_TRUE(flags.found);
    EXPECT_FALSE(flags.formulaFound);

    auto o = opts("A1", "B1");
    o.inFormulas = true;
    auto fe = evaluator(o);
    ScanFlags formulaFlags;
    // With formula search on, the scan does not stop at the hit, and both flags are set.
    EXPECT_NO_THROW(FindHooks::scanCell(*fe, formulaFlags, formula(1, 2, "A1*2")));
    EXPECT_TRUE(formulaFlags.found);
    EXPECT_TRUE(formulaFlags.formulaFound);
}

TEST(FindHooksTest, TablePartFormulas) {
    auto o = opts("Price", "Cost");
    o.inFormulas = true;
    o.changeNamesInFormulas = true;
    const TextReplacer rep(o);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string part =
        head + "<x:table xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"T\" "
               "ref=\"A1:B3\"><x:tableColumns count=\"2\"><x:tableColumn id=\"1\" name=\"Price\"/>"
               "<x:tableColumn id=\"2\" name=\"Tax\"><x:calculatedColumnFormula>T[[#This Row],[Price]]*0.2&amp;\"Price\""
               "</x:calculatedColumnFormula><x:totalsRowFormula>SUM(T[Price])</x:totalsRowFormula></x:tableColumn>"
               "</x:tableColumns></x:table>";
    // Column names in brackets and quoted text are kept, so nothing changes.
    EXPECT_FALSE(FindHooks::rewriteTablePart(rep, part));
    auto sum = opts("SUM", "MAX");
    sum.inFormulas = true;
    const auto rewritten = FindHooks::rewriteTablePart(TextReplacer(sum), part);
    ASSERT_TRUE(rewritten);
    // The XML declaration and the column's name attribute come through unchanged.
    EXPECT_TRUE(rewritten->starts_with(head));
    EXPECT_NE(rewritten->find("<x:totalsRowFormula>MAX(T[Price])</x:totalsRowFormula>"), std::string::npos) << *rewritten;
    EXPECT_NE(rewritten->find("name=\"Price\""), std::string::npos);

    // Nothing to change, a refused result, or a part that does not parse: kept as stored.
    EXPECT_FALSE(FindHooks::rewriteTablePart(TextReplacer(opts("Zeta", "Q")), part));
    auto broken = opts("*", "(");
    broken.inFormulas = true;
    EXPECT_FALSE(FindHooks::rewriteTablePart(TextReplacer(broken), part));
    // An unterminated part does not parse and is left as stored.
    EXPECT_FALSE(FindHooks::rewriteTablePart(rep, "<table><calculatedColumnFormula>Price"));

    auto plain = opts("0.2", "0.25");
    const auto changed = FindHooks::rewriteTablePart(TextReplacer(plain), part);
    ASSERT_TRUE(changed);
    // The &amp; entity stays escaped in the rewritten calculated-column formula.
    EXPECT_NE(changed->find("<x:calculatedColumnFormula>T[[#This Row],[Price]]*0.25&amp;\"Price\"</x:calculatedColumnFormula>"),
              std::string::npos)
        << *changed;
}

} // namespace
} // namespace Corvalen

namespace Corvalen {
namespace {

TEST(FindEvaluatorTest, RepeatedSharedStringsKeepTheBudgetsAnswers) {
    auto o = opts("Acme|(a+)+$", "Apex");
    o.regex = true;
    auto e = evaluator(o);
    // Index 0 is "Acme Ltd", which the first alternative matches. The same item in another cell
    // gives the same result.
    EXPECT_EQ(e->evaluate(shared(1, 1, 0)).kind, Kind::hit);
    EXPECT_EQ(e->evaluate(shared(2, 1, 0)).hit.after, "Apex Ltd");
    // Once the budget is spent, the first pass answers a repeated item as untested all the same.
    e->rep.budget->timeouts = RegexBudget::maxTimeouts;
    EXPECT_EQ(e->evaluate(shared(3, 1, 0)).kind, Kind::slow);
    EXPECT_EQ(e->notTested, 1);
    e->secondPass = true;
    // The second pass tests the item again without the budget and finds the hit.
    EXPECT_EQ(e->evaluate(shared(3, 1, 0)).kind, Kind::hit);
}

} // namespace
} // namespace Corvalen
