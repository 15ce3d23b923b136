// Run threads that nobody joins, and the end of the process that must not pull their objects away.
#include "ModelTestSupport.h"

#include "model/RunThreads.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Takes its time to go, then says it went.
struct SlowToGo {
    explicit SlowToGo(std::shared_ptr<std::atomic<bool>> flag) : gone(std::move(flag)) {}
    SlowToGo(const SlowToGo&) = delete;
    SlowToGo& operator=(const SlowToGo&) = delete;
    std::shared_ptr<std::atomic<bool>> gone;
    ~SlowToGo() {
        std::this_thread::sleep_for(50ms);
        *gone = true;
    }
};

} // namespace

// The engine's return is not the end of a run: the thread still ends the journal and drops what
// the work holds, and until then the run still works.
TEST(RunThreads, ARunWorksUntilWhatItsWorkHoldsIsGone) {
    auto gone = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<SlowToGo>(gone);
    RunThreads::start(freshCancelFlag(), [held] {});
    held.reset();
    ASSERT_TRUE(RunThreads::cancelAndWait(5s));
    EXPECT_TRUE(*gone);
}

// Every run's flag is set; a run that does not stop is waited for until the limit and no longer.
TEST(RunThreads, TheWaitCancelsEveryRunAndGivesUpAtItsLimit) {
    struct State {
        std::atomic<bool> stopped{false}, released{false}, ended{false};
    };
    auto state = std::make_shared<State>();
    const SharedCancelFlag stops = freshCancelFlag(), ignores = freshCancelFlag();
    RunThreads::start(stops, [stops, state] {
        while (!stops->isSet()) std::this_thread::sleep_for(1ms);
        state->stopped = true;
    });
    RunThreads::start(ignores, [state] {
        while (!state->released) std::this_thread::sleep_for(1ms);
        state->ended = true;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(RunThreads::cancelAndWait(200ms));
    EXPECT_GE(timer.elapsed(), 190);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(stops->isSet());
    EXPECT_TRUE(ignores->isSet());
    EXPECT_TRUE(state->stopped);
    EXPECT_FALSE(state->ended);
    state->released = true;
    EXPECT_TRUE(RunThreads::cancelAndWait(5s));
    EXPECT_TRUE(state->ended);
}

// A program whose model went while its run still worked, ending through main's return: the end of
// the application object cancels the run and waits for it, so the run takes back the output it had
// committed and ends its journal before anything it uses is destroyed.
TEST(RunThreads, ARunStillWorkingWhenTheProgramEndsIsCancelledAndFinishesFirst) {
    ScratchFolder scratch;
    const fs::path in = scratch / "in", out = scratch / "out", data = scratch / "data";
    fs::create_directories(in);
    fs::create_directories(out);
    std::ofstream(in / "a.csv") << "a,b\n1,2\n";

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    helper.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    helper.start(CORVALEN_MODEL_QUIT_HELPER,
                 {"--orphan", QString::fromStdString((scratch / "settings.ini").string()),
                  QString::fromStdString(out.string()), QString::fromStdString((in / "a.csv").string())});
    ASSERT_TRUE(helper.waitForFinished(15000));
    const std::string errors = helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(helper.exitCode(), 0) << errors;
    EXPECT_EQ(helper.readAllStandardOutput().toStdString(), "working\nmodel gone\n");
    EXPECT_LT(timer.elapsed(), 10000);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "the run did not take back its output";
    const fs::path runs = data / "Corvalen" / "runs";
    ASSERT_TRUE(fs::is_directory(runs));
    EXPECT_TRUE(fs::is_empty(runs)) << "the run's journal was not ended";
    EXPECT_TRUE(fs::is_regular_file(in / "a.csv"));
}
