/*
 * Checks the exact wording, severity and sheet of each report note the find tool builds, and the
 * kind and text of the error for a sheet where the pattern was too slow. Each table case pairs a
 * built note with the full sentence expected, with counts of one and of more side by side, so
 * singular and plural wording are both pinned. The slowNote cases expect no sheet whatever their
 * first argument is, while the notes built with a file and sheet carry that sheet.
 */
#include "tools/find/FindNotes.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using Severity = ReportNote::Severity;

// Severity splits the notes into two groups. Warnings are for text that may still hold matches or
// that was refused: slow patterns, invalid results and overlong cells. Info is for text left alone
// on purpose: table headers, protected names and quoted text.
TEST(FindNotesTest, TextsAgreeWithTheirCounts) {
    struct Case {
        ReportNote note;
        Severity severity;
        std::optional<std::string> sheet;
        std::string message;
    };
    // The expected texts show that slowCellsNote writes "0 cells" in the plural for a count of
    // zero. A non-zero last argument, 3 here, adds the sentence about cells left untested after
    // 20, and a last argument of 0 leaves that sentence out.
    const std::vector<Case> cases = {
        {FindNotes::slowNote("", 1), Severity::warning, std::nullopt,
         "The pattern took too long on 1 formula or table header, which was left unchanged. Make the pattern simpler."},
        {FindNotes::slowNote("Preview", 2), Severity::warning, std::nullopt,
         "The pattern took too long on 2 formulas or table headers, which were left unchanged. Make the pattern simpler."},
        {FindNotes::tableTextNote("a.xlsx", "S", 1), Severity::info, "S",
         "1 table header or total label cell matched and was left as it is: Excel needs that text to match the table. "
         "Rename the column in Excel if you want it changed."},
        {FindNotes::tableTextNote("a.xlsx", "S", 2), Severity::info, "S",
         "2 table header or total label cells matched and were left as they are: Excel needs that text to match the "
         "table. Rename the column in Excel if you want it changed."},
        {FindNotes::protectedNameNote("a.xlsx", "S", 1), Severity::info, "S",
         "1 formula has a sheet, table or defined name that matches the text. It was left as it is so the formula keep "
         "working. To change such names too, turn on \"Also change sheet, table and defined names in formulas\"."},
        {FindNotes::protectedNameNote("a.xlsx", "S", 3), Severity::info, "S",
         "3 formulas have a sheet, table or defined name that matches the text. They were left as they are so the "
         "formulas keep working. To change such names too, turn on \"Also change sheet, table and defined names in "
         "formulas\"."},
        {FindNotes::refusedNote("a.xlsx", "S", 4, "B2"), Severity::warning, "S",
         "4 formulas were left unchanged because the result would not be a valid formula, or would point at a sheet or "
         "table that does not exist (first: B2). Change the text to find or replace, or edit that cell by hand."},
        {FindNotes::quotedNote("a.xlsx", "S", 1, "C3"), Severity::info, "S",
         "1 formula contains the text inside quoted text (for example =\"Hello, Acme\"&A1), which is left as it is on "
         "purpose: changing it would change what the formula shows or compares (first: C3). Edit that formula by hand "
         "if you want the text changed there."},
        {FindNotes::quotedNote("a.xlsx", "S", 3, "C3"), Severity::info, "S",
         "3 formulas contain the text inside quoted text (for example =\"Hello, Acme\"&A1), which is left as it is on "
         "purpose: changing it would change what the formula shows or compares (first: C3). Edit those formulas by "
         "hand if you want the text changed there."},
        {FindNotes::tooLongNote("a.xlsx", "S", 1, "A9"), Severity::warning, "S",
         "1 cell was left unchanged because the replaced text would be longer than Excel's limit of 32,767 characters "
         "(first: A9). Nothing was cut."},
        {FindNotes::slowCellsNote("a.xlsx", "S", 1, "D4", 0), Severity::warning, "S",
         "The pattern took too long in 1 cell (first: D4); that cell was not searched and left unchanged. A pattern "
         "such as (a+)+$ can take for ever on long text; make the pattern simpler."},
        {FindNotes::slowCellsNote("a.xlsx", "S", 0, "D4", 3), Severity::warning, "S",
         "The pattern took too long in 0 cells (first: D4); those cells were not searched and left unchanged. After 20 "
         "such cells the pattern was not tested on 3 more cells, so those may contain the text. A pattern such as "
         "(a+)+$ can take for ever on long text; make the pattern simpler."},
    };
    // The message is streamed into the severity and sheet checks so a failure names its case; the
    // message check prints both strings itself.
    for (const auto& c : cases) {
        EXPECT_EQ(c.note.severity, c.severity) << c.message;
        EXPECT_EQ(c.note.sheet, c.sheet) << c.message;
        EXPECT_EQ(c.note.message, c.message);
    }
}

// Unlike the notes, the slow-sheet result is an error of kind invalidOptions, whose text quotes
// the sheet name and gives the cell count, 20 here.
TEST(FindNotesTest, TheSlowSheetErrorIsAnOptionsError) {
    const auto error = FindNotes::slowSheetError("Data", 20);
    EXPECT_EQ(error.kind(), CorvalenError::Kind::invalidOptions);
    EXPECT_EQ(error.description(),
              "The search pattern took too long: it needed more than its time in 20 cells of \"Data\" and the rest of "
              "the sheet was not tested, so nothing was changed. A pattern such as (a+)+$ can take for ever on long "
              "text; make the pattern simpler.");
}

} // namespace
} // namespace Corvalen
