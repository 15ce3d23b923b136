// A process cut off in the middle of a run, for the tests of what the next launch cleans up.
//
// corvalen-model-quit-helper INPUT OUTPUT-FOLDER SETTINGS-FILE
//   Quits the way the application does: a session end cancels the run, the run does not stop, and
//   after the grace period the process ends without waiting for it, through the application's own
//   end of the process. Prints "quitting" before it exits with 0.
// corvalen-model-quit-helper --stall SETTINGS-FILE OUTPUT-FOLDER INPUT...
//   Converts the CSV inputs with the real engine. Once one output is committed and the next one is
//   half written, prints "writing" and stops there until it is killed; prints "finished" and exits
//   with 4 when the run ends first.
// corvalen-model-quit-helper --orphan SETTINGS-FILE OUTPUT-FOLDER INPUT
//   The model goes while its run still works, then main returns as a program's main does. The run
//   has committed one output and works until it is cancelled, or until the exit handlers run (as a
//   run whose engine returns just then). Prints "working" once that output is committed and
//   "model gone" once the model went; main returns 0.
// XDG_DATA_HOME names the data folder, where the run journals go.
#include "model/AppModel.h"
#include "model/ProcessEnd.h"
#include "base/CorvalenError.h"
#include "output/OutputRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

using namespace Corvalen;
namespace fs = std::filesystem;

namespace {

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

int quitDuringARun(QCoreApplication& app, char** argv) {
    const fs::path input = argv[1], folder = argv[2];

    static std::atomic<bool> writing{false};
    ModelServices services;
    services.defaults = UserDefaults::inFile(QString::fromLocal8Bit(argv[3]));
    services.journalDirectory = defaultJournalDirectory();
    // One output finished and committed, a second one half written, then no reaction to cancel.
    services.engine.convertCSVToXLSX = [](const auto&, const auto& out, const auto&, const RunControl& control) {
        return runWithOutputs(out, "Convert", control, [](OutputRun& run) {
            const auto finished = run.temporaryURL();
            std::ofstream(finished.path) << "finished";
            run.commit(finished, "Finished", "xlsx", "A finished output");
            std::ofstream(run.temporaryURL().path) << "half";
            writing = true;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
    };
    services.terminationResponder = [defaults = services.defaults](bool terminate) {
        if (!terminate) return;
        say("quitting");
        endProcessNow(*defaults);
    };

    AppModel model(services);
    model.setTerminationGraceSeconds(0.3);
    model.setFiles({input});
    model.setSelection(Tool::convert);
    model.setOutputFolder(folder);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!model.isRunning() && !model.runBlocker()) model.startRun();
        if (model.isRunning() && writing && !model.quitAfterRun())
            model.shouldTerminate(true); // a log-out: no question
    });
    poll.start(10);
    QTimer::singleShot(20000, [] { std::_Exit(3); });
    return app.exec();
}

// Whether the folder holds an output committed by this run beside a temporary file of the next.
bool committedOneAndWritingTheNext(const fs::path& folder, const std::set<std::string>& before) {
    bool committed = false, writing = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".corvalen-", 0) == 0)
            writing = true;
        else if (!before.count(name))
            committed = true;
    }
    return committed && writing;
}

int stallDuringARealRun(QCoreApplication& app, int argc, char** argv) {
    const fs::path folder = argv[3];
    std::vector<fs::path> inputs(argv + 4, argv + argc);
    std::set<std::string> before;
    for (const auto& entry : fs::directory_iterator(folder)) before.insert(entry.path().filename().string());

    ModelServices services;
    services.defaults = UserDefaults::inFile(QString::fromLocal8Bit(argv[2]));
    services.journalDirectory = defaultJournalDirectory();
    // The engine's own run; only its question whether to stop waits once the moment has come.
    services.engine.convertCSVToXLSX = [folder, before](const auto& in, const auto& out, const auto& options,
                                                        const RunControl& control) {
        RunControl stalling = control;
        stalling.isCancelled = [folder, before, control] {
            if (committedOneAndWritingTheNext(folder, before)) {
                say("writing");
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            return control.isCancelled();
        };
        return Corvalen::convertCSVToXLSX(in, out, options, stalling);
    };

    AppModel model(services);
    model.setFiles(inputs);
    model.setSelection(Tool::convert);
    model.setOutputFolder(folder);
    // The remembered folder must be on disk before the process is killed.
    services.defaults->sync();

    bool started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!started && !model.runBlocker()) {
            model.startRun();
            started = true;
        } else if (started && !model.isRunning()) {
            say("finished");
            std::_Exit(4);
        }
    });
    poll.start(10);
    QTimer::singleShot(20000, [] { std::_Exit(3); });
    return app.exec();
}

int orphanedRun(QCoreApplication& app, char** argv) {
    const fs::path folder = argv[3], input = argv[4];

    static std::atomic<bool> working{false}, exiting{false};
    // Registered before the engine's static objects exist, so it runs after they are destroyed,
    // and gives the run the time to reach them.
    std::atexit([] {
        exiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    ModelServices services;
    services.defaults = UserDefaults::inFile(QString::fromLocal8Bit(argv[2]));
    services.journalDirectory = defaultJournalDirectory();
    services.engine.convertCSVToXLSX = [](const auto&, const auto& out, const auto&, const RunControl& control) {
        return runWithOutputs(out, "Convert", control, [&control](OutputRun& run) {
            const auto finished = run.temporaryURL();
            std::ofstream(finished.path) << "finished";
            run.commit(finished, "Finished", "xlsx", "A finished output");
            working = true;
            while (!control.isCancelled() && !exiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw CorvalenError::cancelled();
        });
    };
    {
        AppModel model(services);
        model.setFiles({input});
        model.setSelection(Tool::convert);
        model.setOutputFolder(folder);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!model.isRunning() && !model.runBlocker()) model.startRun();
            if (working) QCoreApplication::quit();
        });
        poll.start(10);
        QTimer::singleShot(20000, [] { std::_Exit(3); });
        app.exec();
        say("working");
    }
    say("model gone");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 5 && std::string(argv[1]) == "--stall") return stallDuringARealRun(app, argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--orphan") return orphanedRun(app, argv);
    if (argc == 4) return quitDuringARun(app, argv);
    return 2;
}
