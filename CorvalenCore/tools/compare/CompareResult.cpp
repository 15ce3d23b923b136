/*
 * Gives each difference kind its display text and finds a kind from that text, and turns a
 * comparison's per-sheet counters into totals and a readable summary. A single helper adds up a
 * pair's counters, so isIdentical, differenceCount and summaryText always agree on what counts.
 * duplicateKeys is left out of that sum. A pair with only repeated keys therefore still reads as
 * identical and adds nothing to the total.
 */
#include "tools/compare/CompareOptions.h"

#include "platform/UnicodeText.h"

namespace Corvalen {

std::string_view rawValue(CellDifference::Kind kind) {
    switch (kind) {
    case CellDifference::Kind::valueChanged: return "Value changed";
    case CellDifference::Kind::formulaChanged: return "Formula changed";
    case CellDifference::Kind::typeChanged: return "Type changed";
    case CellDifference::Kind::added: return "Added";
    case CellDifference::Kind::removed: return "Removed";
    }
    // Reached only when `kind` holds a value outside the five enumerators, such as a cast integer;
    // it falls back to the first kind's text.
    return "Value changed";
}

// Compares against rawValue itself, so the two directions cannot drift apart; "value changed" in
// lower case yields no kind.
std::optional<CellDifference::Kind> cellDifferenceKindFromRawValue(std::string_view raw) {
    for (CellDifference::Kind kind : allCellDifferenceKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

namespace {

// A row present on one side only adds one, however many cells it holds; duplicateKeys is
// deliberately not added.
std::int64_t countedDifferences(const SheetComparison& sheet) {
    return sheet.valueChanged + sheet.formulaChanged + sheet.typeChanged + sheet.added + sheet.removed +
           sheet.rowsOnlyInA + sheet.rowsOnlyInB;
}

} // namespace

bool SheetComparison::isIdentical() const { return countedDifferences(*this) == 0; }

std::int64_t CompareResult::differenceCount() const {
    std::int64_t total = 0;
    for (const SheetComparison& sheet : sheets) total += countedDifferences(sheet);
    return total;
}

std::string CompareResult::summaryText() const {
    std::string text = "Compared " + fileA + " with " + fileB + "\n";
    for (const SheetComparison& sheet : sheets) {
        text += "  " + sheet.nameA;
        // The second name is added only when UnicodeText::sameText finds the two names different,
        // giving lines like "  Data / Totals: ...".
        if (!UnicodeText::sameText(sheet.nameA, sheet.nameB)) text += " / " + sheet.nameB;
        text += ": ";
        if (sheet.isIdentical()) {
            text += "identical";
        } else {
            // All seven counters are printed in a fixed order, zeros included, whenever any one of
            // them is non-zero.
            text += std::to_string(sheet.valueChanged) + " value changes, " + std::to_string(sheet.formulaChanged) +
                    " formula changes, " + std::to_string(sheet.typeChanged) + " type changes, " +
                    std::to_string(sheet.added) + " added, " + std::to_string(sheet.removed) + " removed, " +
                    std::to_string(sheet.rowsOnlyInA) + " rows only in the first, " +
                    std::to_string(sheet.rowsOnlyInB) + " rows only in the second";
        }
        text += "\n";
    }
    for (const std::string& name : onlyInA) text += "  sheet only in the first file: " + name + "\n";
    for (const std::string& name : onlyInB) text += "  sheet only in the second file: " + name + "\n";
    return text;
}

} // namespace Corvalen
