// A run cut off by the grace period of a quit leaves only what the run journal's recovery removes
// at the next launch.
#include "ModelTestSupport.h"

#include "model/AppModel.h"
#include "output/RunJournal.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <fstream>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

TEST(QuitRecovery, ARunKilledByTheGraceIsCleanedUpAtTheNextLaunch) {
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
                 {QString::fromStdString((in / "a.csv").string()), QString::fromStdString(out.string()),
                  QString::fromStdString((scratch / "settings.ini").string())});
    ASSERT_TRUE(helper.waitForFinished(15000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.readAllStandardOutput().trimmed().toStdString(), "quitting");
    EXPECT_LT(timer.elapsed(), 10000);

    // Left behind: the run's journal, its committed output and its half-written file.
    const fs::path runs = data / "Corvalen" / "runs";
    std::vector<fs::path> journals, left;
    for (const auto& entry : fs::directory_iterator(runs)) journals.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path());
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(left.size(), 2u);
    EXPECT_TRUE(fs::exists(out / "Finished.xlsx"));

    // The next launch's recovery removes exactly those, and nothing else, and says so.
    ModelServices services;
    services.defaults = UserDefaults::inFile(QString::fromStdString((scratch / "settings.ini").string()));
    services.journalDirectory = runs;
    AppModel next(services);
    ASSERT_TRUE(waitFor([&] { return !next.isRechecking(); }));
    EXPECT_EQ(next.interruptedRunNotice(),
              "The last run was stopped before it finished (Corvalen was quit while it was writing). So that no half "
              "set of files stays behind, 1 finished file from that run was removed (Finished.xlsx). ");
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(fs::is_empty(runs));
    EXPECT_TRUE(fs::is_regular_file(in / "a.csv"));
    // The folder the quitting run had was remembered and comes back.
    EXPECT_EQ(next.outputFolder(), out);
}
