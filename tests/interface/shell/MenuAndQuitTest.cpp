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
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace Corvalen::Testing {
namespace {

// An engine that works until cancelled, or until released when it ignores cancel.
struct SlowRun {
    // The loop below polls this gate until release.release() opens it.
    Gate release;
    // Atomic because the running behaviour reads it while the test thread may have set it.
    std::atomic<bool> ignoresCancel{false};
    // The returned function captures this, so the SlowRun must outlive any run that uses it.
    std::function<OperationReport(const RunControl&)> behaviour() {
        return [this](const RunControl& control) -> OperationReport {
            // startLongRun waits for exactly this progress value to know that the run has reached
            // the loop.
            control.progress(0.3, "Working");
            for (;;) {
                // Cancellation ends the run by throwing the cancelled error, unless ignoresCancel
                // is set; then only opening the gate ends it.
                if (control.isCancelled() && !ignoresCancel) throw CorvalenError::cancelled();
                std::unique_lock g(release.lock);
                if (release.open) break;
                // Each wait lasts at most 1 ms, so a cancellation is noticed quickly even though
                // nothing notifies the condition for it.
                release.signal.wait_for(g, std::chrono::milliseconds(1));
            }
            // Reached only after release, and gives a successful Convert report.
            OperationReport report("Convert");
            report.summary = "Converted 1 file.";
            return report;
        };
    }
};

// A sheet that refuses to close or to be hidden.
class StubbornSheet final : public QDialog {
public:
    // Window-modal, so it counts as a sheet over its parent window.
    explicit StubbornSheet(QWidget* parent) : QDialog(parent) { setWindowModality(Qt::WindowModal); }
    // An empty done() means accept, reject and close requests that go through it never end the
    // dialog.
    void done(int) override {}
    // While stubborn is set, a request to hide still shows the dialog; clearing it lets the dialog
    // hide, for example when it is deleted.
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
    // Milliseconds from the start of the latest quit() to the latest termination; -1 until the
    // first one.
    qint64 terminatedAfter = -1;
    std::unique_ptr<UpdaterController> updates;
    std::unique_ptr<CorvalenApp> app;
    CorvalenApp* appLink = nullptr;
    // The real alert is shown; this answers it when set (true: Stop and Quit).
    std::optional<bool> answer;
    // Counts calls of confirmStopAndQuit, that is, how often the question was asked.
    int alertsShown = 0;

    void SetUp() override {
        ViewFixture::SetUp();
        // Global links and quit state are reset so that nothing carries over from an earlier test.
        AppLinks::reset();
        resetQuitCoordinator();
        // The real process end is replaced by a counter, so a quit does not end the test binary.
        terminateNowAction() = [this] {
            ++terminations;
            terminatedAfter = sinceQuit.elapsed();
        };
        // The real opener is saved here and put back in TearDown.
        savedOpener = HelpLinks::opener();
        // Every link is recorded and reported as opened; no browser or mail program is started.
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
                // A click is scheduled 50 ms ahead, and then the real alert is shown. The alert
                // runs its own event loop until answered, and the scheduled click fires inside
                // that loop.
                s.confirmStopAndQuit = [this] {
                    ++alertsShown;
                    QTimer::singleShot(50, [this] {
                        // The active modal widget may be something other than a message box;
                        // qobject_cast then yields null and nothing is clicked.
                        auto* box = QApplication::activeModalWidget()
                                        ? qobject_cast<QMessageBox*>(QApplication::activeModalWidget())
                                        : nullptr;
                        // With answer unset, nobody clicks, so the test must end the question in
                        // some other way.
                        if (!box || !answer) return;
                        box->findChild<QPushButton*>(*answer ? "quit.stop" : "quit.keep")->click();
                    });
                    return confirmStopAndQuit(&app->mainWindow(), &app->model());
                };
                s.terminationResponder = [this](bool terminate) {
                    // Each reply to the termination request is recorded. Only a true reply goes on
                    // to finish the termination.
                    replies.push_back(terminate);
                    if (terminate) finishTermination();
                };
                return std::make_unique<AppModel>(std::move(s));
            },
            shellParts(*updates, appLink));
        // appLink is assigned as soon as the app exists.
        appLink = app.get();
        app->model().setShowOnboarding(false);
        app->mainWindow().show();
        // The window is made active so key clicks reach its shortcuts.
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
    // Looks up the action among the window's children by its object name.
    QAction* action(const char* name) { return child<QAction>(window(), QString::fromLatin1(name)); }

    // Sets up one file, the Convert tool and an output folder, then waits until nothing blocks a
    // run. It starts the run and waits for progress 0.3, so the run is held inside SlowRun's loop.
    void startLongRun(SlowRun& slow) {
        engine->behaviour = slow.behaviour();
        m().setFiles({input("a.csv")});
        m().setSelection(Tool::convert);
        m().setOutputFolder(out);
        // On failure, the message shows the reason that blocks the run.
        ASSERT_TRUE(waitFor([&] { return !m().runBlocker(); })) << m().runBlocker().value_or("");
        m().startRun();
        ASSERT_TRUE(waitFor([&] { return m().progress() == 0.3; }));
    }
    // Ctrl+Q where the focus is: the window, or a sheet over it.
    void quit(QWidget* focus = nullptr) {
        // The timer restarts on each quit, so terminatedAfter measures from the latest one.
        sinceQuit.start();
        QTest::keyClick(focus ? focus : &window(), Qt::Key_Q, Qt::ControlModifier);
    }
};

TEST_F(MenuAndQuitTest, TheMenusHoldEveryCommandInOrderWithItsShortcutWhereLinuxKeepsThem) {
    struct Item {
        QString title;
        QString keys; // portable text, shortcuts joined by "; "; empty: none; "-": a separator
    };
    const std::vector<std::pair<QString, std::vector<Item>>> expected = {
        {"File",
         {{"Add Files…", "Ctrl+O"}, {"Add Folder…", "Ctrl+Shift+O"}, {"", "-"}, {"Show Output Folder", "Ctrl+Shift+R"},
          {"", "-"}, {"Quit Corvalen", "Ctrl+Q"}}},
        {"Edit", {{"Settings…", "Ctrl+,"}}},
        {"Tools",
         {{"Home", "Ctrl+0"}, {"", "-"}, {"Merge", "Ctrl+1"}, {"Split", "Ctrl+2"}, {"Compare", "Ctrl+3"},
          {"Clean", "Ctrl+4"}, {"Find and Replace", "Ctrl+5"}, {"Convert", "Ctrl+6"}}},
        {"Help",
         {{"Corvalen Help", "F1; Ctrl+?"}, {"Corvalen Help Online", ""}, {"Guides", ""}, {"", "-"}, {"Privacy", ""},
          {"Contact Support", ""}, {"", "-"}, {"Check for Updates…", ""}, {"", "-"}, {"About Corvalen", ""}}},
    };
    // The screenshot is taken with a width of 1040.
    saveScreenshot(window(), QStringLiteral("main-window-menus"), 1040);
    const QList<QAction*> menus = window().menuBar()->actions();
    ASSERT_EQ(menus.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Menu titles lose their "&" mnemonic markers before the comparison; item titles are
        // compared as they are.
        EXPECT_EQ(menus[qsizetype(i)]->text().remove(u'&'), expected[i].first);
        const QList<QAction*> items = menus[qsizetype(i)]->menu()->actions();
        ASSERT_EQ(items.size(), qsizetype(expected[i].second.size())) << expected[i].first.toStdString();
        for (qsizetype j = 0; j < items.size(); ++j) {
            const Item& want = expected[i].second[std::size_t(j)];
            QAction* got = items[j];
            if (want.keys == QStringLiteral("-")) {
                EXPECT_TRUE(got->isSeparator());
                continue;
            }
            EXPECT_EQ(got->text(), want.title);
            // PortableText gives stable text such as "Ctrl+Shift+O", and listToString joins
            // several shortcuts with "; ", which matches the keys column.
            EXPECT_EQ(QKeySequence::listToString(got->shortcuts(), QKeySequence::PortableText), want.keys)
                << want.title.toStdString();
            // Every command is always there, but Show Output Folder, which waits for a folder.
            EXPECT_EQ(got->isEnabled(), want.title != QStringLiteral("Show Output Folder")) << want.title.toStdString();
        }
    }
}

TEST_F(MenuAndQuitTest, QuitSettingsAndHelpWorkInEveryWindowAndEscOrCtrlWCloseSettingsAndAbout) {
    const auto settingsWindow = [&] { return app->settingsWindow(); };
    const auto aboutPanel = [&]() -> QWidget* { return window().findChild<AboutPanel*>(); };
    struct Case {
        const char* name;
        const char* command;
        std::function<QWidget*()> find;
    };
    const std::vector<Case> cases = {{"Settings", "menu.settings", settingsWindow}, {"About", "menu.about", aboutPanel}};
    // Triggers the command, checks that its window is visible and makes it the active window so
    // keys go to it; yields null when the window is not found.
    const auto inFront = [&](const Case& c) {
        action(c.command)->trigger();
        QWidget* shown = c.find();
        EXPECT_TRUE(shown && shown->isVisible()) << c.name;
        if (!shown) return shown;
        QApplication::setActiveWindow(shown);
        EXPECT_EQ(QApplication::activeWindow(), shown) << c.name;
        return shown;
    };
    // A quit marks the coordinator as done, so it is reset before each case, and the counting
    // action is installed again after the reset.
    const auto rearm = [&] {
        resetQuitCoordinator();
        terminateNowAction() = [this] { ++terminations; };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rearm();
        terminations = 0;
        // Ctrl+Q with Settings or About in front must still reach the quit exactly once.
        quit(inFront(c));
        EXPECT_EQ(terminations, 1) << "Ctrl+Q";

        opened.clear();
        // No tool is selected, so F1 from a secondary window opens the general help link.
        QTest::keyClick(inFront(c), Qt::Key_F1);
        EXPECT_EQ(opened, std::vector<QUrl>{HelpLinks::helpURL()}) << "F1 on the home screen";

        QWidget* front = inFront(c);
        // Esc and Ctrl+W are each tried on a window shown again just before. A window that was
        // deleted on close counts as closed.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                              std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            front = inFront(c);
            QTest::keyClick(front, key, modifiers);
            EXPECT_TRUE(!c.find() || !c.find()->isVisible()) << (key == Qt::Key_W ? "Ctrl+W" : "Esc");
        }
    }
    // Ctrl+, from About opens Settings.
    settingsWindow()->close();
    // cases[1] is About.
    QTest::keyClick(inFront(cases[1]), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(settingsWindow()->isVisible());
}

TEST_F(MenuAndQuitTest, AboutHasACloseButtonAndNothingToMaximise) {
    action("menu.about")->trigger();
    auto* about = window().findChild<AboutPanel*>();
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes make the panel fixed in size.
    EXPECT_EQ(about->minimumSize(), about->maximumSize()) << "a window of fixed size, which no manager maximises";
    // The QPointer becomes null if the panel deletes itself on close, so either a null pointer or
    // a hidden panel passes.
    QPointer<AboutPanel> guarded(about);
    auto* close = child<QPushButton>(*about, "about.close");
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(!guarded || !guarded->isVisible());
}

TEST_F(MenuAndQuitTest, SettingsAndAboutOpenOverTheMainWindowWhollyOnTheScreen) {
    // The available geometry leaves out the space the desktop's panels reserve.
    const QRect available = window().screen()->availableGeometry();
    // The main window in the middle of the screen, then hanging over its bottom right corner.
    for (const QPoint& at : {available.center() - QPoint(window().width() / 2, window().height() / 2),
                             available.bottomRight() - QPoint(300, 150)}) {
        window().move(at);
        for (const char* command : {"menu.settings", "menu.about"}) {
            SCOPED_TRACE(command);
            action(command)->trigger();
            QWidget* shown = QString::fromLatin1(command) == QStringLiteral("menu.settings")
                                 ? app->settingsWindow()
                                 : window().findChild<AboutPanel*>();
            ASSERT_TRUE(shown && shown->isVisible());
            // Events are pumped so the window handle exists and its placement is settled.
            pump(20);
            ASSERT_TRUE(shown->windowHandle());
            EXPECT_EQ(shown->windowHandle()->transientParent(), window().windowHandle());
            // The X server learns the owner (WM_TRANSIENT_FOR) of dialog-type windows only.
            EXPECT_EQ(shown->windowHandle()->type(), Qt::Dialog);
            // The whole frame, not only the client area, must lie inside the available area.
            EXPECT_TRUE(available.contains(shown->frameGeometry()))
                << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " "
                << shown->frameGeometry().width() << "x" << shown->frameGeometry().height();
            // Only the part of the main window that is on the screen counts for the overlap.
            const QRect visiblePart = window().frameGeometry().intersected(available);
            EXPECT_TRUE(visiblePart.intersects(shown->frameGeometry())) << "over the main window";
            // Centring is checked only in the middle position; at the corner, the window may be
            // moved to stay on the screen.
            if (at != QPoint(available.center() - QPoint(window().width() / 2, window().height() / 2))) {
                shown->close();
                continue;
            }
            const QPoint offCentre = shown->frameGeometry().center() - window().frameGeometry().center();
            // A Manhattan distance of up to 4 px allows small differences between the two frames.
            EXPECT_LE(offCentre.manhattanLength(), 4) << "centred over the main window";
            shown->close();
        }
    }
}

TEST_F(MenuAndQuitTest, ShowOutputFolderIsEnabledOnlyWithAFolderAndOpensIt) {
    QAction* show = action("menu.showOutputFolder");
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->isEnabled());
    // While disabled, both the shortcut and trigger() do nothing, so no link is opened.
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    show->trigger();
    EXPECT_TRUE(opened.empty());
    m().setOutputFolder(out);
    EXPECT_TRUE(show->isEnabled());
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(opened.size(), 1u);
    // The folder is opened as a file URL of the output path.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(out.string())));
    m().setOutputFolder(std::nullopt);
    EXPECT_FALSE(show->isEnabled());
}

TEST_F(MenuAndQuitTest, TheToolsShortcutsSelectAndTheHelpItemFollowsTheSelection) {
    QAction* help = action("menu.help");
    EXPECT_EQ(help->text(), QStringLiteral("Corvalen Help"));
    help->trigger();
    EXPECT_EQ(opened, std::vector<QUrl>{HelpLinks::helpURL()});
    // With nothing selected, help opens the general link and sets no help tool.
    EXPECT_FALSE(m().helpTool());

    QTest::keyClick(&window(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(m().selection(), Tool::findReplace);
    QTest::keyClick(&window(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(m().selection(), Tool::clean);
    // With a tool selected, the item names the tool. Triggering it shows a help sheet instead of
    // opening a link, so the count stays at 1.
    EXPECT_EQ(help->text(), QStringLiteral("Help for Clean"));
    help->trigger();
    EXPECT_EQ(m().helpTool(), Tool::clean);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return window().content()->helpSheet() != nullptr; }));
    // Accepting the sheet clears helpTool.
    window().content()->helpSheet()->accept();
    ASSERT_TRUE(pumpUntil([&] { return !m().helpTool(); }));

    QTest::keyClick(&window(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(m().selection());
    EXPECT_EQ(help->text(), QStringLiteral("Corvalen Help"));
    for (Tool tool : allTools) {
        // The key is Key_1 plus the tool's int value, so the tool with value 0 gets Ctrl+1.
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
    // The support body ends with ", " and the system name from the default os-release path.
    EXPECT_TRUE(QUrlQuery(opened[3])
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .endsWith(QStringLiteral(", ") + HelpLinks::osPrettyName()));

    action("menu.checkForUpdates")->trigger();
    // The check for updates gives exactly one message, the unavailable text, through the recording
    // callback.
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

// With no run, there is no question and the quit terminates at once.
TEST_F(MenuAndQuitTest, QuitWithNoRunTerminatesAtOnceWithoutAQuestion) {
    quit();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(alertsShown, 0);
}

TEST_F(MenuAndQuitTest, QuitBeforeTheWindowWasShownTerminatesAtOnce) {
    // After the reset no window is known, and an ordinary quit, false here, still terminates at
    // once.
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
    // Keep Running leaves the cancel flag unset, so the run goes on.
    EXPECT_FALSE(m().cancelFlag()->isSet());
    // The released run ends normally, and no termination follows afterwards.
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
    // The cancel flag is set as soon as the question returns; the termination waits for the run to
    // end.
    EXPECT_TRUE(m().cancelFlag()->isSet());
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }, 5000));
    EXPECT_FALSE(m().isRunning());
    // A second quit while one waits asks nothing.
    quit();
    EXPECT_EQ(alertsShown, 1);
    EXPECT_EQ(terminations, 1);
}

// The run ignores the cancel, so the termination comes only after the 0.3 s grace. The lower bound
// of 280 ms leaves room for timer slack.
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
    // Exactly one true reply reaches the termination responder, and releasing the run later adds
    // no second reply.
    EXPECT_EQ(replies, std::vector<bool>{true});
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m().isRunning(); }));
    EXPECT_EQ(replies, std::vector<bool>{true}) << "the answer is given once";
    EXPECT_EQ(terminations, 1);
}

TEST_F(MenuAndQuitTest, TheQuestionClosesItselfWhenTheRunEndsAndTheQuitGoesOn) {
    SlowRun slow;
    startLongRun(slow);
    bool stillAsking = false;
    // The run ends while the question is up; nobody answers it.
    QTimer::singleShot(100, [&] { slow.release.release(); });
    // Had it stayed, Keep Running ends it later, so the test does not wait for ever.
    QTimer::singleShot(3000, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            stillAsking = true;
            box->findChild<QPushButton*>("quit.keep")->click();
        }
    });
    // quit() returns only after the alert's own event loop has ended.
    quit();
    EXPECT_EQ(alertsShown, 1);
    EXPECT_FALSE(stillAsking) << "the question still said the run was working after it had ended";
    EXPECT_FALSE(m().isRunning());
    EXPECT_EQ(terminations, 1) << "the quit goes on once nothing needs stopping";
}

// The program's own end after the grace: in a process of its own (this test, started again), with
// the real end of the application; the process must end at once with status 0, its settings
// written, and never return from its event loop into the ordinary shutdown.
TEST_F(MenuAndQuitTest, AQuitPastTheGraceEndsTheProcessAtOnceWithTheSettingsWritten) {
    const char* const childSwitch = "CORVALEN_TEST_QUIT_PAST_GRACE";
    // Set only in the child process started below; the parent skips this block.
    if (qEnvironmentVariableIsSet(childSwitch)) {
        // Resetting here drops the counting action the fixture installed, so the real termination
        // runs.
        resetQuitCoordinator(); // the program's own end of the application
        SlowRun slow;
        slow.ignoresCancel = true;
        startLongRun(slow);
        m().setTerminationGraceSeconds(0.3);
        m().defaults().setBool(QStringLiteral("test.written"), true);
        // The settings path is printed for the parent, and stdout is flushed because _Exit does
        // not flush stdio.
        std::printf("settings %s\n", (scratch / "settings.ini").c_str());
        std::fflush(stdout);
        answer = true;
        // The quit is posted so that it runs inside the event loop started below.
        QTimer::singleShot(0, [this] { quit(); });
        // A watchdog: a child that hangs exits with status 3 after 20 s instead of blocking the
        // parent.
        QTimer::singleShot(20000, [] { std::_Exit(3); });
        QCoreApplication::exec();
        // Reached only if exec() returns; the marker and status 7 make the parent's checks fail.
        std::puts("the event loop returned");
        std::fflush(stdout);
        std::_Exit(7);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childSwitch), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // The same test binary is started again, filtered to this one test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MenuAndQuitTest.AQuitPastTheGraceEndsTheProcessAtOnceWithTheSettingsWritten")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("the event loop returned")));
    // "settings " is 9 characters long, so the path starts right after it and runs to the end of
    // its line.
    const qsizetype at = said.indexOf(QStringLiteral("settings "));
    ASSERT_GE(at, 0) << said.toStdString();
    const QString settings = said.mid(at + 9).section(u'\n', 0, 0);
    EXPECT_TRUE(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("test.written")).toBool())
        << "the settings were not written before the process ended";
    // The child's scratch folder outlived it.
    std::filesystem::remove_all(std::filesystem::path(settings.toStdString()).parent_path());
}

TEST_F(MenuAndQuitTest, SigtermAndSighupStopTheRunWithoutTheQuestion) {
    SessionEndWatcher watcher;
    // The watcher must be installed for raising a signal to turn into a quit.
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
        // Either the run ended as cancelled, or it left no report.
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
    // Without asking, the quit cancels the run at once, as a session end does.
    EXPECT_TRUE(m().cancelFlag()->isSet());
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }, 5000));
}

TEST_F(MenuAndQuitTest, ClosingTheWindowGoesThroughTheSameQuestion) {
    SlowRun slow;
    startLongRun(slow);
    answer = false;
    // Closing the window asks the same question, and Keep Running leaves the window open.
    window().close();
    ASSERT_TRUE(pumpUntil([&] { return alertsShown == 1; }));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(terminations, 0);
    slow.release.release();
    ASSERT_TRUE(waitFor([&] { return !m().isRunning(); }));
    // With the run over, a second close terminates without asking again.
    window().close();
    ASSERT_TRUE(pumpUntil([&] { return terminations == 1; }));
    EXPECT_EQ(alertsShown, 1);
}

TEST_F(MenuAndQuitTest, SheetsAreClosedFirstAndAStubbornOneHoldsTheQuitForAboutASecond) {
    m().setHelpTool(Tool::merge);
    ASSERT_TRUE(pumpUntil([&] { return window().content()->helpSheet() != nullptr; }));
    // Ctrl+Q is sent to the help sheet; the sheet is closed first, which clears helpTool, and then
    // the quit terminates.
    quit(window().content()->helpSheet());
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(m().helpTool());

    resetQuitCoordinator();
    terminateNowAction() = [this] {
        ++terminations;
        terminatedAfter = sinceQuit.elapsed();
    };
    // Parented to the window and deleted by hand at the end.
    auto* stubborn = new StubbornSheet(&window());
    stubborn->show();
    ASSERT_EQ(windowsWithSheets(), 1);
    quit(stubborn);
    // The sheet will not close, so the termination is held while the quit retries every
    // quitRetryMilliseconds.
    EXPECT_EQ(terminations, 1) << "not yet";
    ASSERT_TRUE(pumpUntil([&] { return terminations == 2; }, 4000));
    // About twenty retries pass before the quit goes on regardless; 20 ms of slack is allowed
    // below that, and 3000 ms is the upper bound.
    EXPECT_GE(terminatedAfter, 20 * quitRetryMilliseconds - 20);
    EXPECT_LT(terminatedAfter, 3000);
    // Clearing stubborn lets the deletion hide the dialog.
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
    // Keep Running is the default button, so pressing Enter does not stop the run.
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Keep Running"));
    // The Stop and Quit button is found by its object name, as the fixture's scheduled click
    // expects.
    EXPECT_TRUE(box->findChild<QPushButton*>("quit.stop"));
    box->show();
    saveScreenshot(*box, QStringLiteral("quit-alert"));
}

} // namespace
} // namespace Corvalen::Testing
