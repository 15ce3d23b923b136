/*
 * Checks the fixed user-facing strings the model builds for tools, report notes, workbook
 * inspections, results and the run bar. Each test feeds small hand-built inputs to one text
 * function and compares the output with an exact expected string. Two helpers build ReportNote
 * values, and the tests share no state, so they can run in any order. Counts of a thousand or more
 * are compared against Region::groupedInteger output rather than a literal, so the expectations
 * hold under whatever digit grouping the region gives.
 */
#include "base/CorvalenError.h"
#include "model/InspectionSummary.h"
#include "model/NoteGroups.h"
#include "model/ResultTexts.h"
#include "model/RunBarTexts.h"
#include "model/ToolPresentation.h"
#include "platform/Region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Corvalen;

namespace {

using Severity = ReportNote::Severity;

// Builds a ReportNote by aggregate initialisation in the field order severity, file, sheet,
// message, moving the strings in.
ReportNote note(Severity severity, std::string file, std::optional<std::string> sheet, std::string message) {
    return ReportNote{severity, std::move(file), std::move(sheet), std::move(message)};
}

// Makes count notes of one severity, all for file "f.xlsx" with no sheet. Their messages are the
// indices "0", "1" and so on, so every note differs; a count of 0 gives an empty vector.
std::vector<ReportNote> notesOf(Severity severity, std::size_t count) {
    std::vector<ReportNote> notes;
    for (std::size_t i = 0; i < count; ++i) notes.push_back(note(severity, "f.xlsx", std::nullopt, std::to_string(i)));
    return notes;
}

} // namespace

// Pins each tool's title, symbol name and run title. The run title differs from the title only for
// findReplace, which runs as "Replace".
TEST(ToolPresentation, EveryToolHasItsTitleSymbolDescriptionAndRunTitle) {
    struct Case {
        Tool tool;
        std::string_view title, symbol, runTitle;
    };
    const Case cases[] = {
        {Tool::merge, "Merge", "square.stack.3d.up", "Merge"},
        {Tool::split, "Split", "rectangle.split.3x1", "Split"},
        {Tool::compare, "Compare", "arrow.left.arrow.right", "Compare"},
        {Tool::clean, "Clean", "wand.and.sparkles", "Clean"},
        {Tool::findReplace, "Find and Replace", "magnifyingglass", "Replace"},
        {Tool::convert, "Convert", "tablecells", "Convert"},
    };
    // The descriptions go into a set, so the size check at the end proves the six tools have six
    // distinct descriptions.
    std::set<std::string_view> descriptions;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title));
        EXPECT_EQ(toolTitle(c.tool), c.title);
        EXPECT_EQ(toolSymbol(c.tool), c.symbol);
        EXPECT_EQ(runTitle(c.tool), c.runTitle);
        // Every description must end with a full stop; back() also relies on each description
        // being non-empty.
        EXPECT_EQ(toolDescription(c.tool).back(), '.');
        descriptions.insert(toolDescription(c.tool));
    }
    EXPECT_EQ(descriptions.size(), 6u);
    // Two descriptions are pinned word for word; the others are only checked for the final stop
    // and for being distinct.
    EXPECT_EQ(toolDescription(Tool::findReplace), "Find and replace text, with regular expressions, across many workbooks.");
    EXPECT_EQ(toolDescription(Tool::convert), "Turn CSV, TSV and text files into XLSX, or XLSX sheets into CSV.");
}

// groups orders notes by severity rather than by first appearance, and keeps each group's notes in
// input order.
TEST(NoteGroups, GroupsInScreenOrderKeepingInputOrder) {
    // An empty note list yields no groups at all, not empty groups.
    EXPECT_TRUE(NoteGroup::groups({}).empty());

    const std::vector<ReportNote> notes = {
        note(Severity::info, "a", std::nullopt, "i1"),    note(Severity::warning, "b", std::nullopt, "w1"),
        note(Severity::info, "c", std::nullopt, "i2"),    note(Severity::dropped, "d", std::nullopt, "d1"),
        note(Severity::warning, "e", std::nullopt, "w2"),
    };
    // Traced: the notes info, warning, info, dropped, warning become three groups. Warning holds
    // notes 1 and 4, dropped holds note 3, and info holds notes 0 and 2; no group appears for
    // converted, which has no notes.
    const auto groups = NoteGroup::groups(notes);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].severity, Severity::warning);
    EXPECT_EQ(groups[0].title, "Check these");
    EXPECT_EQ(groups[0].explanation, "Something may not look the way you expect. Open the result and have a look.");
    EXPECT_EQ(groups[0].notes, (std::vector<ReportNote>{notes[1], notes[4]}));
    EXPECT_EQ(groups[1].severity, Severity::dropped);
    EXPECT_EQ(groups[1].title, "Left out of the new files");
    EXPECT_EQ(groups[1].notes, (std::vector<ReportNote>{notes[3]}));
    EXPECT_EQ(groups[2].severity, Severity::info);
    EXPECT_EQ(groups[2].title, "Good to know");
    EXPECT_EQ(groups[2].explanation, "Just so you know.");
    EXPECT_EQ(groups[2].notes, (std::vector<ReportNote>{notes[0], notes[2]}));

    // A converted note on its own forms a single group, even with an empty file name.
    const auto converted = NoteGroup::groups({note(Severity::converted, "", std::nullopt, "c")});
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].title, "Changed on the way");
    // severityLook gives each severity a symbol name and a colour name called tone; the tones are
    // pinned for all four severities.
    EXPECT_EQ(severityLook(Severity::converted).symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(severityLook(Severity::converted).tone, "blue");
    EXPECT_EQ(severityLook(Severity::warning).tone, "orange");
    EXPECT_EQ(severityLook(Severity::dropped).tone, "red");
    EXPECT_EQ(severityLook(Severity::info).tone, "secondary");
}

// lineText prefixes the message with "file / sheet: ", dropping the sheet part when the sheet is
// empty or absent, and dropping the whole prefix when the file is empty and there is no sheet. An
// empty file with a sheet still keeps " / Sales: ". A message that starts with "file: " loses that
// lead so the file is named once, while a message that only mentions the file later is kept whole.
TEST(NoteGroups, LineTexts) {
    const std::vector<std::pair<ReportNote, std::string>> cases = {
        {note(Severity::info, "a.xlsx", "Sales", "kept"), "a.xlsx / Sales: kept"},
        {note(Severity::info, "a.xlsx", "", "kept"), "a.xlsx: kept"},
        {note(Severity::info, "a.xlsx", std::nullopt, "kept"), "a.xlsx: kept"},
        {note(Severity::info, "", std::nullopt, "kept"), "kept"},
        {note(Severity::info, "", "", "kept"), "kept"},
        {note(Severity::info, "", "Sales", "kept"), " / Sales: kept"},
        // An error's sentence that begins with its file's label does not repeat the file after the prefix.
        {note(Severity::warning, "a.xlsx", "Sales",
              "a.xlsx: xl/worksheets/sheet1.xml looks damaged (a tag is not closed). Open it in Excel and save a copy, "
              "then add it again."),
         "a.xlsx / Sales: xl/worksheets/sheet1.xml looks damaged (a tag is not closed). Open it in Excel and save a "
         "copy, then add it again."},
        {note(Severity::info, "a.xlsx", "Sales", "Columns missing in a.xlsx: Region"),
         "a.xlsx / Sales: Columns missing in a.xlsx: Region"},
        // Names with control characters are shown as the messages show them, on one line, and the
        // label is recognised by the name as shown.
        {note(Severity::warning, "a\nb.xlsx", "Sales",
              CorvalenError::corrupt("a\nb.xlsx: xl/worksheets/sheet1.xml", "a tag is not closed").description()),
         "a\xEF\xBF\xBD" "b.xlsx / Sales: xl/worksheets/sheet1.xml looks damaged (a tag is not closed). Open it in Excel "
         "and save a copy, then add it again."},
        {note(Severity::info, "a.xlsx", "Q1\tSales", "kept"), "a.xlsx / Q1\xEF\xBF\xBDSales: kept"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(NoteGroup::lineText(input), expected);
}

// headline starts with the report's summary, or "Done." when there is none. It appends a count of
// warning and dropped notes only; info and converted notes never add to it.
TEST(NoteGroups, HeadlineCountsOnlyDroppedAndWarningNotes) {
    OperationReport report("Merge");
    EXPECT_EQ(NoteGroup::headline(report), "Done.");
    report.notes = notesOf(Severity::info, 3);
    EXPECT_EQ(NoteGroup::headline(report), "Done.");
    // A count of one uses the singular "thing".
    report.notes.push_back(note(Severity::warning, "", std::nullopt, "w"));
    EXPECT_EQ(NoteGroup::headline(report), "Done. 1 thing to check below.");
    report.summary = "Merged 2 files.";
    report.notes.push_back(note(Severity::dropped, "", std::nullopt, "d"));
    report.notes.push_back(note(Severity::dropped, "", std::nullopt, "d2"));
    report.notes.push_back(note(Severity::converted, "", std::nullopt, "c"));
    // Traced: one warning plus two dropped notes give 3, the converted note is not counted, and
    // the summary takes the place of "Done.".
    EXPECT_EQ(NoteGroup::headline(report), "Merged 2 files. 3 things to check below.");
}

// noteGroupLabel is the group title followed by its note count in brackets, grouped by the region.
TEST(NoteGroups, LabelsCountEveryNoteAndClosingLinesNameWhatIsLeftOut) {
    const auto big = NoteGroup::groups(notesOf(Severity::warning, 1230));
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(noteGroupLabel(big[0]), "Check these (" + Region::groupedInteger(1230) + ")");
    EXPECT_EQ(noteGroupLabel(NoteGroup::groups(notesOf(Severity::info, 1))[0]), "Good to know (1)");

    // Each case is total, cap and expected line. A total at or under the cap gives an empty
    // string; otherwise the line names total minus cap. For example, 230 with cap 200 gives "and
    // 30 more", and 2200 gives 2000 in grouped form.
    const std::vector<std::tuple<std::size_t, std::size_t, std::string>> cases = {
        {0, 200, ""},
        {200, 200, ""},
        {201, 200, "and 1 more. Copy Report has all of them."},
        {230, 200, "and 30 more. Copy Report has all of them."},
        {2200, 200, "and " + Region::groupedInteger(2000) + " more. Copy Report has all of them."},
    };
    // The total is streamed on failure so the failing case can be told apart.
    for (const auto& [total, cap, expected] : cases) EXPECT_EQ(moreRowsLine(total, cap), expected) << total;
}

// summaryLine gives the sheet count, using "sheet" only for exactly one. If there are features, it
// then adds a middle dot and "has" with the features joined by ", " in input order.
TEST(InspectionSummary, SheetCountAndFeatures) {
    // Builds sheets S0, S1 and so on, with only the first visible and the third field false only
    // for S1. The "3 sheets" case shows that hidden sheets are counted too.
    auto inspection = [](std::size_t sheets, std::vector<std::string> features) {
        WorkbookInspection result;
        for (std::size_t i = 0; i < sheets; ++i)
            result.sheets.push_back({"S" + std::to_string(i), i == 0 ? "visible" : "hidden", i != 1, {}, {}});
        result.features = std::move(features);
        return result;
    };
    const std::vector<std::pair<WorkbookInspection, std::string>> cases = {
        {inspection(0, {}), "0 sheets"},
        {inspection(1, {}), "1 sheet"},
        {inspection(3, {}), "3 sheets"},
        {inspection(1, {"macros"}), "1 sheet \u00B7 has macros"},
        {inspection(2, {"pivot tables", "comments", "tables"}), "2 sheets \u00B7 has pivot tables, comments, tables"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(summaryLine(input), expected);
}

// outputFileName keeps only the last path component, and showFileLabel wraps a name in the folder
// command text.
TEST(ResultTexts, WrittenAndSkippedLines) {
    EXPECT_EQ(outputFileName(OutputFile{"/out/dir/Merged (2).xlsx", "2 tabs"}), "Merged (2).xlsx");
    EXPECT_EQ(showFileLabel("Merged.xlsx"), "Show Merged.xlsx in Folder");
    // moreFilesHint is empty up to 50 outputs and otherwise counts those past 50, so 1050 gives
    // 1000. It always uses the plural "files", even for 1.
    const std::vector<std::pair<std::size_t, std::string>> hints = {
        {0, ""}, {50, ""}, {51, "1 more files are in the output folder."},
        {1050, "1000 more files are in the output folder."}, // plain digits, never grouped
    };
    for (const auto& [outputs, expected] : hints) EXPECT_EQ(moreFilesHint(outputs), expected) << outputs;
    // skippedLabel, unlike moreFilesHint, groups its count by the region.
    EXPECT_EQ(skippedLabel(3), "Skipped (3)");
    EXPECT_EQ(skippedLabel(4321), "Skipped (" + Region::groupedInteger(4321) + ")");
    // Each line is a sentence that names its file once, whatever the reason brings.
    const std::vector<std::pair<OperationReport::SkippedInput, std::string>> lines = {
        {{"a.csv", {"it is empty"}}, "a.csv: it is empty."},
        {{"a.csv", {"The file is empty."}}, "a.csv: the file is empty."},
        {{"a.csv", {"a.csv is a text file.", "Stack works on workbooks: convert it to .xlsx first (Convert tool, CSV to "
                                             "XLSX), then stack the results",
                    true}},
         "a.csv is a text file. Stack works on workbooks: convert it to .xlsx first (Convert tool, CSV to XLSX), then "
         "stack the results."},
        {{"X.xlsx", {"X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here.", {}, true}},
         "X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here."},
        {{"Q3 final.xlsx", CorvalenError::cannotOpen("Q3 final.xlsx", "it is a folder").reasonAbout("Q3 final.xlsx")},
         "Corvalen could not read Q3 final.xlsx: it is a folder."},
        {{"Budget 2024.xlsx", CorvalenError::notAWorkbook("Budget 2024.xlsx").reasonAbout("Budget 2024.xlsx")},
         "Budget 2024.xlsx is not an Excel workbook (.xlsx or .xlsm)."},
        {{"a\nb.csv", CorvalenError::cannotOpen("a\nb.csv", "it is a folder").reasonAbout("a\nb.csv")},
         "Corvalen could not read a\xEF\xBF\xBD" "b.csv: it is a folder."},
        {{"a\nb.csv", {"it is empty"}}, "a\xEF\xBF\xBD" "b.csv: it is empty."},
    };
    // skippedLine writes the file, a colon and the reason, lower-casing the reason's first letter
    // and adding one final stop. When the reason's third field is true, there is no file prefix:
    // the first sentence stands as given and the second follows after a space with a stop. A
    // newline in a name comes out on one line.
    for (const auto& [skipped, line] : lines) EXPECT_EQ(skippedLine(skipped), line);
}

// A file named like a word of its reason, or whose name holds ". ", a final stop, quotes or
// brackets, is named once before its reason, and the reason keeps its words.
TEST(ResultTexts, SkippedLinesNameEveryFileWhateverItsName) {
    // These names resemble a reason's words or hold sentence punctuation, quotes or brackets, yet
    // none may be taken for a file already named in the reason.
    const std::string names[] = {"matches", "no matches", "header", "Q1. Sales.xlsx", "Totals.", "x\"y. Z",
                                 "(draft) a.xlsx", "a) b. C"};
    // Each reason is a plain lower-case phrase, so the expected line is simply the name, a colon,
    // the reason and a stop.
    const std::string reasons[] = {"no matches", "there are no rows below the header", "it has no worksheets"};
    // Every pairing is checked, 24 in all.
    for (const std::string& name : names)
        for (const std::string& reason : reasons)
            EXPECT_EQ(skippedLine({name, {reason}}), name + ": " + reason + ".");
}

// outputPathLine takes the chosen folder and a remembered folder that is not available, and
// returns the shown text, its tone and the path. The chosen folder wins whenever it is present.
TEST(RunBarTexts, OutputPathLines) {
    const std::filesystem::path chosen = "/data/out", gone = "/media/usb/out";
    EXPECT_EQ(outputPathLine(chosen, gone), (OutputPathLine{"/data/out", "secondary", "/data/out"}));
    // With no chosen folder, the unavailable one is shown with "(not available)" in orange and
    // keeps its own path.
    EXPECT_EQ(outputPathLine(std::nullopt, gone),
              (OutputPathLine{"/media/usb/out (not available)", "orange", "/media/usb/out"}));
    // With neither folder, a placeholder text with an empty path.
    EXPECT_EQ(outputPathLine(std::nullopt, std::nullopt), (OutputPathLine{"No folder chosen", "secondary", ""}));
}

// progressValueText clamps the fraction to 0 through 1, treats NaN as 0, and rounds the percentage
// half away from zero. For example, 0.125 gives 12.5 and so 13, while 0.005 gives 1.
TEST(RunBarTexts, ProgressIsReadAsWholePercentsRoundedHalfAwayFromZero) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0 percent"},   {1.0, "100 percent"}, {0.125, "13 percent"}, {0.124, "12 percent"},
        {0.005, "1 percent"}, {0.5, "50 percent"},  {-0.2, "0 percent"},   {1.7, "100 percent"},
        {std::nan(""), "0 percent"},
    };
    // The fraction is streamed so a failing case names its input.
    for (const auto& [fraction, expected] : cases) EXPECT_EQ(progressValueText(fraction), expected) << fraction;
}
