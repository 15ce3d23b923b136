// The sentences that wrap another, read whole as the user sees them: each wrapper with a plain
// clause, a clause that ends in a stop, a sentence with its own capital and advice, a sentence
// that names the file, one that begins with a name, and names that hold stops, quotes and brackets.
#include "base/CorvalenError.h"
#include "base/Sentences.h"
#include "output/OperationReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;

namespace {

// Advice given to a text file in the stack cases. Each skipped text file repeats it in full after
// its own sentence.
const std::string textFileAdvice =
    "Stack works on workbooks: convert it to .xlsx first (Convert tool, CSV to XLSX), then stack the results.";

} // namespace

// cannotWrite puts its reason after "The result could not be saved: " with the first letter
// lowered and exactly one stop, then adds the general advice unless the reason brings its own. A
// stop inside a quoted name such as "Q3. Final" is not taken as the end of the reason, and the
// capitals of "Excel" and "CSV" stay. cannotOpen lowers the capital of its reason and adds a stop.
// corrupt puts its reason in brackets, lowered and without its stop.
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
        {CorvalenError::cannotWrite("The folder path is too long to save files into.",
                                    "Choose a folder closer to the top of the disk."),
         "The result could not be saved: the folder path is too long to save files into. Choose a folder closer to "
         "the top of the disk."},
        {CorvalenError::cannotWrite("\"Q3. Final\" is not a folder"),
         "The result could not be saved: \"Q3. Final\" is not a folder. Choose another output folder."},
        {CorvalenError::cannotWrite("\"x\"y. Z\" is not a folder"),
         "The result could not be saved: \"x\"y. Z\" is not a folder. Choose another output folder."},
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

// cannotOpen without a reason gives the missing-file advice: it points to the file manager and to
// network or synced folders that must be mounted and fully downloaded.
TEST(ComposedSentences, MissingFileAdviceNamesWhatLinuxHas) {
    const std::string sentence = CorvalenError::cannotOpen("Q3.xlsx").description();
    EXPECT_EQ(sentence, "Corvalen could not read Q3.xlsx. Check that the file still exists and that you can open it "
                        "in your file manager. If it is in a network or synced folder, check that the folder is "
                        "mounted and the file has finished downloading.");
}

// withSkippedInputs follows the head with one sentence per skipped file. A plain reason is written
// "name: reason." with colon and "name (reason)." with brackets. A reason that already names its
// file is written whole, so the name is not repeated. A name with a space that begins the reason
// keeps its capital, so "Budget 2024.xlsx" is not lowered.
TEST(ComposedSentences, RunsThatWroteNothingNameEachFileOnce) {
    using Skipped = std::vector<OperationReport::SkippedInput>;
    // reasonAbout receives the file name, which lets the listing tell whether the reason already
    // names this file.
    const auto skippedFor = [](const std::string& file, const CorvalenError& error) {
        return OperationReport::SkippedInput{file, error.reasonAbout(file)};
    };
    // Builds a sentence that begins with the file name, followed by the stack advice, so the
    // listing writes it without a colon or brackets.
    const auto textFile = [](const std::string& file) {
        return OperationReport::SkippedInput{file, Sentences::aboutItsFile(file, " is a text file.", textFileAdvice)};
    };
    // head is the first sentence. listing picks the colon or the bracket form for plain reasons,
    // and sentence is the full expected text.
    struct Case {
        const char* head;
        SkippedListing listing;
        Skipped skipped;
        std::string sentence;
    } cases[] = {
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {textFile("a.csv"), textFile("b.TXT")},
         "Nothing could be stacked. a.csv is a text file. " + textFileAdvice + " b.TXT is a text file. " +
             textFileAdvice},
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {skippedFor("X.xlsx", CorvalenError::unsupported("X.xlsx: xl/workbook.xml uses UTF-16 text, which is not "
                                                          "supported here.")
                                   .naming("X.xlsx: xl/workbook.xml"))},
         "Nothing could be stacked. X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here."},
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {{"a.xlsx", {"The sheet is empty."}}, {"b.xlsx", {"it has no worksheets"}}},
         "Nothing could be stacked. a.xlsx: the sheet is empty. b.xlsx: it has no worksheets."},
        // A name with a space begins the reason: it keeps its capital.
        {"Nothing could be stacked.",
         SkippedListing::colon,
         {skippedFor("Budget 2024.xlsx", CorvalenError::notAWorkbook("Budget 2024.xlsx"))},
         "Nothing could be stacked. Budget 2024.xlsx is not an Excel workbook (.xlsx or .xlsm)."},
        {"None of the files could be read:",
         SkippedListing::brackets,
         {{"a.xlsx", {"it has no worksheets"}}, {"b.xlsx", {"all its sheets are hidden"}}},
         "None of the files could be read: a.xlsx (it has no worksheets). b.xlsx (all its sheets are hidden)."},
        {"None of the files could be read:",
         SkippedListing::brackets,
         {skippedFor("missing.xlsx", CorvalenError::cannotOpen("missing.xlsx", "the file or folder no longer exists"))},
         "None of the files could be read: Corvalen could not read missing.xlsx: the file or folder no longer exists."},
        {"None of the files could be read:",
         SkippedListing::brackets,
         {{"data.csv", Sentences::aboutItsFile("data.csv", " is empty: there is nothing in it to convert")}},
         "None of the files could be read: data.csv is empty: there is nothing in it to convert."},
        // Another file's name inside the reason is not this file's.
        {"Nothing was converted.",
         SkippedListing::brackets,
         {{"a.xlsx", {"The copy aa.xlsx is open."}}},
         "Nothing was converted. a.xlsx (the copy aa.xlsx is open)."},
        // A reason that names its file right before its stop names it once.
        {"Nothing was split.",
         SkippedListing::brackets,
         {skippedFor("gone.xlsx", CorvalenError::cannotOpen("gone.xlsx")), {"b.xlsx", {"it has no worksheet"}}},
         "Nothing was split. Corvalen could not read gone.xlsx. Check that the file still exists and that you can open "
         "it in your file manager. If it is in a network or synced folder, check that the folder is mounted and the "
         "file has finished downloading. b.xlsx (it has no worksheet)."},
        {"Nothing was split.",
         SkippedListing::brackets,
         {skippedFor("old.xls", CorvalenError::legacyXls("old.xls")), {"b.xlsx", {"it has no worksheet"}}},
         "Nothing was split. old.xls is an old .xls workbook. Open it in Excel and save it as .xlsx, then add it "
         "again. b.xlsx (it has no worksheet)."},
        // An error that does not name the file, with advice of its own: in brackets, the advice after.
        {"Nothing was split.",
         SkippedListing::brackets,
         {skippedFor("Q1. Sales.xlsx", CorvalenError::tooLarge("The sheet \"Q1. Sales\" is too large.", "Split it first."))},
         "Nothing was split. Q1. Sales.xlsx (the sheet \"Q1. Sales\" is too large). Split it first."},
    };
    // Each case is checked on the whole composed text, so the stops and spaces between the
    // sentences are part of what is tested.
    for (const auto& c : cases) EXPECT_EQ(withSkippedInputs(c.head, c.skipped, c.listing), c.sentence);
}

// Whatever the name holds, the file is named once and its reason keeps its words, in both listings
// and in Copy Report.
TEST(ComposedSentences, SkippedFilesAreNamedWhateverTheirNamesHold) {
    // The UTF-8 bytes of U+FFFD. The name "a\nb.csv" is expected to show this character in place
    // of its newline, so the sentence stays on one line.
    const std::string fffd = "\xEF\xBF\xBD";
    // file is the name as given, and shown is how it appears in the sentences. The names include
    // words that occur in the reasons ("header", "worksheets"), stops, a trailing stop, quotes and
    // brackets.
    const struct {
        std::string file, shown;
    } names[] = {{"header", "header"},       {"matches", "matches"}, {"options", "options"},
                 {"worksheets", "worksheets"}, {"Q1. Sales", "Q1. Sales"}, {"Totals.", "Totals."},
                 {"x\"y. Z", "x\"y. Z"},       {"(a) b. C", "(a) b. C"}, {"a\nb.csv", "a" + fffd + "b.csv"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.shown);
        // Three kinds of reason: a plain phrase, an error's reason about the file, and a sentence
        // built around the file name.
        const std::vector<OperationReport::SkippedInput> skipped = {
            {n.file, {"there are no rows below the header"}},
            {n.file, CorvalenError::cannotOpen(n.file).reasonAbout(n.file)},
            {n.file, Sentences::aboutItsFile(n.file, " is empty: there is nothing in it to convert")},
        };
        // Expected text of cannotOpen without a reason, with the shown form of the name.
        const std::string gone = "Corvalen could not read " + n.shown +
                                 ". Check that the file still exists and that you can open it in your file manager. If "
                                 "it is in a network or synced folder, check that the folder is mounted and the file has "
                                 "finished downloading.";
        const std::string empty = n.shown + " is empty: there is nothing in it to convert.";
        // With brackets, only the plain phrase is enclosed. The two reasons that already name the
        // file appear as full sentences after it.
        EXPECT_EQ(withSkippedInputs("Nothing was split.", skipped, SkippedListing::brackets),
                  "Nothing was split. " + n.shown + " (there are no rows below the header). " + gone + " " + empty);
        EXPECT_EQ(withSkippedInputs("Nothing could be stacked.", skipped, SkippedListing::colon),
                  "Nothing could be stacked. " + n.shown + ": there are no rows below the header. " + gone + " " +
                      empty);
        // Copy Report text is the title line, then one indented line per skipped file. A plain
        // reason follows "skipped name: ", a sentence that names its own file follows "skipped: ",
        // and the text ends with a newline.
        OperationReport report("Split by rows");
        report.skippedInputs = skipped;
        EXPECT_EQ(report.text(), "Split by rows\n  skipped " + n.shown + ": there are no rows below the header.\n  skipped: " +
                                     gone + "\n  skipped: " + empty + "\n");
    }
}
