/*
 * Tests for merging several workbooks into one, run against workbooks that MergeFixtures writes
 * into scratch folders. The Merge fixture holds input and output folders, the options and the
 * RunControl that each test adjusts before calling mergeWorkbooks or previewMerge. Many tests
 * check both the preview and the run, because the preview must plan the same sheet names, skips
 * and notes the run produces. Other tests cover the report's text and stats, cancelling, progress,
 * date systems and the notes for content that cannot be copied.
 */
#include "tools/merge/MergeOptions.h"

#include "support/FileStates.h"
#include "support/ScratchFolder.h"
#include "tools/merge/MergeFixtures.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Corvalen;
using namespace Corvalen::MergeTesting;
using TestSupport::namesIn;
using TestSupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Severity = ReportNote::Severity;
using Naming = MergeWorkbookOptions::Naming;

class Merge : public ::testing::Test {
protected:
    // Holds the inputs that book() writes; out is the default target folder that run() merges
    // into.
    ScratchFolder in;
    ScratchFolder out;
    MergeWorkbookOptions options;
    RunControl control;

    // Writes a workbook with these tabs under in and returns its path, so that a test can pass it
    // straight to run or previewMerge.
    fs::path book(const std::string& name, const std::vector<Tab>& tabs, const Extras& extras = {}) {
        const fs::path path = in / name;
        writeBook(path, tabs, extras);
        return path;
    }
    OperationReport run(const std::vector<fs::path>& inputs) { return mergeWorkbooks(inputs, out.path(), options, control); }
    // Returns the CorvalenError's description, or the sentinel "(no failure)" when the run
    // succeeds, so that EXPECT_EQ prints the text that was actually produced.
    std::string failure(const std::vector<fs::path>& inputs) {
        try {
            run(inputs);
        } catch (const CorvalenError& error) {
            return error.description();
        }
        return "(no failure)";
    }
    // The preview's output names, which must be the run's sheet names.
    Names plannedNames(const std::vector<fs::path>& inputs) {
        Names names;
        for (const PlannedSheet& sheet : previewMerge(inputs, options).sheets) names.push_back(sheet.outputName);
        return names;
    }
    // Also checks that a merge writes exactly one output workbook.
    Names mergedNames(const std::vector<fs::path>& inputs) {
        const OperationReport report = run(inputs);
        EXPECT_EQ(report.outputs.size(), 1u);
        return sheetNamesOf(report.outputs.at(0).url);
    }
};

TEST_F(Merge, ThreeSheetsOfOneNameAreNumberedAndTheReportSaysWhatWasMerged) {
    const std::vector<fs::path> inputs{book("a.xlsx", {sheet("Data")}), book("b.xlsx", {sheet("Data")}),
                                       book("c.xlsx", {sheet("Data")})};
    // The first sheet keeps its name and later collisions are numbered from 2.
    EXPECT_EQ(plannedNames(inputs), (Names{"Data", "Data (2)", "Data (3)"}));
    const OperationReport report = run(inputs);
    EXPECT_EQ(report.operation, "Merge into one workbook");
    EXPECT_EQ(sheetNamesOf(report.outputs.at(0).url), (Names{"Data", "Data (2)", "Data (3)"}));
    EXPECT_EQ(report.outputs.at(0).url.filename(), "Merged.xlsx");
    // The count is of files that were read, and it can differ from the count of inputs (see the
    // skipped-input tests).
    EXPECT_EQ(report.outputs.at(0).description, "3 sheets from 3 files");
    EXPECT_EQ(report.summary, "Merged 3 sheets from 3 files into Merged.xlsx.");
    EXPECT_EQ(report.stats.at("sheets"), 3);
    EXPECT_EQ(report.stats.at("files"), 3);
}

// The preview plans exactly the names the run writes, whatever collides.
TEST_F(Merge, PreviewNamesEqualTheRunsForCollidingNames) {
    // A name at the 31-character limit. The second copy must drop characters to fit its suffix: 27
    // x's plus " (2)" makes 31 again.
    const std::string long31(31, 'x');
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> books; // sheet names per input
        Naming naming;
        Names expected;
    };
    const std::vector<Case> cases{
        {"case-insensitive", {{"DATA"}, {"data"}}, Naming::sheet, {"DATA", "data (2)"}},
        {"31 characters", {{long31}, {long31}}, Naming::sheet, {long31, std::string(27, 'x') + " (2)"}},
        {"forbidden characters", {{"a*b"}, {"a?b"}}, Naming::sheet, {"a_b", "a_b (2)"}},
        {"file and sheet", {{"North"}, {"North"}}, Naming::fileAndSheet, {"in0 - North", "in1 - North"}},
        {"file, one or two sheets", {{"North"}, {"North", "South"}}, Naming::file, {"in0", "in1 - North", "in1 - South"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets fresh folders so that earlier cases leave no output names that could
        // change the numbering.
        ScratchFolder folder;
        std::vector<fs::path> inputs;
        for (std::size_t i = 0; i < c.books.size(); ++i) {
            std::vector<Tab> tabs;
            for (const std::string& name : c.books[i]) tabs.push_back(sheet(name));
            inputs.push_back(folder / ("in" + std::to_string(i) + ".xlsx"));
            writeBook(inputs.back(), tabs);
        }
        // The fixture's options are shared across the cases, so each case sets naming before both
        // the preview and the run.
        options.naming = c.naming;
        EXPECT_EQ(plannedNames(inputs), c.expected);
        ScratchFolder target;
        const OperationReport report = mergeWorkbooks(inputs, target.path(), options, control);
        EXPECT_EQ(sheetNamesOf(report.outputs.at(0).url), c.expected);
    }
}

TEST_F(Merge, NamingByFileCountsOnlyTheSheetsTheFilterTakes) {
    const fs::path q1 = book("Q1.xlsx", {sheet("North"), sheet("South")});
    options.naming = Naming::file;
    // Drops South from Q1, leaving Q1 one taken sheet. Naming::file therefore uses the bare file
    // name, as it does for a one-sheet input.
    options.include = [](const std::string& file, const std::string& name) { return !(file == "Q1.xlsx" && name == "South"); };
    EXPECT_EQ(plannedNames({q1}), (Names{"Q1"}));
    EXPECT_EQ(mergedNames({q1}), (Names{"Q1"}));
}

TEST_F(Merge, FormulasFollowRenamedSheetsAndOtherSheetsGiveTheirValues) {
    const fs::path a = book("a.xlsx", {sheet("Data")});
    // Sheet order in the result is a's Data, b's Data (renamed "Data (2)"), then Calc. Old is
    // hidden and is left out by default.
    const fs::path b = book("b.xlsx", {Tab{"Data", row(1, numberCell("A1", "7")), ""},
                                       Tab{"Calc", row(1, formulaCell("A1", "Data!A1*2", "14") +
                                                              formulaCell("B1", "Old!A1", "5")), ""},
                                       Tab{"Old", row(1, numberCell("A1", "5")), "hidden"}});
    const OperationReport report = run({a, b});
    const std::vector<OutputSheet> sheets = sheetsOf(report.outputs.at(0).url);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[2].name, "Calc");
    // The renamed target contains a space and parentheses, so the rewritten reference must be
    // quoted.
    EXPECT_NE(sheets[2].xml.find("<f>'Data (2)'!A1*2</f>"), std::string::npos) << sheets[2].xml;
    // The hidden sheet stays behind, so the formula that read it keeps only its value.
    EXPECT_EQ(sheets[2].xml.find("Old!"), std::string::npos) << sheets[2].xml;
    EXPECT_NE(sheets[2].xml.find("<v>5</v>"), std::string::npos) << sheets[2].xml;
}

TEST_F(Merge, HiddenSheetsAreTakenOnlyWhenAskedAndKeepTheirState) {
    // The true Tab is a chart tab, which is never copied. This holds even when hidden sheets are
    // included.
    const fs::path a = book("a.xlsx", {sheet("Shown"), sheet("Hidden", "hidden"), sheet("Deep", "veryHidden"),
                                       Tab{"Chart", "", "", true}});
    EXPECT_EQ(mergedNames({a}), (Names{"Shown"}));
    options.includeHiddenSheets = true;
    ScratchFolder target;
    const OperationReport report = mergeWorkbooks({a}, target.path(), options, control);
    std::vector<std::string> states;
    // Pairs each name with its state, so the check covers both which sheets were taken and that
    // hidden and veryHidden are kept.
    for (const OutputSheet& s : sheetsOf(report.outputs.at(0).url)) states.push_back(s.name + ":" + s.state);
    EXPECT_EQ(states, (Names{"Shown:visible", "Hidden:hidden", "Deep:veryHidden"}));
}

TEST_F(Merge, UnreadableInputsAreSkippedAndTheRunGoesOn) {
    // One input is not a workbook at all and another (gone.xlsx) is never written, so two of the
    // three inputs fail to open.
    TestSupport::writeText(in / "text.xlsx", "not a workbook at all");
    const fs::path good = book("good.xlsx", {sheet("Data")});
    const std::vector<fs::path> inputs{in / "text.xlsx", in / "gone.xlsx", good};
    const MergePreview preview = previewMerge(inputs, options);
    ASSERT_EQ(preview.skipped.size(), 2u);
    // Skipped inputs are listed in input order.
    EXPECT_EQ(preview.skipped[0].file, "text.xlsx");
    const OperationReport report = run(inputs);
    ASSERT_EQ(report.skippedInputs.size(), 2u);
    EXPECT_EQ(report.skippedInputs[0].file, "text.xlsx");
    // The run and the preview must give the same wording for a skip.
    EXPECT_EQ(report.skippedInputs[0].reason, preview.skipped[0].reason);
    EXPECT_EQ(report.skippedInputs[1].file, "gone.xlsx");
    // Only the input that opened counts as a file, and the summary uses the singular form for one
    // sheet and one file.
    EXPECT_EQ(report.stats.at("files"), 1);
    EXPECT_EQ(report.summary, "Merged 1 sheet from 1 file into Merged.xlsx.");
}

TEST_F(Merge, ARunWithNothingToCopyFailsWithTheReasonAndLeavesNothing) {
    TestSupport::writeText(in / "bad.xlsx", "junk");
    const fs::path hidden = book("hidden.xlsx", {sheet("Old", "hidden")});
    // An input that opens but offers only hidden sheets makes the run fail. Because
    // includeHiddenSheets is off, no sheet is selected.
    EXPECT_EQ(failure({hidden}), "No worksheets were selected.");
    const std::string message = failure({in / "bad.xlsx", hidden});
    EXPECT_EQ(message, "None of the files could be read: bad.xlsx is not an Excel workbook (.xlsx or .xlsm).");
    // When at least one input opened, only the unreadable inputs are named.
    EXPECT_EQ(message.find("hidden.xlsx"), std::string::npos) << message;
    EXPECT_EQ(failure({}), "Add at least one workbook to merge.");
    // With no inputs, the preview does not throw: it returns an empty MergePreview.
    EXPECT_EQ(previewMerge({}, options), MergePreview{});
    // None of the failed runs may leave a file in the output folder.
    EXPECT_EQ(namesIn(out.path()), Names{});
}

TEST_F(Merge, AnExistingFileIsNeverReplaced) {
    TestSupport::writeText(out / "Merged.xlsx", "mine");
    // Records the existing file's state so the check can confirm the run left it unchanged.
    const auto before = TestSupport::FileStates::pinned({out / "Merged.xlsx"});
    const OperationReport report = run({book("a.xlsx", {sheet("Data")})});
    // The taken name gets the first free number instead of the existing file being overwritten.
    EXPECT_EQ(report.outputs.at(0).url.filename(), "Merged (2).xlsx");
    EXPECT_EQ(before.changed(), Names{});
    // An empty output name falls back to "Untitled". a.xlsx already exists from the previous
    // book() call.
    options.outputName = "";
    EXPECT_EQ(run({in / "a.xlsx"}).outputs.at(0).url.filename(), "Untitled.xlsx");
}

// Every point at which the run asks about cancelling: a cancel there leaves the folder as it was.
TEST_F(Merge, ACancelAtAnyPointLeavesNothingBehind) {
    const std::vector<fs::path> inputs{book("a.xlsx", {sheet("One"), sheet("Two")}), book("b.xlsx", {sheet("Three")})};
    // Raises by one, each round, the call on which isCancelled first says yes. The loop stops at
    // the first limit where the run completes, so every earlier point of asking has been tried.
    for (int limit = 1;; ++limit) {
        SCOPED_TRACE(limit);
        ScratchFolder target;
        int calls = 0;
        // Counts calls across the whole run. The limit-th call and every later call report a
        // cancel.
        control.isCancelled = [&] { return ++calls >= limit; };
        try {
            mergeWorkbooks(inputs, target.path(), options, control);
            // With two inputs and three sheets, the run asks at least this many times before it
            // can finish.
            EXPECT_GT(limit, 4); // before each input, each sheet and once more at the end at least
            break;
        } catch (const CorvalenError& error) {
            EXPECT_EQ(error.description(), "Cancelled.");
        }
        // Each target is new, so anything found in it came from the cancelled run.
        EXPECT_EQ(namesIn(target.path()), Names{});
        // Guards against a run that never stops asking, which would otherwise loop forever.
        ASSERT_LT(limit, 1000);
    }
}

TEST_F(Merge, NotesSayWhatCouldNotComeAlong) {
    Extras extras;
    // Adds a pivot cache, two external links and a VBA project to the package, so each kind of
    // content that cannot be copied is present once.
    extras.workbookTail = "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId20\"/></pivotCaches>";
    extras.relationships = {{"rId20", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"},
                            {"rId21", "externalLink", "externalLinks/externalLink1.xml"},
                            {"rId22", "externalLink", "externalLinks/externalLink2.xml"},
                            {"rId23", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"}};
    extras.parts = {{"xl/pivotCache/pivotCacheDefinition1.xml", "<pivotCacheDefinition/>"},
                    {"xl/externalLinks/externalLink1.xml", "<externalLink/>"},
                    {"xl/externalLinks/externalLink2.xml", "<externalLink/>"},
                    {"xl/vbaProject.bin", "VBA"}};
    // An .xlsm input, so the macro note applies. It also has a chart tab to produce the skip note.
    const fs::path a = book("a.xlsm", {sheet("Data"), Tab{"Chart1", "", "", true}}, extras);
    const OperationReport report = run({a});
    // The result is always .xlsx, even when the input was .xlsm.
    EXPECT_EQ(report.outputs.at(0).url.extension(), ".xlsx");
    std::vector<std::string> runNotes;
    // Keeps only the notes this test is about, ignoring any others the run adds. Notes without a
    // sheet show as "-".
    for (const ReportNote& note : report.notes)
        if (note.message.starts_with("Skipped") || note.message.starts_with("Pivot") ||
            note.message.starts_with("Macros") || note.message.starts_with("2 links"))
            runNotes.push_back(note.sheet.value_or("-") + "|" + note.message);
    // Both external links are reported in one counted note rather than one note each.
    EXPECT_EQ(runNotes, (Names{
                            "Chart1|Skipped: this tab is not a worksheet (chart sheet or dialog sheet).",
                            "-|Pivot tables were not copied. The cells they showed are copied as plain values. "
                            "Recreate the pivot in Excel from the merged data.",
                            "-|Macros were not copied because the result is an .xlsx file. Keep the original .xlsm "
                            "if you still need them.",
                            "-|2 links to other workbooks were replaced by the last saved values. The numbers are the "
                            "same today but will no longer update.",
                        }));
    // The preview words the same from the inspection, in the inspection's order of features.
    const MergePreview preview = previewMerge({a}, options);
    std::vector<std::string> previewNotes;
    for (const ReportNote& note : preview.notes)
        previewNotes.push_back(std::string(rawValue(note.severity)) + "|" + note.file + "|" + note.message);
    EXPECT_EQ(previewNotes,
              (Names{
                  "converted|a.xlsm|Links to other workbooks are replaced by their last saved values. The numbers are "
                  "the same today but will no longer update.",
                  "dropped|a.xlsm|Macros are not copied because the merged workbook is an .xlsx file. Keep the "
                  "original .xlsm if you still need them.",
                  "dropped|a.xlsm|Pivot tables are not copied into a merged workbook. The cells they show are copied "
                  "as plain values; recreate the pivot in Excel.",
                  "dropped|a.xlsm|Chart sheets and other tabs that are not worksheets are left out. Move the chart "
                  "onto a worksheet in Excel first if you need it.",
              }));
    // The chart tab is not planned; only the worksheet is.
    EXPECT_EQ(preview.sheets, (std::vector<PlannedSheet>{{"a.xlsm", "Data", "Data"}}));
}

TEST_F(Merge, AnInputOfChartSheetsOnlyCountsAsAFile) {
    const fs::path charts = book("charts.xlsx", {Tab{"C1", "", "", true}, Tab{"C2", "", "", true}});
    const OperationReport report = run({charts, book("a.xlsx", {sheet("Data")})});
    // The chart-only input counts as a file read even though nothing from it was copied, which
    // gives the summary "1 sheet from 2 files".
    EXPECT_EQ(report.stats.at("files"), 2);
    EXPECT_EQ(report.summary, "Merged 1 sheet from 2 files into Merged.xlsx.");
    int tabNotes = 0;
    for (const ReportNote& note : report.notes)
        tabNotes += note.file == "charts.xlsx" && note.message.starts_with("Skipped: this tab");
    EXPECT_EQ(tabNotes, 2);
}

TEST_F(Merge, TheSameFileTwiceIsCopiedTwice) {
    const fs::path a = book("a.xlsx", {sheet("Data")});
    // Passing the same path twice is not de-duplicated. The second pass collides with the first
    // and is numbered.
    EXPECT_EQ(plannedNames({a, a}), (Names{"Data", "Data (2)"}));
    const OperationReport report = run({a, a});
    EXPECT_EQ(sheetNamesOf(report.outputs.at(0).url), (Names{"Data", "Data (2)"}));
    EXPECT_EQ(report.stats.at("files"), 2);
}

// A sheet the workbook lists but whose part is missing is not in the result, so formulas that
// read it keep their stored values instead of pointing at a sheet that is not there.
TEST_F(Merge, FormulasReadingASheetWithoutAPartKeepTheirValues) {
    const fs::path a = in / "a.xlsx";
    writeBook(a, {Tab{"Data", row(1, formulaCell("A1", "Gone!A1*2", "8")), ""}, sheet("Gone")});
    // Take the second sheet's part away: the workbook still lists it.
    Testing::WorkbookPackage broken;
    {
        const auto source = SourceWorkbook::open(a);
        for (const std::string& part : {std::string("[Content_Types].xml"), std::string("_rels/.rels"),
                                        std::string("xl/workbook.xml"), std::string("xl/_rels/workbook.xml.rels"),
                                        std::string("xl/worksheets/sheet1.xml")})
            broken.set(part, source->package().partData(part, 1 << 20));
    }
    broken.writeTo(a);
    const OperationReport report = run({a});
    const std::vector<OutputSheet> sheets = sheetsOf(report.outputs.at(0).url);
    ASSERT_EQ(sheets.size(), 1u);
    // The reference to Gone is gone, and only its stored value of 8 is left.
    EXPECT_EQ(sheets[0].xml.find("Gone!"), std::string::npos) << sheets[0].xml;
    EXPECT_NE(sheets[0].xml.find("<v>8</v>"), std::string::npos) << sheets[0].xml;
    bool noted = false;
    for (const ReportNote& note : report.notes) noted |= note.sheet == "Gone" && note.message == "Skipped: its part is missing.";
    EXPECT_TRUE(noted);
    ScratchFolder split;
    // Split must treat the missing part the same way: the formula in its single output loses the
    // Gone! reference.
    const OperationReport parts = splitSheets({a}, split.path(), control);
    EXPECT_EQ(sheetsOf(parts.outputs.at(0).url)[0].xml.find("Gone!"), std::string::npos);
}

TEST_F(Merge, ProgressNamesEachInputAndEndsWithDone) {
    std::vector<std::pair<double, std::string>> progress;
    // Records every progress call with its fraction and text, in the order they arrive.
    control.progress = [&](double fraction, const std::string& text) { progress.emplace_back(fraction, text); };
    run({book("a.xlsx", {sheet("One"), sheet("Two")}), book("b.xlsx", {sheet("Three")})});
    // One call per input, with fraction equal to the input's index over the input count (0 of 2,
    // then 1 of 2), and a final "Done" at 1.0. Sheets do not report progress.
    EXPECT_EQ(progress, (std::vector<std::pair<double, std::string>>{{0.0, "a.xlsx"}, {0.5, "b.xlsx"}, {1.0, "Done"}}));
}

// The first input that opens decides the date system; dates of the others move by 1,462 days.
TEST_F(Merge, TheFirstInputDecidesTheDateSystem) {
    Extras in1904;
    // Marks first.xlsx as using the 1904 date system.
    in1904.workbookHead = "<workbookPr date1904=\"1\"/>";
    Extras dated;
    dated.relationships = {{"rId30", "styles", "styles.xml"}};
    // Style 1 uses numFmtId 14, a built-in date format, so the cell with s="1" holds a date rather
    // than a plain number.
    dated.parts = {{"xl/styles.xml", std::string("<styleSheet xmlns=\"") + Testing::mainNS +
                                         "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
                                         "</styleSheet>"}};
    const fs::path first = book("first.xlsx", {sheet("A")}, in1904);
    // second.xlsx uses the default 1900 system, and its A1 is a date serial in that system.
    const fs::path second = book("second.xlsx", {Tab{"B", row(1, "<c r=\"A1\" s=\"1\"><v>45000</v></c>"), ""}}, dated);
    const OperationReport report = run({first, second});
    // The merged workbook takes first.xlsx's 1904 setting.
    EXPECT_TRUE(SourceWorkbook::open(report.outputs.at(0).url)->date1904());
    const std::vector<OutputSheet> sheets = sheetsOf(report.outputs.at(0).url);
    ASSERT_EQ(sheets.size(), 2u);
    // Converted into the 1904 system, 45000 - 1462 = 43538, so the date shown stays the same.
    EXPECT_NE(sheets[1].xml.find("<v>43538</v>"), std::string::npos) << sheets[1].xml;
}

// A damaged workbook may name two sheets alike: each still gets a name of its own, the same in
// the preview and the run, and references keep reading the first.
TEST_F(Merge, TwoSheetsOfOneNameInOneInputGetNamesOfTheirOwn) {
    const fs::path a = book("a.xlsx", {Tab{"Data", row(1, numberCell("A1", "1")), ""},
                                       Tab{"Data", row(1, numberCell("A1", "2")), ""},
                                       Tab{"Calc", row(1, formulaCell("A1", "Data!A1", "1")), ""}});
    // The second "Data" in the same input is numbered as if it came from another file.
    EXPECT_EQ(plannedNames({a}), (Names{"Data", "Data (2)", "Calc"}));
    const OperationReport report = run({a});
    const std::vector<OutputSheet> sheets = sheetsOf(report.outputs.at(0).url);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[1].name, "Data (2)");
    EXPECT_NE(sheets[1].xml.find("<v>2</v>"), std::string::npos) << sheets[1].xml;
    // The reference is not rewritten, because the first Data keeps its name and stays the sheet
    // the formula reads.
    EXPECT_NE(sheets[2].xml.find("<f>Data!A1</f>"), std::string::npos) << sheets[2].xml;
}

} // namespace
