// What stands in the way of a preview or a run, case by case: the sentence, and whether the run bar
// shows it.
#include "ModelFixture.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

namespace {

// These sentence tails are appended to "None of your files can be used with this tool. " in
// several cases, so a change to the model's wording needs changing only here.
const std::string needsWorkbooks =
    "This tool needs .xlsx or .xlsm workbooks. A CSV or text file goes through Convert first; for an old .xls, "
    "open it in Excel and choose File > Save As > Excel Workbook (.xlsx).";
const std::string needsText =
    "This direction needs CSV, TSV or text files. To turn a workbook into CSV, switch to XLSX to CSV.";
const std::string pressOutputFolder =
    "Press Output Folder\u2026 and choose where the new files go. Nothing is written until you do.";

// A fixture that builds each case's model and marks chosen files as refused.
class Blockers : public ModelFixture {
protected:
    // A model with the tool selected, the named files added (created in `in`), and the output folder set.
    AppModel& with(Tool tool, const std::vector<std::string>& names, bool folder = true) {
        AppModel& m = make();
        std::vector<fs::path> files;
        // input(name) creates the file in `in` and returns its path.
        for (const auto& name : names) files.push_back(input(name));
        m.setFiles(files);
        m.setSelection(tool);
        // Passing folder = false leaves the output folder unset, so the run blocker for the folder
        // can appear.
        if (folder) m.setOutputFolder(out);
        return m;
    }

    static void refuse(AppModel& m, const std::vector<std::pair<std::string, CorvalenError>>& refusals) {
        // Starts from the model's current inspections, so refusals from earlier calls are kept,
        // and applies all the new ones in a single setInspections.
        Inspections inspections = m.inspections();
        for (const auto& [name, error] : refusals) {
            const auto it = std::find_if(m.files().begin(), m.files().end(),
                                         [&](const fs::path& file) { return file.filename() == name; });
            // In this void helper, ASSERT_NE returns only from refuse on failure. The name is
            // streamed to show which file was not among the model's files.
            ASSERT_NE(it, m.files().end()) << name;
            inspections[*it].file = name;
            inspections[*it].error = error;
        }
        m.setInspections(inspections);
    }
};

// One row of the table. `preview` is compared only when a tool is selected, `run` is the expected
// run blocker, and `shown` says whether the run bar shows it, defaulting to false.
struct Case {
    std::string name;
    std::function<AppModel&()> setup;
    std::optional<std::string> preview; // of the selected tool
    std::optional<std::string> run;
    bool shown = false;
};

} // namespace

TEST_F(Blockers, PreviewAndRunBlockerTexts) {
    // Switches Convert to xlsxToCsv, so the tool wants workbooks instead of text files.
    const auto toXlsx = [](AppModel& m) { m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; }); };
    // Every case builds a fresh model through with(), so unlike the settings cases in
    // AppModelTest, no case depends on the one before it.
    const std::vector<Case> cases = {
        // No usable file.
        {"merge, nothing added", [&]() -> AppModel& { return with(Tool::merge, {}); },
         "Add workbooks (drop them here or press Add Files) to see a preview.",
         "Add workbooks (drop them here or press Add Files) to see a preview."},
        {"convert from CSV, nothing added", [&]() -> AppModel& { return with(Tool::convert, {}); },
         "Add CSV, TSV or text files (drop them here or press Add Files) to see a preview.",
         "Add CSV, TSV or text files (drop them here or press Add Files) to see a preview."},
        {"convert from workbooks, nothing added",
         [&]() -> AppModel& { AppModel& m = with(Tool::convert, {}); toXlsx(m); return m; },
         "Add workbooks (drop them here or press Add Files) to see a preview.",
         "Add workbooks (drop them here or press Add Files) to see a preview."},
        {"merge, only CSV", [&]() -> AppModel& { return with(Tool::merge, {"a.csv", "b.TXT"}); },
         "None of your files can be used with this tool. " + needsWorkbooks,
         "None of your files can be used with this tool. " + needsWorkbooks},
        {"merge, only an old .xls",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::merge, {"old.xls"});
             // A refused .xls counts as the wrong kind of file, so the message is the "with this
             // tool" one, not the refused-files count.
             refuse(m, {{"old.xls", CorvalenError::legacyXls("old.xls")}});
             return m;
         },
         "None of your files can be used with this tool. " + needsWorkbooks,
         "None of your files can be used with this tool. " + needsWorkbooks},
        {"convert from CSV, only workbooks", [&]() -> AppModel& { return with(Tool::convert, {"a.xlsx"}); },
         "None of your files can be used with this tool. " + needsText,
         "None of your files can be used with this tool. " + needsText},
        {"convert from workbooks, only CSV",
         [&]() -> AppModel& { AppModel& m = with(Tool::convert, {"a.csv"}); toXlsx(m); return m; },
         "None of your files can be used with this tool. " + needsWorkbooks,
         "None of your files can be used with this tool. " + needsWorkbooks},
        {"clean, every workbook refused",
         [&]() -> AppModel& {
             // c.csv is not a workbook and both workbooks are refused, giving "2 files". "First"
             // names b.xlsx, the first one added, not a.xlsm, which would come first
             // alphabetically.
             AppModel& m = with(Tool::clean, {"b.xlsx", "a.xlsm", "c.csv"});
             refuse(m, {{"b.xlsx", CorvalenError::encrypted("b.xlsx")},
                        {"a.xlsm", CorvalenError::corrupt("a.xlsm", "no workbook part")}});
             return m;
         },
         "None of your files can be used. 2 files can't be used and are left out. First: b.xlsx is password "
         "protected. Remove the password in Excel and save a copy, then add it again.",
         "None of your files can be used. 2 files can't be used and are left out. First: b.xlsx is password "
         "protected. Remove the password in Excel and save a copy, then add it again."},
        {"convert from CSV, a refused workbook is of the other kind",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::convert, {"b.xlsx"});
             // In the CSV direction a refused workbook is still the wrong kind, so the text names
             // the needed file types, not the refusal.
             refuse(m, {{"b.xlsx", CorvalenError::encrypted("b.xlsx")}});
             return m;
         },
         "None of your files can be used with this tool. " + needsText,
         "None of your files can be used with this tool. " + needsText},
        // Settings to complete.
        {"split by column, none chosen",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::split, {"a.xlsx"});
             m.updateSplit([](auto& s) { s.mode = SplitMode::byColumn; });
             return m;
         },
         "Choose the column to split by.", "Choose the column to split by."},
        {"split every N rows needs no column",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::split, {"a.xlsx"});
             // Splitting every N rows clears the column requirement.
             m.updateSplit([](auto& s) { s.mode = SplitMode::everyRows; });
             return m;
         },
         std::nullopt, std::nullopt},
        {"split by column with a column",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::split, {"a.xlsx"});
             m.updateSplit([](auto& s) { s.mode = SplitMode::byColumn; s.column = 2; });
             return m;
         },
         std::nullopt, std::nullopt},
        {"find, empty box and both places off",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             // With both the box empty and both places off, the empty box is reported.
             m.updateFind([](auto& s) { s.find = ""; s.inValues = s.inFormulas = false; });
             return m;
         },
         "Type the text to find in the Find box.", "Type the text to find in the Find box."},
        {"find, spaces are something to find",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             // The Find text is not trimmed, so two spaces are something to find.
             m.updateFind([](auto& s) { s.find = "  "; s.inValues = true; });
             return m;
         },
         std::nullopt, std::nullopt},
        {"find, neither values nor formulas",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             m.updateFind([](auto& s) { s.find = "x"; s.inValues = s.inFormulas = false; });
             return m;
         },
         "Choose values, formulas or both.", "Choose values, formulas or both."},
        {"find, formulas only",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             m.updateFind([](auto& s) { s.find = "x"; s.inValues = false; s.inFormulas = true; });
             return m;
         },
         std::nullopt, std::nullopt},
        {"find, a broken pattern without regex",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             // With regex off, "[a-" is taken as literal text.
             m.updateFind([](auto& s) { s.find = "[a-"; s.inValues = true; s.regex = false; });
             return m;
         },
         std::nullopt, std::nullopt},
        {"find, a broken pattern with regex",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             m.updateFind([](auto& s) { s.find = "[a-"; s.inValues = true; s.regex = true; });
             return m;
         },
         "This is not a valid regular expression.", "This is not a valid regular expression."},
        {"find, a good pattern with regex",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::findReplace, {"a.xlsx"});
             // A backreference pattern counts as a valid regular expression.
             m.updateFind([](auto& s) { s.find = "(\\d+)-\\1"; s.inValues = true; s.regex = true; });
             return m;
         },
         std::nullopt, std::nullopt},
        {"compare, one workbook", [&]() -> AppModel& { return with(Tool::compare, {"a.xlsx", "b.csv"}); },
         "Compare needs two workbooks. Add one more.", "Compare needs two workbooks. Add one more."},
        {"compare, three workbooks",
         [&]() -> AppModel& { return with(Tool::compare, {"a.xlsx", "b.xlsx", "c.xlsm"}); },
         "Compare needs exactly two workbooks (you have 3). Remove the others from the list.",
         "Compare needs exactly two workbooks (you have 3). Remove the others from the list."},
        {"compare, two of three usable",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::compare, {"a.xlsx", "b.xlsx", "c.xlsx"});
             // Three workbooks are added and one is refused, so two usable remain and Compare is
             // not blocked.
             refuse(m, {{"b.xlsx", CorvalenError::encrypted("b.xlsx")}});
             return m;
         },
         std::nullopt, std::nullopt},
        {"merge with a workbook", [&]() -> AppModel& { return with(Tool::merge, {"a.xlsx", "b.csv"}); },
         std::nullopt, std::nullopt},
        {"convert from CSV with a text file", [&]() -> AppModel& { return with(Tool::convert, {"a.TSV"}); },
         std::nullopt, std::nullopt},
        // What only a run needs.
        {"no tool", [&]() -> AppModel& { AppModel& m = with(Tool::merge, {"a.xlsx"}); m.setSelection(std::nullopt); return m; },
         std::nullopt, "Choose a tool."},
        {"no output folder", [&]() -> AppModel& { return with(Tool::merge, {"a.xlsx"}, false); }, std::nullopt,
         pressOutputFolder},
        {"the remembered folder is out of reach",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::merge, {"a.xlsx"}, false);
             // No folder is set, but a remembered unavailable one is, so the message names its
             // last component, "Quarterly Out".
             m.setUnavailableOutput(scratch / "Drive" / "Quarterly Out");
             return m;
         },
         std::nullopt,
         "The output folder \"Quarterly Out\" is not available (is the drive connected?). Connect it, or press "
         "Output Folder\u2026 and choose another."},
        {"no output folder outranks every setting below it",
         [&]() -> AppModel& {
             // The missing folder outranks both the empty clean steps and the failed preview. The
             // failed preview still makes the run bar show the text.
             AppModel& m = with(Tool::clean, {"a.xlsx"}, false);
             m.updateClean([](auto& s) { s.trim = s.collapse = false; });
             m.setPreview(PreviewState::failed("The preview failed."));
             return m;
         },
         std::nullopt, pressOutputFolder, true}, // a failed preview always puts the text in the run bar
        {"clean with no step",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::clean, {"a.xlsx"});
             m.updateClean([](auto& s) {
                 // All eight clean steps are off, so nothing is left to do.
                 s.trim = s.collapse = s.textNumbers = s.dates = false;
                 s.unmerge = s.duplicates = s.emptyRows = s.emptyColumns = false;
             });
             return m;
         },
         std::nullopt, "Tick at least one cleaning step."},
        {"clean with only empty columns",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::clean, {"a.xlsx"});
             // Empty columns alone count as a step.
             m.updateClean([](auto& s) {
                 s.trim = s.collapse = s.textNumbers = s.dates = false;
                 s.unmerge = s.duplicates = s.emptyRows = false;
                 s.emptyColumns = true;
             });
             return m;
         },
         std::nullopt, std::nullopt},
        {"a failed preview",
         [&]() -> AppModel& {
             AppModel& m = with(Tool::merge, {"a.xlsx"});
             // The failed preview's own text becomes the run blocker word for word.
             m.setPreview(PreviewState::failed("b.xlsx looks damaged (no sheets)."));
             return m;
         },
         std::nullopt, "b.xlsx looks damaged (no sheets).", true},
    };
    for (const auto& c : cases) {
        AppModel& m = c.setup();
        // The "no tool" case has no selection, so only its run blocker and visibility are checked.
        if (m.selection()) {
            EXPECT_EQ(m.previewBlocker(*m.selection()), c.preview) << c.name;
        }
        EXPECT_EQ(m.runBlocker(), c.run) << c.name;
        EXPECT_EQ(m.showsRunBlocker(), c.shown) << c.name;
    }
}

// The tolerance text: commas read as dots, spaces and tabs trimmed, then a decimal number of 0 or more.
TEST_F(Blockers, CompareTolerances) {
    // Tolerance rules traced: "\t0,001 " trims to "0,001", reads as 0.001, and passes. "1,5,0"
    // becomes "1.5.0" and fails. "1e-3" passes as exponent notation. "0x10", "1 000", "" and "  "
    // fail.
    AppModel& m = with(Tool::compare, {"a.xlsx", "b.xlsx"});
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0", true},      {"-0", true},      {"0,5", true},    {"0.5", true},  {" 2\t", true},    {"1e-3", true},
        {"\t0,001 ", true}, {"-1", false},   {"-0.0001", false}, {"abc", false}, {"inf", false}, {"nan", false},
        {"", false},      {"  ", false},     {"1,5,0", false}, {"0x10", false}, {"1 000", false},
        {"\xC2\xA0" "2", false}, // a no-break space is not trimmed
    };
    for (const auto& [tolerance, passes] : cases) {
        m.updateCompare([&](auto& s) { s.tolerance = tolerance; });
        EXPECT_EQ(m.runBlocker(),
                  passes ? std::nullopt : std::optional<std::string>("The tolerance must be a number of 0 or more."))
            << '"' << tolerance << '"';
        // A bad tolerance blocks the run but is neither shown in the run bar nor blocking the
        // preview.
        EXPECT_FALSE(m.showsRunBlocker()) << tolerance;
        EXPECT_EQ(m.previewBlocker(Tool::compare), std::nullopt) << tolerance;
    }
}

// While a run is going nothing else counts, not even files that are gone or a folder that is.
TEST_F(Blockers, ARunningRunIsWorkingWhateverElseIsWrong) {
    // The engine's run waits on the gate until release(), so the model stays running while the
    // checks below happen.
    auto gate = std::make_shared<Gate>();
    engine->behaviour = [gate](const RunControl&) {
        gate->wait();
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    m.startRun();
    ASSERT_TRUE(m.isRunning());
    // "Working…" outranks every other blocker, including the files and folder cleared next.
    EXPECT_EQ(m.runBlocker(), "Working\u2026");
    m.setFiles({});
    m.setOutputFolder(std::nullopt);
    EXPECT_EQ(m.runBlocker(), "Working\u2026");
    // While running, the text is hidden unless the preview has failed.
    EXPECT_FALSE(m.showsRunBlocker());
    m.setPreview(PreviewState::failed("The preview failed."));
    EXPECT_EQ(m.runBlocker(), "Working\u2026");
    EXPECT_TRUE(m.showsRunBlocker());
    // previewBlocker ignores the running state and reports the now empty file list.
    EXPECT_EQ(m.previewBlocker(Tool::convert),
              "Add CSV, TSV or text files (drop them here or press Add Files) to see a preview.");
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    // After the run ends, the empty files outrank the missing folder, matching the order in
    // RunBlockersInTheirOrder.
    EXPECT_EQ(m.runBlocker(), "Add CSV, TSV or text files (drop them here or press Add Files) to see a preview.");
}
