/*
 * Checks the report a run builds and its plain-text form. OperationReport gathers a summary, the
 * files written, skipped inputs with reasons, notes and named counters; text renders them in that
 * order and leaves out empty sections. note cleans a message and drops it when an equal note is
 * already listed, and count adds into a counter. Notes compare severity, file, sheet and message,
 * and canonically equivalent UTF-8 counts as equal. Dropped or warning notes make needsChecking
 * true. Severity raw values, countedNoun and RunControl are covered too.
 */
#include "output/OperationReport.h"
#include "output/RunControl.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using Severity = ReportNote::Severity;

TEST(OperationReport, RendersPlainTextForCopyReport) {
    OperationReport report("Merge into one workbook");
    report.summary = "S";
    report.outputs.push_back({"/o/Merged.xlsx", "7 sheets from 3 files"});
    report.skippedInputs.push_back({"a.xlsx", {"r"}});
    report.note({Severity::warning, "a.xlsx", "", "m"});
    report.note({Severity::info, "b.xlsx", std::nullopt, "n"});
    report.count("sheets", 7);
    report.count("files", 3);
    report.count("z", 0);
    // Only the output's file name is shown, and a reason gets a final period. An empty sheet still
    // shows the separator, while a missing sheet leaves it out. Counters come sorted by name, and
    // a zero counter is still shown.
    EXPECT_EQ(report.text(), "Merge into one workbook\nS\n  wrote Merged.xlsx: 7 sheets from 3 files\n"
                             "  skipped a.xlsx: r.\n  [warning] a.xlsx / : m\n  [info] b.xlsx: n\n"
                             "  files: 3\n  sheets: 7\n  z: 0\n");
}

// A skipped input whose reason names the file itself is not named twice.
TEST(OperationReport, SkippedLinesNameEachFileOnce) {
    OperationReport report("Merge into one sheet");
    // With the third field true, the reason already names the file: the line reads skipped: then
    // the reason. A second text joins the first after a space, with a period added when missing.
    report.skippedInputs.push_back({"X.xlsx", {"X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here.",
                                               {}, true}});
    report.skippedInputs.push_back({"a.csv", {"a.csv is a text file.", "Stack works on workbooks: convert it to .xlsx "
                                                                       "first (Convert tool, CSV to XLSX), then stack "
                                                                       "the results",
                                              true}});
    // A plain reason follows skipped b.xlsx: with its first letter lower-cased and its own period
    // kept.
    report.skippedInputs.push_back({"b.xlsx", {"The sheet is empty."}});
    EXPECT_EQ(report.text(), "Merge into one sheet\n"
                             "  skipped: X.xlsx: xl/workbook.xml uses UTF-16 text, which is not supported here.\n"
                             "  skipped: a.csv is a text file. Stack works on workbooks: convert it to .xlsx first "
                             "(Convert tool, CSV to XLSX), then stack the results.\n"
                             "  skipped b.xlsx: the sheet is empty.\n");
}

TEST(OperationReport, LeavesOutEmptySectionsAndCopiesTextsAsTheyAre) {
    // A report with nothing added renders as its title alone.
    EXPECT_EQ(OperationReport("Split by rows").text(), "Split by rows\n");

    OperationReport report("Convert");
    report.outputs.push_back({"/out/x.csv", "line one\nline two"});
    report.count("rows", -2);
    report.count("Rows", 1); // code-point order: upper case first
    report.note({Severity::converted, "in: \"q\".csv", "Sheet 1", "kept"});
    // Output descriptions and note texts are copied unchanged, newlines and quotes included, and a
    // negative counter is shown as it is.
    EXPECT_EQ(report.text(), "Convert\n  wrote x.csv: line one\nline two\n  [converted] in: \"q\".csv / Sheet 1: kept\n"
                             "  Rows: 1\n  rows: -2\n");
}

TEST(OperationReport, NoteMessagesShowOutsideTextWithoutControlCharacters) {
    OperationReport report("Convert");
    report.note({Severity::warning, "a.xlsx", "S", "Sheet \x01x\r\n was read."});
    report.note({Severity::warning, "a.xlsx", "S", "Sheet \x02x\n\n was read."}); // the same sentence once shown
    ASSERT_EQ(report.notes.size(), 1u);
    // Each control character becomes the same three-byte sequence, with \r and \n of a pair
    // replaced separately. Both messages therefore clean to one text, so the second note is
    // dropped as a duplicate.
    EXPECT_EQ(report.notes[0].message, "Sheet \xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD was read.");
}

TEST(OperationReport, KeepsNotesFreeOfDuplicates) {
    OperationReport report("Clean");
    const ReportNote note{Severity::dropped, "a.xlsx", "Data", "Gone."};
    report.note(note);
    report.note(note);
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_TRUE(ReportNote::isListed(report.notes, note));

    // Each field takes part in equality; an empty sheet name is not an absent one.
    const ReportNote differing[] = {
        {Severity::warning, "a.xlsx", "Data", "Gone."}, {Severity::dropped, "b.xlsx", "Data", "Gone."},
        {Severity::dropped, "a.xlsx", "data", "Gone."}, {Severity::dropped, "a.xlsx", "Data", "gone."},
        {Severity::dropped, "a.xlsx", std::nullopt, "Gone."}, {Severity::dropped, "a.xlsx", "", "Gone."},
    };
    for (const auto& other : differing) report.note(other);
    // Each differing note is kept, so the one note from before plus six gives 7.
    EXPECT_EQ(report.notes.size(), 7u);
    EXPECT_EQ(report.notes.back(), differing[5]);
}

TEST(OperationReport, NotesWhoseTextsAreCanonicallyEquivalentAreOneNote) {
    const std::string composed = "Caf\u00e9", decomposed = "Cafe\u0301";
    OperationReport report("Convert");
    report.note({Severity::info, composed + ".csv", composed, "Read as " + composed + "."});
    // Each variant differs from the first note in one field, and only by composed versus
    // decomposed form.
    for (const ReportNote& same : {ReportNote{Severity::info, decomposed + ".csv", composed, "Read as " + composed + "."},
                                   ReportNote{Severity::info, composed + ".csv", decomposed, "Read as " + composed + "."},
                                   ReportNote{Severity::info, composed + ".csv", composed, "Read as " + decomposed + "."}}) {
        EXPECT_EQ(same, report.notes[0]);
        EXPECT_TRUE(ReportNote::isListed(report.notes, same));
        report.note(same);
    }
    EXPECT_EQ(report.notes.size(), 1u);
    EXPECT_EQ(report.notes[0].file, composed + ".csv") << "the first note keeps its own bytes";

    // Names that are not UTF-8 are equal only byte for byte, though both repair to the same text.
    report.note({Severity::info, "caf\xE9.csv", std::nullopt, "m"});
    report.note({Severity::info, "caf\xE8.csv", std::nullopt, "m"});
    report.note({Severity::info, "caf\xE9.csv", std::nullopt, "m"});
    // Two of the three non-UTF-8 notes are byte-identical, so the earlier note plus two gives 3.
    EXPECT_EQ(report.notes.size(), 3u);
}

TEST(OperationReport, GroupsNotesBySeverityAndSaysWhenTheResultNeedsChecking) {
    OperationReport report("Compare");
    report.note({Severity::info, "a.xlsx", std::nullopt, "1"});
    report.note({Severity::converted, "a.xlsx", std::nullopt, "2"});
    report.note({Severity::info, "b.xlsx", std::nullopt, "3"});
    // Info and converted notes alone do not call for checking.
    EXPECT_FALSE(report.needsChecking());
    ASSERT_EQ(report.notesOfSeverity(Severity::info).size(), 2u);
    // notesOfSeverity keeps the order in which the notes were added.
    EXPECT_EQ(report.notesOfSeverity(Severity::info)[1].message, "3");
    EXPECT_TRUE(report.notesOfSeverity(Severity::warning).empty());
    for (Severity severity : {Severity::dropped, Severity::warning}) {
        // A copy, so the note added in one pass reaches neither the next pass nor the original
        // report.
        OperationReport checked = report;
        checked.note({severity, "c.xlsx", std::nullopt, "4"});
        EXPECT_TRUE(checked.needsChecking());
    }
}

TEST(OperationReport, CountersStartAtZeroAndAdd) {
    OperationReport report("Merge");
    report.count("files", 0);
    // A zero count still creates the entry.
    ASSERT_EQ(report.stats.count("files"), 1u);
    report.count("files", 2);
    report.count("files", 3);
    EXPECT_EQ(report.stats.at("files"), 5);
}

TEST(ReportNote, SeverityRawValuesAreExactLowerCaseTexts) {
    for (Severity severity : {Severity::info, Severity::converted, Severity::dropped, Severity::warning})
        EXPECT_EQ(severityFromRawValue(rawValue(severity)), severity);
    EXPECT_EQ(rawValue(Severity::converted), "converted");
    // Matching is exact: another case, a trailing space, an empty or an unknown text gives no
    // severity.
    for (const char* raw : {"Info", "WARNING", "", "dropped ", "note"}) EXPECT_FALSE(severityFromRawValue(raw)) << raw;
}

TEST(CountedNoun, AddsAnSExceptForExactlyOne) {
    EXPECT_EQ(countedNoun(1, "sheet"), "1 sheet");
    EXPECT_EQ(countedNoun(0, "sheet"), "0 sheets");
    EXPECT_EQ(countedNoun(12, "file"), "12 files");
    // Only exactly 1 is singular, so -1 takes the plural.
    EXPECT_EQ(countedNoun(-1, "file"), "-1 files");
}

TEST(RunControl, DefaultNeverCancelsAndIgnoresProgress) {
    RunControl control;
    // A default-built control accepts progress and never reports cancellation.
    control.progress(0.5, "Working");
    EXPECT_FALSE(control.isCancelled());

    bool cancelled = false;
    double seen = -1;
    // The cancel callback is asked on each isCancelled call, so setting cancelled after
    // construction is seen.
    RunControl custom{[&](double fraction, const std::string&) { seen = fraction; }, [&] { return cancelled; }};
    custom.progress(1.0, "Done");
    cancelled = true;
    EXPECT_EQ(seen, 1.0);
    EXPECT_TRUE(custom.isCancelled());
}
