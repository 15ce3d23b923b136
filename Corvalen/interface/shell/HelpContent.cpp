/*
 * Holds the fixed help texts. One privacy paragraph is shared by every tool. forTool builds, for a
 * given tool, an introduction, titled sections in display order and a closing note. The strings
 * state user-visible rules, such as the 12-digit limit for number codes or the 31-character tab
 * names. A change to how a tool behaves needs its wording here changed to match.
 */
#include "interface/shell/HelpContent.h"

namespace Corvalen {

// Two sentences in one string. The help sheet shows it after each tool's own note, beneath "Good
// to know".
QString helpPrivacyText() {
    return QStringLiteral(
        "Your originals are never modified, and no file contents are sent anywhere. Corvalen never goes online, "
        "and a name that is already taken never overwrites anything.");
}

// One case per tool. Each builds a HelpContent by aggregate initialisation in field order: the
// intro, the sections as title/text pairs, then the note.
HelpContent HelpContent::forTool(Tool tool) {
    switch (tool) {
    // Merge has four sections: tab naming, choosing sheets, stacking rows and the header row. Its
    // note lists the workbook parts a merge cannot carry over.
    case Tool::merge:
        return {QStringLiteral("Combine many workbooks. Into one workbook, every sheet becomes a tab. Cell formatting, "
                               "tables, charts, images and comments are copied; what cannot be copied is listed in "
                               "the result. Into one sheet, the rows of all sheets are stacked under one header."),
                {{QStringLiteral("Tab names"),
                  QStringLiteral("Use the sheet name, \"file - sheet\", or the file name for files with one sheet. "
                                 "Long names are shortened to Excel's 31 characters and repeated names get (2).")},
                 {QStringLiteral("Which sheets"),
                  QStringLiteral("Open \"Choose which sheets to take\" to leave single sheets out. Hidden sheets are "
                                 "left out unless you tick \"Include hidden sheets\".")},
                 {QStringLiteral("Stack rows"),
                  QStringLiteral("Columns are matched by header text, ignoring case and spaces. Columns only some "
                                 "files have are kept. You can add the source file and sheet as columns.")},
                 {QStringLiteral("Header row"),
                  QStringLiteral("Corvalen finds the header row for you; switch that off to give a row number.")}},
                QStringLiteral("Not carried into a merged file: macros, pivot tables, slicers, links to other "
                               "workbooks (they become their last values), threaded comments (the note text stays). "
                               "Each is listed in the result.")};
    // Split has three sections: by column, every N rows and the file limit. Its note says what the
    // .xlsx results keep and what they drop.
    case Tool::split:
        return {QStringLiteral("Split a workbook into several files. One file per sheet, one file per value in a "
                               "column (for example per region or customer), or a new file every N rows."),
                {{QStringLiteral("By column"),
                  QStringLiteral("Choose the sheet and the column. Rows with the same value, ignoring case and extra "
                                 "spaces, go to the same file. Blank cells go to \"(blank)\".")},
                 {QStringLiteral("Every N rows"),
                  QStringLiteral("Each file gets the header rows again. Names are numbered part 01, part 02.")},
                 {QStringLiteral("Most files"),
                  QStringLiteral("A safety limit stops a split that would create hundreds of files by mistake. You "
                                 "can raise it.")}},
                QStringLiteral("Results are .xlsx files with cell formatting, widths, merged cells, filters and "
                               "validation kept. Tables become plain ranges, and drawings and comments of rows that "
                               "moved elsewhere are dropped; the result lists both.")};
    // Compare has four sections: which sheets, key columns, what counts as a difference, and
    // swapping A and B. Its note says the highlighted result is a copy of B.
    case Tool::compare:
        return {QStringLiteral("Compare two workbooks and get a new workbook with the differences highlighted, a "
                               "Summary sheet and a Differences sheet with one line per change."),
                {{QStringLiteral("Which sheets"),
                  QStringLiteral("Sheets with the same name are compared, or you pick one sheet from each workbook.")},
                 {QStringLiteral("Key columns"),
                  QStringLiteral("Tick the columns that identify a row, such as an ID, so moved rows still match. "
                                 "With none ticked, rows are compared by position.")},
                 {QStringLiteral("What counts"),
                  QStringLiteral("Values, optionally formulas; you can ignore case and extra spaces and allow a small "
                                 "difference between numbers.")},
                 {QStringLiteral("Swap"),
                  QStringLiteral("A is the first workbook in the list and B the second. Swap exchanges them.")}},
                QStringLiteral("The workbook shown highlighted is a copy of B. Neither original is changed.")};
    // Clean has five sections, one per cleaning step the user can tick. Its note covers file types
    // and what happens in workbooks with pivot tables.
    case Tool::clean:
        return {QStringLiteral("Tidy many workbooks in one go. Tick the steps you want; the preview shows examples "
                               "and counts before anything is written."),
                {{QStringLiteral("Spaces"),
                  QStringLiteral("Trim the ends of text and collapse repeated or non-breaking spaces.")},
                 {QStringLiteral("Numbers"),
                  QStringLiteral("Text that looks like a number becomes a number. Codes with leading zeros and codes "
                                 "of 12 or more digits (barcodes, account numbers) stay text.")},
                 {QStringLiteral("Dates"),
                  QStringLiteral("Text dates become real dates and all dates get one format. If day-first or "
                                 "month-first is unclear in a column, Corvalen tells you instead of guessing.")},
                 {QStringLiteral("Duplicates"),
                  QStringLiteral("Choose the columns that make a row a duplicate; the first one stays.")},
                 {QStringLiteral("Empty rows and columns"),
                  QStringLiteral("Removed, and formulas, charts and named ranges that pointed past them are "
                                 "adjusted.")}},
                QStringLiteral("Each file stays the same type, macros included. In a workbook with pivot tables, "
                               "Clean removes no rows or columns and says so.")};
    // Find and replace has four sections: options, values versus formulas, numbers and which files
    // are written. Its note says the rest of a file stays unchanged and table headers are never
    // changed.
    case Tool::findReplace:
        return {QStringLiteral("Find and replace in many workbooks at once. The preview lists every match before "
                               "anything is written."),
                {{QStringLiteral("Options"),
                  QStringLiteral("Match case, whole cell, and regular expressions. In a regular expression, $1 in the "
                                 "replacement is the first group.")},
                 {QStringLiteral("Values and formulas"),
                  QStringLiteral("Search the text people see, the formulas, or both. A changed formula loses its "
                                 "saved result and Excel recalculates when the file opens.")},
                 {QStringLiteral("Numbers"),
                  QStringLiteral("Tick \"Also search numbers\" to also search the digits of numeric cells.")},
                 {QStringLiteral("Result"),
                  QStringLiteral("Only files with matches are written. Files without matches are listed and not "
                                 "copied.")}},
                QStringLiteral("Everything else in a file, including macros, stays as it was. Table headers are never "
                               "changed because Excel would repair the file.")};
    // Convert has three sections: encoding and delimiter, numbers and dates, and XLSX to CSV. Its
    // note repeats the local-only promise and explains the quote put before formula-like text in
    // CSV output.
    case Tool::convert:
        return {QStringLiteral("Turn CSV, TSV and text files into formatted .xlsx workbooks, or export every sheet of "
                               "a workbook as CSV."),
                {{QStringLiteral("Encoding and delimiter"),
                  QStringLiteral("Corvalen detects both. If a file shows odd characters or one wide column, choose "
                                 "them yourself and look at the preview.")},
                 {QStringLiteral("Numbers and dates"),
                  QStringLiteral("Real numbers and dates are made only when the whole column agrees. IDs with leading "
                                 "zeros stay text. The decimal mark is decided column by column (0,125 is an eighth, "
                                 "never 125); values like 1,234 that could be either stay text until you choose the "
                                 "decimal mark.")},
                 {QStringLiteral("XLSX to CSV"),
                  QStringLiteral("One CSV per sheet. Dates are written as yyyy-mm-dd and formulas as their saved "
                                 "result. Numbers have up to 15 digits, as in Excel's own CSV, and use a decimal "
                                 "comma in a semicolon file unless you choose otherwise. Text that cannot be written "
                                 "in the chosen encoding becomes a question mark and is counted in the result.")}},
                QStringLiteral("No file contents are sent anywhere, and the original files are never changed. Text in "
                               "a CSV export that starts with = + - or @ gets a ' in front by default, so Excel does "
                               "not run it as a formula.")};
    }
    // The switch has no default, so only a value outside the cases above ends up here. It yields
    // an empty intro, no sections and an empty note, and the sheet then shows just its fixed
    // parts.
    return {};
}

} // namespace Corvalen
