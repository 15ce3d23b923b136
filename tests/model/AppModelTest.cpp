/*
 * Tests AppModel through ModelFixture, whose make() and readyConvert() build a model over the
 * fixture's shared `defaults` store, input folder `in`, output folder `out`, `scratch` area, fake
 * `engine`, `chooserAnswer` and `log`. Each test drives the model's setters and then reads its
 * accessors, or records the `changed` signal's Field values to check which fields change and in
 * what order. Output-folder checks and name listing finish asynchronously, so those tests poll
 * with waitFor or pump before they assert. Settings tests compare whole records against their
 * default-constructed values.
 */
#include "ModelFixture.h"

#include "model/FolderBookmark.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Field = AppModel::Field;

// Checks the defaults of a fresh model. showOnboarding at creation is the opposite of the stored
// onboardedKey: an absent or false key gives true, and true gives false.
TEST_F(ModelFixture, CreationReadsTheIntroductionKeyAndStartsFromTheDefaults) {
    AppModel& fresh = make();
    EXPECT_TRUE(fresh.showOnboarding());
    EXPECT_EQ(fresh.merge(), MergeSettings{});
    EXPECT_EQ(fresh.split(), SplitSettings{});
    EXPECT_EQ(fresh.compare(), CompareSettings{});
    EXPECT_EQ(fresh.clean(), CleanSettings{});
    EXPECT_EQ(fresh.find(), FindSettings{});
    EXPECT_EQ(fresh.convert(), ConvertSettings{});
    EXPECT_EQ(fresh.preview(), PreviewState::idle());
    // One expectation covers four values. The OR is false only when every optional is empty and
    // isRunning is false, but a failure here does not say which one was set.
    EXPECT_FALSE(fresh.selection() || fresh.outputFolder() || fresh.report() || fresh.isRunning());
    EXPECT_EQ(fresh.resultSerial(), 0);
    EXPECT_EQ(fresh.terminationGraceSeconds(), 10.0);

    // Each make() builds a new model that reads the key when it is created, so changing the key
    // affects only models made after the change.
    defaults->setBool(AppModel::onboardedKey, true);
    EXPECT_FALSE(make().showOnboarding());
    defaults->setBool(AppModel::onboardedKey, false);
    EXPECT_TRUE(make().showOnboarding());
}

TEST_F(ModelFixture, SheetsAreDismissedInOrderWithoutWritingTheDefaults) {
    AppModel& m = make();
    m.setShowOnboarding(false);
    EXPECT_FALSE(m.isPresentingSheet());
    // The sheet shows when pendingFolders holds any value, even an empty vector. Only std::nullopt
    // hides it.
    m.setPendingFolders(std::vector<fs::path>{}); // an empty list still shows the sheet
    EXPECT_TRUE(m.isPresentingSheet());
    m.setPendingFolders(std::nullopt);
    m.setHelpTool(Tool::clean);
    EXPECT_TRUE(m.isPresentingSheet());
    m.setShowOnboarding(true);
    m.setPendingFolders(std::vector<fs::path>{in});

    // The recorder is connected after the sheets are set up, so `order` holds only what
    // dismissSheets emits.
    std::vector<Field> order;
    QObject::connect(&m, &AppModel::changed, [&](Field f) { order.push_back(f); });
    m.dismissSheets();
    EXPECT_EQ(order, (std::vector<Field>{Field::helpTool, Field::showOnboarding, Field::pendingFolders}));
    EXPECT_FALSE(m.isPresentingSheet());
    // Dismissing the onboarding sheet leaves onboardedKey unwritten. contains() is checked rather
    // than the stored value, so writing any value at all would fail this test.
    EXPECT_FALSE(defaults->contains(AppModel::onboardedKey));
}

// Which follow-ups each change of a settings record sets off, in order. With no output folder,
// the output check publishes `outputProblem` at once, which shows that it was asked for.
TEST_F(ModelFixture, SettingsChangesRouteTheirReactions) {
    AppModel& m = make();
    std::vector<std::string> seen;
    // Only three model fields are recorded. outputProblem is logged as "verdict", and every other
    // Field is ignored.
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        if (f == Field::report) seen.push_back("report");
        if (f == Field::errorText) seen.push_back("errorText");
        if (f == Field::outputProblem) seen.push_back("verdict");
    });
    struct Case {
        std::string name;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    // All cases run in sequence on one model, so each starts from the state the previous ones
    // left. For example, "unchanged convert" comes after "convert direction" has already set
    // xlsxToCsv, "unchanged clean" repeats the 3 set by "clean header rows", and "unchanged
    // compare keys" inserts the 2 already in {2}. Reordering these cases would turn the unchanged
    // ones into real changes.
    const std::vector<Case> cases = {
        {"merge name", [&] { m.updateMerge([](auto& s) { s.workbookName = "X"; }); }, {"preview"}},
        {"find text", [&] { m.updateFind([](auto& s) { s.find = "a"; }); }, {"preview"}},
        {"split sheet", [&] { m.updateSplit([](auto& s) { s.sheet = "S"; }); }, {"columns", "preview"}},
        {"split header rows", [&] { m.updateSplit([](auto& s) { s.headerRows = 2; }); }, {"columns", "preview"}},
        {"split mode", [&] { m.updateSplit([](auto& s) { s.mode = SplitMode::byColumn; }); }, {"columns", "preview"}},
        {"split column", [&] { m.updateSplit([](auto& s) { s.column = 3; }); }, {"preview"}},
        {"compare sheet B", [&] { m.updateCompare([](auto& s) { s.sheetB = "B"; }); }, {"preview"}},
        {"compare sheet A", [&] { m.updateCompare([](auto& s) { s.sheetA = "A"; }); }, {"columns", "preview"}},
        {"compare same names", [&] { m.updateCompare([](auto& s) { s.sameNames = false; }); }, {"columns", "preview"}},
        {"compare header rows", [&] { m.updateCompare([](auto& s) { s.headerRows = 0; }); }, {"columns", "preview"}},
        {"compare keys", [&] { m.updateCompare([](auto& s) { s.keys = {2}; }); }, {"preview"}},
        {"clean header rows", [&] { m.updateClean([](auto& s) { s.headerRows = 3; }); }, {"columns", "preview"}},
        {"clean trim", [&] { m.updateClean([](auto& s) { s.trim = false; }); }, {"preview"}},
        {"convert direction", [&] { m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; }); },
         {"report", "errorText", "verdict", "preview"}},
        {"convert encoding", [&] { m.updateConvert([](auto& s) { s.inEncoding = EncodingChoice::of(TextEncoding::utf8); }); },
         {"preview"}},
        // Writing back an unchanged record, or re-inserting a set member, sets off nothing.
        {"unchanged merge", [&] { m.setMerge(m.merge()); }, {}},
        {"unchanged compare keys", [&] { m.updateCompare([](auto& s) { s.keys.insert(2); }); }, {}},
        {"unchanged convert", [&] { m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; }); }, {}},
        {"unchanged clean", [&] { m.updateClean([](auto& s) { s.headerRows = 3; }); }, {}},
    };
    // Both recorders are cleared before each case, so each expectation sees only the follow-ups of
    // its own change.
    for (const auto& c : cases) {
        log.clear();
        seen.clear();
        c.change();
        // Signal entries are placed before the fixture's log entries. The order between the two
        // sources is therefore fixed by this concatenation, and only the order within each source
        // comes from the model.
        std::vector<std::string> all = seen;
        all.insert(all.end(), log.begin(), log.end());
        // The follow-ups of the model's own fields come before the preview.
        EXPECT_EQ(all, c.expected) << c.name;
    }
}

TEST_F(ModelFixture, TheOutputFolderIsStoredAndChangesClearTheOutcome) {
    // readyConvert gives a model that already has `out` set as its output folder, and has stored
    // it.
    AppModel& m = readyConvert();
    const auto key = OutputFolderStore::bookmarkKey;
    EXPECT_EQ(defaults->bytes(key), FolderBookmark::encode(out));
    // A finished run leaves a report, so the later steps can see whether a folder change clears
    // it.
    runToEnd(m);
    ASSERT_TRUE(m.report());

    // The same folder again changes nothing: the report stays and nothing is written.
    defaults->remove(key);
    m.setOutputFolder(out);
    EXPECT_TRUE(m.report());
    EXPECT_FALSE(defaults->contains(key));

    // Another folder clears the outcome, stores the folder, and lists its names.
    const fs::path other = scratch / "other";
    fs::create_directory(other);
    // The file is written as "Taken.XLSX" and expected as "taken.xlsx", so outputNames holds
    // lower-cased names. They arrive asynchronously, which is why the check uses waitFor.
    std::ofstream(other / "Taken.XLSX") << "x";
    // An unavailable folder is set first to show that choosing another folder clears it.
    m.setUnavailableOutput(scratch / "Gone");
    m.setOutputFolder(other);
    EXPECT_FALSE(m.report());
    EXPECT_FALSE(m.unavailableOutput());
    EXPECT_EQ(defaults->bytes(key), FolderBookmark::encode(other));
    EXPECT_TRUE(waitFor([&] { return m.outputNames() == std::set<std::string>{"taken.xlsx"}; }));

    // Clearing it removes the key, empties the names and the problem.
    m.setOutputFolder(std::nullopt);
    EXPECT_FALSE(defaults->contains(key));
    EXPECT_TRUE(m.outputNames().empty());
    EXPECT_FALSE(m.outputProblem());

    // A folder the launch task restores writes no bookmark and keeps the unavailable folder.
    m.setUnavailableOutput(scratch / "Gone");
    // The restoring flag is raised only around the one call, so only that setOutputFolder skips
    // the bookmark write and keeps the unavailable folder.
    m.setRestoringOutput(true);
    m.setOutputFolder(other);
    m.setRestoringOutput(false);
    EXPECT_FALSE(defaults->contains(key));
    EXPECT_EQ(m.unavailableOutput(), scratch / "Gone");

    // A cancelled chooser changes nothing; a chosen folder is taken.
    chooserAnswer = std::nullopt;
    m.chooseOutputFolder();
    EXPECT_EQ(m.outputFolder(), other);
    chooserAnswer = out;
    m.chooseOutputFolder();
    EXPECT_EQ(m.outputFolder(), out);
    EXPECT_EQ(defaults->bytes(key), FolderBookmark::encode(out));
}

TEST_F(ModelFixture, TheOutputCheckNamesTheProblemAndDropsAStaleAnswer) {
    AppModel& m = make();
    m.setFiles({input("a.csv")});
    m.setSelection(Tool::convert);
    // Choosing the input folder `in`, which holds a.csv, as the output folder is refused once the
    // asynchronous check finishes.
    m.setOutputFolder(in);
    EXPECT_TRUE(waitFor([&] { return m.outputProblem().has_value(); }));
    EXPECT_EQ(*m.outputProblem(),
              "This folder holds \"a.csv\". Choose a different folder: Corvalen never writes next to your originals.");
    // With a tool, usable files and a folder in place, the output problem is the run blocker and
    // is shown in the run bar.
    EXPECT_EQ(m.runBlocker(), m.outputProblem());
    EXPECT_TRUE(m.showsRunBlocker());

    // Clearing the folder clears the problem at once; the check still under way publishes nothing.
    m.setOutputFolder(out);
    m.setOutputFolder(std::nullopt);
    EXPECT_FALSE(m.outputProblem());
    pump(100);
    EXPECT_FALSE(m.outputProblem());

    // A folder that is gone is not available.
    m.setOutputFolder(scratch / "Gone");
    EXPECT_TRUE(waitFor([&] { return m.outputProblem().has_value(); }));
    EXPECT_EQ(*m.outputProblem(), "The output folder \"Gone\" is not available (is the drive connected?). Connect it, "
                                  "or press Output Folder\u2026 and choose another.");
}

TEST_F(ModelFixture, RunBlockersInTheirOrder) {
    AppModel& m = make();
    // Blockers are checked in a fixed order: tool, files, usable files, refused files, output
    // folder, then the settings of each tool, with a failed preview last.
    EXPECT_EQ(m.runBlocker(), "Choose a tool.");
    m.setSelection(Tool::merge);
    EXPECT_EQ(m.runBlocker(), "Add workbooks (drop them here or press Add Files) to see a preview.");
    m.setFiles({input("only.csv")});
    EXPECT_EQ(m.runBlocker(),
              "None of your files can be used with this tool. This tool needs .xlsx or .xlsm workbooks. A CSV or text "
              "file goes through Convert first; for an old .xls, open it in Excel and choose File > Save As > Excel "
              "Workbook (.xlsx).");
    const fs::path book = input("book.xlsx");
    m.setFiles({book, in / "only.csv"});
    // Inspections is keyed by path. An entry carrying an error marks that file as refused.
    Inspections refused;
    refused[book].file = "book.xlsx";
    refused[book].error = CorvalenError::encrypted("book.xlsx");
    m.setInspections(refused);
    EXPECT_EQ(m.runBlocker(), "None of your files can be used. 1 file can't be used and is left out: book.xlsx is "
                              "password protected. Remove the password in Excel and save a copy, then add it again.");
    // Empty inspections make book.xlsx usable again, so the next blocker is the missing output
    // folder.
    m.setInspections({});
    EXPECT_EQ(m.runBlocker(),
              "Press Output Folder\u2026 and choose where the new files go. Nothing is written until you do.");
    // An unavailable remembered folder replaces the plain missing-folder text and names its last
    // component, "Out".
    m.setUnavailableOutput(scratch / "Drive" / "Out");
    EXPECT_EQ(m.runBlocker(), "The output folder \"Out\" is not available (is the drive connected?). Connect it, or "
                              "press Output Folder\u2026 and choose another.");
    m.setOutputFolder(out);
    // The output check is asynchronous. On failure, the remaining blocker text is printed.
    EXPECT_TRUE(waitFor([&] { return !m.runBlocker(); })) << *m.runBlocker();
    EXPECT_FALSE(m.showsRunBlocker());

    m.setSelection(Tool::findReplace);
    EXPECT_EQ(m.runBlocker(), "Type the text to find in the Find box.");
    m.updateFind([](auto& s) { s.inValues = false; });
    // The empty Find box is reported before the choice of places.
    EXPECT_EQ(m.runBlocker(), "Type the text to find in the Find box."); // the empty box first
    m.updateFind([](auto& s) { s.find = "("; });
    EXPECT_EQ(m.runBlocker(), "Choose values, formulas or both.");
    m.updateFind([](auto& s) { s.inValues = true; });
    // "(" is not a valid pattern, but it passes as plain text while regex is off.
    EXPECT_EQ(m.runBlocker(), std::nullopt); // not a pattern without regex
    m.updateFind([](auto& s) { s.regex = true; });
    EXPECT_EQ(m.runBlocker(), "This is not a valid regular expression.");

    m.setSelection(Tool::compare);
    // The files are still book.xlsx and only.csv, so only one usable workbook is counted.
    EXPECT_EQ(m.runBlocker(), "Compare needs two workbooks. Add one more.");
    m.setFiles({book, input("b.xlsx"), input("c.xlsx")});
    EXPECT_EQ(m.runBlocker(), "Compare needs exactly two workbooks (you have 3). Remove the others from the list.");
    m.setFiles({book, in / "b.xlsx"});
    for (const auto& [tolerance, blocked] : std::vector<std::pair<std::string, bool>>{
             {"0,5", false}, {"-0", false}, {" 2\t", false}, {"-1", true}, {"abc", true}, {"inf", true}}) {
        m.updateCompare([&](auto& s) { s.tolerance = tolerance; });
        EXPECT_EQ(m.runBlocker().has_value(), blocked) << tolerance;
        if (blocked) {
            EXPECT_EQ(m.runBlocker(), "The tolerance must be a number of 0 or more.");
        }
    }

    m.setSelection(Tool::clean);
    // Turning off trim and collapse with the other clean settings at their defaults leaves no step
    // ticked. Turning on emptyRows alone clears the blocker.
    m.updateClean([](auto& s) { s.trim = s.collapse = false; });
    EXPECT_EQ(m.runBlocker(), "Tick at least one cleaning step.");
    m.updateClean([](auto& s) { s.emptyRows = true; });
    EXPECT_EQ(m.runBlocker(), std::nullopt);

    // A failed preview's text becomes the run blocker, and it is shown even when nothing else
    // blocks.
    m.setPreview(PreviewState::failed("The preview failed."));
    EXPECT_EQ(m.runBlocker(), "The preview failed.");
    EXPECT_TRUE(m.showsRunBlocker());
}

// Excluded sheets become the sheets to take only from inspected workbooks, so a run waits until
// every usable workbook has its inspection.
TEST_F(ModelFixture, ARunWithExcludedSheetsWaitsForEveryInspection) {
    AppModel& m = make();
    const fs::path a = input("a.xlsx"), b = input("b.xlsx");
    m.setFiles({a, b});
    m.setSelection(Tool::clean);
    m.setOutputFolder(out);
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); }));
    // The exclusion is set after the blocker has cleared, so the waiting below comes from the
    // exclusion alone.
    m.updateClean([](auto& s) { s.excludedSheets = {"Old"}; });
    Inspections one;
    one[a].file = "a.xlsx";
    one[a].sheets = {{"Data", "visible", true, std::nullopt, std::nullopt}};
    m.setInspections(one);
    // Only a.xlsx is inspected, so the usable b.xlsx is still pending and the run waits.
    EXPECT_EQ(m.runBlocker(), "Reading the workbooks\u2026");
    // startRun does nothing while a blocker stands.
    m.startRun();
    EXPECT_FALSE(m.isRunning());

    Inspections both = one;
    both[b].file = "b.xlsx";
    m.setInspections(both);
    EXPECT_EQ(m.runBlocker(), std::nullopt);
    // Without exclusions nothing waits.
    m.setInspections(one);
    m.updateClean([](auto& s) { s.excludedSheets.clear(); });
    EXPECT_EQ(m.runBlocker(), std::nullopt);
}
