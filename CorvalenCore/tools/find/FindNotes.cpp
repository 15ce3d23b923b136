/*
 * Builds the notes and the slow-sheet error that Find and Replace reports. Each function takes a
 * count and uses the helpers below to choose singular or plural words. Warnings cover text that
 * was left unchanged against the request; info notes cover matches kept on purpose. The sheet
 * notes quote the first affected cell reference.
 */
#include "tools/find/FindNotes.h"

#include "tools/find/TextReplacer.h"

namespace Corvalen::FindNotes {

namespace {

// plural gives "" only for exactly 1, so a count of 0 reads as plural, as in "0 cells". either
// picks between a whole singular and plural wording.
std::string n(std::int64_t count) { return std::to_string(count); }
const char* plural(std::int64_t count) { return count == 1 ? "" : "s"; }
const char* either(std::int64_t count, const char* one, const char* many) { return count == 1 ? one : many; }

// Begins with a space because it is appended to the end of a finished sentence in slowCellsNote.
const char* const simplerAdvice = " A pattern such as (a+)+$ can take for ever on long text; make the pattern simpler.";

} // namespace

// One count pluralizes both nouns. A count of 2 gives "2 formulas or table headers, which were
// left unchanged."
ReportNote slowNote(const std::string& file, std::int64_t count) {
    return {ReportNote::Severity::warning, file, std::nullopt,
            "The pattern took too long on " + n(count) + " formula" + plural(count) + " or table header" +
                plural(count) + ", which " + either(count, "was", "were") +
                " left unchanged. Make the pattern simpler."};
}

// Returned as an invalidOptions error rather than a note; the caller decides when to throw it.
CorvalenError slowSheetError(const std::string& sheet, std::int64_t count) {
    return CorvalenError::invalidOptions(
        "The search pattern took too long: it needed more than its time in " + n(count) + " cells of \"" + sheet +
        "\" and the rest of the sheet was not tested, so nothing was changed. A pattern such as (a+)+$ can take "
        "for ever on long text; make the pattern simpler.");
}

// The sheet is optional, so a caller can give one note for a whole file.
ReportNote tableTextNote(const std::string& file, const std::optional<std::string>& sheet, std::int64_t count) {
    return {ReportNote::Severity::info, file, sheet,
            n(count) + " table header or total label cell" + plural(count) + " matched and " +
                either(count, "was", "were") + " left as " + either(count, "it is", "they are") +
                ": Excel needs that text to match the table. Rename the column in Excel if you want it changed."};
}

// The suffix joins to "formula": a count of 1 reads "1 formula has", and a count of 3 reads "3
// formulas have".
ReportNote protectedNameNote(const std::string& file, const std::optional<std::string>& sheet, std::int64_t count) {
    return {ReportNote::Severity::info, file, sheet,
            n(count) + " formula" + either(count, " has", "s have") +
                " a sheet, table or defined name that matches the text. " + either(count, "It was", "They were") +
                " left as " + either(count, "it is", "they are") + " so the formula" + plural(count) +
                " keep working. To change such names too, turn on \"Also change sheet, table and defined names in "
                "formulas\"."};
}

// `first` is placed in the parentheses as given, such as C7.
ReportNote refusedNote(const std::string& file, const std::string& sheet, std::int64_t count, const std::string& first) {
    return {ReportNote::Severity::warning, file, sheet,
            n(count) + " formula" + either(count, " was", "s were") +
                " left unchanged because the result would not be a valid formula, or would point at a sheet or "
                "table that does not exist (first: " +
                first + "). Change the text to find or replace, or edit that cell by hand."};
}

ReportNote quotedNote(const std::string& file, const std::string& sheet, std::int64_t count, const std::string& first) {
    return {ReportNote::Severity::info, file, sheet,
            n(count) + " formula" + either(count, " contains", "s contain") +
                " the text inside quoted text (for example =\"Hello, Acme\"&A1), which is left as it is on purpose: "
                "changing it would change what the formula shows or compares (first: " +
                first + "). Edit " + either(count, "that formula", "those formulas") +
                " by hand if you want the text changed there."};
}

// The 32,767 in the text is the same number as FindEvaluator::maxTextUnits.
ReportNote tooLongNote(const std::string& file, const std::string& sheet, std::int64_t count, const std::string& first) {
    return {ReportNote::Severity::warning, file, sheet,
            n(count) + " cell" + either(count, " was", "s were") +
                " left unchanged because the replaced text would be longer than Excel's limit of 32,767 characters "
                "(first: " +
                first + "). Nothing was cut."};
}

// With timedOut 1, first C7 and notTested 0, this gives "The pattern took too long in 1 cell
// (first: C7); that cell was not searched and left unchanged." followed by the advice. The
// sentence about untested cells is added only when notTested is at least 1.
ReportNote slowCellsNote(const std::string& file, const std::string& sheet, std::int64_t timedOut,
                         const std::string& first, std::int64_t notTested) {
    std::string message = "The pattern took too long in " + n(timedOut) + " cell" + plural(timedOut) + " (first: " +
                          first + "); " + either(timedOut, "that cell was", "those cells were") +
                          " not searched and left unchanged.";
    if (notTested >= 1) {
        message += " After " + n(RegexBudget::maxTimeouts) + " such cells the pattern was not tested on " +
                   n(notTested) + " more cell" + plural(notTested) + ", so those may contain the text.";
    }
    message += simplerAdvice;
    return {ReportNote::Severity::warning, file, sheet, std::move(message)};
}

} // namespace Corvalen::FindNotes
