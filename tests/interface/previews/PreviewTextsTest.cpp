/*
 * Pins the exact English sentences that the preview text functions build from counts: singular and
 * plural forms, digits grouped by the current locale in some texts and plain in others, "at least"
 * wording when only the first rows were sampled, and how a skipped file's name is joined to its
 * reason. Each test calls the functions directly on hand-made payloads, with no widget or engine
 * involved. The fixture sets US English as the default locale both before and after each test,
 * because one test switches to German and would otherwise change the results of later tests.
 */
#include "interface/previews/PreviewTexts.h"

#include "base/CorvalenError.h"
#include "base/Sentences.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

class PreviewTexts : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Restoring the locale here keeps the German default that one test sets from reaching the
    // tests that run after it.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(PreviewTexts, CopyingSummariesUseTheSingularForOneAndPlainDigits) {
    StackPreview stack;
    stack.columns = {"ID"};
    // The fields of a Source are read by the texts as file, sheet, header row, optional row
    // estimate, added columns and missing columns, as the detail cases below show.
    stack.sources = {StackPreview::Source{"a.xlsx", "S", 1, std::nullopt, {}, {}}};
    EXPECT_EQ(stackSummary(stack, "Stacked.xlsx"), "1 column from 1 sheet, into Stacked.xlsx");
    stack.columns = std::vector<std::string>(1234, "c");
    stack.sources.resize(3);
    // 1234 columns print as "1234" without a grouping separator, unlike the split and clean texts.
    EXPECT_EQ(stackSummary(stack, "Stacked (2).xlsx"), "1234 columns from 3 sheets, into Stacked (2).xlsx");
    stack.sources.clear();
    // With no sources, the summary becomes a fixed sentence whatever the column count.
    EXPECT_EQ(stackSummary(stack, "Stacked.xlsx"), "No sheet with a header row was found.");

    EXPECT_EQ(mergeSummary(1, "Merged.xlsx"), "1 tab in Merged.xlsx");
    EXPECT_EQ(mergeSummary(1200, "Merged.xlsx"), "1200 tabs in Merged.xlsx");
    // Zero takes the plural form, "0 tabs".
    EXPECT_EQ(mergeSummary(0, "Merged.xlsx"), "0 tabs in Merged.xlsx");
    EXPECT_EQ(sheetFilesSummary(0), "0 files will be written");
    EXPECT_EQ(sheetFilesSummary(1), "1 file will be written");
    EXPECT_EQ(sheetFilesSummary(6000), "6000 files will be written");
}

TEST_F(PreviewTexts, StackSourceDetailNamesOnlyWhatTheSourceHas) {
    struct Case {
        StackPreview::Source source;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"f", "s", 2, 1500, {"Region"}, {"Phone", "Fax"}},
         "header row 2, about 1500 rows; adds Region; lacks Phone, Fax"},
        {{"f", "s", 1, std::nullopt, {}, {}}, "header row 1"},
        {{"f", "s", 1, 1, {}, {}}, "header row 1, about 1 rows"},
        {{"f", "s", 12345, -4, {}, {"X"}}, "header row 12345, about 0 rows; lacks X"},
    };
    for (const Case& c : cases) EXPECT_EQ(stackSourceDetail(c.source), c.expected);
    EXPECT_EQ(stackColumnsLine({"ID", "Name", "Amount"}), "Columns: ID, Name, Amount");
}

TEST_F(PreviewTexts, SplitRowsTextsGroupTheirNumbersAndSayAtLeastWhenSampled) {
    EXPECT_EQ(filesToWriteSummary(1, std::nullopt), "1 file will be written");
    EXPECT_EQ(filesToWriteSummary(1500, std::nullopt), "1,500 files will be written");
    // A sampled count gains the "At least" prefix, and the sample size is grouped: 20000 prints as
    // "20,000".
    EXPECT_EQ(filesToWriteSummary(42, 20000),
              "At least 42 files will be written (based on the first 20,000 rows; the run reads every row)");
    EXPECT_EQ(rowCountPhrase(1, false), "1 row");
    EXPECT_EQ(rowCountPhrase(1204, true), "at least 1,204 rows");
    EXPECT_EQ(splitGroupDetail(1204, true, "sales.xlsx", "North"), "at least 1,204 rows from sales.xlsx: North");
    // Under German, grouped numbers use a dot, so 1204 prints as "1.204". mergeSummary still
    // prints plain digits.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(rowCountPhrase(1204, false), "1.204 rows");
    EXPECT_EQ(mergeSummary(1204, "M.xlsx"), "1204 tabs in M.xlsx");
}

TEST_F(PreviewTexts, CompareCountsOnlyPairsWithCountedDifferences) {
    CompareResult result;
    EXPECT_EQ(compareSummary(result), "No differences found.");
    SheetComparison same{"S", "S"};
    same.duplicateKeys = 3; // duplicates alone leave a pair identical
    SheetComparison changed{"Jan", "January"};
    changed.valueChanged = 1;
    result.sheets = {same, changed};
    // Only the changed pair is counted, giving one difference in one sheet; the three duplicate
    // keys of the first pair add nothing.
    EXPECT_EQ(compareSummary(result), "1 difference in 1 sheet");
    SheetComparison more{"B", "B"};
    more.rowsOnlyInA = 1000;
    more.rowsOnlyInB = 1;
    result.sheets.push_back(more);
    // 1 + 1000 + 1 = 1002 differences, over the two pairs that have any.
    EXPECT_EQ(compareSummary(result), "1002 differences in 2 sheets");

    // A pair whose two sheet names are equal is named once. Different names are joined with "and",
    // as in "Jan and January".
    EXPECT_EQ(comparisonLine(same), "S: identical");
    EXPECT_EQ(comparisonLine(changed), "Jan and January: 1 changed, 0 formulas changed, 0 type changed, 0 added, "
                                       "0 removed, 0 rows only in A, 0 rows only in B");
    EXPECT_EQ(comparisonLine(more), "B: 0 changed, 0 formulas changed, 0 type changed, 0 added, 0 removed, "
                                    "1000 rows only in A, 1 rows only in B");
    // The sentence keeps the plural "keys" even for one key, and groups the count: 1234 prints as
    // "1,234".
    EXPECT_EQ(duplicateKeysLine(1), "1 duplicate keys were matched in order.");
    EXPECT_EQ(duplicateKeysLine(1234), "1,234 duplicate keys were matched in order.");
    EXPECT_EQ(onlyInLine(true, {"A", "B"}), "Only in the first workbook: A, B");
    EXPECT_EQ(onlyInLine(false, {"C"}), "Only in the second workbook: C");
}

TEST_F(PreviewTexts, DifferenceHintClaimsTheFullListOnlyWhenTheEngineKeptIt) {
    // No hint is given while the whole list fits: both 0 and 300 give an empty string.
    EXPECT_EQ(differenceListHint(0, false), "");
    EXPECT_EQ(differenceListHint(300, false), "");
    // One difference more than the 300 listed adds the pointer to the result file.
    EXPECT_EQ(differenceListHint(301, false), "The first 300 are listed here. The result file lists them all.");
    // A cut list is not complete in the result file either.
    EXPECT_EQ(differenceListHint(100000, true), "The first 300 are listed here.");
    // A cut list shorter than 300 names its own length, 12, and the result file is not mentioned.
    EXPECT_EQ(differenceListHint(12, true), "The first 12 are listed here.");
}

TEST_F(PreviewTexts, CleanSummaryHasFourForms) {
    struct Case {
        std::int64_t changes;
        std::int64_t sheets;
        std::optional<std::int64_t> sampled;
        std::string expected;
    };
    // Each case picks one of the four forms: no changes or some, each with or without a sample.
    // The sampled no-change sentence says the run checks every row; the sampled change sentence
    // says the run cleans every row.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt, "Nothing to change with these settings."},
        {1, 1, std::nullopt, "1 change in 1 sheet"},
        {1204, 3, std::nullopt, "1,204 changes in 3 sheets"},
        {1500, 1500, std::nullopt, "1,500 changes in 1500 sheets"},
        {0, 0, 20000, "Nothing to change in the first 20,000 rows; the run checks every row."},
        {1, 1, 20000,
         "At least 1 change in at least 1 sheet (based on the first 20,000 rows; the run cleans every row)"},
    };
    // The sheet count is never grouped: 1500 sheets prints as "1500", while 1500 changes print as
    // "1,500".
    for (const Case& c : cases) EXPECT_EQ(cleanSummary(c.changes, c.sheets, c.sampled), c.expected);
}

TEST_F(PreviewTexts, CleanCountsAreSortedByCodePoints) {
    // "\U0001F600" sorts after "\uFFFD" by code point but before it by UTF-16 units.
    const std::map<std::string, std::int64_t> counts = {
        {"trimmed", 340}, {"dates", 12}, {"\U0001F600", 1}, {"\uFFFD", 2}, {"Zeta", 1234}};
    // Keys are ordered by code point, so uppercase "Zeta" comes before lowercase "dates". Entries
    // are joined with a middle dot, and their counts are not grouped.
    EXPECT_EQ(cleanCountsLine(counts),
              "Zeta: 1234 \u00B7 dates: 12 \u00B7 trimmed: 340 \u00B7 \uFFFD: 2 \u00B7 \U0001F600: 1");
    EXPECT_EQ(quotedOrEmpty(""), "(empty)");
    // A single space is not empty, so it is shown in quotes rather than as "(empty)".
    EXPECT_EQ(quotedOrEmpty(" "), "\" \"");
    EXPECT_EQ(valueOrEmpty(""), "(empty)");
}

TEST_F(PreviewTexts, FindSummaryFollowsTheReplacementAndTheSample) {
    struct Case {
        std::int64_t matches;
        std::int64_t cells;
        std::int64_t files;
        bool empty;
        std::optional<std::int64_t> sampled;
        std::string expected;
    };
    // Matches are the occurrences a run replaces; the sentence of an empty replacement counts cells.
    const std::vector<Case> cases = {
        {0, 0, 0, true, std::nullopt, "No matches."},
        {0, 0, 0, false, std::nullopt, "No matches."},
        {0, 0, 0, false, 20000, "No matches in the first 20,000 rows; the run looks at every row."},
        {1, 1, 1, false, std::nullopt, "1 match in 1 file"},
        {2, 1, 1, false, std::nullopt, "2 matches in 1 file"},
        {5321, 4000, 14, false, 20000,
         "At least 5,321 matches in at least 14 files (based on the first 20,000 rows)"},
        {1, 1, 1, true, std::nullopt, "Replacing \"x\" with nothing in 1 cell, in 1 file"},
        {3, 1, 1, true, std::nullopt, "Replacing \"x\" with nothing in 1 cell, in 1 file"},
        {1500, 1200, 2, true, 20000,
         "Replacing \"x\" with nothing in at least 1,200 cells, in at least 2 files (based on the first 20,000 rows)"},
    };
    // For a non-empty replacement, the sentence counts matches: 2 matches in 1 cell read "2
    // matches". For an empty replacement, it counts cells: 3 matches in 1 cell read "1 cell". Only
    // sampled cases add "at least" and the grouped sample size.
    for (const Case& c : cases) EXPECT_EQ(findSummary(c.matches, c.cells, c.files, c.empty, "x", c.sampled), c.expected);
}

TEST_F(PreviewTexts, FindHintStatesALowerBoundWhenOnlyTheFirstRowsWereRead) {
    // Neither number is grouped here. The sampled flag only switches "All" to "At least".
    EXPECT_EQ(findListHint(2000, 5321, false),
              "The first 2000 cells with a match are listed. All 5321 are changed when you run.");
    EXPECT_EQ(findListHint(2000, 5321, true),
              "The first 2000 cells with a match are listed. At least 5321 are changed when you run.");
}

TEST_F(PreviewTexts, CSVTextsNameTheDialectAndCapTheFields) {
    // With no unreadable files, the clause about files that cannot be read is left out.
    EXPECT_EQ(csvSummary(1, 0), "1 file to convert");
    EXPECT_EQ(csvSummary(5, 2), "5 files to convert, 2 cannot be read");
    CSVPreview preview;
    preview.dialect = CSVDialect{';', TextEncoding::utf8BOM};
    preview.totalRows = 48210;
    preview.columns = 12;
    preview.rowsEstimated = true;
    // An estimated row count gains "about" and is grouped; the encoding and the semicolon
    // separator are named in words.
    EXPECT_EQ(csvCaption(preview), "UTF-8 with BOM, semicolon separated, about 48,210 rows, 12 columns");
    preview.dialect = CSVDialect{'#', TextEncoding::macRoman};
    preview.rowsEstimated = false;
    preview.totalRows = 1;
    preview.columns = 1;
    // A separator other than the named ones reads "custom separated", and one row and one column
    // still take the plural.
    EXPECT_EQ(csvCaption(preview), "Mac Roman, custom separated, 1 rows, 1 columns");
    std::vector<std::string> fields;
    for (int i = 1; i <= 12; ++i) fields.push_back(std::to_string(i));
    // Only the first eight of the twelve fields are joined, each separated by two spaces, a bar
    // and two spaces.
    EXPECT_EQ(csvRowLine(fields), "1  |  2  |  3  |  4  |  5  |  6  |  7  |  8");
    EXPECT_EQ(csvRowLine({}), "");
    // The idle sentence names the button that starts the run.
    EXPECT_EQ(idlePreviewSentence("Replace"), "The preview appears here. Nothing is written until you press Replace.");
}

// A skipped file's line names the file once and ends as a sentence.
TEST_F(PreviewTexts, SkippedLinesNameTheirFileOnce) {
    // Each case pairs a file name and a reason with the whole line expected.
    const struct {
        const char* file;
        Sentences::Reason reason;
        const char* line;
    } cases[] = {
        {"a.xlsx", {"it has no worksheets"}, "Skipped a.xlsx: it has no worksheets."},
        {"a.xlsx", CorvalenError::tooLarge("A part is larger than 4 GB.").reasonAbout("a.xlsx"),
         "Skipped a.xlsx: a part is larger than 4 GB."},
        {"b.xlsx", CorvalenError::encrypted("b.xlsx").reasonAbout("b.xlsx"),
         "Skipped: b.xlsx is password protected. Remove the password in Excel and save a copy, then add it again."},
        {"X.xlsx",
         CorvalenError::unsupported("X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here")
             .naming("X.xlsx: xl/workbook.xml")
             .reasonAbout("X.xlsx"),
         "Skipped: X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here."},
        {"part", CorvalenError::tooLarge("A part is larger than 4 GB.").reasonAbout("part"),
         "Skipped part: a part is larger than 4 GB."},
    };
    // When the reason already names the file, as in the password and UTF-16 cases, the line starts
    // "Skipped: " followed by the reason, without naming the file again. Otherwise, the name
    // follows "Skipped", the reason's first letter is lowered, and a final stop is added once.
    for (const auto& c : cases) EXPECT_EQ(skippedLineText(c.file, c.reason), c.line);
}

// A file named like a word of its reason, or whose name holds ". ", a final stop, quotes or
// brackets, is named once before its reason, and the reason keeps its words.
TEST_F(PreviewTexts, SkippedLinesNameEveryFileWhateverItsName) {
    // These names are chosen to look like words from the reasons, or to hold stops, quotes and
    // brackets.
    const std::string names[] = {"matches", "worksheets", "header", "Q1. Sales.xlsx", "Totals.", "x\"y. Z",
                                 "(draft) a.xlsx", "a) b. C"};
    const std::string reasons[] = {"no matches", "it has no worksheets", "there are no rows below the header"};
    // Every name is tried with every reason, 8 × 3 = 24 checks, and each must give the plain form,
    // with the name once and the reason's words unchanged.
    for (const std::string& name : names)
        for (const std::string& reason : reasons)
            EXPECT_EQ(skippedLineText(name, {reason}), "Skipped " + name + ": " + reason + ".");
}

} // namespace
} // namespace Corvalen
