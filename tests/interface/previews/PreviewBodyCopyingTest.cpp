// The previews of Merge, Stack, Split and Compare.
#include "PreviewTestSupport.h"

#include "interface/previews/PreviewTexts.h"

namespace Corvalen::Testing {
namespace {

using PreviewBodyCopying = PreviewFixture;

// A warning for a file with its third field left empty. The tests expect it shown as "file:
// message".
ReportNote note(const std::string& file, const std::string& message) {
    return ReportNote{ReportNote::Severity::warning, file, std::nullopt, message};
}

TEST_F(PreviewBodyCopying, MergeNamesTheWorkbookARunWouldReallyWrite) {
    MergePreview preview;
    // The second source's tab is named "Sales (2)" in the output, and rows show that name first.
    preview.sheets = {{"A.xlsx", "Sales", "Sales"}, {"B.xlsx", "Sales", "Sales (2)"}};
    preview.skipped = {{"C.xlsx", {"it is damaged"}}, {"D.xlsx", {"it is empty"}}};
    preview.notes = {note("A.xlsx", "Macros are not copied.")};
    show(Tool::merge, PreviewState::ready(preview));
    // With nothing in the output folder, the summary uses the default workbook name.
    EXPECT_EQ(text("preview.summary"), "2 tabs in Merged.xlsx");
    EXPECT_EQ(rows(), QStringList({"Sales | A.xlsx / Sales", "Sales (2) | B.xlsx / Sales"}));
    EXPECT_TRUE(row(0).bold);
    // Two rows give 62, the same height the row-count test expects for two rows.
    EXPECT_EQ(list()->height(), 62);
    EXPECT_EQ(list()->accessibleName(), "Preview");
    EXPECT_EQ(text("preview.skipped.0"), "Skipped C.xlsx: it is damaged.");
    EXPECT_EQ(text("preview.skipped.1"), "Skipped D.xlsx: it is empty.");
    EXPECT_EQ(tone("preview.skipped.1"), "orange");
    EXPECT_TRUE(labels().contains("A.xlsx: Macros are not copied."));
    screenshot("merge");

    // The name follows the output folder and the settings without a new preview.
    showBody(preview);
    // Existing names match whatever their case: "merged.xlsx" and "MERGED (2).xlsx" are taken, so
    // the next free name is "Merged (3).xlsx".
    outputHolds({"merged.xlsx", "MERGED (2).xlsx"});
    EXPECT_EQ(text("preview.summary"), "2 tabs in Merged (3).xlsx");
    model->updateMerge([](MergeSettings& s) { s.workbookName = "Totals"; });
    EXPECT_EQ(text("preview.summary"), "2 tabs in Totals.xlsx");
    // A name of spaces alone falls back to the default and its numbering.
    model->updateMerge([](MergeSettings& s) { s.workbookName = "   "; });
    EXPECT_EQ(text("preview.summary"), "2 tabs in Merged (3).xlsx");
}

TEST_F(PreviewBodyCopying, EmptyPayloadsShowTheirCountAndAnEmptyList) {
    const std::vector<std::tuple<Tool, PreviewData, QString>> cases = {
        {Tool::merge, MergePreview{}, "0 tabs in Merged.xlsx"},
        {Tool::split, SheetFilesPreview{}, "0 files will be written"},
        {Tool::split, SplitRowsPreview{}, "0 files will be written"},
    };
    // Each case replaces the panel's body with a new preview.
    for (const auto& [tool, data, summary] : cases) {
        show(tool, PreviewState::ready(data));
        EXPECT_EQ(text("preview.summary"), summary);
        ASSERT_TRUE(list());
        EXPECT_EQ(list()->model()->rowCount(), 0);
        // An empty list keeps the height of a one-row list, 36.
        EXPECT_EQ(list()->height(), 36);
    }
}

TEST_F(PreviewBodyCopying, TheListIsAsTallAsItsRowsUpToSeven) {
    // Height grows with the rows and stops at seven: 7 rows and 300 rows both give 190.
    const std::vector<std::pair<int, int>> cases = {{1, 36}, {2, 62}, {6, 166}, {7, 190}, {300, 190}};
    for (const auto& [count, height] : cases) {
        SheetFilesPreview preview;
        for (int i = 0; i < count; ++i) preview.sheets.push_back({"a.xlsx", "S" + std::to_string(i)});
        show(Tool::split, PreviewState::ready(preview));
        EXPECT_EQ(list()->height(), height) << count;
        // Only the height is capped; the model still holds every row.
        EXPECT_EQ(list()->model()->rowCount(), count);
    }
}

TEST_F(PreviewBodyCopying, StackSummarisesColumnsAndSourcesAndListsEachSource) {
    StackPreview preview;
    preview.columns = {"ID", "Name", "Amount"};
    // Each source gives its file, its sheet, its header row, an approximate row count, the columns
    // it adds and the columns it lacks.
    preview.sources = {{"A.xlsx", "Sales", 2, 1500, {"Region"}, {"Phone", "Fax"}}, {"B.xlsx", "Sales", 1, 1, {}, {}}};
    preview.notes = {note("B.xlsx", "Sheet Sales has no header.")};
    show(Tool::merge, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "3 columns from 2 sheets, into Stacked.xlsx");
    EXPECT_EQ(text("preview.columns"), "Columns: ID, Name, Amount");
    // The "adds" and "lacks" parts appear only when the lists are not empty, as in the second row.
    EXPECT_EQ(rows(), QStringList({"A.xlsx / Sales | header row 2, about 1500 rows; adds Region; lacks Phone, Fax",
                                   "B.xlsx / Sales | header row 1, about 1 rows"}));
    // Stack rows are not bold, unlike the first row of Merge.
    EXPECT_FALSE(row(0).bold);
    EXPECT_TRUE(labels().contains("B.xlsx: Sheet Sales has no header."));
    screenshot("stack");
    showBody(preview);
    // "totals.xlsx" is taken, so the renamed stack output becomes "Totals (2).xlsx".
    outputHolds({"totals.xlsx"});
    model->updateMerge([](MergeSettings& s) { s.stackName = "Totals"; });
    EXPECT_EQ(text("preview.summary"), "3 columns from 2 sheets, into Totals (2).xlsx");

    // Without sources: the sentence, an empty list, and the columns line only when there are columns.
    show(Tool::merge, PreviewState::ready(StackPreview{{"ID"}, {}, {}}));
    // With no sources the summary is a sentence rather than counts, while the columns line stays.
    EXPECT_EQ(text("preview.summary"), "No sheet with a header row was found.");
    EXPECT_EQ(text("preview.columns"), "Columns: ID");
    // The empty list keeps the one-row height.
    EXPECT_EQ(list()->height(), 36);
    show(Tool::merge, PreviewState::ready(StackPreview{}));
    // With no columns, the columns line is not there at all.
    EXPECT_FALSE(find("preview.columns"));

    // Many columns: the line keeps every name but shows at most three lines.
    StackPreview wide;
    for (int i = 0; i < 300; ++i) wide.columns.push_back("Column " + std::to_string(i));
    show(Tool::merge, PreviewState::ready(wide));
    screenshot("stack-many-columns");
    auto* columns = find<WrappingText>("preview.columns");
    ASSERT_TRUE(columns);
    // The text keeps the last of the 300 names, even though only three lines are shown.
    EXPECT_TRUE(columns->text().endsWith("Column 299"));
    const int line = columns->fontMetrics().lineSpacing();
    // The height is within 3 pixels of three line spacings.
    EXPECT_GE(columns->height(), 3 * line - 3);
    EXPECT_LE(columns->height(), 3 * line + 3);
}

TEST_F(PreviewBodyCopying, SheetFilesEndInTheirExtensionAndAvoidTakenNames) {
    SheetFilesPreview preview;
    preview.sheets = {{"A.xlsx", "Sales", "A - Sales"}, {"A.xlsx", "Q1.Notes", "A - Q1.Notes"}};
    preview.notes = {ReportNote{ReportNote::Severity::info, "A.xlsx", std::nullopt,
                                "1 hidden sheet will not be written as a file: Archive."}};
    // Two names are taken ignoring case, so "A - Sales" becomes "A - Sales (3)".
    outputHolds({"a - sales.xlsx", "a - sales (2).xlsx"});
    show(Tool::split, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "2 files will be written");
    // "A - Q1.Notes" still gets ".xlsx" appended; its own dot is not taken as an extension.
    EXPECT_EQ(rows(), QStringList({"A - Sales (3).xlsx | from A.xlsx", "A - Q1.Notes.xlsx | from A.xlsx"}));
    // The first row is bold here too.
    EXPECT_TRUE(row(0).bold);
    EXPECT_TRUE(labels().contains("A.xlsx: 1 hidden sheet will not be written as a file: Archive."));
    screenshot("split-sheets");
    // The extension changes the suffix of every row. The taken names end in .xlsx, so the .csv
    // names keep no number.
    preview.extension = "csv";
    show(Tool::convert, PreviewState::ready(preview));
    EXPECT_EQ(rows(), QStringList({"A - Sales.csv | from A.xlsx", "A - Q1.Notes.csv | from A.xlsx"}));
}

TEST_F(PreviewBodyCopying, SplitRowsSaysAtLeastWhenItStoppedAtTheRowLimit) {
    SplitRowsPreview preview;
    preview.groups = {{"sales.xlsx", "North", 1204, "sales - North.xlsx"},
                      {"sales.xlsx", "South", 1, "sales - South.xlsx"}};
    show(Tool::split, PreviewState::ready(preview));
    EXPECT_EQ(text("preview.summary"), "2 files will be written");
    // Counts get a thousands separator, and a count of one reads "row".
    EXPECT_EQ(rows(), QStringList({"sales - North.xlsx | 1,204 rows from sales.xlsx: North",
                                   "sales - South.xlsx | 1 row from sales.xlsx: South"}));
    preview.sampled = true;
    // "sales - north.xlsx" is taken, so the North group's file gets " (2)".
    outputHolds({"sales - north.xlsx"});
    show(Tool::split, PreviewState::ready(preview));
    // A sampled preview adds "At least" and the row limit to the summary, and "at least" to each
    // row.
    EXPECT_EQ(text("preview.summary"),
              "At least 2 files will be written (based on the first 20,000 rows; the run reads every row)");
    EXPECT_EQ(rows(), QStringList({"sales - North (2).xlsx | at least 1,204 rows from sales.xlsx: North",
                                   "sales - South.xlsx | at least 1 row from sales.xlsx: South"}));
    screenshot("split-rows");
}

// Builds one sheet pair with this many value changes, at B2, B3 and on, each changing i to i+1.
CompareResult compareWith(std::size_t differences, bool truncated) {
    CompareResult result;
    SheetComparison pair{"Sales", "Sales"};
    pair.valueChanged = static_cast<std::int64_t>(differences);
    result.sheets = {pair};
    for (std::size_t i = 0; i < differences; ++i)
        result.differences.push_back({"Sales", "B" + std::to_string(i + 2), CellDifference::Kind::valueChanged,
                                      std::to_string(i), std::to_string(i + 1), "", "", ""});
    result.truncated = truncated;
    return result;
}

TEST_F(PreviewBodyCopying, CompareShowsEachPairItsDuplicatesAndTheSheetsOnOneSide) {
    CompareResult result;
    SheetComparison identical{"Jan", "Jan"};
    // A pair with no changes still shows "identical", plus an orange line for its duplicate keys.
    identical.duplicateKeys = 1;
    SheetComparison changed{"Feb", "February"};
    changed.valueChanged = 2;
    changed.added = 1;
    result.sheets = {identical, changed};
    result.onlyInA = {"Old"};
    result.onlyInB = {"New", "Newer"};
    result.differences = {{"Feb", "B2", CellDifference::Kind::valueChanged, "10", "", "", "", ""},
                          {"Feb", "C3", CellDifference::Kind::added, "", "x", "", "", ""},
                          {"Feb", "D4", CellDifference::Kind::typeChanged, "1", "1", "", "", ""}};
    result.notes = {note("b.xlsx", "Formulas were compared by value.")};
    show(Tool::compare, PreviewState::ready(result));
    // Three differences across one sheet pair give "3 differences in 1 sheet".
    EXPECT_EQ(text("preview.summary"), "3 differences in 1 sheet");
    EXPECT_EQ(text("preview.comparison.0"), "Jan: identical");
    EXPECT_EQ(text("preview.duplicates.0"), "1 duplicate keys were matched in order.");
    EXPECT_EQ(tone("preview.duplicates.0"), "orange");
    // Every count is written out, including zeros.
    EXPECT_EQ(text("preview.comparison.1"), "Feb and February: 2 changed, 0 formulas changed, 0 type changed, "
                                            "1 added, 0 removed, 0 rows only in A, 0 rows only in B");
    // A pair with no duplicate keys gets no duplicates line.
    EXPECT_FALSE(find("preview.duplicates.1"));
    EXPECT_EQ(text("preview.onlyInA"), "Only in the first workbook: Old");
    EXPECT_EQ(text("preview.onlyInB"), "Only in the second workbook: New, Newer");
    EXPECT_EQ(tone("preview.onlyInB"), "orange");
    // An empty old or new value is shown as "(empty)".
    EXPECT_EQ(rows(), QStringList({"Feb!B2 | Value changed | 10 | (empty)", "Feb!C3 | Added | (empty) | x",
                                   "Feb!D4 | Type changed | 1 | 1"}));
    // Three listed differences that are not truncated need no hint.
    EXPECT_FALSE(find("preview.hint"));
    EXPECT_TRUE(labels().contains("b.xlsx: Formulas were compared by value."));
    screenshot("compare");

    // A sheet present on only one side, with no differences, still gives "No differences found."
    // and no list.
    CompareResult none;
    none.sheets = {SheetComparison{"S", "S"}};
    none.onlyInA = {"Extra"};
    show(Tool::compare, PreviewState::ready(none));
    EXPECT_EQ(text("preview.summary"), "No differences found.");
    EXPECT_EQ(text("preview.onlyInA"), "Only in the first workbook: Extra");
    EXPECT_FALSE(list());
}

TEST_F(PreviewBodyCopying, CompareListsThreeHundredDifferencesAndSaysWhatTheResultHolds) {
    struct Case {
        std::size_t differences;
        bool truncated;
        int rows;
        QString hint;
    };
    // Up to 300 rows are listed. The hint names the number listed. Its second sentence appears
    // only when the result is not truncated, because only then does the result file hold every
    // difference.
    const std::vector<Case> cases = {
        {300, false, 300, ""},
        {301, false, 300, "The first 300 are listed here. The result file lists them all."},
        {5000, true, 300, "The first 300 are listed here."},
        {3, true, 3, "The first 3 are listed here."},
    };
    for (const Case& c : cases) {
        show(Tool::compare, PreviewState::ready(compareWith(c.differences, c.truncated)));
        EXPECT_EQ(list()->model()->rowCount(), c.rows) << c.differences;
        if (c.hint.isEmpty())
            EXPECT_FALSE(find("preview.hint")) << c.differences;
        else
            EXPECT_EQ(text("preview.hint"), c.hint) << c.differences;
    }
}

TEST_F(PreviewBodyCopying, MoreThanFiftyLinesAreOneLazilyPaintedList) {
    // Fifty lines are views of their own, each identified by its position; more are painted as one
    // list, whatever their number, each line still wrapping in full.
    for (const int count : {50, 51, 2000}) {
        CompareResult result;
        for (int i = 0; i < count; ++i) {
            SheetComparison pair{"Sheet " + std::to_string(i), "Sheet " + std::to_string(i)};
            // Only pair 1 has duplicate keys, so its extra line must come right after it.
            pair.duplicateKeys = i == 1 ? 2 : 0;
            result.sheets.push_back(pair);
        }
        MergePreview merge;
        for (int i = 0; i < count; ++i) merge.skipped.push_back({"file " + std::to_string(i) + ".xls", "it is old"});

        show(Tool::compare, PreviewState::ready(result));
        // The count is taken while the compare body is shown, before the merge preview replaces
        // it.
        const auto widgets = panel->findChildren<QWidget*>().size();
        if (count <= 50) {
            EXPECT_EQ(text("preview.comparison.49"), "Sheet 49: identical");
            EXPECT_EQ(text("preview.duplicates.1"), "2 duplicate keys were matched in order.");
            // Fifty pairs stay separate views, with no combined list.
            EXPECT_FALSE(find("preview.comparisons"));
        } else {
            EXPECT_FALSE(find("preview.comparison.0"));
            auto* lines = find<WrappingLines>("preview.comparisons");
            ASSERT_TRUE(lines);
            // One line per pair plus the duplicates line of pair 1.
            ASSERT_EQ(lines->lines().size(), static_cast<std::size_t>(count + 1));
            EXPECT_EQ(lines->lines()[1].text, "Sheet 1: identical");
            EXPECT_EQ(lines->lines()[2].text, "2 duplicate keys were matched in order.");
            EXPECT_EQ(lines->lines()[2].tone, "orange");
            EXPECT_EQ(lines->lines().back().text, QStringLiteral("Sheet %1: identical").arg(count - 1));
            // The number of views stays under 40 whatever the number of lines.
            EXPECT_LT(widgets, 40);
            // The list's height is at least one line spacing per pair.
            EXPECT_GE(lines->height(), count * lines->fontMetrics().lineSpacing());
            if (count == 51) screenshot("compare-many-sheets");
        }

        show(Tool::merge, PreviewState::ready(merge));
        if (count <= 50) {
            EXPECT_EQ(text("preview.skipped.49"), "Skipped file 49.xls: it is old.");
        } else {
            auto* lines = find<WrappingLines>("preview.skipped");
            ASSERT_TRUE(lines);
            // Skipped files add no extra lines, so there is exactly one line per file.
            ASSERT_EQ(lines->lines().size(), static_cast<std::size_t>(count));
            EXPECT_EQ(lines->lines()[50].text, "Skipped file 50.xls: it is old.");
            EXPECT_EQ(lines->lines()[50].tone, "orange");
            // The merge body also stays under 40 views.
            EXPECT_LT(panel->findChildren<QWidget*>().size(), 40);
        }
    }
}

} // namespace
} // namespace Corvalen::Testing
