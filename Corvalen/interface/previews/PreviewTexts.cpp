/*
 * Composes the English sentences and lines the preview shows for each tool: summaries, row
 * details, hints and captions. Counts that may grow large go through groupedNumber, which applies
 * the default QLocale's digit grouping, while digits and countedPhrase write plain digits. When a
 * preview read only the first rows, the sampled-row count turns a summary into an "at least"
 * statement that names that count.
 */
#include "interface/previews/PreviewTexts.h"

#include "base/Sentences.h"
#include "text/TextEncoding.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace Corvalen {
namespace {

// Plain digits with no grouping: 12345 stays "12345".
std::string digits(std::int64_t value) { return std::to_string(value); }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += separator;
        text += items[i];
    }
    return text;
}

// Only exactly 1 takes the singular; 0 and negative counts take the plural.
std::string_view plural(std::int64_t count, std::string_view singular, std::string_view plural) {
    return count == 1 ? singular : plural;
}

// Code-point order: UTF-8 bytes compare in the same order, unlike UTF-16 units above U+FFFF.
bool byCodePoints(const std::string& a, const std::string& b) {
    // Bytes are compared as unsigned, so the lead bytes of non-ASCII characters (0x80 and above)
    // sort after ASCII even where char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

// Grouped in the manner of the default locale, so 12345 may read "12,345".
std::string groupedNumber(std::int64_t value) {
    return QLocale().toString(static_cast<qlonglong>(value)).toStdString();
}

// countedPhrase(1, "tab", "tabs") gives "1 tab", and a count of 0 gives "0 tabs".
std::string countedPhrase(std::int64_t count, std::string_view singular, std::string_view plural) {
    return digits(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string idlePreviewSentence(std::string_view runTitle) {
    return "The preview appears here. Nothing is written until you press " + std::string(runTitle) + ".";
}

std::string mergeSummary(std::size_t sheets, const std::string& outputName) {
    return countedPhrase(static_cast<std::int64_t>(sheets), "tab", "tabs") + " in " + outputName;
}

std::string plannedSheetDetail(const std::string& file, const std::string& sheet) { return file + " / " + sheet; }

std::string stackSummary(const StackPreview& preview, const std::string& outputName) {
    // With no source sheet there is nothing to stack, whatever the column list holds.
    if (preview.sources.empty()) return "No sheet with a header row was found.";
    return countedPhrase(static_cast<std::int64_t>(preview.columns.size()), "column", "columns") + " from " +
           countedPhrase(static_cast<std::int64_t>(preview.sources.size()), "sheet", "sheets") + ", into " + outputName;
}

std::string stackColumnsLine(const std::vector<std::string>& columns) { return "Columns: " + joined(columns, ", "); }

std::string stackSourceTitle(const StackPreview::Source& source) { return source.file + " / " + source.sheet; }

std::string stackSourceDetail(const StackPreview::Source& source) {
    std::string text = "header row " + digits(source.headerRow);
    // A known row count below zero is shown as 0. Example: header row 2, 150 rows and a missing
    // column "Date" read "header row 2, about 150 rows; lacks Date".
    if (source.rows) text += ", about " + digits(std::max<std::int64_t>(*source.rows, 0)) + " rows";
    if (!source.newColumns.empty()) text += "; adds " + joined(source.newColumns, ", ");
    if (!source.missing.empty()) text += "; lacks " + joined(source.missing, ", ");
    return text;
}

std::string skippedLineText(const std::string& file, const Sentences::Reason& reason) {
    return Sentences::labelled("Skipped", file, reason);
}

std::string sheetFilesSummary(std::size_t files) {
    return countedPhrase(static_cast<std::int64_t>(files), "file", "files") + " will be written";
}

std::string sheetFileDetail(const std::string& file) { return "from " + file; }

// Example: 12 files from a 1000-row sample read "At least 12 files will be written (based on the
// first 1,000 rows; the run reads every row)", with the grouping depending on the locale.
std::string filesToWriteSummary(std::int64_t files, std::optional<std::int64_t> sampledRows) {
    const std::string phrase =
        groupedNumber(files) + " " + std::string(plural(files, "file", "files")) + " will be written";
    if (!sampledRows) return phrase;
    return "At least " + phrase + " (based on the first " + groupedNumber(*sampledRows) +
           " rows; the run reads every row)";
}

std::string rowCountPhrase(std::int64_t rows, bool sampled) {
    return std::string(sampled ? "at least " : "") + groupedNumber(rows) + " " +
           std::string(plural(rows, "row", "rows"));
}

std::string splitGroupDetail(std::int64_t rows, bool sampled, const std::string& file, const std::string& name) {
    return rowCountPhrase(rows, sampled) + " from " + file + ": " + name;
}

std::string compareSummary(const CompareResult& result) {
    // Only sheet pairs that are not identical are counted, so two differences in one sheet read "2
    // differences in 1 sheet".
    const std::int64_t differences = result.differenceCount();
    if (differences == 0) return "No differences found.";
    const auto sheets = std::count_if(result.sheets.begin(), result.sheets.end(),
                                      [](const SheetComparison& pair) { return !pair.isIdentical(); });
    return countedPhrase(differences, "difference", "differences") + " in " +
           countedPhrase(static_cast<std::int64_t>(sheets), "sheet", "sheets");
}

std::string comparisonLine(const SheetComparison& pair) {
    // One name when both sides share it, else "A and B".
    const std::string label = pair.nameA == pair.nameB ? pair.nameA : pair.nameA + " and " + pair.nameB;
    if (pair.isIdentical()) return label + ": identical";
    return label + ": " + digits(pair.valueChanged) + " changed, " + digits(pair.formulaChanged) +
           " formulas changed, " + digits(pair.typeChanged) + " type changed, " + digits(pair.added) + " added, " +
           digits(pair.removed) + " removed, " + digits(pair.rowsOnlyInA) + " rows only in A, " +
           digits(pair.rowsOnlyInB) + " rows only in B";
}

std::string duplicateKeysLine(std::int64_t duplicateKeys) {
    return groupedNumber(duplicateKeys) + " duplicate keys were matched in order.";
}

std::string onlyInLine(bool first, const std::vector<std::string>& names) {
    return std::string(first ? "Only in the first workbook: " : "Only in the second workbook: ") + joined(names, ", ");
}

std::string_view differenceKindLabel(CellDifference::Kind kind) { return rawValue(kind); }

std::string differenceListHint(std::size_t listed, bool truncated) {
    // When the list was cut short, the hint names how many rows are shown, at most
    // differenceRowCap. When it was not, an empty string means no hint, as long as the list fits
    // within the cap.
    if (truncated) {
        const std::size_t shown = std::min(listed, differenceRowCap);
        return "The first " + digits(static_cast<std::int64_t>(shown)) + " are listed here.";
    }
    if (listed <= differenceRowCap) return {};
    return "The first 300 are listed here. The result file lists them all.";
}

std::string valueOrEmpty(const std::string& value) { return value.empty() ? "(empty)" : value; }

// Without a sample, zero changes is said plainly. With a sample, both the zero case and the count
// name the sampled rows and say the run covers every row.
std::string cleanSummary(std::int64_t changes, std::int64_t sheets, std::optional<std::int64_t> sampledRows) {
    const std::string sheetPhrase = countedPhrase(sheets, "sheet", "sheets");
    const std::string changePhrase = groupedNumber(changes) + " " + std::string(plural(changes, "change", "changes"));
    if (!sampledRows) {
        if (changes == 0) return "Nothing to change with these settings.";
        return changePhrase + " in " + sheetPhrase;
    }
    if (changes == 0)
        return "Nothing to change in the first " + groupedNumber(*sampledRows) + " rows; the run checks every row.";
    return "At least " + changePhrase + " in at least " + sheetPhrase + " (based on the first " +
           groupedNumber(*sampledRows) + " rows; the run cleans every row)";
}

std::string cleanCountsLine(const std::map<std::string, std::int64_t>& counts) {
    std::vector<std::string> names;
    for (const auto& [name, count] : counts) names.push_back(name);
    // Names in code-point order, joined by a middle dot, with counts in plain digits. Example:
    // {"b": 2, "a": 1} gives "a: 1 · b: 2".
    std::sort(names.begin(), names.end(), byCodePoints);
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += " \u00B7 ";
        // at() finds every name, since each was taken from counts.
        text += name + ": " + digits(counts.at(name));
    }
    return text;
}

std::string quotedOrEmpty(const std::string& value) { return value.empty() ? "(empty)" : "\"" + value + "\""; }

std::string changeLocation(const std::string& file, const std::string& sheet, const std::string& cell) {
    return file + " / " + sheet + "!" + cell;
}

std::string findSummary(std::int64_t matches, std::int64_t cells, std::int64_t files, bool replacementEmpty,
                        const std::string& find, std::optional<std::int64_t> sampledRows) {
    const std::string filePhrase = countedPhrase(files, "file", "files");
    // A zero in either count reads as no matches.
    if (matches == 0 || cells == 0) {
        if (!sampledRows) return "No matches.";
        return "No matches in the first " + groupedNumber(*sampledRows) + " rows; the run looks at every row.";
    }
    const std::string atLeast = sampledRows ? "at least " : "";
    // An empty replacement deletes text, so the sentence counts cells rather than matches, with
    // "at least" before both cells and files when sampled. Example: find "x", 3 cells, 1 file and
    // no sample give: Replacing "x" with nothing in 3 cells, in 1 file.
    if (replacementEmpty) {
        std::string text = "Replacing \"" + find + "\" with nothing in " + atLeast + groupedNumber(cells) + " " +
                           std::string(plural(cells, "cell", "cells")) + ", in " + atLeast + filePhrase;
        if (sampledRows) text += " (based on the first " + groupedNumber(*sampledRows) + " rows)";
        return text;
    }
    const std::string matchPhrase = groupedNumber(matches) + " " + std::string(plural(matches, "match", "matches"));
    if (!sampledRows) return matchPhrase + " in " + filePhrase;
    return "At least " + matchPhrase + " in at least " + filePhrase + " (based on the first " +
           groupedNumber(*sampledRows) + " rows)";
}

// Counts here use plain digits, and "At least" takes the place of "All" when the preview was
// sampled.
std::string findListHint(std::size_t listed, std::int64_t cells, bool sampled) {
    return "The first " + digits(static_cast<std::int64_t>(listed)) + " cells with a match are listed. " +
           (sampled ? "At least " : "All ") + digits(cells) + " are changed when you run.";
}

std::string csvSummary(std::size_t files, std::size_t unreadable) {
    std::string text = countedPhrase(static_cast<std::int64_t>(files), "file", "files") + " to convert";
    // Unreadable files are mentioned only when there is at least one.
    if (unreadable > 0) text += ", " + digits(static_cast<std::int64_t>(unreadable)) + " cannot be read";
    return text;
}

std::string csvCaption(const CSVPreview& preview) {
    // Encoding, delimiter, rows and columns in that order; "about" marks an estimated row count.
    return std::string(displayName(preview.dialect.encoding)) + ", " +
           std::string(CSV::delimiterName(preview.dialect.delimiter)) + " separated, " +
           (preview.rowsEstimated ? "about " : "") + groupedNumber(preview.totalRows) + " rows, " +
           groupedNumber(preview.columns) + " columns";
}

std::string csvRowLine(const std::vector<std::string>& fields) {
    // Only the first csvPreviewFieldCap fields are kept, joined with a padded bar; a row with
    // fewer fields shows them all.
    const std::size_t shown = std::min(fields.size(), csvPreviewFieldCap);
    return joined(std::vector<std::string>(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(shown)),
                  "  |  ");
}

} // namespace Corvalen
