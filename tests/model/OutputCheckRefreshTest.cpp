// When the model checks the output folder again, and when it lists the names taken in it.
#include "FakeFilePlatform.h"
#include "ModelFixture.h"

#include <QtCore/QThreadPool>

#include <atomic>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Field = AppModel::Field;

namespace {

const std::string notAvailable = "The output folder \"out\" is not available (is the drive connected?). Connect it, "
                                 "or press Output Folder\u2026 and choose another.";

class OutputCheck : public ModelFixture {
protected:
    int published = 0; // every time `outputProblem` is published

    AppModel& watched() {
        AppModel& m = make();
        EXPECT_TRUE(waitFor([&] { return !m.isRechecking(); }));
        QObject::connect(&m, &AppModel::changed, [this](Field f) { published += f == Field::outputProblem; });
        return m;
    }

    fs::path fileIn(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        std::ofstream(folder / name) << "x";
        return folder / name;
    }
};

} // namespace

// The check runs again only when the folder or the set of input folders changes, or when forced;
// the folder vanishing outside the application shows only in a check that runs.
TEST_F(OutputCheck, ItRunsWhenTheKeyChangesOrWhenForced) {
    AppModel& m = watched();
    const fs::path a = input("a.xlsx"), b = input("b.xlsx");
    const fs::path other = scratch / "other";
    m.setSelection(Tool::merge);
    m.setFiles({a});
    m.setOutputFolder(out);
    ASSERT_TRUE(waitFor([&] { return published == 1; }));
    EXPECT_FALSE(m.outputProblem());
    fs::remove(out);

    // Another workbook from a folder already among the inputs, and a file the tool cannot use from
    // another folder: the key stands and nothing is checked.
    m.setFiles({a, b});
    m.refreshOutputVerdict(false);
    m.setFiles({a, b, fileIn(other, "c.csv")});
    m.refreshOutputVerdict(false);
    pump(300);
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(m.outputProblem());

    // Forced, the same key is checked again.
    m.refreshOutputVerdict(true);
    ASSERT_TRUE(waitFor([&] { return published == 2; }));
    EXPECT_EQ(m.outputProblem(), notAvailable);

    // Every activation forces a check.
    fs::create_directory(out);
    m.applicationDidBecomeActive();
    ASSERT_TRUE(waitFor([&] { return published == 3; }));
    EXPECT_FALSE(m.outputProblem());
    fs::remove(out);
    m.applicationDidBecomeActive();
    ASSERT_TRUE(waitFor([&] { return published == 4; }));
    EXPECT_EQ(m.outputProblem(), notAvailable);

    // A usable file from another folder changes the key.
    fs::create_directory(out);
    m.setFiles({a, b, fileIn(other, "d.xlsx")});
    m.refreshOutputVerdict(false);
    ASSERT_TRUE(waitFor([&] { return published == 5; }));
    EXPECT_FALSE(m.outputProblem());
}

// Which files are usable decides which folders conflict: the tool and Convert's direction.
TEST_F(OutputCheck, OnlyUsableFilesMakeTheirFolderAConflict) {
    AppModel& m = watched();
    m.setFiles({input("a.csv"), fileIn(scratch / "other", "b.xlsx")});
    m.setSelection(Tool::merge);
    m.setOutputFolder(in);
    ASSERT_TRUE(waitFor([&] { return published == 1; }));
    EXPECT_FALSE(m.outputProblem());

    m.setSelection(Tool::convert);
    m.refreshOutputVerdict(false);
    ASSERT_TRUE(waitFor([&] { return published == 2; }));
    EXPECT_EQ(m.outputProblem(),
              "This folder holds \"a.csv\". Choose a different folder: Corvalen never writes next to your originals.");
    EXPECT_TRUE(m.showsRunBlocker());

    // The direction's change checks again by itself.
    m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; });
    ASSERT_TRUE(waitFor([&] { return published == 3; }));
    EXPECT_FALSE(m.outputProblem());
}

TEST_F(OutputCheck, TheTakenNamesAreEveryEntryLowerCasedAndFollowTheFolder) {
    AppModel& m = watched();
    const fs::path first = scratch / "first", second = scratch / "second";
    fileIn(first, "Taken.XLSX");
    fileIn(first, ".Hidden.csv");
    fs::create_directories(first / "Sub Folder");
    fileIn(second, "Only Here.xlsx");
    const std::set<std::string> firstNames = {"taken.xlsx", ".hidden.csv", "sub folder"};
    const std::set<std::string> secondNames = {"only here.xlsx"};

    m.setOutputFolder(first);
    ASSERT_TRUE(waitFor([&] { return m.outputNames() == firstNames; }));
    // A listing of a folder no longer chosen is dropped, whenever it finishes.
    for (int i = 0; i < 20; ++i) {
        m.setOutputFolder(first);
        m.setOutputFolder(second);
    }
    ASSERT_TRUE(waitFor([&] { return m.outputNames() == secondNames; }));
    pump(200);
    EXPECT_EQ(m.outputNames(), secondNames);

    // A folder that cannot be listed has no names.
    m.setOutputFolder(second / "Only Here.xlsx");
    ASSERT_TRUE(waitFor([&] { return m.outputNames().empty(); }));

    // A finished run lists the folder again.
    m.setOutputFolder(second);
    ASSERT_TRUE(waitFor([&] { return m.outputNames() == secondNames; }));
    engine->behaviour = [second](const RunControl&) {
        std::ofstream(second / "Converted.xlsx") << "x";
        return OperationReport("Convert");
    };
    m.setFiles({input("a.csv")});
    m.setSelection(Tool::convert);
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << m.runBlocker().value_or("");
    runToEnd(m);
    EXPECT_TRUE(waitFor([&] { return m.outputNames() == std::set<std::string>{"only here.xlsx", "converted.xlsx"}; }));
}

// A result that comes back after a newer request has been answered is dropped: the check of a
// folder no longer chosen, and the listing of such a folder. The first folder's work waits until
// the second folder's result is in.
class LateResults : public OutputCheck {
protected:
    FakeFiles fakeFiles;
    Gate held;
    std::atomic<bool> holding{false};
    fs::path first = scratch / "first", second = scratch / "second";

    void SetUp() override {
        OutputCheck::SetUp();
        fileIn(first, "First.xlsx");
        fileIn(second, "Second.xlsx");
    }
    void TearDown() override {
        held.release();
        QThreadPool::globalInstance()->waitForDone(10000);
        OutputCheck::TearDown();
    }

    // The first time the first folder is reached, waits for the gate.
    void holdFirst(const fs::path& folder) {
        std::error_code ec;
        if (fs::equivalent(folder, first, ec) && !holding.exchange(true)) held.wait();
    }

    // Waits until every background task has finished and its result has reached the model.
    static void settle() {
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::sendPostedEvents();
    }
};

TEST_F(LateResults, TheCheckOfAFolderNoLongerChosenIsDropped) {
    ModelServices s = services();
    s.caseSensitive = [this](const fs::path& folder) -> std::optional<bool> {
        holdFirst(folder);
        return true;
    };
    model = std::make_unique<AppModel>(std::move(s));
    AppModel& m = *model;
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    QObject::connect(&m, &AppModel::changed, [this](Field f) { published += f == Field::outputProblem; });
    m.setSelection(Tool::merge);
    m.setFiles({first / "First.xlsx"});
    m.setOutputFolder(first); // the folder of an input: a conflict, once its check goes on
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));
    m.setOutputFolder(second);
    ASSERT_TRUE(waitFor([&] { return published == 1; }));
    EXPECT_FALSE(m.outputProblem());

    held.release();
    settle();
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(m.outputProblem()) << *m.outputProblem();
}

TEST_F(LateResults, TheListingOfAFolderNoLongerChosenIsDropped) {
    ModelServices s = services();
    fakeFiles.onOpenFolder = [this](const fs::path& folder) { holdFirst(folder); };
    s.filePlatform = fakeFiles.platform();
    model = std::make_unique<AppModel>(std::move(s));
    AppModel& m = *model;
    m.setOutputFolder(first);
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));
    m.setOutputFolder(second);
    ASSERT_TRUE(waitFor([&] { return m.outputNames() == std::set<std::string>{"second.xlsx"}; }));

    held.release();
    settle();
    EXPECT_EQ(m.outputNames(), std::set<std::string>{"second.xlsx"});
}
