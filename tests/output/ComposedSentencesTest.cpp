// The sentences that wrap another, read whole as the user sees them: each wrapper with a plain
// clause, a clause that ends in a stop, a sentence with its own capital and advice, a sentence
// that names the file, and one that begins with a name.
#include "base/CorvalenError.h"
#include "output/OperationReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;

namespace {

const std::string pathTooLong =
    "The folder path is too long to save files into. Choose a folder closer to the top of the disk.";
const std::string textFileReason = " is a text file. Stack works on workbooks: convert it to .xlsx first (Convert "
                                   "tool, CSV to XLSX), then stack the results";

} // namespace

TEST(ComposedSentences, ErrorsWrappingAReason) {
    struct Case {
        CorvalenError error;
        std::string sentence;
    } cases[] = {
        {CorvalenError::cannotWrite("the disk is full"),
         "The result could not be saved: the disk is full. Choose another output folder."},
        {CorvalenError::cannotWrite("the disk is full."),
         "The result could not be saved: the disk is full. Choose another output folder."},
        // The reason's own advice replaces the general one.
        {CorvalenError::cannotWrite(pathTooLong),
         "The result could not be saved: the folder path is too long to save files into. Choose a folder closer to "
         "the top of the disk."},
        {CorvalenError::cannotWrite("\"Q3. Final\" is not a folder"),
         "The result could not be saved: \"Q3. Final\" is not a folder. Choose another output folder."},
        {CorvalenError::cannotWrite("Excel holds the file open"),
         "The result could not be saved: Excel holds the file open. Choose another output folder."},
        {CorvalenError::cannotWrite("CSV files cannot hold it"),
         "The result could not be saved: CSV files cannot hold it. Choose another output folder."},
        // No reason: the sentence ends before the advice instead of ": .".
        {CorvalenError::cannotWrite(""), "The result could not be saved. Choose another output folder."},
        {CorvalenError::cannotOpen("Q3.xlsx", "it is not a regular file."),
         "Corvalen could not read Q3.xlsx: it is not a regular file."},
        {CorvalenError::cannotOpen("Q3.xlsx", "It could not be read as UTF-16 text"),
         "Corvalen could not read Q3.xlsx: it could not be read as UTF-16 text."},
        {CorvalenError::corrupt("Q3.xlsx", "The XML ends early."),
         "Q3.xlsx looks damaged (the XML ends early). Open it in Excel and save a copy, then add it again."},
        {CorvalenError::corrupt("Q3.xlsx", "Excel's lock part is damaged"),
         "Q3.xlsx looks damaged (Excel's lock part is damaged). Open it in Excel and save a copy, then add it "
         "again."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.sentence);
}

TEST(ComposedSentences, MissingFileAdviceNamesWhatLinuxHas) {
    const std::string sentence = CorvalenError::cannotOpen("Q3.xlsx").description();
    EXPECT_EQ(sentence, "Corvalen could not read Q3.xlsx. Check that the file still exists and that you can open it "
                        "in your file manager. If it is in a network or synced folder, check that the folder is "
                        "mounted and the file has finished downloading.");
}

TEST(ComposedSentences, RunsThatWroteNothingNameEachFileOnce) {
    using Skipped = std::vector<OperationReport::SkippedInput>;
    struct Case {
        const char* head;
        SkippedListing listing;
        Skipped skipped;
        std::string sentence;
    } cases[] = {
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {{"a.csv", "a.csv" + textFileReason}, {"b.TXT", "b.TXT" + textFileReason}},
         "Nothing could be stacked. a.csv" + textFileReason + ". b.TXT" + textFileReason + "."},
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {{"X.xlsx", CorvalenError::unsupported("X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here.")
                         .description()}},
         "Nothing could be stacked. X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here."},
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {{"a.xlsx", "The sheet is empty."}, {"b.xlsx", "it has no worksheets"}},
         "Nothing could be stacked. a.xlsx: the sheet is empty. b.xlsx: it has no worksheets."},
        // A name with a space begins the reason: it keeps its capital.
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {{"Budget 2024.xlsx", CorvalenError::notAWorkbook("Budget 2024.xlsx").description()}},
         "Nothing could be stacked. Budget 2024.xlsx is not an Excel workbook (.xlsx or .xlsm)."},
        {"None of the files could be read:",
         SkippedListing::brackets,
         {{"a.xlsx", "it has no worksheets"}, {"b.xlsx", "all its sheets are hidden"}},
         "None of the files could be read: a.xlsx (it has no worksheets). b.xlsx (all its sheets are hidden)."},
        {"None of the files could be read:",
         SkippedListing::brackets,
         {{"missing.xlsx", CorvalenError::cannotOpen("missing.xlsx", "the file or folder no longer exists").description()}},
         "None of the files could be read: Corvalen could not read missing.xlsx: the file or folder no longer exists."},
        {"None of the files could be read:",
         SkippedListing::brackets,
         {{"data.csv", "data.csv is empty: there is nothing in it to convert"}},
         "None of the files could be read: data.csv is empty: there is nothing in it to convert."},
        // Another file's name inside the reason is not this file's.
        {"Nothing was converted.",
         SkippedListing::brackets,
         {{"a.xlsx", "The copy aa.xlsx is open."}},
         "Nothing was converted. a.xlsx (the copy aa.xlsx is open)."},
        {"Nothing was split.",
         SkippedListing::brackets,
         {{"old.xls", CorvalenError::legacyXls("old.xls").description()}, {"b.xlsx", "it has no worksheet"}},
         "Nothing was split. old.xls is an old .xls workbook. Open it in Excel and save it as .xlsx, then add it "
         "again. b.xlsx (it has no worksheet)."},
    };
    for (const auto& c : cases) EXPECT_EQ(withSkippedInputs(c.head, c.skipped, c.listing), c.sentence);
}
