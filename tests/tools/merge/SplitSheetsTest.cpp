/*
 * Tests for splitting workbooks into one output file per visible worksheet, using fixture
 * workbooks written into scratch folders. The SplitSheets fixture provides input and output
 * folders and a RunControl; failure() turns a thrown CorvalenError into its description. The tests
 * check file naming, and check that the run's names match the names the application previews
 * through MergeNaming and OutputFiles. They also cover the notes for hidden sheets, macros and
 * pivot tables, formula rewriting, progress, and that a cancel or a full disk deletes every file
 * the run wrote.
 */
#include "tools/merge/MergeOptions.h"

#include "output/OutputFiles.h"
#include "tools/merge/MergeNaming.h"

#include "support/FileStates.h"
#include "support/ScratchFolder.h"
#include "tools/merge/MergeFixtures.h"
#include "base/CorvalenError.h"
#include "base/Sentences.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace Corvalen;
using namespace Corvalen::MergeTesting;
using TestSupport::namesIn;
using TestSupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class SplitSheets : public ::testing::Test {
protected:
    ScratchFolder in;
    ScratchFolder out;
    RunControl control;

    fs::path book(const std::string& name, const std::vector<Tab>& tabs, const Extras& extras = {}) {
        const fs::path path = in / name;
        writeBook(path, tabs, extras);
        return path;
    }
    // Returns the error's description, or "(no failure)" when the split succeeds. The split writes
    // into the shared out folder.
    std::string failure(const std::vector<fs::path>& inputs) {
        try {
            splitSheets(inputs, out.path(), control);
        } catch (const CorvalenError& error) {
            return error.description();
        }
        return "(no failure)";
    }
};

TEST_F(SplitSheets, OneFilePerVisibleSheetAndANoteOnTheHiddenOnes) {
    // Of the five tabs, only North and South are visible worksheets, so only they become files.
    // Old and Calc are hidden and Chart is a chart tab.
    const fs::path q1 = book("Q1.xlsx", {sheet("North"), sheet("Old", "hidden"), Tab{"Chart", "", "", true},
                                         sheet("South"), sheet("Calc", "veryHidden")});
    const OperationReport report = splitSheets({q1}, out.path(), control);
    EXPECT_EQ(report.operation, "Split into one file per sheet");
    ASSERT_EQ(report.outputs.size(), 2u);
    // Each output is named "input stem - sheet".
    EXPECT_EQ(report.outputs[0].url.filename(), "Q1 - North.xlsx");
    EXPECT_EQ(report.outputs[0].description, "sheet North of Q1.xlsx");
    EXPECT_EQ(report.outputs[1].url.filename(), "Q1 - South.xlsx");
    EXPECT_EQ(sheetNamesOf(report.outputs[1].url), Names{"South"});
    ASSERT_FALSE(report.notes.empty());
    // Hidden sheets are summed up in one info note, listed in the input's order. Chart tabs are
    // not counted here.
    EXPECT_EQ(report.notes[0].message, "2 hidden sheets were not written as files: Old, Calc.");
    EXPECT_EQ(report.notes[0].severity, ReportNote::Severity::info);
    EXPECT_EQ(report.stats.at("sheets"), 2);
    // One workbook was read, and two sheets were written as files.
    EXPECT_EQ(report.stats.at("files"), 1);
    EXPECT_EQ(report.summary, "Wrote 2 file(s) from 1 workbook(s).");

    ScratchFolder again;
    const fs::path one = book("One.xlsx", {sheet("A"), sheet("Old", "hidden")});
    // With a single hidden sheet the note uses the singular form. A fresh folder is used because
    // out already holds the Q1 results.
    EXPECT_EQ(splitSheets({one}, again.path(), control).notes.at(0).message,
              "1 hidden sheet was not written as a file: Old.");
}

TEST_F(SplitSheets, InputsWithoutAVisibleWorksheetAreSkippedWithTheirReason) {
    const fs::path charts = book("charts.xlsx", {Tab{"C", "", "", true}});
    const fs::path hidden = book("hidden.xlsx", {sheet("Old", "hidden"), Tab{"C", "", "", true}});
    // When every input fails, each one is named with its own reason in parentheses: no worksheets
    // at all, or only hidden ones.
    EXPECT_EQ(failure({charts, hidden}),
              "None of the files could be read: charts.xlsx (it has no worksheets). hidden.xlsx (all its sheets are "
              "hidden).");
    // Once one input yields a file, the others are reported as skipped instead of making the run
    // fail.
    const OperationReport report = splitSheets({charts, book("a.xlsx", {sheet("S")})}, out.path(), control);
    ASSERT_EQ(report.skippedInputs.size(), 1u);
    EXPECT_EQ(report.skippedInputs[0].reason, Sentences::Reason{"it has no worksheets"});
    EXPECT_EQ(failure({}), "Add at least one workbook to split.");
}

// An input named like a word of its reason is still named, and a name that holds a stop stays one.
TEST_F(SplitSheets, AnInputNamedLikeItsReasonIsStillNamed) {
    const struct {
        const char* charts;
        const char* hidden;
        const char* message;
    } cases[] = {
        {"worksheets", "hidden", "None of the files could be read: worksheets (it has no worksheets). hidden (all its "
                                 "sheets are hidden)."},
        {"no worksheets", "its sheets", "None of the files could be read: no worksheets (it has no worksheets). its "
                                        "sheets (all its sheets are hidden)."},
        {"Q1. Charts", "Old. Hidden.", "None of the files could be read: Q1. Charts (it has no worksheets). Old. "
                                       "Hidden. (all its sheets are hidden)."},
    };
    for (const auto& c : cases) {
        const fs::path charts = book(c.charts, {Tab{"C", "", "", true}});
        const fs::path hidden = book(c.hidden, {sheet("Old", "hidden"), Tab{"C", "", "", true}});
        EXPECT_EQ(failure({charts, hidden}), c.message);
    }
}

TEST_F(SplitSheets, FormulasKeepTheirOwnSheetAndGiveValuesForTheOthers) {
    // History's formula reads its own sheet and Other's formula reads a sheet that is not in this
    // result. Its stored value is 9.
    const fs::path q1 = book("Q1.xlsx", {Tab{"History", row(1, formulaCell("A1", "History!B1+1", "3") +
                                                              numberCell("B1", "2") + formulaCell("C1", "Other!A1", "9")), ""},
                                         sheet("Other")});
    const OperationReport report = splitSheets({q1}, out.path(), control);
    // The file is named after the sheet as the input has it; inside, the name is made valid.
    EXPECT_EQ(report.outputs.at(0).url.filename(), "Q1 - History.xlsx");
    const std::vector<OutputSheet> sheets = sheetsOf(report.outputs.at(0).url);
    ASSERT_EQ(sheets.size(), 1u);
    // Excel reserves "History" as a sheet name, so inside the file the sheet is renamed "History_"
    // and its self-reference follows the new name.
    EXPECT_EQ(sheets[0].name, "History_");
    const bool renamed = sheets[0].xml.find("<f>History_!B1+1</f>") != std::string::npos ||
                         sheets[0].xml.find("<f>'History_'!B1+1</f>") != std::string::npos;
    EXPECT_TRUE(renamed) << sheets[0].xml;
    // The reference to Other is replaced by its value, because Other is not in this file.
    EXPECT_EQ(sheets[0].xml.find("Other!"), std::string::npos) << sheets[0].xml;
}

TEST_F(SplitSheets, TheSameNameFromTwoFoldersGetsAFreeName) {
    ScratchFolder second;
    // Two inputs share the file name Q1.xlsx but live in different folders, so both would produce
    // "Q1 - North.xlsx". The second gets the first free number.
    const fs::path a = book("Q1.xlsx", {sheet("North")});
    const fs::path b = second / "Q1.xlsx";
    writeBook(b, {sheet("North")});
    const OperationReport report = splitSheets({a, b}, out.path(), control);
    ASSERT_EQ(report.outputs.size(), 2u);
    EXPECT_EQ(report.outputs[1].url.filename(), "Q1 - North (2).xlsx");
}

// The application's preview names each result by the run's own rule; into an empty folder the two
// agree, also where the sheet's name ends in a space or looks like a file name.
TEST_F(SplitSheets, ThePreviewNamingGivesTheNamesTheRunWrites) {
    // The first name ends in a space, the second looks like a file name with an extension, and the
    // third ends in a dot.
    const fs::path book1 = book("Book.xlsx", {sheet("$E GUIDANCE NOTES "), sheet("data.xlsx"), sheet("Q1.")});
    const OperationReport report = splitSheets({book1}, out.path(), control);
    Names written, previewed;
    for (const OutputFile& file : report.outputs) written.push_back(file.url.filename().string());
    // Builds each preview name with the same two calls the application uses: the base from
    // MergeNaming, then OutputFiles adds the extension.
    for (const std::string& name : sheetNamesOf(book1))
        previewed.push_back(OutputFiles::fileName(MergeNaming::sheetFileBase(book1, name), "xlsx"));
    // The trailing space and dot are dropped, and "data.xlsx" does not gain a second extension.
    EXPECT_EQ(written, (Names{"Book - $E GUIDANCE NOTES.xlsx", "Book - data.xlsx", "Book - Q1.xlsx"}));
    EXPECT_EQ(previewed, written);
}

// Macros and pivot caches give their notes once per input, every result being .xlsx; a sheet that
// holds a pivot table names it instead, and an input without either gets neither note.
TEST_F(SplitSheets, MacrosAndPivotTablesAreNotedOncePerInput) {
    const std::string macroNote = "Macros were not copied because each result is an .xlsx file. Keep the original "
                                  ".xlsm if you still need them.";
    const std::string pivotNote = "Pivot tables were not copied. The cells they showed are copied as plain values. "
                                  "Recreate the pivot in Excel from the data.";
    const std::string namedPivotNote = "Pivot table 'Sales pivot' was not copied. Corvalen copies the cells it shows "
                                       "as plain values, but not the pivot itself. Recreate it in Excel from the data.";
    // Sheet 1 holds the pivot table.
    Extras pivots;
    // The pivot cache is on the workbook, and sheet 1's relationships point at a pivot table named
    // "Sales pivot".
    pivots.workbookTail = "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId20\"/></pivotCaches>";
    pivots.relationships = {{"rId20", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"}};
    pivots.parts = {{"xl/pivotCache/pivotCacheDefinition1.xml", "<pivotCacheDefinition/>"},
                    {"xl/worksheets/_rels/sheet1.xml.rels",
                     Testing::relsXML({{"rId1", "pivotTable", "../pivotTables/pivotTable1.xml"}})},
                    {"xl/pivotTables/pivotTable1.xml",
                     std::string("<pivotTableDefinition xmlns=\"") + Testing::mainNS + "\" name=\"Sales pivot\"/>"}};
    // Adds a VBA project on top of the pivot parts, so that both kinds of note are expected.
    Extras both = pivots;
    both.relationships.push_back(
        {"rId21", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"});
    both.parts.push_back({"xl/vbaProject.bin", "VBA"});

    struct Case {
        std::string file;
        std::vector<Tab> tabs;
        Extras extras;
        Names notes; // sheet or "-", then the message
    };
    const std::vector<Case> cases{
        {"Both.xlsm", {sheet("Pivot"), sheet("Data"), sheet("More")}, both,
         {"Pivot|" + namedPivotNote, "-|" + macroNote, "-|" + pivotNote}},
        {"OnlyPivot.xlsx", {sheet("Pivot")}, pivots, {"Pivot|" + namedPivotNote}},
        {"Plain.xlsx", {sheet("Data"), sheet("More")}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchFolder results;
        const OperationReport report = splitSheets({book(c.file, c.tabs, c.extras)}, results.path(), control);
        // Every tab in these cases is a visible worksheet, so each one becomes a file.
        ASSERT_EQ(report.outputs.size(), c.tabs.size());
        for (const OutputFile& file : report.outputs) EXPECT_EQ(file.url.extension(), ".xlsx");
        Names notes;
        // Only dropped-severity notes are compared. Each one must name the input it came from.
        for (const ReportNote& note : report.notesOfSeverity(ReportNote::Severity::dropped)) {
            EXPECT_EQ(note.file, c.file);
            notes.push_back(note.sheet.value_or("-") + "|" + note.message);
        }
        EXPECT_EQ(notes, c.notes);
    }
}

TEST_F(SplitSheets, ACancelOrAFailureLaterInTheRunDeletesWhatWasWritten) {
    // A file that was already in out. It must survive every cancelled run unchanged.
    TestSupport::writeText(out / "keep.txt", "mine");
    const auto before = TestSupport::FileStates::pinned({out / "keep.txt"});
    const std::vector<fs::path> inputs{book("a.xlsx", {sheet("One"), sheet("Two")}), book("b.xlsx", {sheet("Three")})};
    // Raises by one, each round, the call on which isCancelled first says yes, until a split
    // finishes. All rounds write into the same out folder, so leftovers from any round would show
    // up here.
    for (int limit = 1;; ++limit) {
        SCOPED_TRACE(limit);
        int calls = 0;
        control.isCancelled = [&] { return ++calls >= limit; };
        try {
            const OperationReport report = splitSheets(inputs, out.path(), control);
            EXPECT_EQ(report.outputs.size(), 3u);
            break;
        } catch (const CorvalenError& error) {
            EXPECT_EQ(error.description(), "Cancelled.");
        }
        // After each cancel, only the pre-existing file is left.
        EXPECT_EQ(namesIn(out.path()), Names{"keep.txt"});
        // Guards against a run that never stops asking, which would otherwise loop forever.
        ASSERT_LT(limit, 1000);
    }
    // Confirms that keep.txt's contents and state were never touched, not only that it still
    // exists.
    EXPECT_EQ(before.changed(), Names{});
}

TEST_F(SplitSheets, AFullDiskOnALaterResultDeletesTheEarlierOnes) {
    const fs::path volume = out / "volume";
    fs::create_directory(volume);
    // Mounts a 256 KB tmpfs so the disk fills during the split. The test is skipped where mounting
    // is not possible.
    TestSupport::TmpfsMount mount(volume, "size=256k");
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    // Digits that do not repeat: each result takes about 100 KB, so the third one does not fit.
    std::string rows;
    // A xorshift step scrambles x on each row, so the digits do not repeat and do not compress
    // into a small file.
    std::uint64_t x = 88172645463325252ull;
    for (int r = 1; r <= 8'000; ++r) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Values of up to 12 digits, 8,000 rows per sheet.
        rows += row(r, numberCell("A" + std::to_string(r), std::to_string(x % 1'000'000'000'000ull)));
    }
    const fs::path input = book("a.xlsx", {Tab{"One", rows, ""}, Tab{"Two", rows, ""}, Tab{"Three", rows, ""},
                                           Tab{"Four", rows, ""}});
    std::vector<std::string> progress;
    control.progress = [&](double, const std::string& text) { progress.push_back(text); };
    try {
        splitSheets({input}, volume / "out", control);
        // Reached only if all four results fit, meaning the disk never filled.
        ADD_FAILURE() << "the disk was not full";
    } catch (const CorvalenError& e) {
        // The failure must be reported as a write error for ENOSPC.
        EXPECT_EQ(e, CorvalenError::cannotWrite(CorvalenError::reasonForErrno(ENOSPC)));
    }
    // At least two sheets were started, so an earlier result had been written and had to be
    // deleted.
    EXPECT_GE(progress.size(), 2u) << "the disk filled up on the first result already";
    // The output folder must be left empty, with every earlier result deleted.
    EXPECT_EQ(namesIn(volume / "out"), Names{});
}

TEST_F(SplitSheets, ProgressNamesEachSheetOfEachInput) {
    std::vector<std::pair<double, std::string>> progress;
    control.progress = [&](double fraction, const std::string& text) { progress.emplace_back(fraction, text); };
    splitSheets({book("a.xlsx", {sheet("One"), sheet("Old", "hidden"), sheet("Two")}), book("b.xlsx", {sheet("Three")})},
                out.path(), control);
    // Each of the two inputs owns half of the range, shared among its visible sheets. a's two
    // sheets get 0.0 and 0.25 and b starts at 0.5. Hidden sheets report nothing, and no "Done" is
    // sent.
    EXPECT_EQ(progress, (std::vector<std::pair<double, std::string>>{
                            {0.0, "a.xlsx - One"}, {0.25, "a.xlsx - Two"}, {0.5, "b.xlsx - Three"}}));
}

} // namespace
