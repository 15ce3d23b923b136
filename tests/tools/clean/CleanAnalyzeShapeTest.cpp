/*
 * Checks the structural steps of analyze: unmerging and filling merged ranges, fill-down,
 * duplicate rows, empty rows and empty columns. Each test builds a workbook with CleanBook from
 * rows and an optional mergeCells fragment, runs analyze with options and inspects the planned
 * edits, removed rows and columns, missing cells, counts, notes and samples. The helper only()
 * switches off trimming, which is on by default, so that a plan shows just the step under test.
 * Some tests also pass a table list as analyze's second argument.
 */
#include "tools/clean/CleanAnalyzer.h"

#include "base/CorvalenError.h"
#include "tools/clean/CleanBook.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

// Builds the mergeCells XML that goes in a CleanBook spec after the row XML; each ref is a range
// such as "A1:C1".
std::string merges(std::initializer_list<std::string> refs) {
    std::string xml = "<mergeCells>";
    for (const std::string& r : refs) xml += "<mergeCell ref=\"" + r + "\"/>";
    return xml + "</mergeCells>";
}

// Trimming is turned off here because CleanOptions leaves it on.
CleanOptions only() {
    CleanOptions o;
    o.trimSpaces = false;
    return o;
}

} // namespace

TEST(CleanMerges, OneRowRangesAreNotFilledAndNoted) {
    CleanOptions o = only();
    o.unmergeAndFill = true;
    // A one-row merge is unmerged and counted, but its neighbours get no copy of the text and no
    // edit.
    CleanBook one({row(1, {inlineCell("A1", "Title")}), merges({"A1:C1"})});
    CleanPlan plan = one.analyze(o);
    EXPECT_TRUE(plan.edits.empty());
    EXPECT_TRUE(plan.unmerge);
    EXPECT_EQ(plan.counts.at("unmerged"), 1);
    ASSERT_EQ(plan.notes.size(), 1U);
    EXPECT_EQ(plan.notes[0].message, "1 merged range that stretched across one row was unmerged without repeating the "
                                     "text into the cells beside it.");
    CleanBook two({row(1, {inlineCell("A1", "Title"), inlineCell("E1", "Other")}), merges({"A1:C1", "E1:F1"})});
    // The note's wording changes with the count: ranges, were, them.
    EXPECT_EQ(two.analyze(o).notes.at(0).message, "2 merged ranges that stretched across one row were unmerged "
                                                  "without repeating the text into the cells beside them.");
}

TEST(CleanMerges, TallRangesFillEveryOtherCellWithTheTopLeftValueAndStyle) {
    CleanOptions o = only();
    o.unmergeAndFill = true;
    // A2:A4 has its value in A2 with style xfFilled; rows 3 and 4 hold only column B, so A3 and A4
    // are absent. C2:D3 has no top-left value.
    CleanBook book({row(2, {inlineCell("A2", "North", xfFilled)}) + row(3, {inlineCell("B3", "x")}) +
                        row(4, {inlineCell("B4", "y")}),
                    merges({"A2:A4", "C2:D3"})});
    const CleanPlan plan = book.analyze(o);
    // Filled cells copy both the top-left value and its style index, with no number format.
    const Edit north{CellValue::string("North"), std::nullopt, xfFilled};
    EXPECT_EQ(plan.edits.size(), 2U);
    EXPECT_EQ(plan.edits.at(cellKey(3, 1)), north);
    EXPECT_EQ(plan.edits.at(cellKey(4, 1)), north);
    // missing lists the filled cells the sheet did not hold before the fill.
    EXPECT_EQ(plan.missing, (std::vector<CellKey>{cellKey(3, 1), cellKey(4, 1)}));
    EXPECT_EQ(plan.counts.at("unmerged"), 2); // C2:D3 has an empty top-left: counted, nothing filled
    EXPECT_TRUE(plan.unmerge);
    // Merge fills give no samples, unlike fill-down.
    EXPECT_TRUE(plan.samples.empty());

    CleanBook flat({row(2, {inlineCell("A2", "x")})});
    const CleanPlan none = flat.analyze(o);
    EXPECT_FALSE(none.unmerge);
    // With no merges, neither the flag nor the count key is set.
    EXPECT_FALSE(none.counts.contains("unmerged"));
}

TEST(CleanMerges, AHugeRangeFillsOnlyHeldRowsAndStopsAtTheCellBudget) {
    CleanOptions o = only();
    o.unmergeAndFill = true;
    // A range over whole columns A and B, with only rows 1 and 1000 held.
    CleanBook small({row(1, {inlineCell("A1", "v")}) + row(1000, {inlineCell("A1000", "w")}), merges({"A1:B1048576"})});
    const CleanPlan plan = small.analyze(o);
    // A1000's own "w" is also replaced by the top-left "v".
    EXPECT_EQ(plan.edits.size(), 3U); // B1, A1000 and B1000: rows the sheet does not hold get nothing
    std::string rows;
    for (int r = 1; r <= 700; ++r) rows += row(r, {inlineCell("A" + std::to_string(r), "v")});
    // 700 rows by 16384 columns (A to XFD) is 11,468,800 cells, above the 10,000,000 limit, so
    // analyze throws tooLarge.
    CleanBook wide({rows, merges({"A1:XFD700"})});
    try {
        wide.analyze(o);
        FAIL() << "no limit";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::tooLarge);
        // The message names the sheet, Data, that CleanBook builds.
        EXPECT_EQ(e.description(), "The sheet Data has more than 10000000 cells; it is too large for this operation. "
                                   "Split it into smaller sheets or files first.");
    }
}

TEST(CleanMerges, CellsInRowsTheSheetDoesNotHaveAreCountedAsLeftEmpty) {
    struct Case {
        const char* what;
        std::string rows;
        std::string range;
        bool removeEmptyRows;
        std::int64_t unfilled;
    };
    // Cells of a range that fall in rows the sheet lacks are counted in unfilledCells rather than
    // filled.
    const std::string north = row(2, {inlineCell("A2", "North")});
    // Worked counts: A2:B4 with row 4 absent leaves A4 and B4, so 2. A2:A6 holds rows 2 and 5;
    // with removal, rows 3 and 4 inside the sheet go as empty and only row 6 stays unfilled, so 1;
    // without removal, 3. Whole columns: 1,048,576 rows less the 2 held, times 2 columns.
    const std::vector<Case> cases = {
        {"rows 3 and 4 absent", north, "A2:A4", false, 2},
        {"row 3 held, row 4 absent, two columns", north + row(3, {inlineCell("C3", "x")}), "A2:B4", false, 2},
        {"absent rows inside the sheet are removed as empty", north + row(5, {inlineCell("C5", "x")}), "A2:A6", true, 1},
        {"the same rows kept without removal", north + row(5, {inlineCell("C5", "x")}), "A2:A6", false, 3},
        {"every row held", north + row(3, {inlineCell("C3", "x")}), "A2:A3", false, 0},
        {"one row", north, "A2:C2", false, 0},
        {"empty top-left", row(2, {inlineCell("B2", "x")}), "A2:A4", false, 0},
        {"whole columns", row(1, {inlineCell("A1", "v")}) + row(1000, {inlineCell("A1000", "w")}), "A1:B1048576", false,
         (1'048'576 - 2) * 2},
    };
    for (const Case& c : cases) {
        CleanOptions o = only();
        o.unmergeAndFill = true;
        o.removeEmptyRows = c.removeEmptyRows;
        const CleanPlan plan = CleanBook({c.rows, merges({c.range})}).analyze(o);
        EXPECT_EQ(plan.unfilledCells, c.unfilled) << c.what;
        // Every case counts the one range as unmerged, even when nothing is left unfilled.
        EXPECT_EQ(plan.counts.at("unmerged"), 1) << c.what;
    }
}

TEST(CleanFillDown, FillsBlanksInHeldRowsBelowTheFirstValue) {
    CleanOptions o = only();
    o.fillDownColumns = {2};
    // Column B: header in B1, x with style xfFilled in B2, blank cell B3, row 4 absent, row 5
    // without B, y with style 0 in B6, row 7 without B.
    CleanBook book({row(1, {inlineCell("B1", "Head")}) + row(2, {inlineCell("A2", "a"), inlineCell("B2", "x", xfFilled)}) +
                    row(3, {inlineCell("A3", "a"), blankCell("B3")}) + row(5, {inlineCell("A5", "a")}) +
                    row(6, {inlineCell("B6", "y")}) + row(7, {inlineCell("A7", "a")})});
    const CleanPlan plan = book.analyze(o);
    // B3, B5 and B7 are filled. Row 4 is not held, so it gets nothing.
    EXPECT_EQ(plan.counts.at("filled"), 3);
    EXPECT_EQ(plan.edits.at(cellKey(3, 2)), (Edit{CellValue::string("x"), std::nullopt, xfFilled}));
    EXPECT_EQ(plan.edits.at(cellKey(5, 2)), (Edit{CellValue::string("x"), std::nullopt, xfFilled}));
    // A fill takes the style of the cell it copies from, here 0 from B6.
    EXPECT_EQ(plan.edits.at(cellKey(7, 2)), (Edit{CellValue::string("y"), std::nullopt, 0}));
    EXPECT_FALSE(plan.edits.contains(cellKey(4, 2)));
    // B3 existed as a blank cell, so only B5 and B7 are missing.
    EXPECT_EQ(plan.missing, (std::vector<CellKey>{cellKey(5, 2), cellKey(7, 2)}));
    EXPECT_EQ(plan.samples.at(0), (CleanChange{"book.xlsx", "Data", "B3", "fill", "", "x"}));

    CleanOptions bad = only();
    // Column numbers 0, -3 and 20,000 all lie outside 1 to 16384 (A to XFD); none of them fills
    // anything.
    bad.fillDownColumns = {0, -3, 20'000};
    EXPECT_TRUE(book.analyze(bad).edits.empty());
}

TEST(CleanRows, PivotTablesStopEveryRemovalButNotTheValueSteps) {
    CleanOptions o;
    o.removeEmptyRows = true;
    CleanBookSpec spec{row(1, {inlineCell("A1", "H")}) + row(3, {inlineCell("A3", " x ")})};
    // With pivot caches present, no removal step runs, but trimming still does.
    spec.pivotCaches = true;
    const CleanPlan plan = CleanBook(spec).analyze(o);
    EXPECT_TRUE(plan.removedRows.empty());
    EXPECT_FALSE(plan.counts.contains("emptyRows"));
    EXPECT_EQ(plan.counts.at("trimmed"), 1);
    ASSERT_EQ(plan.notes.size(), 1U);
    EXPECT_EQ(plan.notes[0].severity, NoteSeverity::warning);
    EXPECT_TRUE(plan.notes[0].message.starts_with(
        "No rows or columns were removed (duplicates, empty rows, empty columns): this workbook has pivot tables"));
}

TEST(CleanRows, DuplicatesByCaseTable) {
    // Key column A holds a, A, a, then nothing in rows 5 and 6; column B holds 1, 2, 3, 4, 4.
    CleanBook book({row(1, {inlineCell("A1", "K")}) + row(2, {inlineCell("A2", "a"), numberCell("B2", "1")}) +
                    row(3, {inlineCell("A3", "A"), numberCell("B3", "2")}) +
                    row(4, {inlineCell("A4", "a"), numberCell("B4", "3")}) + row(5, {numberCell("B5", "4")}) +
                    row(6, {numberCell("B6", "4")})});
    struct Case { bool caseSensitive; std::vector<std::int64_t> removed; std::vector<std::string> befores; };
    // Ignoring case, rows 3 and 4 repeat row 2's "a"; with case, only row 4 does. Rows 5 and 6
    // have empty keys, which are left to the empty-row step.
    for (const Case& c : std::vector<Case>{{false, {3, 4}, {"A", "a"}}, {true, {4}, {"a"}}}) {
        CleanOptions o = only();
        o.removeDuplicates = true;
        o.duplicateColumns = {1};
        o.caseSensitiveDuplicates = c.caseSensitive;
        const CleanPlan plan = book.analyze(o);
        EXPECT_EQ(plan.removedRows, c.removed);
        EXPECT_EQ(plan.counts.at("duplicates"), static_cast<std::int64_t>(c.removed.size()));
        std::vector<std::string> befores;
        for (const CleanChange& s : plan.samples) {
            befores.push_back(s.before);
            EXPECT_EQ(s.kind, "duplicate");
            EXPECT_EQ(s.after, "removed");
        }
        EXPECT_EQ(befores, c.befores);
        // A duplicate sample names the row, not a cell.
        EXPECT_EQ(plan.samples.at(0).cell, "row " + std::to_string(c.removed[0]));
    }
    CleanOptions all = only();
    all.removeDuplicates = true;
    // With no key columns, whole rows are compared: only row 6 repeats row 5. Its key texts are
    // joined by " | ", and an empty A gives the leading " | 4".
    const CleanPlan whole = book.analyze(all);
    EXPECT_EQ(whole.removedRows, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(whole.samples.at(0).before, " | 4");
}

TEST(CleanRows, DuplicateKeysInAnyColumnOrderSeeThePlannedEdits) {
    // Key columns out of ascending order find their cells by address, not by one sweep of the row;
    // either way a key is the cell's value after the edits planned before the search.
    const std::string head = row(1, {inlineCell("A1", "K"), inlineCell("B1", "V")});
    // Rows 2 and 3 differ only by the trailing space in B2.
    const std::string spaced = head + row(2, {inlineCell("A2", "a"), inlineCell("B2", "x ")}) +
                               row(3, {inlineCell("A3", "a"), inlineCell("B3", "x")});
    const std::string spacedFirst = head + row(2, {inlineCell("A2", "a "), inlineCell("B2", "x")}) +
                                    row(3, {inlineCell("A3", "a"), inlineCell("B3", "x")});
    // B3 is absent here and is only matched once fill-down copies B2.
    const std::string missing = head + row(2, {inlineCell("A2", "a"), inlineCell("B2", "x ")}) +
                                row(3, {inlineCell("A3", "a")});
    // Shared items: 0 is "x " and 1 is " a", both equal to their inline twins once trimmed.
    const std::string shared = head + row(2, {inlineCell("A2", "a"), sharedCell("B2", 0)}) +
                               row(3, {sharedCell("A3", 1), inlineCell("B3", "x")});
    struct Case {
        const char* what;
        std::string rows;
        std::vector<std::int64_t> columns;
        bool trim;
        std::vector<std::int64_t> fillDown;
        std::vector<std::int64_t> removed;
        const char* before; // the first removed row's key texts
    };
    // The before text lists keys in the order of duplicateColumns, repeats included. The untrimmed
    // case finds no duplicate, because "x " and "x" differ.
    const std::vector<Case> cases = {
        {"trimmed, descending", spaced, {2, 1}, true, {}, {3}, "x | a"},
        {"trimmed, ascending", spaced, {1, 2}, true, {}, {3}, "a | x"},
        {"trimmed, one column", spaced, {2}, true, {}, {3}, "x"},
        {"trimmed, a column twice", spaced, {2, 1, 2}, true, {}, {3}, "x | a | x"},
        {"trimmed, every column", spaced, {}, true, {}, {3}, "a | x"},
        {"untrimmed, descending", spaced, {2, 1}, false, {}, {}, ""},
        {"trimmed in the later column, descending", spacedFirst, {2, 1}, true, {}, {3}, "x | a"},
        {"filled into a missing cell, descending", missing, {2, 1}, true, {2}, {3}, "x | a"},
        {"shared strings trimmed, descending", shared, {2, 1}, true, {}, {3}, "x | a"},
    };
    for (const Case& c : cases) {
        CleanBookSpec spec{c.rows};
        spec.sharedItems = {"<t xml:space=\"preserve\">x </t>", "<t xml:space=\"preserve\"> a</t>"};
        CleanOptions o = only();
        o.trimSpaces = c.trim;
        o.removeDuplicates = true;
        o.duplicateColumns = c.columns;
        o.fillDownColumns = c.fillDown;
        const CleanPlan plan = CleanBook(spec).analyze(o);
        EXPECT_EQ(plan.removedRows, c.removed) << c.what;
        const auto counted = plan.counts.find("duplicates");
        EXPECT_EQ(counted == plan.counts.end() ? 0 : counted->second, static_cast<std::int64_t>(c.removed.size()))
            << c.what;
        // No sample is checked when no row is removed.
        if (c.removed.empty() || plan.removedRows.empty()) continue;
        const auto sample = std::find_if(plan.samples.begin(), plan.samples.end(),
                                         [](const CleanChange& change) { return change.kind == "duplicate"; });
        ASSERT_NE(sample, plan.samples.end()) << c.what;
        EXPECT_EQ(sample->before, c.before) << c.what;
    }
}

TEST(CleanRows, EmptyKeyRowsAreLeftToTheEmptyRowStep) {
    // Row 2 holds a styled blank, row 3 a plain blank, row 5 is absent and row 6 holds an empty
    // inline string.
    CleanBook book({row(1, {inlineCell("A1", "H")}) + row(2, {blankCell("A2", xfFilled)}) +
                    row(3, {blankCell("A3")}) + row(4, {inlineCell("A4", "x")}) + row(6, {inlineCell("A6", "")})});
    CleanOptions o = only();
    o.removeDuplicates = true;
    // Empty keys never count as duplicates of each other.
    EXPECT_TRUE(book.analyze(o).removedRows.empty());
    o.removeEmptyRows = true;
    const CleanPlan plan = book.analyze(o);
    // Rows 2, 3 and 5 go; row 6, whose cell holds an empty string, is kept.
    EXPECT_EQ(plan.removedRows, (std::vector<std::int64_t>{2, 3, 5}));
    EXPECT_EQ(plan.counts.at("emptyRows"), 3);
    // The empty-row step adds one summary sample, last, with the count in its after.
    EXPECT_EQ(plan.samples.back(), (CleanChange{"book.xlsx", "Data", "rows", "empty rows", "", "3 removed"}));
}

TEST(CleanRows, EmptyHeaderRowAndTrimmedToNothingRows) {
    // Row 1 is absent; row 3 holds only spaces (trimmed, as trimSpaces is on by default) and row 4
    // a formula with an empty result.
    CleanBook book({row(2, {inlineCell("A2", "x")}) + row(3, {inlineCell("A3", "   ")}) +
                    row(4, {formulaCell("A4", "\"\"", "", true)})});
    CleanOptions o;
    o.removeEmptyRows = true;
    const CleanPlan plan = book.analyze(o);
    // Only the absent row 1 goes; rows 3 and 4 are kept.
    EXPECT_EQ(plan.removedRows, (std::vector<std::int64_t>{1}));
}

TEST(CleanColumns, EmptyColumnsOutsideTablesGo) {
    // B and D hold only blanks (B's styled), F is a blank beyond E, and E's only text is in row 3,
    // which repeats row 2 by column A.
    CleanBook book({row(1, {inlineCell("A1", "A"), inlineCell("C1", "C")}) +
                    row(2, {inlineCell("A2", "x"), blankCell("B2", xfFilled), blankCell("D2"), blankCell("F2")}) +
                    row(3, {inlineCell("A3", "x"), inlineCell("E3", "only in a duplicate")}) +
                    row(4, {inlineCell("A4", "x")})});
    CleanOptions o = only();
    o.removeEmptyColumns = true;
    CleanPlan plan = book.analyze(o);
    EXPECT_EQ(plan.removedCols, (std::vector<std::int64_t>{2, 4, 6}));
    EXPECT_EQ(plan.counts.at("emptyColumns"), 3);
    EXPECT_TRUE(plan.notes.empty());

    // The table covers A1:D4, so B and D stay with a note; F lies outside it and goes.
    plan = book.analyze(o, {TableRange{CellRange(1, 1, 4, 4), 1, 0, {}}});
    EXPECT_EQ(plan.removedCols, (std::vector<std::int64_t>{6}));
    ASSERT_EQ(plan.notes.size(), 1U);
    EXPECT_EQ(plan.notes[0].message, "Empty columns inside a table were kept, because Excel tables need their columns.");

    o.removeDuplicates = true;
    o.duplicateColumns = {1};
    plan = book.analyze(o);
    // Rows 3 and 4 repeat row 2's "x". With row 3 gone, column E has no content left and is
    // removed too.
    EXPECT_EQ(plan.removedRows, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(plan.removedCols, (std::vector<std::int64_t>{2, 4, 5, 6}));
}

TEST(CleanColumns, ASheetWhoseEveryColumnHasContentLosesNone) {
    // The search stops once every column has content: it must not stop before the last column's
    // first content, wherever that lies, nor count a column twice.
    const std::string head = row(1, {inlineCell("A1", "H")});
    // A to C hold only blanks until row 41 gives each its first content.
    std::string lastRowOnly = head;
    for (int r = 2; r <= 40; ++r)
        lastRowOnly += row(r, {blankCell("A" + std::to_string(r)), blankCell("B" + std::to_string(r), xfFilled),
                               blankCell("C" + std::to_string(r))});
    lastRowOnly += row(41, {inlineCell("A41", "a"), inlineCell("B41", "b"), inlineCell("C41", "c")});
    std::string lastColumnLast = head;
    for (int r = 2; r <= 40; ++r)
        lastColumnLast += row(r, {inlineCell("A" + std::to_string(r), "a"), numberCell("B" + std::to_string(r), "1")});
    // C's only content, a 0, is in row 41. D holds a blank in row 42 and, in row 43, a formula
    // with an empty result, and D is kept.
    lastColumnLast += row(41, {numberCell("C41", "0")}) + row(42, {blankCell("D42")});
    lastColumnLast += row(43, {formulaCell("D43", "\"\"", "", true)});
    struct Case {
        const char* what;
        std::string rows;
        std::string merges;
        bool fill;
        std::vector<std::int64_t> removed;
    };
    // In the planned-fills case, the merge A2:C3 fills B and C, and those fills count as content.
    // The last case's styled blank in E42 adds columns D and E, which are removed.
    const std::vector<Case> cases = {
        {"content only in the last row", lastRowOnly, "", false, {}},
        {"the last column's only content last, after columns met many times", lastColumnLast, "", false, {}},
        {"content in the first row only", row(1, {inlineCell("A1", "a"), inlineCell("B1", "b")}) +
                                              row(2, {blankCell("A2"), blankCell("B2")}), "", false, {}},
        {"the last columns' only content planned fills", head + row(2, {inlineCell("A2", "x")}) +
                                                             row(3, {blankCell("C3")}), merges({"A2:C3"}), true, {}},
        {"a column of blanks between two with content", head + row(2, {inlineCell("A2", "x"), blankCell("B2", xfFilled),
                                                                         inlineCell("C2", "y")}), "", false, {2}},
        {"a styled blank widens the sheet only", lastRowOnly + row(42, {blankCell("E42", xfFilled)}), "", false, {4, 5}},
    };
    for (const Case& c : cases) {
        CleanOptions o;
        o.removeEmptyColumns = true;
        o.unmergeAndFill = c.fill;
        // An empty merges string means the sheet has no merged ranges.
        const CleanPlan plan = CleanBook({c.rows, c.merges}).analyze(o);
        EXPECT_EQ(plan.removedCols, c.removed) << c.what;
        EXPECT_EQ(plan.counts.contains("emptyColumns"), !c.removed.empty()) << c.what;
    }
}

TEST(CleanColumns, FilledCellsCountAsContent) {
    // Column B's only content comes from filling the merged range A2:B3, and it is kept.
    CleanBook book({row(1, {inlineCell("A1", "H")}) + row(2, {inlineCell("A2", "x")}) + row(3, {inlineCell("A3", "y")}),
                    merges({"A2:B3"})});
    CleanOptions o = only();
    o.unmergeAndFill = true;
    o.removeEmptyColumns = true;
    EXPECT_TRUE(book.analyze(o).removedCols.empty());
}
