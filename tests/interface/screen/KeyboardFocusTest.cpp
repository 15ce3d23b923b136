// Where the keyboard focus goes in the main window: the sidebar's focus follows its selection
// (after a tool shortcut and after a run started with the mouse), and Return presses the focused
// button, or Run where no button has the focus.
#include "ScreenTestSupport.h"

#include "interface/screen/CorvalenApp.h"
#include "interface/shell/MenuCommands.h"
#include "interface/window/MainWindow.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include <atomic>

namespace Corvalen::Testing {
namespace {

std::string sidebarRow(std::optional<Tool> tool) {
    return tool ? "sidebar." + std::string(rawValue(*tool)) : "sidebar.home";
}

std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "(none)";
}

class KeyboardFocusTest : public ScreenFixture {
protected:
    std::unique_ptr<MainWindow> window;
    std::atomic<bool> release{true};

    void TearDown() override {
        release = true;
        if (model) waitFor([&] { return !model->isRunning(); }, 10000);
        window.reset();
        ScreenFixture::TearDown();
    }

    // The main window with the real tool screens and menu commands, shown and active.
    MainWindow& show(AppModel& m) {
        m.setShowOnboarding(false);
        window = std::make_unique<MainWindow>(m, CorvalenApp::Parts::standardContent());
        installCommands(*window, m, {});
        window->resize(1040, 700);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        pump(30);
        return *window;
    }

    template <class T = QWidget> T* shown(const QString& id) {
        for (T* widget : window->findChildren<T*>(id))
            if (widget->isVisible()) return widget;
        ADD_FAILURE() << "no shown widget named " << id.toStdString();
        return nullptr;
    }
};

TEST_F(KeyboardFocusTest, TheSidebarFocusFollowsTheSelectionAfterAToolShortcut) {
    AppModel& m = readyConvert();
    show(m);
    struct Case {
        const char* focusOn; // where the focus is when the shortcut comes
        Qt::Key key;
        Tool selected;
    };
    for (const Case& c : {Case{"opt.convert.infer", Qt::Key_2, Tool::split},
                          Case{"sidebar.split", Qt::Key_4, Tool::clean},
                          Case{"tool.help", Qt::Key_6, Tool::convert},
                          Case{"sidebar.convert", Qt::Key_1, Tool::merge}}) {
        SCOPED_TRACE(c.focusOn);
        QWidget* start = shown(QString::fromLatin1(c.focusOn));
        ASSERT_TRUE(start);
        start->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focusName(), c.focusOn);
        QTest::keyClick(start, c.key, Qt::ControlModifier);
        pump(30);
        ASSERT_EQ(m.selection(), c.selected);
        EXPECT_EQ(focusName(), sidebarRow(c.selected));
    }
    saveScreenshot(*window, "focus-on-merge-after-ctrl-1");

    // Tab from inside the sidebar still goes row by row; coming into the sidebar from the screen,
    // the focus lands on the selected row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), sidebarRow(Tool::split));
    shown("tool.help")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    pump(10);
    EXPECT_EQ(focusName(), sidebarRow(Tool::merge));
}

TEST_F(KeyboardFocusTest, ARunStartedWithTheMouseLeavesTheFocusOnTheScreensRunBar) {
    AppModel& m = readyConvert();
    release = false;
    engine->behaviour = [this](const RunControl& control) {
        control.progress(0.3, "Working");
        while (!release && !control.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        OperationReport report("Convert");
        report.summary = "Converted 1 file.";
        return report;
    };
    show(m);
    auto* run = shown<QPushButton>("run.button");
    ASSERT_TRUE(run && run->isEnabled());
    QTest::mouseClick(run, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return m.isRunning(); }));
    pump(30);
    EXPECT_EQ(focusName(), "run.cancel") << "while the run goes";
    saveScreenshot(*window, "focus-on-cancel-during-a-run");
    release = true;
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }, 10000));
    pump(30);
    EXPECT_EQ(focusName(), "run.button") << "once the run has ended";
    EXPECT_NE(focusName(), "sidebar.home");
}

TEST_F(KeyboardFocusTest, ReturnPressesTheFocusedButtonAndElsewhereRun) {
    AppModel& m = readyConvert();
    show(m);
    const auto chosen = scratch / "chosen";
    std::filesystem::create_directories(chosen);
    chooserAnswer = chosen;

    // Output Folder… chosen with the mouse keeps the focus, and Return presses it again.
    auto* choose = shown<QPushButton>("output.choose");
    ASSERT_TRUE(choose);
    QTest::mouseClick(choose, Qt::LeftButton);
    pump(10);
    ASSERT_EQ(m.outputFolder(), chosen);
    ASSERT_EQ(QApplication::focusWidget(), choose);
    m.setOutputFolder(out);
    QTest::keyClick(choose, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return m.outputFolder() == chosen; }, 2000)) << "Return did not press Output Folder…";
    EXPECT_EQ(engine->callCount(), 0u) << "Return on a button started a run";

    // A sidebar row pressed by Return selects its tool: Tab comes into the sidebar on the selected
    // row, Shift+Tab goes on to the row above.
    shown("sidebar.convert")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(focusName(), "sidebar.findReplace");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(waitFor([&] { return m.selection() == Tool::findReplace; }, 2000));
    EXPECT_EQ(focusName(), "sidebar.findReplace");
    EXPECT_EQ(engine->callCount(), 0u);

    // Elsewhere Return presses Run.
    m.setSelection(Tool::convert);
    pump(10);
    auto* infer = shown<QCheckBox>("opt.convert.infer");
    infer->setFocus(Qt::TabFocusReason);
    const bool ticked = infer->isChecked();
    QTest::keyClick(infer, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return engine->callCount() == 1; }, 3000));
    EXPECT_EQ(infer->isChecked(), ticked);
}

TEST_F(KeyboardFocusTest, ReturnOnARowsRemoveButtonRemovesItsFileAndStartsNothing) {
    AppModel& m = readyConvert();
    m.setFiles({input("a.csv"), input("b.csv")});
    show(m);
    auto* list = shown("files.list");
    ASSERT_TRUE(list);
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Tab);
    ASSERT_EQ(focusName(), "files.remove.b.csv");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return m.files().size() == 1; }, 2000)) << "Return did not press the remove button";
    EXPECT_EQ(m.files().front().filename(), "a.csv");
    pump(30);
    EXPECT_EQ(engine->callCount(), 0u) << "Return on the remove button started a run";
}

// Every stop of Tab on every screen looks different while it has the focus, so a keyboard user
// sees what Space or Return would press. Run, the default button, is drawn by the style as focused
// at all times.
TEST_F(KeyboardFocusTest, EveryStopOfTabOnEveryScreenShowsTheFocus) {
    AppModel& m = readyConvert();
    show(m);
    std::vector<std::optional<Tool>> screens{std::nullopt};
    for (Tool tool : allTools) screens.emplace_back(tool);
    for (const std::optional<Tool>& tool : screens) {
        SCOPED_TRACE(sidebarRow(tool));
        m.setSelection(tool);
        pump(30);
        shown(QString::fromStdString(sidebarRow(tool)))->setFocus(Qt::TabFocusReason);
        QWidget* const first = QApplication::focusWidget();
        QPointer<QWidget> last;
        QImage lastFocused;
        int stops = 0;
        for (; stops < 100; ++stops) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            pump(5);
            QWidget* now = QApplication::focusWidget();
            // The stop before, now without the focus.
            if (last && last->isVisible() && last->objectName() != QLatin1String("run.button"))
                EXPECT_NE(last->grab().toImage(), lastFocused)
                    << last->objectName().toStdString() << " (" << last->metaObject()->className()
                    << ") takes the focus unseen";
            if (!now || now == first) break;
            last = now;
            lastFocused = now->grab().toImage();
        }
        EXPECT_GT(stops, 3);
        EXPECT_LT(stops, 100) << "Tab never came back to the sidebar";
    }
}

} // namespace
} // namespace Corvalen::Testing
