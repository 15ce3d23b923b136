/*
 * Turns one streamed sheet's counters into report notes, each added only when its count is above
 * zero, and note drops any note already listed. The counted messages agree in number with their
 * count, and each dropped feature gets its own note.
 */
#include "tools/inplace/InPlaceRewriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Corvalen {

namespace {

// Gives the noun ending: 1 formula, 2 formulas.
std::string plural(std::int64_t n) { return n == 1 ? "" : "s"; }
// Gives the verb ending, which runs the other way: 1 formula points, 2 formulas point.
std::string singular(std::int64_t n) { return n == 1 ? "s" : ""; }
std::string either(std::int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

} // namespace

void InPlaceRewriter::sheetNotes(const SheetTransformStats& s, const std::string& sheet) {
    using Severity = ReportNote::Severity;
    // The message is built even for a zero count, but only a positive count adds it.
    auto add = [&](std::int64_t n, Severity severity, std::string message) {
        if (n > 0) note(severity, sheet, std::move(message));
    };
    std::int64_t n = s.formulasToValues;
    // For example, n = 1 gives "1 formula pointed at removed cells and was replaced by its last
    // saved value."
    add(n, Severity::converted,
        std::to_string(n) + " formula" + plural(n) + " pointed at removed cells and " + either(n, "was", "were") +
            " replaced by " + either(n, "its", "their") + " last saved value" + plural(n) + ".");
    n = s.formulasKeptNoResult;
    // For example, n = 2 gives "2 formulas point at removed cells … They were left as formulas and
    // may show #REF!."
    add(n, Severity::warning,
        std::to_string(n) + " formula" + plural(n) + " point" + singular(n) +
            " at removed cells and the file has no saved result to use instead. " + either(n, "It was", "They were") +
            " left as formula" + plural(n) +
            " and may show #REF!. Open the original in Excel, save it, and run again.");
    n = s.validationsDropped;
    add(n, Severity::dropped, std::to_string(n) + " data validation rule(s) covered only removed cells.");
    n = s.conditionalFormatsDropped;
    add(n, Severity::dropped, std::to_string(n) + " conditional format range(s) covered only removed cells.");
    n = s.hyperlinksDropped;
    add(n, Severity::dropped, std::to_string(n) + " hyperlink(s) were on removed cells.");
    // streamSheet adds the plan's unfilledCells to this counter first, so both kinds of unfilled
    // cells share one note.
    n = s.extrasSkipped;
    add(n, Severity::warning,
        std::to_string(n) + " cell" + plural(n) + " in rows the sheet does not have could not be filled in and " +
            either(n, "was", "were") + " left empty.");
    n = s.cfRulesDropped;
    add(n, Severity::dropped,
        std::to_string(n) + " conditional formatting rule" + plural(n) + " pointed at removed cells and " +
            either(n, "was", "were") + " removed.");
    n = s.cfFormulasUnsure;
    add(n, Severity::warning,
        std::to_string(n) + " conditional-format formula(s) may refer to moved cells; check them in Excel.");
    n = s.stringsTruncated;
    add(n, Severity::warning, std::to_string(n) + " text value(s) were cut to Excel's 32,767-character limit.");
    // A set: each name once, in ascending order.
    for (const std::string& feature : s.droppedFeatures) note(Severity::dropped, sheet, "Not kept: " + feature + ".");
    n = s.ddeFormulas;
    // Added last, after the dropped-feature notes, which fixes its place in the report.
    add(n, Severity::warning,
        std::to_string(n) + " cell" + plural(n) + " contain" + singular(n) +
            " a formula that starts a link to another program (the form program|topic!item). Excel asks before "
            "running such links. Check where this file came from.");
}

} // namespace Corvalen
