// A run cut off by the grace period of a quit leaves only what the run journal's recovery removes
// at the next launch.
#include "ModelTestSupport.h"

#include "model/AppModel.h"
#include "output/RunJournal.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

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

namespace {

// A real Convert run of three CSV files into `out`, killed once its first output is committed and
// its second is half written. `out` already holds the user's own a.xlsx and notes.txt.
class KilledRun : public ::testing::Test {
protected:
    ScratchFolder scratch;
    fs::path in = scratch / "in", out = scratch / "out", data = scratch / "data";
    fs::path settings = scratch / "settings.ini";
    fs::path runs = data / "Corvalen" / "runs";
    std::string committed; // the name of the output the run finished

    void SetUp() override {
        fs::create_directories(in);
        fs::create_directories(out);
        for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
            std::ofstream file(in / name);
            file << "Number,Text\n";
            for (int row = 1; row <= 10000; ++row) file << row << ",row " << row << "\n";
        }
        std::ofstream(out / "a.xlsx") << "the user's own workbook";
        std::ofstream(out / "notes.txt") << "the user's notes";
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    }

    void killMidRun() {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
        helper.setProcessEnvironment(environment);
        QStringList arguments = {"--stall", QString::fromStdString(settings.string()),
                                 QString::fromStdString(out.string())};
        for (const char* name : {"a.csv", "b.csv", "c.csv"}) arguments << QString::fromStdString((in / name).string());
        helper.start(CORVALEN_MODEL_QUIT_HELPER, arguments);
        QByteArray said;
        QElapsedTimer timer;
        timer.start();
        while (!said.contains("writing") && helper.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
            helper.waitForReadyRead(100);
            said += helper.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("writing")) << said.toStdString() << helper.readAllStandardError().toStdString();
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(5000));
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);

        // Left behind: the journal, one committed output beside the user's files, one half-written file.
        std::vector<fs::path> journals;
        for (const auto& entry : fs::directory_iterator(runs)) journals.push_back(entry.path());
        ASSERT_EQ(journals.size(), 1u);
        std::set<std::string> others;
        int partials = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".corvalen-", 0) == 0)
                ++partials;
            else if (name != "a.xlsx" && name != "notes.txt")
                others.insert(name);
        }
        ASSERT_EQ(partials, 1);
        ASSERT_EQ(others.size(), 1u);
        committed = *others.begin();
    }

    ModelServices nextLaunch() const {
        ModelServices services;
        services.defaults = UserDefaults::inFile(QString::fromStdString(settings.string()));
        services.journalDirectory = defaultJournalDirectory();
        return services;
    }

    void expectOnlyTheUsersFilesLeft() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"a.xlsx", "notes.txt"}));
        EXPECT_EQ(contents(out / "a.xlsx"), "the user's own workbook");
        EXPECT_EQ(contents(out / "notes.txt"), "the user's notes");
        EXPECT_TRUE(fs::is_empty(runs));
        for (const char* name : {"a.csv", "b.csv", "c.csv"}) EXPECT_TRUE(fs::is_regular_file(in / name));
    }

    static std::string contents(const fs::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string removedNotice() const {
        return "The last run was stopped before it finished (Corvalen was quit while it was writing). So that no half "
               "set of files stays behind, 1 finished file from that run was removed (" +
               committed + "). ";
    }
};

} // namespace

TEST_F(KilledRun, TheNextLaunchRemovesWhatItWroteAndNothingOfTheUsers) {
    killMidRun();
    if (HasFatalFailure()) return;
    // The user's a.xlsx kept its name; the run's output of a.csv took another.
    EXPECT_NE(committed, "a.xlsx");
    EXPECT_EQ(defaultJournalDirectory(), runs);

    AppModel next(nextLaunch());
    ASSERT_TRUE(waitFor([&] { return !next.isRechecking(); }));
    EXPECT_EQ(next.interruptedRunNotice(), removedNotice());
    EXPECT_EQ(next.outputFolder(), out);
    EXPECT_FALSE(next.unavailableOutput());
    expectOnlyTheUsersFilesLeft();

    // Nothing is left for a later launch to report.
    AppModel later(nextLaunch());
    ASSERT_TRUE(waitFor([&] { return !later.isRechecking(); }));
    EXPECT_FALSE(later.interruptedRunNotice());
}

// The output folder is on a drive that is not connected at the next launch: the journal stays,
// the notice asks for the drive, and the activation after it is connected again cleans up.
TEST_F(KilledRun, AnActivationCleansUpOnceTheFolderIsBack) {
    killMidRun();
    if (HasFatalFailure()) return;
    const fs::path away = scratch / "away";
    fs::rename(out, away);

    AppModel next(nextLaunch());
    ASSERT_TRUE(waitFor([&] { return !next.isRechecking(); }));
    EXPECT_EQ(next.interruptedRunNotice(),
              "A previous run was cut off. Reconnect \"out\" to clean up the files it left there.");
    EXPECT_FALSE(next.outputFolder());
    EXPECT_EQ(next.unavailableOutput(), out);
    EXPECT_FALSE(fs::is_empty(runs));

    // Still away: the activation runs the task again and changes nothing.
    next.applicationDidBecomeActive();
    EXPECT_TRUE(next.isRechecking());
    ASSERT_TRUE(waitFor([&] { return !next.isRechecking(); }));
    EXPECT_EQ(next.unavailableOutput(), out);
    EXPECT_FALSE(fs::is_empty(runs));

    fs::rename(away, out);
    next.applicationDidBecomeActive();
    EXPECT_TRUE(next.isRechecking());
    ASSERT_TRUE(waitFor([&] { return !next.isRechecking(); }));
    EXPECT_EQ(next.interruptedRunNotice(), removedNotice());
    EXPECT_EQ(next.outputFolder(), out);
    EXPECT_FALSE(next.unavailableOutput());
    expectOnlyTheUsersFilesLeft();
}
