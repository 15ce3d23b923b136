/*
 * These tests drive runWithOutputs in a scratch folder. The body gets temporary places from
 * temporaryURL, writes them, and commits each under a base name, an extension and a label. The run
 * returns an OperationReport listing the committed files. They check that a name clashing with an
 * earlier output or an existing file gets a " (2)" suffix. A throw or a cancel must remove
 * everything the run wrote while leaving files it did not write. A path that is not a folder must
 * end the run with a cannotWrite description before the body runs.
 */
#include "output/OutputRun.h"

#include "support/ScratchFolder.h"
#include "support/TemporaryOutput.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using TestSupport::namesIn;
using TestSupport::readText;
using TestSupport::ScratchFolder;
using TestSupport::writeText;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Writes a finished output at a new temporary URL of the run.
FileCalls::FilePlace written(OutputRun& run, const std::string& content) {
    const FileCalls::FilePlace temp = run.temporaryURL();
    TestSupport::writeTemporaryOutput(temp, content);
    return temp;
}

// What a run that ends by throwing leaves: its error's description.
template <class Body>
std::string failure(const fs::path& folder, const RunControl& control, Body&& body) {
    // Returns the thrown error's description. If nothing throws, a gtest failure is recorded and
    // an empty string is returned, which matches none of the descriptions the callers expect.
    try {
        runWithOutputs(folder, "Tool", control, body);
    } catch (const CorvalenError& error) {
        return error.description();
    }
    ADD_FAILURE() << "the run did not fail";
    return {};
}

} // namespace

TEST(OutputRun, CommitsUnderNamesNoEarlierOutputOfTheRunTook) {
    ScratchFolder folder;
    writeText(folder / "Keep.csv", "mine");
    const OperationReport report = runWithOutputs(folder.path(), "Tool", RunControl{}, [](OutputRun& run) {
        run.commit(written(run, "1"), "Out", "csv", "first");
        // "OUT" differs from the earlier "Out" only in case yet still clashes, so it becomes "OUT
        // (2).csv". "Keep" clashes with the file already there, so it becomes "Keep (2).csv".
        run.commit(written(run, "2"), "OUT", "csv", "second");
        run.commit(written(run, "3"), "Keep", "csv", "third");
        run.report.summary = "Wrote 3.";
    });
    EXPECT_EQ(report.operation, "Tool");
    EXPECT_EQ(report.summary, "Wrote 3.");
    EXPECT_EQ(report.outputs, (std::vector<OutputFile>{{folder / "Out.csv", "first"},
                                                       {folder / "OUT (2).csv", "second"},
                                                       {folder / "Keep (2).csv", "third"}}));
    EXPECT_EQ(namesIn(folder.path()), (Names{"Keep (2).csv", "Keep.csv", "OUT (2).csv", "Out.csv"}));
    EXPECT_EQ(readText(folder / "OUT (2).csv"), "2");
    EXPECT_EQ(readText(folder / "Keep.csv"), "mine");
}

TEST(OutputRun, ARunThatEndsByAnErrorOrACancelTakesBackEverythingItWrote) {
    struct Case {
        const char* name;
        bool throws;          // the body throws after its second output is written but not committed
        bool cancelAtTheEnd;  // the cancel arrives after the body's last commit
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an error", true, false, CorvalenError::corrupt("b.xlsx", "damaged").description()},
        {"a cancel after the last output", false, true, CorvalenError::cancelled().description()},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        writeText(folder / "Out.csv", "mine");
        RunControl control;
        // Only the cancel case reports cancelled. In that case the body commits both outputs
        // first, and the run still fails.
        control.isCancelled = [&] { return c.cancelAtTheEnd; };
        EXPECT_EQ(failure(folder.path(), control,
                          [&](OutputRun& run) {
                              run.commit(written(run, "1"), "Out", "csv", "first");
                              const auto unfinished = written(run, "2");
                              if (c.throws) throw CorvalenError::corrupt("b.xlsx", "damaged");
                              run.commit(unfinished, "Out", "csv", "second");
                          }),
                  c.error)
            << c.name;
        // Only the file that was there before survives, with its own content. The committed "Out
        // (2)" and the unfinished second output are both removed.
        EXPECT_EQ(namesIn(folder.path()), Names{"Out.csv"}) << c.name;
        EXPECT_EQ(readText(folder / "Out.csv"), "mine") << c.name;
    }
}

TEST(OutputRun, AFolderThatCannotBePreparedEndsTheRunBeforeAnythingIsWritten) {
    ScratchFolder scratch;
    writeText(scratch / "file", "x");
    bool ran = false;
    // The path names a regular file, so preparing the folder fails, the body never runs, and the
    // scratch folder stays as it was.
    EXPECT_EQ(failure(scratch / "file", RunControl{}, [&](OutputRun&) { ran = true; }),
              CorvalenError::cannotWrite("\"file\" is not a folder").description());
    EXPECT_FALSE(ran);
    EXPECT_EQ(namesIn(scratch.path()), Names{"file"});
}

// The folder's name stands in quotes in the reason and stays one name: the general advice follows
// it, whatever the name holds.
TEST(OutputRun, AFolderNameInTheReasonStaysOneName) {
    ScratchFolder scratch;
    // These names hold quotes, dots followed by capitals, parentheses and a line feed. Each must
    // appear whole inside the quotes, followed by the general advice.
    for (const std::string name : {"x\"y. Z", "Q3. Final", "Totals.", "a (b). C", "say \"hi\". Choose", "b\nc. D"}) {
        writeText(scratch / name, "x");
        std::string shown = name;
        // In the expected text, the line feed is replaced by the bytes written here, so the name
        // stays on one line.
        if (const auto lineFeed = shown.find('\n'); lineFeed != std::string::npos) shown.replace(lineFeed, 1, "\xEF\xBF\xBD");
        EXPECT_EQ(failure(scratch / name, RunControl{}, [](OutputRun&) {}),
                  "The result could not be saved: \"" + shown + "\" is not a folder. Choose another output folder.")
            << name;
    }
}
