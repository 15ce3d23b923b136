// The menu bar (order, titles, shortcuts, enabled states and actions) and every road of a quit:
// no run, a run with the stop-and-quit question answered either way, the grace of a run that does
// not stop, SIGTERM without the question, and sheets that are closed first, also stubborn ones.
#include "ViewTestSupport.h"

#include "interface/screen/AppLinks.h"
#include "interface/shell/AboutPanel.h"
#include "interface/shell/HelpLinks.h"
#include "interface/shell/QuitCoordinator.h"
#include "interface/shell/SessionEnd.h"
#include "interface/shell/SettingsView.h"
#include "interface/shell/ShellParts.h"
#include "interface/shell/StopAndQuitAlert.h"
#include "interface/window/MainWindow.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <csignal>

namespace Corvalen::Testing {
namespace {

// An engine that works until cancelled, or until released when it ignores cancel.
struct SlowRun {
    Gate release;
    std::atomic<bool> ignoresCancel{false};
    std::function<OperationReport(const RunControl&)> behaviour() {
        return [this](const RunControl& control) -> OperationReport {
            control.progress(0.3, "Working");
            for (;;) {
                if (control.isCancelled() && !ignoresCancel) throw CorvalenError::cancelled();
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

// A sheet that refuses to close or to be hidden.
class StubbornSheet final : public QDialog {
public:
    explicit StubbornSheet(QWidget* parent) : QDialog(parent) { setWindowModality(Qt::WindowModal); }
    void done(int) override {}
    void setVisible(bool visible) override { QDialog::setVisible(visible || stubborn); }
    bool stubborn = true;
};

class MenuAndQuitTest : public ViewFixture {
protected:
    std::vector<QUrl> opened;
    std::vector<QString> told;
    HelpLinks::Opener savedOpener;
    int terminations = 0;
    QElapsedTimer sinceQuit;
    qint64 terminatedAfter = -1;
    std::unique_ptr<UpdaterController> updates;
    std::unique_ptr<CorvalenApp> app;
    CorvalenApp* appLink = nullptr;
    // The real alert is shown; this answers it when set (true: Stop and Quit).
    std::optional<bool> answer;
    int alertsShown = 0;

    void SetUp() override {
        ViewFixture::SetUp();
        AppLinks::reset();
        resetQuitCoordinator();
        terminateNowAction() = [this] {
            ++terminations;
            terminatedAfter = sinceQuit.elapsed();
        };
        savedOpener = HelpLinks::opener();
        HelpLinks::opener() = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        updates = std::make_unique<UpdaterController>(
            defaults, [this](const QString&, const QString& text) { told.push_back(text); });
        app = std::make_unique<CorvalenApp>(
            [this] {
                ModelServices s = services();
                // The open panels are cancelled.
                s.chooseFiles = [] { return std::optional<std::vector<std::filesystem::path>>(); };
                s.chooseFolders = [] { return std::optional<std::vector<std::filesystem::path>>(); };
                s.confirmStopAndQuit = [this] {
                    ++alertsShown;
                    QTimer::singleShot(50, [this] {
                        auto* box = QApplication::activeModalWidget()
                                        ? qobject_cast<QMessageBox*>(QApplication::activeModalWidget())
                                        : nullptr;
                        if (!box || !answer) return;
                        box->findChild<QPushButton*>(*answer ? "quit.stop" : "quit.keep")->click();
                    });
                    return confirmStopAndQuit(&app->mainWindow());
                };
                s.terminationResponder = [this](bool terminate) {
                    replies.push_back(terminate);
                    if (terminate) finishTermination();
                };
                return std::make_unique<AppModel>(std::move(s));
            },
            shellParts(*updates, appLink));
        appLink = app.get();
        app->model().setShowOnboarding(false);
        app->mainWindow().show();
        QApplication::setActiveWindow(&app->mainWindow());
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        app.reset();
        HelpLinks::opener() = savedOpener;
        AppLinks::reset();
        resetQuitCoordinator();
        ViewFixture::TearDown();
    }

    AppModel& m() { return app->model(); }
    MainWindow& window() { return app->mainWindow(); }
    QAction* action(const char* name) { return child<QAction>(window(), QString::fromLatin1(name)); }

    void startLongRun(SlowRun& slow) {
        engine->behaviour = slow.behaviour();
        m().setFiles({input("a.csv")});
        m().setSelection(Tool::convert);
        m().setOutputFolder(out);
        ASSERT_TRUE(waitFor([&] { return !m().runBlocker(); })) << m().runBlocker().value_or("");
        m().startRun();
        ASSERT_TRUE(waitFor([&] { return m().progress() == 0.3; }));
    }
    // Ctrl+Q where the focus is: the window, or a sheet over it.
    void quit(QWidget* focus = nullptr) {
        sinceQuit.start();
        QTest::keyClick(focus ? focus : &window(), Qt::Key_Q, Qt::ControlModifier);
    }
};

TEST_F(MenuAndQuitTest, TheMenusHoldEveryCommandInOrderWithItsShortcut) {
    struct Item {
        QString title;
        QString keys; // portable text; empty: none; "-": a separator
    };
    const std::vector<std::pair<QString, std::vector<Item>>> expected = {
        {"Corvalen",
         {{"About Corvalen", ""}, {"", "-"}, {"Check for Updates…", ""}, {"Settings…", "Ctrl+,"}, {"", "-"},
          {"Quit Corvalen", "Ctrl+Q"}}},
        {"File", {{"Add Files…", "Ctrl+O"}, {"Add Folder…", "Ctrl+Shift+O"}, {"", "-"}, {"Show Output Folder", "Ctrl+Shift+R"}}},
        {"Tools",
         {{"Home", "Ctrl+0"}, {"", "-"}, {"Merge", "Ctrl+1"}, {"Split", "Ctrl+2"}, {"Compare", "Ctrl+3"},
          {"Clean", "Ctrl+4"}, {"Find and Replace", "Ctrl+5"}, {"Convert", "Ctrl+6"}}},
        {"Help",
         {{"Corvalen Help", "Ctrl+?"}, {"Corvalen Help Online", ""}, {"Guides", ""}, {"", "-"}, {"Privacy", ""},
          {"Contact Support", ""}}},
    };
    saveScreenshot(window(), QStringLiteral("main-window-menus"), 1040);
    const QList<QAction*> menus = window().menuBar()->actions();
    ASSERT_EQ(menus.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(menus[qsizetype(i)]->text().remove(u'&'), expected[i].first);
        const QList<QAction*> items = menus[qsizetype(i)]->menu()->actions();
        ASSERT_EQ(items.size(), qsizetype(expected[i].second.size())) << expected[i].first.toStdString();
        for (std::size_t j = 0; j < items.size(); ++j) {
            const Item& want = expected[i].second[j];
            QAction* got = items[qsizetype(j)];
            if (want.keys == QStringLiteral("-")) {
                EXPECT_TRUE(got->isSeparator());
                continue;
            }
            EXPECT_EQ(got->text(), want.title);
            EXPECT_EQ(got->shortcut().toString(QKeySequence::PortableText), want.keys) << want.title.toStdString();
            // Every command is always there, but Show Output Folder, which waits for a folder.
            EXPECT_EQ(got->isEnabled(), want.title != QStringLiteral("Show Output Folder")) << want.title.toStdString();
        }
    }
}

TEST_F(MenuAndQuitTest, ShowOutputFolderIsEnabledOnlyWithAFolderAndOpensIt) {
    QAction* show = action("menu.showOutputFolder");
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->isEnabled());
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    show->trigger();
    EXPECT_TRUE(opened.empty());
    m().setOutputFolder(out);
    EXPECT_TRUE(show->isEnabled());
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(out.string())));
    m().setOutputFolder(std::nullopt);
    EXPECT_FALSE(show->isEnabled());
}

TEST_F(MenuAndQuitTest, TheToolsShortcutsSelectAndTheHelpItemFollowsTheSelection) {
    QAction* help = action("menu.help");
    EXPECT_EQ(help->text(), QStringLiteral("Corvalen Help"));
    help->trigger();
    EXPECT_EQ(opened, std::vector<QUrl>{HelpLinks::helpURL()});
    EXPECT_FALSE(m().helpTool());

    QTest::keyClick(&window(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(m().selection(), Tool::findReplace);
    QTest::keyClick(&window(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(m().selection(), Tool::clean);
    EXPECT_EQ(help->text(), QStringLiteral("Help for Clean"));
    help->trigger();
    EXPECT_EQ(m().helpTool(), Tool::clean);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return window().content()->helpSheet() != nullptr; }));
    window().content()->helpSheet()->accept();
    ASSERT_TRUE(pumpUntil([&] { return !m().helpTool(); }));

    QTest::keyClick(&window(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(m().selection());
    EXPECT_EQ(help->text(), QStringLiteral("Corvalen Help"));
    for (Tool tool : allTools) {
        QTest::keyClick(&window(), Qt::Key(Qt::Key_1 + int(tool)), Qt::ControlModifier);
        EXPECT_EQ(m().selection(), tool);
    }
}

TEST_F(MenuAndQuitTest, TheLinkAndWindowCommandsDoWhatTheySay) {
    action("menu.helpOnline")->trigger();
    action("menu.guides")->trigger();
    action("menu.privacy")->trigger();
    action("menu.support")->trigger();
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], HelpLinks::helpURL());
    EXPECT_EQ(opened[1], HelpLinks::guidesURL());
    EXPECT_EQ(opened[2], HelpLinks::privacyURL());
    EXPECT_EQ(opened[3].scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(QUrlQuery(opened[3])
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .endsWith(QStringLiteral(", ") + HelpLinks::osPrettyName()));

    action("menu.checkForUpdates")->trigger();
    EXPECT_EQ(told, std::vector<QString>{UpdaterController::unavailableText});

    action("menu.about")->trigger();
    auto* about = window().findChild<AboutPanel*>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    about->close();

    action("menu.settings")->trigger();
    auto* settings = qobject_cast<SettingsView*>(app->settingsWindow());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    settings->close();

    // Cancelled open panels change nothing.
    action("menu.addFiles")->trigger();
    action("menu.addFolder")->trigger();
    EXPECT_TRUE(m().files().empty());
    EXPECT_FALSE(m().pendingFolders());
}

TEST_F(MenuAndQuitTest, QuitWithNoRunTerminatesAtOnceWithoutAQuestion) {
    quit();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(alertsShown, 0);
}

TEST_F(MenuAndQuitTest, QuitBeforeTheWindowWasShownTerminatesAtOnce) {
    AppLinks::reset();
    requestQuit(false);
    EXPECT_EQ(terminations, 1);
}

TEST_F(MenuAndQuitTest, KeepRunningKeepsTheRunAndTheApplication) {
    SlowRun slow;
    startLongRun(slow);
    answer = false;
    quit();
    EXPECT_EQ(alertsShown, 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(m().isRunning());
    EXPECT_FALSE(m().cancelFlag()->isSet());
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m().isRunning(); }));
    EXPECT_EQ(terminations, 0);
}

TEST_F(MenuAndQuitTest, StopAndQuitCancelsTheRunAndQuitsWhenItHasEnded) {
    SlowRun slow;
    startLongRun(slow);
    answer = true;
    quit();
    EXPECT_EQ(alertsShown, 1);
    EXPECT_TRUE(m().cancelFlag()->isSet());
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }, 5000));
    EXPECT_FALSE(m().isRunning());
    // A second quit while one waits asks nothing.
    quit();
    EXPECT_EQ(alertsShown, 1);
    EXPECT_EQ(terminations, 1);
}

TEST_F(MenuAndQuitTest, ARunThatDoesNotStopHoldsTheQuitForTheGraceOnly) {
    SlowRun slow;
    slow.ignoresCancel = true;
    startLongRun(slow);
    m().setTerminationGraceSeconds(0.3);
    answer = true;
    quit();
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }, 5000));
    EXPECT_GE(terminatedAfter, 280);
    EXPECT_TRUE(m().isRunning());
    EXPECT_EQ(replies, std::vector<bool>{true});
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m().isRunning(); }));
    EXPECT_EQ(replies, std::vector<bool>{true}) << "the answer is given once";
    EXPECT_EQ(terminations, 1);
}

TEST_F(MenuAndQuitTest, SigtermAndSighupStopTheRunWithoutTheQuestion) {
    SessionEndWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        resetQuitCoordinator();
        terminateNowAction() = [this] { ++terminations; };
        terminations = 0;
        SlowRun slow;
        startLongRun(slow);
        ::raise(signal);
        ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }, 5000));
        EXPECT_EQ(alertsShown, 0);
        EXPECT_TRUE(quitForSessionEnd());
        EXPECT_FALSE(m().isRunning());
        EXPECT_TRUE(m().wasCancelled() || !m().report());
    }
}

TEST_F(MenuAndQuitTest, AfterOneSessionEndEveryLaterQuitSkipsTheQuestion) {
    // The log-out was cancelled: nothing quit, but the next quit still counts as a session end.
    requestQuit(true, 0, [] {});
    EXPECT_TRUE(quitForSessionEnd());
    SlowRun slow;
    startLongRun(slow);
    quit();
    EXPECT_EQ(alertsShown, 0);
    EXPECT_TRUE(m().cancelFlag()->isSet());
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }, 5000));
}

TEST_F(MenuAndQuitTest, ClosingTheWindowGoesThroughTheSameQuestion) {
    SlowRun slow;
    startLongRun(slow);
    answer = false;
    window().close();
    ASSERT_TRUE(pumpUntil([&] { return alertsShown == 1; }));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(terminations, 0);
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m().isRunning(); }));
    window().close();
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }));
    EXPECT_EQ(alertsShown, 1);
}

TEST_F(MenuAndQuitTest, SheetsAreClosedFirstAndAStubbornOneHoldsTheQuitForAboutASecond) {
    m().setHelpTool(Tool::merge);
    ASSERT_TRUE(pumpUntil([&] { return window().content()->helpSheet() != nullptr; }));
    quit(window().content()->helpSheet());
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(m().helpTool());

    resetQuitCoordinator();
    terminateNowAction() = [this] {
        ++terminations;
        terminatedAfter = sinceQuit.elapsed();
    };
    auto* stubborn = new StubbornSheet(&window());
    stubborn->show();
    ASSERT_EQ(windowsWithSheets(), 1);
    quit(stubborn);
    EXPECT_EQ(terminations, 1) << "not yet";
    ASSERT_TRUE(pumpUntil([&] { return terminations == 2; }, 4000));
    EXPECT_GE(terminatedAfter, 20 * quitRetryMilliseconds - 20);
    EXPECT_LT(terminatedAfter, 3000);
    stubborn->stubborn = false;
    delete stubborn;
}

TEST_F(MenuAndQuitTest, TheAlertAsksWithKeepRunningAsItsDefault) {
    std::unique_ptr<QMessageBox> box(makeStopAndQuitAlert(&window()));
    EXPECT_EQ(box->text(), QStringLiteral("Stop the run and quit?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Corvalen is still working. If you quit now, the run is stopped and the files it has "
                             "already written are removed. If it cannot stop within 10 seconds, they are removed the "
                             "next time Corvalen opens."));
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Keep Running"));
    EXPECT_TRUE(box->findChild<QPushButton*>("quit.stop"));
    box->show();
    saveScreenshot(*box, QStringLiteral("quit-alert"));
}

} // namespace
} // namespace Corvalen::Testing
