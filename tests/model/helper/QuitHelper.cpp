// A process that quits during a run the way the application does: a session end cancels the run,
// the run does not stop, and after the grace period the process exits without waiting for it.
// Usage: corvalen-model-quit-helper INPUT OUTPUT-FOLDER SETTINGS-FILE (XDG_DATA_HOME names the
// data folder). Prints "quitting" before it exits with 0.
#include "model/AppModel.h"
#include "output/OutputRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace Corvalen;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    const std::filesystem::path input = argv[1], folder = argv[2];

    static std::atomic<bool> writing{false};
    ModelServices services;
    services.defaults = UserDefaults::inFile(QString::fromLocal8Bit(argv[3]));
    services.journalDirectory = defaultJournalDirectory();
    // One output finished and committed, a second one half written, then no reaction to cancel.
    services.engine.convertCSVToXLSX = [](const auto&, const auto& out, const auto&, const RunControl& control) {
        return runWithOutputs(out, "Convert", control, [](OutputRun& run) {
            const auto finished = run.temporaryURL();
            std::ofstream(finished) << "finished";
            run.commit(finished, "Finished", "xlsx", "A finished output");
            std::ofstream(run.temporaryURL()) << "half";
            writing = true;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
    };
    services.terminationResponder = [defaults = services.defaults](bool terminate) {
        if (!terminate) return;
        defaults->sync();
        std::puts("quitting");
        std::fflush(stdout);
        std::_Exit(0);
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
