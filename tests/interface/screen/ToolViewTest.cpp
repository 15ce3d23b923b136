// The tool screen: its header, the parts it places, the appear action, drops, and the result area
// that follows the model and scrolls into sight when a run ends.
#include "ScreenTestSupport.h"

#include "interface/screen/ElidedLine.h"
#include "interface/screen/ResultView.h"
#include "interface/screen/ToolView.h"
#include "model/ToolPresentation.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

// Swaps the screen's real parts for placeholders that log each call, so tests check order, tool
// and actions without real panels.
class ToolViewTest : public ScreenFixture {
protected:
    // Log of part calls in order: "id tool" for each panel built, "appeared" and "dropped" for the
    // actions.
    std::vector<std::string> calls;
    // Paths handed to the latest dropped action.
    std::vector<std::filesystem::path> droppedFiles;

    // optionsHeight lets a test make the column taller than the window; 1600 is used to push the
    // result area out of sight.
    ToolScreenParts parts(int optionsHeight = 100) {
        ToolScreenParts p;
        // The id is a string literal, so capturing the pointer keeps it valid for as long as the
        // factory lives.
        auto placeholder = [this](const char* id, int height) {
            return [this, id, height](AppModel&, Tool tool) {
                // Logs for example "options.panel clean" for the Clean tool.
                calls.push_back(std::string(id) + " " + std::string(rawValue(tool)));
                auto* w = new QWidget;
                // The object name lets tests find the panel and compare positions.
                w->setObjectName(QLatin1String(id));
                w->setMinimumHeight(height);
                return w;
            };
        };
        p.filesPanel = placeholder("files.panel", 80);
        p.optionsPanel = placeholder("options.panel", optionsHeight);
        p.previewPanel = placeholder("preview.panel", 80);
        p.appeared = [this](AppModel&) { calls.push_back("appeared"); };
        p.dropped = [this](AppModel&, std::vector<std::filesystem::path> files) {
            calls.push_back("dropped");
            droppedFiles = std::move(files);
        };
        return p;
    }

    // Whether the widget's whole height lies within the scroll area's visible part.
    static bool fullyInView(QScrollArea* scroll, QWidget* widget) {
        // Maps the widget's top-left into viewport coordinates; in a 600-pixel viewport a widget
        // at y 500 and 200 high ends at 699, so it is not fully in view.
        const QRect inViewport(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
        return scroll->viewport()->rect().contains(inViewport);
    }
};

TEST_F(ToolViewTest, TheHeaderNamesTheToolAndHelpOpensItsHelp) {
    AppModel& m = make();
    // A fresh screen for each tool, destroyed at the end of the pass.
    for (Tool tool : allTools) {
        ToolView screen(m, tool, parts());
        screen.resize(900, 600);
        screen.show();
        QCoreApplication::processEvents();
        auto* title = screen.findChild<QLabel*>("tool.title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdString(), toolTitle(tool));
        EXPECT_TRUE(title->property("heading").toBool());
        EXPECT_EQ(screen.findChild<ElidedLine*>("tool.description")->text().toStdString(), toolDescription(tool));
        auto* help = screen.findChild<QPushButton*>("tool.help");
        EXPECT_EQ(help->text(), "Help");
        EXPECT_EQ(help->accessibleName().toStdString(), "Help for " + std::string(toolTitle(tool)));
        // Clicking Help records the screen's tool as the model's help tool.
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_EQ(m.helpTool(), tool);
        // The run bar placed by the screen follows the same tool.
        EXPECT_EQ(screen.findChild<QPushButton*>("run.button")->text().toStdString(), runTitle(tool));
    }
}

TEST_F(ToolViewTest, APictureOfTheFindScreenShowsTheFindScreen) {
    AppModel& m = make();
    m.setSelection(Tool::findReplace);
    m.setOutputFolder(out);
    // Find and replace text are filled in so the screenshot shows a completed form.
    m.updateFind([](FindSettings& s) { s.find = "North"; s.replace = "South"; });
    ToolView screen(m, Tool::findReplace, ToolScreenParts::standard());
    screen.resize(900, 600);
    screen.show();
    QCoreApplication::processEvents();
    saveScreenshot(screen, "tool-screen-find");
    // With Find selected and a folder set, the blocker is not the no-tool message.
    EXPECT_NE(screen.findChild<QLabel*>("run.blocker")->text(), "Choose a tool.");
    EXPECT_NE(screen.findChild<QWidget*>("opt.find.find"), nullptr);
    // The screen keeps the size asked for; its content does not force it larger.
    EXPECT_EQ(screen.size(), QSize(900, 600));
}

TEST_F(ToolViewTest, ReturnRunsWhileRunIsEnabledUnlessAnotherButtonHasTheFocus) {
    AppModel& m = readyConvert();
    ToolScreenParts p = parts();
    // Options with a line edit and a second button, to check where Return goes.
    p.optionsPanel = [](AppModel&, Tool) -> QWidget* {
        auto* options = new QWidget;
        auto* layout = new QVBoxLayout(options);
        auto* field = new QLineEdit(options);
        field->setObjectName("options.field");
        layout->addWidget(field);
        auto* other = new QPushButton("Other", options);
        other->setObjectName("options.button");
        layout->addWidget(other);
        return options;
    };
    ToolView screen(m, Tool::convert, p);
    screen.resize(900, 600);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    auto* field = screen.findChild<QLineEdit*>("options.field");
    auto* run = screen.findChild<QPushButton*>("run.button");

    // Another button with the focus keeps Return to itself.
    screen.findChild<QPushButton*>("options.button")->setFocus();
    // Return goes to whichever widget holds the focus, here the other button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    // That button keeps Return, so no run starts.
    EXPECT_EQ(engine->callCount(), 0u);

    field->setFocus();
    // Clearing the output folder disables Run; the poll waits until the bar has applied that.
    m.setOutputFolder(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !run->isEnabled(); }));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Return from the field starts nothing while Run is disabled.
    EXPECT_EQ(engine->callCount(), 0u) << "Run is disabled";

    m.setOutputFolder(out);
    ASSERT_TRUE(waitFor([&] { return run->isEnabled(); }));
    QTest::keyClick(field, Qt::Key_Return);
    // The run goes through the engine, so up to 3 seconds are allowed for the call.
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 1; }, 3000));
    // Run is disabled during a run, so the first run must end before the keypad key can start
    // another.
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    // The keypad Enter key starts a run like Return.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(waitFor([&] { return engine->callCount() == 2; }, 3000));
}

TEST_F(ToolViewTest, PlacesItsPartsInOrderAndCallsTheAppearActionOncePerScreen) {
    AppModel& m = make();
    ToolView screen(m, Tool::clean, parts());
    // All three factories run while the screen is built, in this order, each given the screen's
    // tool.
    EXPECT_EQ(calls, (std::vector<std::string>{"files.panel clean", "options.panel clean", "preview.panel clean"}));
    calls.clear();
    screen.resize(900, 600);
    screen.show();
    QCoreApplication::processEvents();
    // The appear action runs when the screen is first shown.
    EXPECT_EQ(calls, (std::vector<std::string>{"appeared"}));
    screen.hide();
    // Hiding and showing again does not run the appear action a second time.
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"appeared"}));

    // Vertical position of each part in screen coordinates.
    const auto y = [&](const char* id) { return screen.findChild<QWidget*>(id)->mapTo(&screen, QPoint()).y(); };
    EXPECT_LT(y("files.panel"), y("options.panel"));
    EXPECT_LT(y("options.panel"), y("preview.panel"));
    EXPECT_LT(y("preview.panel"), y("tool.privacy"));
    // The run bar sits below the scrolling column, outside it.
    EXPECT_LT(y("tool.scroll"), y("run.bar"));
    EXPECT_FALSE(screen.resultArea()->isVisible());
    EXPECT_TRUE(screen.findChild<QLabel*>("tool.privacy")->text().contains("this computer"));
}

TEST_F(ToolViewTest, DropsAddTheFilesAndAreAlwaysAccepted) {
    AppModel& m = make();
    ToolView screen(m, Tool::merge, parts());
    screen.show();
    // The paths need not exist; names with & and markup check that dropped paths reach the action
    // unchanged.
    const QString folder = QString::fromStdString((scratch / "a folder").string());
    const QString file = QString::fromStdString((scratch / "b & <i>c</i>.xlsx").string());
    // One drop with a folder and a file, one with no URLs; both must be accepted, but the log
    // shows only one dropped call.
    for (const QList<QUrl>& urls : {QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)}, QList<QUrl>{}}) {
        QMimeData data;
        data.setUrls(urls);
        // An enter event before the drop mimics a real drag onto the screen.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "dropped"), 1);
    EXPECT_EQ(droppedFiles, (std::vector<std::filesystem::path>{scratch / "a folder", scratch / "b & <i>c</i>.xlsx"}));
}

TEST_F(ToolViewTest, ANewResultScrollsIntoSightButOneFromBeforeTheScreenDoesNot) {
    AppModel& m = readyConvert();
    // A result finished before the screen is built.
    runToEnd(m); // a result published before the screen exists
    // 1600-pixel options make the column taller than the 600-pixel screen, so the result area
    // starts out of sight.
    ToolView screen(m, Tool::convert, parts(1600));
    screen.resize(900, 600);
    screen.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = screen.scrollArea()->verticalScrollBar();
    // The placeholder appear action only logs, so the earlier result stays shown.
    EXPECT_TRUE(screen.resultArea()->isVisible()); // this screen's appear action clears nothing
    // Events are pumped for a while to show that the old result causes no scrolling.
    pump(400);
    EXPECT_EQ(bar->value(), 0);

    bar->setValue(0); // the user looks at the top of the column
    runToEnd(m);
    // A result published while the screen is shown scrolls until the whole result area is in the
    // viewport.
    ASSERT_TRUE(waitFor([&] { return fullyInView(screen.scrollArea(), screen.resultArea()); }, 3000));
    const QRect inViewport(screen.resultArea()->mapTo(screen.scrollArea()->viewport(), QPoint()),
                           screen.resultArea()->size());
    // The area's bottom lines up with the viewport's bottom within 2 pixels, so the column scrolls
    // only as far as needed.
    EXPECT_NEAR(inViewport.bottom() + 1, screen.scrollArea()->viewport()->height(), 2);
    saveScreenshot(screen, "tool-screen-result", 900);
}

TEST_F(ToolViewTest, TheResultAreaFollowsReportErrorAndCancellation) {
    AppModel& m = readyConvert();
    ToolView screen(m, Tool::convert, parts());
    screen.resize(900, 600);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.resultArea()->isVisible());
    // A cancelled run shows the result area with the cancelled label even though there is no
    // report or error text.
    finishWith(m, [](const RunControl&) -> OperationReport { throw CorvalenError::cancelled(); });
    EXPECT_TRUE(screen.resultArea()->isVisible()); // no report and no error text
    EXPECT_NE(screen.findChild<QLabel*>("result.cancelled"), nullptr);
    // A write failure replaces the cancelled result with the error label.
    finishWith(m, [](const RunControl&) -> OperationReport { throw CorvalenError::cannotWrite("full"); });
    EXPECT_TRUE(screen.resultArea()->isVisible());
    EXPECT_NE(screen.findChild<QLabel*>("result.error"), nullptr);
    // Starting a new run hides the previous result.
    m.startRun(); // a new run clears the result
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.resultArea()->isVisible());
    // Waits for that run to end before the screen and model are destroyed.
    waitFor([&] { return !m.isRunning(); });
}

TEST_F(ToolViewTest, TheStandardScreenClearsTheLastResultWhenItAppears) {
    AppModel& m = readyConvert();
    runToEnd(m);
    ASSERT_TRUE(m.report());
    // The standard parts' appear action clears any earlier result.
    ToolView screen(m, Tool::convert, ToolScreenParts::standard());
    // Building the screen alone leaves the report in place; it is cleared only when the screen is
    // shown.
    EXPECT_TRUE(m.report()); // not before it is shown
    screen.resize(900, 600);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.report());
    EXPECT_FALSE(screen.resultArea()->isVisible());
    // The standard parts include the real files list.
    EXPECT_NE(screen.findChild<QWidget*>("files.list"), nullptr);
}

} // namespace
} // namespace Corvalen::Testing
