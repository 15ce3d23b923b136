// Previews through the model: the pause, one engine preview at a time, late and cancelled results
// dropped, blockers at once, and a run that overtakes a preview.
#include "PreviewFixture.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Field = AppModel::Field;
using Kind = PreviewState::Kind;

namespace {

class PreviewTest : public PreviewFixture {
protected:
    std::vector<PreviewState> shown; // every value `preview` took, in order

    AppModel& findModel() {
        AppModel& m = makeModel();
        QObject::connect(&m, &AppModel::changed, [&](Field f) {
            if (f == Field::preview) shown.push_back(m.preview());
        });
        m.setFiles({input("a.xlsx")});
        m.setSelection(Tool::findReplace);
        return m;
    }

    static std::int64_t matchesShown(const AppModel& m) {
        EXPECT_EQ(m.preview().kind, Kind::ready) << m.preview().text;
        if (m.preview().kind != Kind::ready) return -1;
        return std::get<FindPreview>(*m.preview().data).totalMatches;
    }

    bool everFailed() const {
        return std::any_of(shown.begin(), shown.end(), [](const auto& s) { return s.kind == Kind::failed; });
    }
};

// Typing ten characters within the pause starts one engine preview, with the last text.
TEST_F(PreviewTest, TenChangesWithinThePauseComputeOnePreview) {
    pause = std::chrono::milliseconds(250);
    AppModel& m = findModel();
    // Ten keys about 10 ms apart, with the event loop turning in between.
    for (int i = 1; i <= 10; ++i) {
        m.updateFind([&](auto& s) { s.find = std::string(i, 'x'); });
        if (i < 10) pump(10);
    }
    EXPECT_EQ(m.preview(), PreviewState::loading());
    EXPECT_EQ(previews->count("find"), 0u);
    ASSERT_TRUE(waitFor([&] { return m.preview().kind == Kind::ready; }));
    pump(300);
    ASSERT_EQ(previews->count("find"), 1u);
    EXPECT_EQ(previews->all()[0].text, std::string(10, 'x'));
    EXPECT_EQ(matchesShown(m), 10);
    EXPECT_EQ(shown.back().kind, Kind::ready);
    EXPECT_FALSE(everFailed());
}

// No tool, or a blocker, shows at once without a pause and starts no engine work.
TEST_F(PreviewTest, NoToolAndBlockersShowAtOnceWithoutEngineWork) {
    AppModel& m = makeModel();
    m.setFiles({input("a.xlsx")});
    m.setPreview(PreviewState::loading());
    m.inputsChanged();
    EXPECT_EQ(m.preview(), PreviewState::idle());

    m.setSelection(Tool::findReplace);
    m.inputsChanged();
    EXPECT_EQ(m.preview(), PreviewState::idle("Type the text to find in the Find box."));
    m.updateFind([](auto& s) { s.find = "x"; s.inValues = false; });
    EXPECT_EQ(m.preview(), PreviewState::idle("Choose values, formulas or both."));
    m.setSelection(Tool::compare);
    m.inputsChanged();
    EXPECT_EQ(m.preview(), PreviewState::idle("Compare needs two workbooks. Add one more."));
    pump(5 * static_cast<int>(pause.count()));
    for (const auto& call : previews->all()) EXPECT_EQ(call.operation, "headerColumns");
    EXPECT_EQ(m.preview(), PreviewState::idle("Compare needs two workbooks. Add one more."));
}

// A slow preview overtaken by a newer one is never shown, whether it stops when told or returns
// its result late; the engine never runs two previews at once.
TEST_F(PreviewTest, ASlowPreviewOvertakenByANewerOneIsNeverShown) {
    for (const bool stopsWhenTold : {true, false}) {
        SCOPED_TRACE(stopsWhenTold ? "stops when told" : "ignores the flag");
        shown.clear();
        previews = std::make_shared<FakePreviews>();
        auto gate = std::make_shared<Gate>();
        std::atomic<bool> sawCancel{false};
        previews->behaviour = [&, gate](const PreviewCall& call, const RunControl& control) {
            if (call.text != "slow!") return;
            gate->wait(stopsWhenTold ? &control : nullptr);
            if (control.isCancelled()) {
                sawCancel = true;
                if (stopsWhenTold) throw CorvalenError::cancelled();
            }
        };
        AppModel& m = findModel();
        m.updateFind([](auto& s) { s.find = "slow!"; });
        ASSERT_TRUE(waitFor([&] { return previews->count("find") == 1; }));
        m.updateFind([](auto& s) { s.find = "fast"; });
        if (!stopsWhenTold) {
            pump(3 * static_cast<int>(pause.count()));
            EXPECT_EQ(previews->count("find"), 1u) << "the newer preview waits for the slow one";
            gate->release();
        }
        ASSERT_TRUE(waitFor([&] { return m.preview().kind == Kind::ready; }));
        pump(50);
        EXPECT_EQ(matchesShown(m), 4);
        EXPECT_EQ(previews->count("find"), 2u);
        EXPECT_EQ(previews->mostAtOnce.load(), 1);
        EXPECT_TRUE(sawCancel.load());
        EXPECT_FALSE(everFailed()); // "Cancelled." never reaches the screen
        for (const auto& state : shown)
            if (state.kind == Kind::ready) { EXPECT_EQ(std::get<FindPreview>(*state.data).totalMatches, 4); }
        model.reset();
    }
}

// A preview result that arrives after a run started is never shown; the run's end computes a new one.
TEST_F(PreviewTest, APreviewInFlightWhenARunStartsIsNeverShown) {
    auto gate = std::make_shared<Gate>();
    previews->behaviour = [gate](const PreviewCall&, const RunControl&) { gate->wait(); };
    AppModel& m = findModel();
    std::vector<std::int64_t> readyAtSerial;
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        if (f == Field::preview && m.preview().kind == Kind::ready) readyAtSerial.push_back(m.resultSerial());
    });
    m.setOutputFolder(out);
    m.updateFind([](auto& s) { s.find = "x"; });
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << m.runBlocker().value_or("");
    ASSERT_TRUE(waitFor([&] { return previews->count("find") == 1; }));
    m.startRun();
    ASSERT_TRUE(m.isRunning());
    gate->release();
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    ASSERT_TRUE(waitFor([&] { return m.preview().kind == Kind::ready; }));
    EXPECT_EQ(previews->count("find"), 2u);
    EXPECT_EQ(readyAtSerial, (std::vector<std::int64_t>{1}));
}

// An engine preview that throws shows its sentence, and the run bar shows it as the run's blocker.
TEST_F(PreviewTest, AFailedPreviewShowsItsTextAndBlocksTheRun) {
    const CorvalenError error = CorvalenError::corrupt("b.xlsx", "its sheet is damaged");
    previews->behaviour = [error](const PreviewCall& call, const RunControl&) {
        if (call.operation == "compare") throw error;
    };
    AppModel& m = makeModel();
    m.setFiles({input("a.xlsx"), input("b.xlsx")});
    m.setSelection(Tool::compare);
    m.setOutputFolder(out);
    m.inputsChanged();
    ASSERT_TRUE(waitFor([&] { return m.preview().kind == Kind::failed; }));
    EXPECT_EQ(m.preview(), PreviewState::failed(error.description()));
    ASSERT_TRUE(waitFor([&] { return m.runBlocker() == error.description(); })) << m.runBlocker().value_or("");
    EXPECT_TRUE(m.showsRunBlocker());
}

// The model can go while its preview job still runs: the job is told to stop and nothing follows.
TEST_F(PreviewTest, DroppingTheModelStopsItsPreviewJob) {
    std::atomic<bool> stopped{false};
    previews->behaviour = [&](const PreviewCall&, const RunControl& control) {
        Gate never;
        never.wait(&control);
        stopped = control.isCancelled();
    };
    AppModel& m = findModel();
    m.updateFind([](auto& s) { s.find = "x"; });
    ASSERT_TRUE(waitFor([&] { return previews->count("find") == 1; }));
    model.reset();
    EXPECT_TRUE(stopped.load());
    pump(20);
}

// Shown again, a tool screen clears the last outcome and asks for the check, the columns and the
// preview, in that order.
TEST_F(PreviewTest, InputsChangedClearsTheOutcomeThenRefreshesInOrder) {
    AppModel& m = makeModel();
    m.setFiles({input("a.xlsx")});
    m.setSelection(Tool::clean);
    QObject::connect(&m, &AppModel::changed, [&](Field f) {
        if (f == Field::report) log.push_back("report");
        if (f == Field::errorText) log.push_back("errorText");
        if (f == Field::wasCancelled) log.push_back("wasCancelled");
        if (f == Field::outputProblem) log.push_back("verdict");
    });
    log.clear();
    m.inputsChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"report", "errorText", "wasCancelled", "verdict", "columns", "preview"}));
    EXPECT_EQ(m.preview(), PreviewState::loading());
    ASSERT_TRUE(waitFor([&] { return m.preview().kind == Kind::ready; }));
    EXPECT_EQ(previews->count("clean"), 1u);
}

} // namespace
