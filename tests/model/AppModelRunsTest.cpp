/*
 * Drives runs through `AppModel` against the fixture's fake engine. Each test checks what the
 * engine receives and what the model publishes. `startRun` publishes a starting state and raises
 * `generation` and `runID`. It opens a journal in the data folder and calls the engine on another
 * thread with a `RunControl`. Progress from that thread reaches the main thread throttled, and
 * progress from an earlier run is dropped. The run's end publishes a report, an error text or
 * cancellation, raises `resultSerial` and `runID`, removes the journal, schedules a preview and
 * makes one announcement. An output folder that fails its check ends the run before the engine is
 * called.
 */
#include "ModelFixture.h"

#include "platform/FileCalls.h"

#include <cerrno>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Field = AppModel::Field;

TEST_F(ModelFixture, DefaultJournalFolderIsInTheDataFolder) {
    EXPECT_EQ(defaultJournalDirectory(), data / "Corvalen" / "runs");
}

TEST_F(ModelFixture, ARunJournalsReachesTheEngineAndPublishesItsReport) {
    AppModel& m = make();
    const fs::path csv = input("a.csv");
    m.setFiles({input("book.xlsx"), csv, input("b.TSV")}); // the workbook is not usable from CSV
    m.setSelection(Tool::convert);
    m.updateConvert([](auto& s) {
        s.inDelimiter = DelimiterChoice::semicolon;
        s.workbookName = "  ";
    });
    m.setOutputFolder(out);
    // The folder check runs asynchronously, so the test waits for the blocker to clear before
    // starting.
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); }));

    std::vector<Field> published;
    QObject::connect(&m, &AppModel::changed, [&](Field f) { published.push_back(f); });
    const auto generation = m.generation();
    const auto runID = m.runID();
    log.clear();
    m.startRun();
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(m.progressText(), "Starting\u2026");
    EXPECT_EQ(m.reportTool(), Tool::convert);
    EXPECT_EQ(m.generation(), generation + 1);
    EXPECT_EQ(m.runID(), runID + 1);
    EXPECT_EQ(m.runBlocker(), "Working\u2026");
    // The starting state, in its order.
    EXPECT_EQ(published, (std::vector<Field>{Field::isRunning, Field::report, Field::errorText, Field::wasCancelled,
                                             Field::progress, Field::progressText, Field::reportTool}));
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));

    ASSERT_EQ(engine->callCount(), 1u);
    const EngineCall call = engine->lastCall();
    EXPECT_EQ(call.operation, "convertCSVToXLSX");
    EXPECT_EQ(call.inputs, (std::vector<fs::path>{csv, in / "b.TSV"}));
    EXPECT_EQ(call.folder, out);
    // The chosen semicolon is passed as its hexadecimal byte, 0x3b.
    EXPECT_EQ(call.options.at("delimiter"), "0x3b");
    EXPECT_EQ(call.options.at("outputName"), "\"Converted\"");
    // The journal was open in the data folder while the engine worked, private to the user, and
    // is gone after the run.
    ASSERT_TRUE(call.journal);
    EXPECT_EQ(call.journal->parent_path(), data / "Corvalen" / "runs");
    // The fake engine recorded these modes while the journal was still open: a folder and file
    // only the user can use.
    EXPECT_EQ(call.journalFolderMode, 0700);
    EXPECT_EQ(call.journalFileMode, 0600);
    EXPECT_FALSE(fs::exists(*call.journal));
    EXPECT_FALSE(RunJournal::currentJournal());
    EXPECT_TRUE(journalsLeft().empty());

    ASSERT_TRUE(m.report());
    EXPECT_EQ(m.report()->summary, "Converted 1 file.");
    EXPECT_EQ(m.progress(), 1.0);
    EXPECT_FALSE(m.errorText());
    EXPECT_FALSE(m.wasCancelled());
    // The first finished run takes result serial 1.
    EXPECT_EQ(m.resultSerial(), 1);
    EXPECT_EQ(m.runID(), runID + 2);
    // The run's end asked for exactly one new preview and nothing else in the log.
    EXPECT_EQ(log, (std::vector<std::string>{"preview"})); // a new preview after the run
    EXPECT_EQ(announcements, (std::vector<std::string>{"Converted 1 file."}));

    // The result view's close clears the outcome.
    m.dismissResult();
    EXPECT_FALSE(m.report());
}

// Each tool and mode reaches its own engine call with the options of its settings.
TEST_F(ModelFixture, EveryToolReachesItsEngineCallWithItsMappedOptions) {
    AppModel& m = make();
    const fs::path a = input("a.xlsx"), b = input("b.xlsx"), c = input("c.xlsx");
    // Gives each file known sheet names, because the clean and find options list sheets by name: a
    // has Data and Old, b has Data and Notes, c has Other.
    Inspections inspections;
    for (const auto& [file, sheets] : std::vector<std::pair<fs::path, std::vector<std::string>>>{
             {a, {"Data", "Old"}}, {b, {"Data", "Notes"}}, {c, {"Other"}}}) {
        inspections[file].file = file.filename().string();
        for (const auto& sheet : sheets) inspections[file].sheets.push_back({sheet, "visible", true, {}, {}});
    }
    m.setFiles({a, b, c});
    m.setInspections(inspections);
    m.setOutputFolder(out);

    struct Case {
        std::string name;
        Tool tool;
        std::function<void()> settings;
        std::string operation;
        std::vector<fs::path> inputs;
        // Only these fields are compared; any other options in the call are not checked.
        Fields expectedOptions; // the fields that must hold these values
    };
    // All cases share one model, so settings and files carry over. Compare narrows the files to a
    // and b, and clean sets all three again for the cases after it. Worked values: rowsPerFile 0
    // gives "everyRows 1". A header row of 0 gives "1". Keys {4, 2} give "[2,4]". "0,5" gives
    // "0.5". headerRows -1 gives "0". Clean without Old and the unknown Gone leaves
    // {Data,Notes,Other}. Find keeps the spaces of " x ". The automatic output delimiter gives a
    // comma, 0x2c.
    const std::vector<Case> cases = {
        {"merge workbook", Tool::merge, [&] { m.updateMerge([](auto& s) { s.excluded = {excludedSheetKey("a.xlsx", "S")}; }); },
         "mergeWorkbooks", {a, b, c}, {{"outputName", "\"Merged\""}, {"include", "011"}}},
        {"merge one sheet", Tool::merge, [&] { m.updateMerge([](auto& s) { s.mode = MergeMode::oneSheet; s.autoHeader = false; s.headerRow = 0; }); },
         "stack", {a, b, c}, {{"headerRow", "1"}, {"include", "011"}}},
        {"split per sheet", Tool::split, [] {}, "splitSheets", {a, b, c}, {}},
        {"split every rows", Tool::split, [&] { m.updateSplit([](auto& s) { s.mode = SplitMode::everyRows; s.rowsPerFile = 0; }); },
         "splitRows", {a, b, c}, {{"mode", "everyRows 1"}, {"blankLabel", "\"(blank)\""}}},
        {"compare", Tool::compare, [&] {
             m.setFiles({a, b});
             m.updateCompare([](auto& s) { s.keys = {4, 2}; s.tolerance = "0,5"; });
         },
         "compare", {a, b}, {{"keyColumns", "[2,4]"}, {"tolerance", "0.5"}}},
        {"clean", Tool::clean, [&] {
             m.setFiles({a, b, c});
             m.updateClean([](auto& s) { s.excludedSheets = {"Old", "Gone"}; s.headerRows = -1; });
         },
         "cleanWorkbooks", {a, b, c}, {{"sheets", "{Data,Notes,Other}"}, {"headerRows", "0"}}},
        {"find", Tool::findReplace, [&] { m.updateFind([](auto& s) { s.find = " x "; s.excludedSheets = {"Data"}; }); },
         "findReplace", {a, b, c}, {{"find", "\" x \""}, {"sheets", "{Notes,Old,Other}"}}},
        {"xlsx to csv", Tool::convert, [&] {
             m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; s.outDelimiter = DelimiterChoice::automatic; });
         },
         "convertXLSXToCSV", {a, b, c}, {{"delimiter", "0x2c"}, {"sheets", "none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.setSelection(c.tool);
        c.settings();
        // Each change of tool or settings gets a fresh check, so the run must wait until it has
        // cleared the blocker.
        ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << *m.runBlocker();
        const auto before = engine->callCount();
        runToEnd(m);
        ASSERT_EQ(engine->callCount(), before + 1);
        const EngineCall call = engine->lastCall();
        EXPECT_EQ(call.operation, c.operation);
        EXPECT_EQ(call.inputs, c.inputs);
        for (const auto& [field, value] : c.expectedOptions) EXPECT_EQ(call.options.at(field), value) << field;
    }
}

// 10,000 reports, one every millisecond of the fake clock: one is let through every 0.1 s, and
// the report of the whole always.
TEST_F(ModelFixture, ProgressReachesTheMainThreadAtMostEveryTenthOfASecond) {
    // The engine advances the fake clock itself, so the throttling can be tested without real time
    // passing.
    useFakeClock = true;
    engine->behaviour = [clock = clock](const RunControl& control) {
        for (int i = 1; i <= 10'000; ++i) {
            clock->advance(std::chrono::milliseconds(1));
            control.progress(i / 10'000.0, "Row " + std::to_string(i));
        }
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    std::vector<std::pair<double, std::string>> applied;
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        // Filters out the "Starting…" publication of the run's start, so only engine reports are
        // counted.
        if (f == Field::progressText && m.progressText() != "Starting\u2026")
            applied.emplace_back(m.progress(), m.progressText());
    });
    runToEnd(m);
    // t = 1 ms, then 101 ms, 201 ms ... 9901 ms: 100 reports, and the last one at 1.0.
    ASSERT_EQ(applied.size(), 101u);
    EXPECT_EQ(applied.front().second, "Row 1");
    // After the first report at 1 ms, the next let through is at 101 ms, 100 ms later.
    EXPECT_EQ(applied[1].second, "Row 101");
    // The final report at 1.0 is always delivered, even though it falls inside a throttle
    // interval.
    EXPECT_EQ(applied.back(), std::make_pair(1.0, std::string("Row 10000")));
    EXPECT_EQ(m.progress(), 1.0);
}

// On real time the count depends on the machine, so only bounds are checked.
TEST_F(ModelFixture, AProgressFloodOnTheRealClockIsThrottled) {
    engine->behaviour = [](const RunControl& control) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) control.progress(0.5, "Working");
        control.progress(1.0, "Done");
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    int applied = 0;
    QObject::connect(&m, &AppModel::changed, [&](Field f) { applied += f == Field::progress; });
    runToEnd(m);
    // The start's 0, six in 0.5 s at most, the last report, and the end's own 1.0.
    EXPECT_LE(applied, 9);
    EXPECT_GE(applied, 2);
}

TEST_F(ModelFixture, ACancelledRunPublishesNoReportAndKeepsItsProgress) {
    // Released once the engine has reported progress, so the cancel comes while the engine is
    // inside its loop.
    Gate started;
    engine->behaviour = [&](const RunControl& control) -> OperationReport {
        control.progress(0.4, "Half way");
        started.release();
        while (!control.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw CorvalenError::cancelled();
    };
    AppModel& m = readyConvert();
    m.startRun();
    started.wait();
    ASSERT_TRUE(waitFor([&] { return m.progress() == 0.4; }));
    // Sets the shared cancel flag that the engine sees through `control.isCancelled()`.
    m.cancelFlag()->set(); // the run bar's Cancel
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    EXPECT_TRUE(m.wasCancelled());
    EXPECT_FALSE(m.report());
    EXPECT_FALSE(m.errorText());
    // The cancelled run leaves its last progress value in place instead of resetting it.
    EXPECT_EQ(m.progress(), 0.4);
    // A cancelled run still counts as a result and raises the serial.
    EXPECT_EQ(m.resultSerial(), 1);
    EXPECT_EQ(announcements, (std::vector<std::string>{"Cancelled."}));
    EXPECT_FALSE(RunJournal::currentJournal());
    EXPECT_TRUE(journalsLeft().empty());
}

TEST_F(ModelFixture, EngineErrorsBecomeTheRunsErrorText) {
    AppModel& m = readyConvert();
    // Each engine failure must map to an error text. A `CorvalenError` gives its own description,
    // and a `std::runtime_error` gives its message. A thrown value that is no exception, here 42,
    // gives a fixed generic sentence.
    const std::vector<std::pair<std::function<OperationReport(const RunControl&)>, std::string>> cases = {
        {[](const RunControl&) -> OperationReport { throw CorvalenError::invalidOptions("This is not a valid regular expression."); },
         "This is not a valid regular expression."},
        {[](const RunControl&) -> OperationReport { throw CorvalenError::cannotWrite("the disk is full"); },
         CorvalenError::cannotWrite("the disk is full").description()},
        {[](const RunControl&) -> OperationReport { throw std::runtime_error("Something else broke."); },
         "Something else broke."},
        {[](const RunControl&) -> OperationReport { throw 42; }, "The run stopped because of an unexpected error."},
    };
    for (const auto& [behaviour, text] : cases) {
        engine->behaviour = behaviour;
        announcements.clear();
        // All cases run on the same model, one after another.
        runToEnd(m);
        EXPECT_EQ(m.errorText(), text);
        EXPECT_FALSE(m.report());
        EXPECT_FALSE(m.wasCancelled());
        // The announcement is the error text prefixed with "Failed. ".
        EXPECT_EQ(announcements, (std::vector<std::string>{"Failed. " + text}));
        EXPECT_FALSE(RunJournal::currentJournal());
        EXPECT_TRUE(journalsLeft().empty());
    }
}

TEST_F(ModelFixture, LateProgressOfAnEarlierRunIsDropped) {
    std::optional<RunControl> kept;
    Gate release;
    std::atomic<bool> hold{false};
    engine->behaviour = [&](const RunControl& control) {
        // Keeps the first run's control, to report through it after that run is over.
        if (!kept) kept = control;
        if (hold) release.wait(&control);
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    runToEnd(m);
    // After its end: dropped, since no run is going.
    kept->progress(1.0, "late");
    pump(50);
    EXPECT_NE(m.progressText(), "late");
    // During the next run: dropped, since it belongs to an earlier run.
    hold = true;
    m.startRun();
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 2; }));
    kept->progress(1.0, "late");
    pump(50);
    // The old run's report did not replace the new run's starting text.
    EXPECT_EQ(m.progressText(), "Starting\u2026");
    release.release();
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
}

// An output folder that cannot take the outputs fails the run with the check's sentence before
// the engine is called and before anything is written.
TEST_F(ModelFixture, ABadOutputFolderIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        std::function<fs::path(AppModel&)> prepare; // gives the folder, after the verdict was taken
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"holds an input",
         [&](AppModel& m) {
             // The verdict was for `out`; the file list changes under it without a new check.
             return in;
         },
         "This folder holds \"a.csv\". Choose a different folder: Corvalen never writes next to your originals."},
        {"vanished",
         [&](AppModel&) {
             fs::remove_all(out);
             return out;
         },
         "The output folder \"out\" is not available (is the drive connected?). Connect it, or press Output "
         "Folder\u2026 and choose another."},
        {"read-only",
         [&](AppModel&) {
             // Makes the writability check fail with EROFS, so the expected sentence includes
             // `reasonForErrno(EROFS)`.
             FileCalls::setFaultHook([](FileCalls::Call call, const fs::path&) {
                 return call == FileCalls::Call::checkWritable ? EROFS : 0;
             });
             return out;
         },
         "Corvalen can't save into \"out\" because " + CorvalenError::reasonForErrno(EROFS) +
             ". Choose another folder."},
        {"a file in its place",
         [&](AppModel&) {
             fs::remove_all(out);
             std::ofstream(out) << "x";
             return out;
         },
         "\"out\" is a file, not a folder. Choose a folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        AppModel& m = readyConvert();
        // The folder is taken after `readyConvert`, so the model's verdict was already made for
        // `out`.
        const fs::path folder = c.prepare(m);
        if (folder != out) {
            // Make the model's verdict stale: the run checks again on its own.
            m.setRestoringOutput(true);
            m.setOutputFolder(folder);
            m.setRestoringOutput(false);
        }
        announcements.clear();
        const auto calls = engine->callCount();
        m.startRun();
        ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
        // Removed at once, so later cases and tests see real file calls again.
        FileCalls::setFaultHook(nullptr);
        EXPECT_EQ(m.errorText(), c.expected);
        // The engine call count is unchanged: the check refused the run before the engine was
        // reached.
        EXPECT_EQ(engine->callCount(), calls);
        EXPECT_EQ(announcements, (std::vector<std::string>{"Failed. " + c.expected}));
        EXPECT_TRUE(journalsLeft().empty());
        // Where `out` is still a folder it must be empty. In the vanished and file cases it is not
        // a folder, so this is skipped.
        if (fs::is_directory(out)) {
            EXPECT_TRUE(fs::is_empty(out));
        }
        // The original input is still in place.
        EXPECT_TRUE(fs::is_regular_file(in / "a.csv"));
    }
}

TEST_F(ModelFixture, ARunDoesNotStartOverAnotherOrWithoutFolderOrTool) {
    Gate release;
    engine->behaviour = [&](const RunControl& control) {
        release.wait(&control);
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    m.startRun();
    const auto runID = m.runID();
    // The second start is refused, so the run ID stays where the first start left it.
    m.startRun(); // "Working…"
    EXPECT_EQ(m.runID(), runID);
    release.release();
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    EXPECT_EQ(engine->callCount(), 1u);

    // Without an output folder, or below without a tool, `startRun` starts nothing and the engine
    // is not called again.
    m.setOutputFolder(std::nullopt);
    m.startRun();
    EXPECT_FALSE(m.isRunning());
    m.setOutputFolder(out);
    m.setSelection(std::nullopt);
    m.startRun();
    EXPECT_FALSE(m.isRunning());
    EXPECT_EQ(engine->callCount(), 1u);
}

TEST_F(ModelFixture, ARunThatOutlivesItsModelStillEndsItsJournal) {
    Gate release;
    // Reports progress before and after the wait, so that both reports arrive with no model to
    // receive them.
    engine->behaviour = [&](const RunControl& control) {
        control.progress(0.5, "x");
        release.wait();
        control.progress(1.0, "y");
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    m.startRun();
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 1; }));
    // The model is destroyed while the engine is still blocked on the gate.
    model.reset();
    release.release();
    ASSERT_TRUE(waitFor([&] { return engine->returned.load(); }));
    // The run thread closes its journal itself, with no model left to do it.
    ASSERT_TRUE(waitFor([&] { return !RunJournal::currentJournal(); }));
    pump(50); // the end and the progress find no model
    EXPECT_TRUE(journalsLeft().empty());
    // A run whose model is gone makes no announcement.
    EXPECT_TRUE(announcements.empty());
}
