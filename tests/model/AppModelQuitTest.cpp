#include "ModelFixture.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Reply = AppModel::TerminationReply;

namespace {

// An engine that works until it is cancelled, or, when it ignores cancel, until released.
struct SlowRun {
    Gate release;
    std::atomic<bool> ignoresCancel{false};
    std::atomic<bool> sawCancel{false};

    std::function<OperationReport(const RunControl&)> behaviour() {
        return [this](const RunControl& control) -> OperationReport {
            control.progress(0.3, "Working");
            for (;;) {
                if (control.isCancelled()) {
                    sawCancel = true;
                    if (!ignoresCancel) throw CorvalenError::cancelled();
                }
                std::unique_lock g(release.lock);
                if (release.open) break;
                release.signal.wait_for(g, std::chrono::milliseconds(1));
            }
            OperationReport report("Convert");
            report.summary = "Converted 1 file.";
            return report;
        };
    }
};

} // namespace

TEST_F(ModelFixture, QuitWithNoRunTerminatesNowWithoutAQuestion) {
    AppModel& m = make();
    EXPECT_EQ(m.shouldTerminate(false), Reply::now);
    EXPECT_EQ(m.shouldTerminate(true), Reply::now);
    EXPECT_TRUE(log.empty());
}

TEST_F(ModelFixture, KeepRunningRefusesTheQuitAndTheRunGoesOn) {
    SlowRun slow;
    engine->behaviour = slow.behaviour();
    AppModel& m = readyConvert();
    m.startRun();
    stopAndQuit = false;
    EXPECT_EQ(m.shouldTerminate(false), Reply::cancel);
    EXPECT_EQ(log, (std::vector<std::string>{"prompt"}));
    EXPECT_FALSE(m.quitAfterRun());
    EXPECT_FALSE(m.cancelFlag()->isSet());
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    EXPECT_TRUE(m.report());
    EXPECT_TRUE(replies.empty());
}

// Stop and quit, or the end of the session without a question: the run is cancelled and the
// answer true follows once, when the run ends; nothing about the run is published.
TEST_F(ModelFixture, StopAndQuitWaitsForTheCancelledRun) {
    for (bool sessionEnd : {false, true}) {
        SCOPED_TRACE(sessionEnd ? "session end" : "stop and quit");
        SlowRun slow;
        engine->behaviour = slow.behaviour();
        replies.clear();
        log.clear();
        announcements.clear();
        AppModel& m = readyConvert();
        m.startRun();
        ASSERT_TRUE(waitFor([&] { return m.progress() == 0.3; }));
        const auto serial = m.resultSerial();
        const auto runID = m.runID();
        EXPECT_EQ(m.shouldTerminate(sessionEnd), Reply::later);
        EXPECT_EQ(log, sessionEnd ? std::vector<std::string>{} : std::vector<std::string>{"prompt"});
        EXPECT_TRUE(m.quitAfterRun());
        EXPECT_TRUE(m.cancelFlag()->isSet());
        // A second request while waiting: later at once, no second question.
        EXPECT_EQ(m.shouldTerminate(false), Reply::later);
        EXPECT_EQ(log.size(), sessionEnd ? 0u : 1u);

        ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
        EXPECT_TRUE(slow.sawCancel);
        EXPECT_EQ(replies, (std::vector<bool>{true}));
        EXPECT_FALSE(m.quitAfterRun());
        EXPECT_EQ(m.resultSerial(), serial);
        EXPECT_EQ(m.runID(), runID);
        EXPECT_FALSE(m.wasCancelled());
        EXPECT_TRUE(announcements.empty());
        EXPECT_TRUE(journalsLeft().empty());
        // The grace period that follows gives no second answer.
        m.terminationGraceExpired();
        EXPECT_EQ(replies.size(), 1u);
        model.reset();
    }
}

TEST_F(ModelFixture, ARunThatEndsWhileTheQuestionIsOpenQuitsNow) {
    SlowRun slow;
    engine->behaviour = slow.behaviour();
    AppModel& m = readyConvert();
    m.startRun();
    // The question stays open until the run has ended; then the user stops and quits.
    whileAsking = [&] {
        slow.release.release();
        waitFor([&] { return !m.isRunning(); });
    };
    EXPECT_EQ(m.shouldTerminate(false), Reply::now);
    // The run's end, published while the question was open, scheduled a new preview.
    EXPECT_EQ(log, (std::vector<std::string>{"prompt", "preview"}));
    EXPECT_FALSE(m.quitAfterRun());
    EXPECT_FALSE(m.cancelFlag()->isSet());
    EXPECT_TRUE(m.report()); // the run's end was published as usual
    EXPECT_TRUE(replies.empty());
}

// A run that does not react to the cancel: the answer true comes after the grace period, once.
TEST_F(ModelFixture, TheGracePeriodAnswersForARunThatDoesNotStop) {
    SlowRun slow;
    slow.ignoresCancel = true;
    engine->behaviour = slow.behaviour();
    AppModel& m = readyConvert();
    m.setTerminationGraceSeconds(0.2);
    m.startRun();
    ASSERT_TRUE(waitFor([&] { return m.progress() == 0.3; }));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(m.shouldTerminate(true), Reply::later);
    ASSERT_TRUE(waitFor([&] { return !replies.empty(); }, 3000));
    EXPECT_GE(timer.elapsed(), 190);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(replies, (std::vector<bool>{true}));
    EXPECT_TRUE(m.isRunning());
    EXPECT_TRUE(slow.sawCancel);
    // When the run ends after all, no second answer.
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(ModelFixture, TheGraceWorkOfAModelThatIsGoneDoesNothing) {
    SlowRun slow;
    slow.ignoresCancel = true;
    engine->behaviour = slow.behaviour();
    AppModel& m = readyConvert();
    m.setTerminationGraceSeconds(0.05);
    m.startRun();
    EXPECT_EQ(m.shouldTerminate(true), Reply::later);
    model.reset();
    pump(200);
    EXPECT_TRUE(replies.empty());
    slow.release.release();
    // The run thread still uses `slow`.
    ASSERT_TRUE(waitFor([&] { return engine->returned.load(); }));
}
