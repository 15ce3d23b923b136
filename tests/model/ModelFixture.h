/*
 * Builds an AppModel whose services are fakes. The engine records each call and then runs a
 * behaviour that tests can replace, the clock moves only when a test advances it, and the prompt,
 * announcer, folder chooser and preview and column callbacks write into vectors the tests read.
 * The input, output and data folders sit in one temporary directory, and SetUp points
 * XDG_DATA_HOME at the data folder before any model is made. Tests call make() or readyConvert()
 * after changing answers or behaviour, and runToEnd pumps the event loop through a run. TearDown
 * waits for running work before it destroys the model.
 */
#pragma once
// A model made with fakes for the engine, the prompt, the announcer, the quit answer and the
// clock, on scratch folders, with the journal folder in a scratch data folder.
#include "ModelTestSupport.h"
#include "SettingsDescription.h"

#include "model/AppModel.h"
#include "output/RunJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace Corvalen::Testing {

// A thread-safe clock the tests move by hand.
struct FakeClock {
    // Starts at one second on the steady clock. The value is atomic, so a run's thread can read it
    // while the test advances it.
    std::atomic<std::int64_t> nanoseconds{1'000'000'000};
    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds.load()));
    }
    // Adds the step's count in nanoseconds; for example, advance(500ms) moves 1'000'000'000 to
    // 1'500'000'000.
    void advance(std::chrono::nanoseconds step) { nanoseconds += step.count(); }
};

// A latch the engine fake waits on.
struct Gate {
    std::mutex lock;
    std::condition_variable signal;
    // Only ever goes from false to true, so a released gate stays open for every later wait.
    bool open = false;
    void release() {
        std::lock_guard g(lock);
        open = true;
        signal.notify_all();
    }
    // Waits until released or the control says cancelled (checked every millisecond).
    void wait(const RunControl* control = nullptr) {
        std::unique_lock g(lock);
        while (!open) {
            // A cancelled control ends the wait with the gate still closed, so callers tell the
            // two exits apart through the control itself.
            if (control && control->isCancelled()) return;
            // The one-millisecond timeout is what lets cancellation be noticed without a release.
            signal.wait_for(g, std::chrono::milliseconds(1));
        }
    }
};

// What the fake engine saw of one call.
struct EngineCall {
    std::string operation;
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path folder;
    Fields options;
    std::optional<std::filesystem::path> journal; // the run's journal while the engine worked
    // Stays -1 when there is no journal or stat fails; otherwise it holds st_mode & 07777, for
    // example 0700.
    int journalFolderMode = -1;
    int journalFileMode = -1;
};

struct FakeEngine {
    std::mutex lock;
    std::vector<EngineCall> calls;
    // Set once any call's behaviour has ended, by return or by exception, and never cleared again;
    // TearDown waits on it.
    std::atomic<bool> returned{false};
    // What the engine does once it has recorded the call; by default a report.
    std::function<OperationReport(const RunControl&)> behaviour = [](const RunControl&) {
        OperationReport report("Convert");
        report.summary = "Converted 1 file.";
        return report;
    };

    std::size_t callCount() {
        std::lock_guard g(lock);
        return calls.size();
    }
    EngineCall lastCall() {
        std::lock_guard g(lock);
        // Copies the record under the lock, so the caller keeps it even while the engine thread
        // adds more calls.
        return calls.back();
    }

    OperationReport run(std::string operation, const std::vector<std::filesystem::path>& inputs,
                        const std::filesystem::path& folder, Fields options, const RunControl& control) {
        // The journal is read during the engine call, so the record shows which journal the model
        // had open while the run worked.
        EngineCall call{std::move(operation), inputs, folder, std::move(options), RunJournal::currentJournal()};
        if (call.journal) {
            struct stat st {};
            // Keeps the permission and special bits of the folder and of the file; a failed stat
            // leaves that mode at -1.
            if (::stat(call.journal->parent_path().c_str(), &st) == 0) call.journalFolderMode = st.st_mode & 07777;
            if (::stat(call.journal->c_str(), &st) == 0) call.journalFileMode = st.st_mode & 07777;
        }
        {
            // Recorded before the behaviour runs, so callCount rises even for a call that then
            // blocks.
            std::lock_guard g(lock);
            calls.push_back(std::move(call));
        }
        // The guard's destructor sets returned on either exit from behaviour, a normal return or a
        // thrown exception.
        struct Returned {
            std::atomic<bool>& flag;
            ~Returned() { flag = true; }
        } returnedGuard{returned};
        return behaviour(control);
    }

    // Each engine entry forwards to run under its own operation name and turns its options into
    // Fields with describe. splitSheets has no options and passes empty Fields. compare sends both
    // workbooks as the inputs. splitRows wraps its options in std::optional before describing
    // them.
    EngineCalls calls_() {
        EngineCalls e;
        e.mergeWorkbooks = [this](auto& in, auto& out, auto& o, auto& c) { return run("mergeWorkbooks", in, out, describe(o), c); };
        e.stack = [this](auto& in, auto& out, auto& o, auto& c) { return run("stack", in, out, describe(o), c); };
        e.splitSheets = [this](auto& in, auto& out, auto& c) { return run("splitSheets", in, out, {}, c); };
        e.splitRows = [this](auto& in, auto& out, auto& o, auto& c) {
            return run("splitRows", in, out, describe(std::optional<SplitRowsOptions>(o)), c);
        };
        e.compare = [this](auto& a, auto& b, auto& out, auto& o, auto& c) { return run("compare", {a, b}, out, describe(o), c); };
        e.cleanWorkbooks = [this](auto& in, auto& out, auto& o, auto& c) { return run("cleanWorkbooks", in, out, describe(o), c); };
        e.findReplace = [this](auto& in, auto& out, auto& o, auto& c) { return run("findReplace", in, out, describe(o), c); };
        e.convertCSVToXLSX = [this](auto& in, auto& out, auto& o, auto& c) { return run("convertCSVToXLSX", in, out, describe(o), c); };
        e.convertXLSXToCSV = [this](auto& in, auto& out, auto& o, auto& c) { return run("convertXLSXToCSV", in, out, describe(o), c); };
        return e;
    }
};

class ModelFixture : public ::testing::Test {
protected:
    // Declared before in, out and data because members are built in declaration order, and those
    // paths are made from it.
    ScratchFolder scratch;
    std::filesystem::path in = scratch / "in";
    std::filesystem::path out = scratch / "out";
    std::filesystem::path data = scratch / "data";
    std::shared_ptr<UserDefaults> defaults =
        UserDefaults::inFile(QString::fromStdString((scratch / "settings.ini").string()));
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Read in services(), so it must be set before make().
    bool useFakeClock = false;

    // Everything the fakes were asked, in order: "preview", "columns", "prompt".
    std::vector<std::string> log;
    std::vector<std::string> announcements;
    // Each answer given to terminationResponder, in order.
    std::vector<bool> replies;
    // The answer the stop-and-quit question returns.
    bool stopAndQuit = true;
    // Runs while the question is open, before it is answered.
    std::function<void()> whileAsking;
    // The answer of the folder chooser; it stays std::nullopt unless a test sets it.
    std::optional<std::filesystem::path> chooserAnswer;

    // Owned by the fixture, so TearDown can wait for it and destroy it before the fakes go.
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        // Set before any services() call, which is where defaultJournalDirectory() is read.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    }

    void TearDown() override {
        // Runs that are still going must not outlive the fakes they call.
        if (model) waitFor([&] { return !model->isRunning(); }, 10000);
        // Passes at once when the engine was never called, since returned would then never be set.
        waitFor([&] { return engine->callCount() == 0 || engine->returned.load(); }, 10000);
        // Destroyed only after both waits, so no run is in flight while the model and its services
        // go away.
        model.reset();
        QCoreApplication::processEvents();
    }

    ModelServices services() {
        ModelServices s;
        s.defaults = defaults;
        s.journalDirectory = defaultJournalDirectory();
        s.engine = engine->calls_();
        s.confirmStopAndQuit = [this] {
            log.push_back("prompt");
            if (whileAsking) whileAsking();
            return stopAndQuit;
        };
        s.announce = [this](const std::string& message) { announcements.push_back(message); };
        s.chooseOutputFolder = [this] { return chooserAnswer; };
        s.terminationResponder = [this](bool answer) { replies.push_back(answer); };
        // Applies only with useFakeClock; otherwise s.now stays as ModelServices leaves it.
        if (useFakeClock) s.now = [clock = clock] { return clock->now(); };
        // Previews and column refreshes are only logged, never run, so tests can check the order
        // of requests in log.
        s.schedulePreview = [this] { log.push_back("preview"); };
        s.refreshColumns = [this] { log.push_back("columns"); };
        return s;
    }

    AppModel& make() {
        // A second make() replaces the previous model and destroys it.
        model = std::make_unique<AppModel>(services());
        return *model;
    }

    std::filesystem::path input(const std::string& name) {
        const auto path = in / name;
        // Every input holds the same two-line CSV: a header and one record.
        std::ofstream(path) << "a,b\n1,2\n";
        return path;
    }

    // A Convert model from CSV with one input and the output folder set, ready to run.
    AppModel& readyConvert() {
        AppModel& m = make();
        m.setFiles({input("a.csv")});
        m.setSelection(Tool::convert);
        m.setOutputFolder(out);
        // Uses EXPECT rather than ASSERT, so the model is still returned when the blocker never
        // clears, and the failure shows the blocker's text.
        EXPECT_TRUE(waitFor([&] { return !m.runBlocker(); })) << m.runBlocker().value_or("");
        return m;
    }

    void runToEnd(AppModel& m) {
        // The serial must rise by exactly one; for example, 4 before the run and 5 after it.
        const auto serial = m.resultSerial();
        m.startRun();
        // startRun must put the model in the running state before it returns.
        ASSERT_TRUE(m.isRunning());
        ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }, 10000));
        EXPECT_EQ(m.resultSerial(), serial + 1);
    }

    std::vector<std::filesystem::path> journalsLeft() const {
        std::vector<std::filesystem::path> found;
        // The error_code form turns a missing runs folder into an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(data / "Corvalen" / "runs", ec))
            found.push_back(entry.path());
        return found;
    }
};

} // namespace Corvalen::Testing
