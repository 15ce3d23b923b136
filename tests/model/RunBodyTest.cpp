/*
 * Tests performRun, which takes a RunSnapshot of the tool, its settings, inputs, output folder and
 * journal directory, checks it, and calls the matching entry of an EngineCalls table. The fixture
 * builds a scratch tree with in and out folders and three workbook paths. Each test hands
 * performRun the FakeEngine's table or an edited copy, then checks the outcome's errorText and
 * report, what the fake engine recorded, and that no journal is current afterwards.
 */
#include "ModelFixture.h"

#include "model/RunBody.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

namespace {

struct RunBodyFixture : ::testing::Test {
    ScratchFolder scratch;
    FakeEngine engine;
    RunSnapshot snapshot;

    void SetUp() override {
        fs::create_directories(scratch / "in");
        fs::create_directories(scratch / "out");
        // The runs folder is not created here, unlike in and out.
        snapshot.journalDirectory = scratch / "runs";
        snapshot.outputFolder = scratch / "out";
        // Only the paths are set; the three workbooks are never written.
        snapshot.inputs = {scratch / "in" / "a.xlsx", scratch / "in" / "b.xlsx", scratch / "in" / "c.xlsx"};
    }
};

} // namespace

// Runs that the run blocker keeps from starting still end as failures, never as another run.
TEST_F(RunBodyFixture, RunsTheBlockerWouldStopFailWithoutCallingTheEngine) {
    snapshot.tool = Tool::split;
    snapshot.split.mode = SplitMode::byColumn; // no column chosen: not a split per sheet
    auto outcome = performRun(snapshot, engine.calls_(), RunControl{});
    EXPECT_EQ(outcome.errorText, "Choose the column to split by.");

    snapshot.tool = Tool::compare;
    // The same snapshot is reused with one input left, so compare's check for two workbooks is
    // what fails.
    snapshot.inputs.resize(1);
    outcome = performRun(snapshot, engine.calls_(), RunControl{});
    EXPECT_EQ(outcome.errorText, "Compare needs two workbooks. Add one more.");
    // Covers both runs above: neither reached the fake engine.
    EXPECT_EQ(engine.callCount(), 0u);
    EXPECT_FALSE(RunJournal::currentJournal());
}

TEST_F(RunBodyFixture, CompareTakesTheFirstTwoInputs) {
    snapshot.tool = Tool::compare;
    const auto outcome = performRun(snapshot, engine.calls_(), RunControl{});
    ASSERT_TRUE(outcome.report);
    // Three inputs are set, but only the first two are handed to the engine, in order.
    EXPECT_EQ(engine.lastCall().inputs, (std::vector<fs::path>{snapshot.inputs[0], snapshot.inputs[1]}));
}

TEST_F(RunBodyFixture, AToolTheEngineCannotRunFailsInWords) {
    snapshot.tool = Tool::clean;
    EngineCalls calls = engine.calls_();
    // A null entry in the table stands for a tool the engine cannot run.
    calls.cleanWorkbooks = nullptr;
    const auto outcome = performRun(snapshot, calls, RunControl{});
    EXPECT_EQ(outcome.errorText, "This tool cannot run in this build of Corvalen.");
    EXPECT_FALSE(outcome.report);
    EXPECT_FALSE(RunJournal::currentJournal());
}

TEST_F(RunBodyFixture, TheEngineCallsCoverTheToolsWhoseRunsExist) {
    // The application's own table: every run the engine has is there.
    const EngineCalls calls = engineCalls();
    EXPECT_TRUE(calls.convertCSVToXLSX);
    EXPECT_TRUE(calls.convertXLSXToCSV);
    EXPECT_TRUE(calls.mergeWorkbooks);
    EXPECT_TRUE(calls.stack);
    EXPECT_TRUE(calls.splitSheets);
    EXPECT_TRUE(calls.splitRows);
    EXPECT_TRUE(calls.compare);
    EXPECT_TRUE(calls.cleanWorkbooks);
    EXPECT_TRUE(calls.findReplace);
}

TEST_F(RunBodyFixture, AJournalThatCannotBeMadeDoesNotFailTheRun) {
    // A regular file named file means scratch/file/runs cannot be made as a directory.
    std::ofstream(scratch / "file") << "x";
    snapshot.journalDirectory = scratch / "file" / "runs";
    snapshot.tool = Tool::convert;
    const auto outcome = performRun(snapshot, engine.calls_(), RunControl{});
    EXPECT_TRUE(outcome.report);
    EXPECT_FALSE(outcome.errorText);
    EXPECT_FALSE(RunJournal::currentJournal());
}
