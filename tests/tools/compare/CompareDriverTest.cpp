/*
 * Drives the workbook comparison end to end. Each test writes two small workbooks into a scratch
 * folder, opens them and runs CompareDriver::compareWorkbooks under the fixture's options and run
 * control. It then checks the listed differences, the per-sheet counters, the highlight maps, the
 * notes and the failure messages. compareBooks always writes over a.xlsx and b.xlsx, so one test
 * can call it several times. Options and control keep their changes across those calls unless the
 * test resets them. The last tests load a CompareGrid directly to check row and cell order,
 * repeated cells, the cell limit and widely spaced cells.
 */
#include "tools/compare/CompareDriver.h"

#include "tools/compare/CompareTestBooks.h"

#include "base/CorvalenError.h"
#include "platform/Region.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Corvalen;
using namespace Corvalen::CompareTesting;
using Kind = CellDifference::Kind;

namespace {

namespace fs = std::filesystem;

// Holds the scratch folder plus the options and run control handed to every comparison. Tests
// change options before calling the helpers, and the change stays in force for the rest of that
// test.
class CompareDriverTest : public ::testing::Test {
protected:
    TestSupport::ScratchFolder folder;
    CompareOptions options;
    RunControl control;

    // Writes both sheet lists over a.xlsx and b.xlsx, reopens them and compares them. When rows is
    // set, it limits how many rows of each sheet are read, as the preview test shows. The two
    // flags put each book on the 1904 date system.
    CompareOutcome compareBooks(const std::vector<Sheet>& first, const std::vector<Sheet>& second,
                                std::optional<std::int64_t> rows = std::nullopt, bool first1904 = false,
                                bool second1904 = false) {
        writeBook(folder / "a.xlsx", first, first1904);
        writeBook(folder / "b.xlsx", second, second1904);
        const auto a = SourceWorkbook::open(folder / "a.xlsx");
        const auto b = SourceWorkbook::open(folder / "b.xlsx");
        return CompareDriver::compareWorkbooks(*a, *b, options, control, rows);
    }
    // Both books hold one sheet named S, so the pair is found by name and every difference names
    // sheet S.
    CompareOutcome compareRows(const std::string& first, const std::string& second) {
        return compareBooks({{"S", first}}, {{"S", second}});
    }
    // Returns the description of the CorvalenError the comparison throws, or an empty string when
    // it succeeds. A case that expects success therefore compares against an empty string;
    // exceptions of other types are not caught.
    std::string failure(const std::vector<Sheet>& first, const std::vector<Sheet>& second) {
        try {
            compareBooks(first, second);
        } catch (const CorvalenError& error) {
            return error.description();
        }
        return "";
    }
};

// "cell kind" per listed difference, for compact expectations.
std::vector<std::string> listed(const CompareResult& result) {
    std::vector<std::string> out;
    // Each entry is the cell reference, a space and the kind's raw text, for example "A1 Value
    // changed", in the order of result.differences.
    for (const CellDifference& d : result.differences) out.push_back(d.cell + " " + std::string(rawValue(d.kind)));
    return out;
}

} // namespace

TEST_F(CompareDriverTest, ValuesCompareUnderTheOptions) {
    struct Case {
        const char* what;
        std::string first, second; // the cells of A1
        bool ignoreCase = false, ignoreWhitespace = false, compareFormulas = false;
        double tolerance = 1e-9;
        std::vector<std::string> expected;
    };
    // Each case fills only A1, and expected is empty when the cells count as equal. The tolerance
    // scales with the values' size but never below 1. For example, 100 against 100.5 differ by
    // 0.5, which passes at 0.01 because 0.01 × 100.5 ≈ 1.005. Near zero, 1e-10 against 0 passes at
    // 1e-9 because the scale stays 1. A NaN tolerance allows no gap at all.
    const std::vector<Case> cases = {
        {"a number against the same text", num("A1", "5"), str("A1", "5"), false, false, false, 1e-9, {"A1 Type changed"}},
        {"within the tolerance", num("A1", "1.0000000001"), num("A1", "1"), false, false, false, 1e-9, {}},
        {"the tolerance never scales below 1", num("A1", "0.0000000001"), num("A1", "0"), false, false, false, 1e-9, {}},
        {"beyond the tolerance", num("A1", "1.00001"), num("A1", "1"), false, false, false, 1e-9, {"A1 Value changed"}},
        {"a wider tolerance", num("A1", "100"), num("A1", "100.5"), false, false, false, 0.01, {}},
        {"a not-a-number tolerance counts as 0", num("A1", "1.0000000001"), num("A1", "1"), false, false, false,
         std::nan(""), {"A1 Value changed"}},
        {"letter case counts", str("A1", "abc"), str("A1", "ABC"), false, false, false, 1e-9, {"A1 Value changed"}},
        {"letter case ignored", str("A1", "abc"), str("A1", "ABC"), true, false, false, 1e-9, {}},
        {"letter case ignored by full case folding", str("A1", "stra\xC3\x9F" "e"), str("A1", "STRASSE"), true, false,
         false, 1e-9, {}},
        {"letter case ignored under canonical equivalence", str("A1", "\xC3\x89t\xC3\xA9"), str("A1", "e\xCC\x81T\xC3\x89"),
         true, false, false, 1e-9, {}},
        {"white space counts", str("A1", "a  b"), str("A1", " a b"), false, false, false, 1e-9, {"A1 Value changed"}},
        {"white space ignored", str("A1", "a  b"), str("A1", " a b"), false, true, false, 1e-9, {}},
        {"an empty cell is not a text of spaces", "", str("A1", "   "), false, true, false, 1e-9, {"A1 Added"}},
        {"a value gone", num("A1", "3"), "", false, false, false, 1e-9, {"A1 Removed"}},
        {"canonically equivalent texts", str("A1", "caf\xC3\xA9"), str("A1", "cafe\xCC\x81"), false, false, false,
         1e-9, {}},
        {"Booleans", "<c r=\"A1\" t=\"b\"><v>1</v></c>", "<c r=\"A1\" t=\"b\"><v>0</v></c>", false, false, false, 1e-9,
         {"A1 Value changed"}},
        {"an empty text equals no cell", str("A1", ""), "", false, false, false, 1e-9, {}},
        {"formula texts differing in spaces and case", formula("A1", "SUM(A1, A2)", "3"), formula("A1", "sum(a1,a2)", "3"),
         false, false, true, 1e-9, {}},
        {"a formula against a constant", formula("A1", "1+2", "3"), num("A1", "3"), false, false, true, 1e-9,
         {"A1 Formula changed"}},
        {"formulas are not weighed unless asked", formula("A1", "1+2", "3"), num("A1", "3"), false, false, false, 1e-9, {}},
    };
    // options is reset on each pass so that one case's flags never carry into the next.
    for (const Case& c : cases) {
        options = CompareOptions();
        options.ignoreCase = c.ignoreCase;
        options.ignoreWhitespace = c.ignoreWhitespace;
        options.compareFormulas = c.compareFormulas;
        options.tolerance = c.tolerance;
        // An empty cell string gives an empty row 1, which is how the empty-cell cases leave one
        // side without A1.
        const CompareOutcome outcome = compareRows(row(1, c.first), row(1, c.second));
        EXPECT_EQ(listed(outcome.result), c.expected) << c.what;
    }
}

TEST_F(CompareDriverTest, ADifferenceCarriesBothValuesAndFormulas) {
    options.compareFormulas = true;
    // In the first book B2 holds the formula A2*2 with the cached value 4; in the second it holds
    // the constant 4. C2 differs only in value.
    const CompareOutcome outcome =
        compareRows(row(2, formula("B2", "A2*2", "4") + num("C2", "1")), row(2, num("B2", "4") + num("C2", "2")));
    ASSERT_EQ(outcome.result.differences.size(), 2u);
    const CellDifference& changed = outcome.result.differences[0];
    // With compareFormulas on, a formula against an equal constant is a formulaChanged difference.
    // It keeps both cached values and the first formula, written with a leading =. The last field,
    // the row key, is empty because no key columns are set.
    EXPECT_EQ(changed, (CellDifference{"S", "B2", Kind::formulaChanged, "4", "4", "=A2*2", "", ""}));
    EXPECT_EQ(outcome.result.differences[1], (CellDifference{"S", "C2", Kind::valueChanged, "1", "2", "", "", ""}));
    const SheetComparison& counts = outcome.result.sheets.at(0);
    EXPECT_EQ(counts.formulaChanged, 1);
    EXPECT_EQ(counts.valueChanged, 1);
    // Highlights are looked up by 1-based row and column: (2,2) is B2 and (2,3) is C2. The
    // unchanged D2 has no entry.
    EXPECT_EQ(outcome.highlights.at(0).find(2, 2), Kind::formulaChanged);
    EXPECT_EQ(outcome.highlights.at(0).find(2, 3), Kind::valueChanged);
    EXPECT_EQ(outcome.highlights.at(0).find(2, 4), std::nullopt);
}

TEST_F(CompareDriverTest, SheetsPairByNameIgnoringCase) {
    const CompareOutcome outcome = compareBooks({{"Data", ""}, {"Old", ""}, {"Both", ""}},
                                                {{"Both", ""}, {"New", ""}, {"data", ""}});
    // Data pairs with data despite the case, and Both pairs with Both. Pairs follow the first
    // book's sheet order, so Data comes first although data is last in the second book.
    ASSERT_EQ(outcome.pairs.size(), 2u);
    EXPECT_EQ(outcome.pairs[0].first.name, "Data");
    EXPECT_EQ(outcome.pairs[0].second.name, "data");
    EXPECT_EQ(outcome.pairs[1].second.name, "Both");
    EXPECT_EQ(outcome.result.onlyInA, std::vector<std::string>{"Old"});
    EXPECT_EQ(outcome.result.onlyInB, std::vector<std::string>{"New"});
    // A pair whose names differ in case shows both names joined by " / "; a pair with equal names
    // shows one.
    EXPECT_EQ(outcome.result.summaryText(),
              "Compared a.xlsx with b.xlsx\n  Data / data: identical\n  Both: identical\n"
              "  sheet only in the first file: Old\n  sheet only in the second file: New\n");
}

TEST_F(CompareDriverTest, SheetChoicesThatFindNothingFail) {
    const std::string none = "The two workbooks have no sheet name in common. Choose the sheets to compare.";
    // With no sheet name in common and no chosen pairs, the comparison fails instead of comparing
    // nothing.
    EXPECT_EQ(failure({{"One", ""}}, {{"Two", ""}}), none);
    // An engaged but empty pair list fails the same way even though both books have a sheet One,
    // so an empty choice is not treated as no choice.
    options.pairs = std::vector<std::pair<std::string, std::string>>{};
    EXPECT_EQ(failure({{"One", ""}}, {{"One", ""}}), none);
    options.pairs = std::vector<std::pair<std::string, std::string>>{{"One", "Tow"}};
    EXPECT_EQ(failure({{"One", ""}}, {{"Two", ""}}), "The sheet One or Tow does not exist.");
    // Chosen sheet names must match exactly: "one" does not find One, unlike the automatic pairing
    // by name.
    options.pairs = std::vector<std::pair<std::string, std::string>>{{"one", "Two"}};
    EXPECT_EQ(failure({{"One", ""}}, {{"Two", ""}}), "The sheet one or Two does not exist.");
    options.pairs = std::vector<std::pair<std::string, std::string>>{{"One", "Two"}};
    // A pair naming two existing sheets succeeds, so failure returns the empty string.
    EXPECT_EQ(failure({{"One", ""}}, {{"Two", ""}}), "");
}

TEST_F(CompareDriverTest, RowsByPositionShowInsertedAndExtraRowsCellByCell) {
    const std::string a = row(1, str("A1", "x")) + row(2, str("A2", "y"));
    const std::string b = row(1, str("A1", "new")) + row(2, str("A2", "x")) + row(3, str("A3", "y"));
    const CompareOutcome outcome = compareRows(a, b);
    // Without key columns, rows are matched by position, so a row inserted at the top shifts every
    // later row. A1 and A2 show as changed and A3 as added cell by cell, while rowsOnlyInB stays
    // 0.
    EXPECT_EQ(listed(outcome.result), (std::vector<std::string>{"A1 Value changed", "A2 Value changed", "A3 Added"}));
    EXPECT_EQ(outcome.result.sheets[0].rowsOnlyInB, 0);
    EXPECT_EQ(outcome.result.sheets[0].added, 1);
}

TEST_F(CompareDriverTest, RowsByKeyPairOccurrencesInOrder) {
    options.keyColumns = {1};
    // The key k three times in the first sheet and twice in the second; m only in the first, n
    // only in the second; z moved.
    const std::string a = row(1, str("A1", "Key") + str("B1", "Value")) + row(2, str("A2", "k") + num("B2", "1")) +
                          row(3, str("A3", "z") + num("B3", "9")) + row(4, str("A4", "k") + num("B4", "2")) +
                          row(5, str("A5", "m") + num("B5", "5") + "<c r=\"C5\" s=\"3\"/>") +
                          row(6, str("A6", "k") + num("B6", "3"));
    const std::string b = row(1, str("A1", "Key") + str("B1", "Value")) + row(2, str("A2", "z") + num("B2", "9")) +
                          row(3, str("A3", "k") + num("B3", "1")) + row(4, str("A4", "n") + num("B4", "7")) +
                          row(5, str("A5", "k") + num("B5", "20"));
    // Occurrences of a repeated key pair in order: the first k (1) with the other book's first k
    // (1), and the second k (2) with the second k (20). The third k (3) has no partner. The moved
    // z rows still match, so the only value change is in the row holding 20.
    const CompareOutcome outcome = compareRows(a, b);
    const SheetComparison& counts = outcome.result.sheets.at(0);
    // 2 matches the two repeats of k in the first sheet, and the note below names a.xlsx.
    EXPECT_EQ(counts.duplicateKeys, 2);
    EXPECT_EQ(counts.rowsOnlyInA, 2); // the third k and m
    EXPECT_EQ(counts.rowsOnlyInB, 1);
    EXPECT_EQ(counts.valueChanged, 1);
    // The total adds rowsOnlyInA, rowsOnlyInB and valueChanged, 2 + 1 + 1 = 4. An unmatched row
    // counts once although each of its cells is listed.
    EXPECT_EQ(outcome.result.differenceCount(), 4);
    // Changed and added cells are named by their place in the second book, such as B5 for the k
    // row holding 20, and removed cells by their place in the first. The styled but empty C5 of
    // row m is not listed, so only cells with values are removed.
    const std::vector<CellDifference> expected = {
        {"S", "B5", Kind::valueChanged, "2", "20", "", "", "k"},
        {"S", "A5", Kind::removed, "m", "", "", "", "m"},
        {"S", "B5", Kind::removed, "5", "", "", "", "m"},
        {"S", "A6", Kind::removed, "k", "", "", "", "k"},
        {"S", "B6", Kind::removed, "3", "", "", "", "k"},
        {"S", "A4", Kind::added, "", "n", "", "", "n"},
        {"S", "B4", Kind::added, "", "7", "", "", "n"},
    };
    EXPECT_EQ(outcome.result.differences, expected);
    // Only the three cells in the second book are highlighted: the changed B5 and the added A4 and
    // B4. The removed rows add no highlight.
    EXPECT_EQ(outcome.highlights[0].find(5, 2), Kind::valueChanged);
    EXPECT_EQ(outcome.highlights[0].find(4, 1), Kind::added);
    EXPECT_EQ(outcome.highlights[0].find(4, 2), Kind::added);
    EXPECT_EQ(outcome.highlights[0].size(), 3u);
    ASSERT_EQ(outcome.result.notes.size(), 1u);
    EXPECT_EQ(outcome.result.notes[0],
              (ReportNote{ReportNote::Severity::warning, "a.xlsx", "S",
                          "2 row(s) share a key with an earlier row; duplicates were matched in order."}));
}

TEST_F(CompareDriverTest, WithoutHeaderRowsEveryRowIsMatchedByKey) {
    options.keyColumns = {1};
    options.headerRows = 0;
    const CompareOutcome outcome = compareRows(row(1, str("A1", "a")) + row(2, str("A2", "b")),
                                               row(1, str("A1", "b")) + row(2, str("A2", "a")));
    // With no header rows, row 1 is data too, so the keys a and b pair across positions and the
    // sheet is identical.
    EXPECT_TRUE(outcome.result.sheets.at(0).isIdentical());
    options.headerRows = 1;
    const CompareOutcome headed = compareRows(row(1, str("A1", "a")) + row(2, str("A2", "b")),
                                              row(1, str("A1", "b")) + row(2, str("A2", "a")));
    // With one header row, row 1 is compared by position, a against b, giving one value change.
    // Only row 2 is matched by key, and there a and b find no partner on either side.
    EXPECT_EQ(headed.result.sheets.at(0).valueChanged, 1);
    EXPECT_EQ(headed.result.sheets.at(0).rowsOnlyInA, 1);
    EXPECT_EQ(headed.result.sheets.at(0).rowsOnlyInB, 1);
}

TEST_F(CompareDriverTest, KeysFollowTheCaseAndSpaceOptions) {
    options.keyColumns = {1, 2};
    options.ignoreCase = true;
    options.ignoreWhitespace = true;
    const CompareOutcome outcome = compareRows(row(2, str("A2", "Smith") + str("B2", "Anna") + num("C2", "1")),
                                               row(2, str("A2", "smith ") + str("B2", "anna") + num("C2", "2")));
    // Both key columns are normalised by both options, so Smith/Anna pairs with "smith "/anna.
    EXPECT_EQ(outcome.result.sheets.at(0).rowsOnlyInA, 0);
    ASSERT_EQ(outcome.result.differences.size(), 1u);
    // The row key is shown as the normalised key parts joined by " | ".
    EXPECT_EQ(outcome.result.differences[0].rowKey, "smith | anna");
    EXPECT_EQ(outcome.result.differences[0].cell, "C2");
}

TEST_F(CompareDriverTest, EachKeyOptionActsAlone) {
    // Each option on its own, so that one option's rule cannot pass for the other's.
    struct Case {
        bool ignoreCase, ignoreWhitespace;
        std::string first, second;
        bool paired;
    };
    const std::vector<Case> cases = {
        {true, false, "abc", "ABC", true},       {true, false, "Smith", "Smith ", false},
        {false, true, "Smith", "Smith ", true},  {false, true, "abc", "ABC", false},
        {false, false, "abc", "ABC", false},     {false, false, "Smith", "Smith ", false},
    };
    options.keyColumns = {1};
    // keyColumns is set once; the two flags are set on each pass. A case counts as paired when
    // both rowsOnly counters are 0, and as unpaired when each is 1.
    for (const Case& c : cases) {
        options.ignoreCase = c.ignoreCase;
        options.ignoreWhitespace = c.ignoreWhitespace;
        const CompareOutcome outcome = compareRows(row(2, str("A2", c.first) + num("C2", "1")),
                                                   row(2, str("A2", c.second) + num("C2", "1")));
        const SheetComparison& counts = outcome.result.sheets.at(0);
        const std::string label = "\"" + c.first + "\"/\"" + c.second + "\" case " + std::to_string(c.ignoreCase) +
                                  " space " + std::to_string(c.ignoreWhitespace);
        EXPECT_EQ(counts.rowsOnlyInA, c.paired ? 0 : 1) << label;
        EXPECT_EQ(counts.rowsOnlyInB, c.paired ? 0 : 1) << label;
    }
}

TEST_F(CompareDriverTest, DatesOfTheOtherDateSystemAreMovedBeforeComparing) {
    // 45000 in the 1900 system is 2023-03-15; the 1904 system counts that day as 43538.
    const std::string first = row(1, num("A1", "43538", 1) + num("B1", "43538", 1) + num("C1", "0.5", 2) +
                                         num("D1", "43538"));
    const std::string second = row(1, num("A1", "45000", 1) + num("B1", "45001", 1) + num("C1", "0.5", 2) +
                                          num("D1", "43538"));
    const CompareOutcome outcome = compareBooks({{"S", first}}, {{"S", second}}, std::nullopt, true, false);
    ASSERT_EQ(outcome.result.differences.size(), 1u);
    // Both values are shown as dates because the cells carry date formats, and both are shown
    // after the shift.
    EXPECT_EQ(outcome.result.differences[0], (CellDifference{"S", "B1", Kind::valueChanged, "2023-03-15",
                                                             "2023-03-16", "", "", ""}));
    ASSERT_EQ(outcome.result.notes.size(), 1u);
    EXPECT_EQ(outcome.result.notes[0].message,
              "The two files use different date systems (1900 and 1904). Dates in the first file were moved by 1,462 "
              "days before comparing, so equal dates show as equal.");
    EXPECT_EQ(outcome.result.notes[0].file, "b.xlsx");

    // Two books on the same date system need no shift, so no note is made.
    const CompareOutcome alike = compareBooks({{"S", first}}, {{"S", first}}, std::nullopt, true, true);
    EXPECT_TRUE(alike.result.notes.empty());
    EXPECT_TRUE(alike.result.differences.empty());
}

TEST_F(CompareDriverTest, TheListIsCutButCountsAndHighlightsStayComplete) {
    // 100,001 changed cells, one more than the list holds.
    const int cells = 100'001;
    std::string a, b;
    for (int r = 1; r <= cells; ++r) {
        a += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
        b += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>2</v></c></row>";
    }
    const CompareOutcome outcome = compareRows(a, b);
    // The list stops at A100000 and is flagged as truncated. The counter and the highlights still
    // include A100001.
    EXPECT_EQ(outcome.result.differences.size(), 100'000u);
    EXPECT_EQ(outcome.result.differences.back().cell, "A100000");
    EXPECT_TRUE(outcome.result.truncated);
    EXPECT_EQ(outcome.result.sheets[0].valueChanged, cells);
    EXPECT_EQ(outcome.highlights[0].size(), static_cast<std::size_t>(cells));
    EXPECT_EQ(outcome.highlights[0].find(cells, 1), Kind::valueChanged);
    ASSERT_EQ(outcome.result.notes.size(), 1u);
    EXPECT_EQ(outcome.result.notes[0].message,
              "More than 100000 differences: the list was cut. The highlights in the copy are complete.");
}

TEST_F(CompareDriverTest, APreviewSaysWhenItSampled) {
    std::string rows;
    for (int r = 1; r <= 10; ++r) rows += row(r, num("A" + std::to_string(r), std::to_string(r)));
    // A limit of 10 on 10-row sheets reads every row, so sampledRows stays unset and no note is
    // added.
    const CompareOutcome whole = compareBooks({{"S", rows}}, {{"S", rows}}, 10);
    EXPECT_FALSE(whole.result.sampledRows);
    EXPECT_TRUE(whole.result.notes.empty());
    // With a limit of 5, the first sheet's rows 1 to 5 are read. The second sheet holds only A1 =
    // 1, so A2 to A5 show as removed, 4 cells.
    const CompareOutcome cut = compareBooks({{"S", rows}}, {{"S", row(1, num("A1", "1"))}}, 5);
    EXPECT_EQ(cut.result.sampledRows, 5);
    // Only the first five rows of the first sheet were read.
    EXPECT_EQ(cut.result.sheets[0].removed, 4);
    ASSERT_EQ(cut.result.notes.size(), 1u);
    EXPECT_EQ(cut.result.notes[0],
              (ReportNote{ReportNote::Severity::info, "Preview", std::nullopt,
                          "Based on the first 5 rows of each sheet. Rows past that point are not compared here, so "
                          "with key columns a row can show as missing only because it lies beyond the sample; the run "
                          "compares every row."}));
    // groupedIntegerOf uses the region's grouping separator; the C region groups with commas, as
    // en_US does.
    EXPECT_EQ(Region::groupedIntegerOf(20000, "en_US"), "20,000");
    EXPECT_EQ(Region::groupedIntegerOf(20000, "C"), "20,000");
    EXPECT_EQ(Region::groupedIntegerOf(20000, "de_DE"), "20.000");
}

TEST_F(CompareDriverTest, CancellingStopsTheComparison) {
    // An isCancelled that returns true at once makes the comparison throw.
    control.isCancelled = [] { return true; };
    EXPECT_THROW(compareRows(row(1, num("A1", "1")), row(1, num("A1", "1"))), CorvalenError);
}

TEST(CompareGridTest, RowsAndCellsComeInOrderWhateverTheFileSays) {
    TestSupport::ScratchFolder folder;
    // Row 3 appears twice and out of order, and its first element lists B3 before A3.
    writeBook(folder / "a.xlsx", {{"S", row(3, num("B3", "2") + num("A3", "1")) + row(1, num("C1", "5")) +
                                            row(3, num("A3", "9") + num("D3", "4"))}});
    const auto book = SourceWorkbook::open(folder / "a.xlsx");
    // 100 is the cell limit, as the next test shows, and nullopt reads every row.
    const CompareGrid grid = CompareGrid::load(*book, book->worksheets().at(0), 100, std::nullopt);
    // Rows are sorted, and both row 3 elements merge into one entry.
    EXPECT_EQ(grid.rows, (std::vector<std::int32_t>{1, 3}));
    std::vector<std::pair<std::int32_t, double>> third;
    // rowCells takes an index into grid.rows, so index 1 picks row 3.
    for (const CompareCell& cell : grid.rowCells(1)) third.emplace_back(cell.col, cell.number);
    // The first A3 is kept.
    EXPECT_EQ(third, (std::vector<std::pair<std::int32_t, double>>{{1, 1}, {2, 2}, {4, 4}}));
    // maxRow and maxCol come from the largest row and column seen, here row 3 and column D.
    EXPECT_EQ(grid.maxRow, 3);
    EXPECT_EQ(grid.maxCol, 4);
}

TEST(CompareGridTest, ASheetOverTheCellLimitIsRefused) {
    TestSupport::ScratchFolder folder;
    writeBook(folder / "a.xlsx", {{"Big", row(1, num("A1", "1") + num("B1", "2") + num("C1", "3"))}});
    const auto book = SourceWorkbook::open(folder / "a.xlsx");
    try {
        // Three cells against a limit of 2 make load throw a tooLarge error that names the sheet.
        CompareGrid::load(*book, book->worksheets().at(0), 2, std::nullopt);
        FAIL() << "loaded";
    } catch (const CorvalenError& error) {
        EXPECT_EQ(error.kind(), CorvalenError::Kind::tooLarge);
        EXPECT_EQ(error.description(), "The sheet Big has more than 2 cells; it is too large for this operation. "
                                       "Split it into smaller sheets or files first.");
    }
}

TEST_F(CompareDriverTest, FarApartCellsAreComparedWithoutWalkingTheEmptyGrid) {
    // Walking every row and column between these would take some 17 billion steps.
    const std::string a = row(1, num("A1", "1")) + row(1048576, num("XFD1048576", "2"));
    const std::string b = row(1, num("A1", "1")) + row(1048576, num("XFD1048576", "3") + num("XFC1048576", "4"));
    const CompareOutcome outcome = compareRows(a, b);
    // XFC1048576 is listed before XFD1048576 because cells within a row are listed by column.
    EXPECT_EQ(listed(outcome.result), (std::vector<std::string>{"XFC1048576 Added", "XFD1048576 Value changed"}));
    EXPECT_EQ(outcome.highlights[0].find(1048576, 16384), Kind::valueChanged);
    EXPECT_EQ(outcome.highlights[0].find(1048576, 16383), Kind::added);
}
