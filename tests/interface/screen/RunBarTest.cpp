// The run bar over the real model with the fake engine: the output folder line, the status line
// and its tone, and a run through start, progress, cancel, success and failure, by mouse and keys.
#include "ScreenTestSupport.h"

#include "interface/screen/ElidedLine.h"
#include "interface/screen/RunBar.h"

#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cstdlib>

namespace Corvalen::Testing {
namespace {

// Exact status text expected once an output folder is set and nothing blocks the run; it is
// compared with ==, so any change to the wording shown by the bar must be mirrored here.
const QString reassurance =
    "Your originals are never changed. New files go to the output folder, and a name that is taken gets (2), (3).";
// Status text while no output folder is chosen; the failed-preview case below expects this same
// text and changes only its tone.
const QString chooseFolder = "Press Output Folder\u2026 and choose where the new files go. Nothing is written until you do.";

// Hosts a single RunBar in a plain window, so lookups by object name can only find that bar's
// widgets.
class RunBarTest : public ScreenFixture {
protected:
    // Owns the host window; each call to show replaces it and destroys the previous bar, so widget
    // pointers must be looked up again after every show.
    std::unique_ptr<QWidget> window;

    // Builds a bar for the given model and tool, then processes events so queued showing and
    // layout are done before a test reads sizes or visibility.
    void show(AppModel& m, Tool tool) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new RunBar(m, tool, window.get()));
        // 800 pixels leaves room for the whole output path; the narrow case later resizes to 260
        // to force shortening.
        window->resize(800, 120);
        window->show();
        QCoreApplication::processEvents();
    }
    // Returns null when no child has that object name; the helpers and tests below use the result
    // directly, so they rely on these ids existing.
    template <class T = QWidget> T* find(const char* id) const { return window->findChild<T*>(QLatin1String(id)); }
    // False both for a missing widget and for a hidden one; isVisible is true only while the
    // window itself is shown.
    bool shown(const char* id) const {
        QWidget* w = find(id);
        return w && w->isVisible();
    }
    // The "run.blocker" label carries both the reason that blocks a run and the reassurance text
    // once nothing does.
    QLabel* status() const { return find<QLabel>("run.blocker"); }
    QPushButton* run() const { return find<QPushButton>("run.button"); }
};

TEST_F(RunBarTest, TheRunTitleAndIdentifiersFollowTheTool) {
    // Each tool with the button title it must show; findReplace is titled "Replace", not after its
    // enum name.
    const std::pair<Tool, QString> cases[] = {{Tool::merge, "Merge"},     {Tool::split, "Split"},
                                              {Tool::compare, "Compare"}, {Tool::clean, "Clean"},
                                              {Tool::findReplace, "Replace"}, {Tool::convert, "Convert"}};
    AppModel& m = make();
    for (const auto& [tool, title] : cases) {
        // Each pass replaces the window, so run() in this pass reads the bar just built for this
        // tool.
        show(m, tool);
        EXPECT_EQ(run()->text(), title);
        EXPECT_EQ(run()->accessibleName(), title);
        EXPECT_GE(run()->width(), 70);
        // Every tool's Run uses Ctrl+R.
        EXPECT_EQ(run()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    }
    // These checks run after the loop, so they read the bar built for the last case, Convert.
    EXPECT_EQ(find<QPushButton>("output.choose")->text(), "Output Folder\u2026");
    EXPECT_EQ(find<QPushButton>("output.choose")->accessibleName(), "Choose output folder");
    EXPECT_EQ(find<QPushButton>("output.choose")->property("symbol").toString(), "folder");
    EXPECT_EQ(find<QPushButton>("run.cancel")->accessibleName(), "Cancel the run");
    EXPECT_EQ(find<QPushButton>("run.cancel")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    EXPECT_EQ(find<QProgressBar>("run.progress")->accessibleName(), "Progress");
    // Progress bar, cancel button and progress text stay hidden until a run starts.
    EXPECT_FALSE(shown("run.progress"));
    EXPECT_FALSE(shown("run.cancel"));
    EXPECT_FALSE(shown("run.progressText"));
}

TEST_F(RunBarTest, StatusLineAndOutputPathFollowTheBlocker) {
    AppModel& m = make();
    // One input and Convert selected leave the missing output folder as the only reason the run is
    // blocked.
    m.setFiles({input("a.csv")});
    m.setSelection(Tool::convert);
    show(m, Tool::convert);
    auto* path = find<ElidedLine>("output.path");

    // The status may change after a queued update, so it is polled; on failure the actual text is
    // printed.
    ASSERT_TRUE(waitFor([&] { return status()->text() == chooseFolder; })) << status()->text().toStdString();
    EXPECT_FALSE(run()->isEnabled());
    EXPECT_EQ(status()->property("tone").toString(), "secondary");
    EXPECT_EQ(path->text(), "No folder chosen");
    EXPECT_TRUE(path->toolTip().isEmpty());
    saveScreenshot(*window, "run-bar-no-folder", 800);

    // A failed preview turns the reason red, even when the reason is another one.
    m.setPreview(PreviewState::failed("The preview failed."));
    // The reason shown stays the missing folder; only its tone turns red.
    EXPECT_EQ(status()->text(), chooseFolder);
    EXPECT_EQ(status()->property("tone").toString(), "red");
    // Back to idle so the tones checked below come only from the output folder state.
    m.setPreview(PreviewState::idle());

    // A folder name with markup characters checks that the path, its tooltip and the status never
    // render it as rich text.
    const auto gone = scratch / "usb <b>drive";
    m.setUnavailableOutput(gone);
    // An unavailable folder keeps its path with " (not available)" appended and is drawn in the
    // orange tone.
    EXPECT_EQ(path->text().toStdString(), gone.string() + " (not available)");
    EXPECT_EQ(path->property("tone").toString(), "orange");
    EXPECT_NE(path->toolTip().indexOf(QString::fromStdString(gone.string()).toHtmlEscaped()), -1);
    // The status shows the model's blocker text exactly.
    EXPECT_EQ(status()->text().toStdString(), *m.runBlocker());
    EXPECT_TRUE(status()->text().startsWith("The output folder \"usb <b>drive\" is not available"))
        << status()->text().toStdString();
    EXPECT_EQ(status()->textFormat(), Qt::PlainText);
    saveScreenshot(*window, "run-bar-unavailable", 800);

    // Setting a real folder removes the blocker, which enables Run and switches the status to the
    // reassurance.
    m.setOutputFolder(out);
    ASSERT_TRUE(waitFor([&] { return status()->text() == reassurance; })) << status()->text().toStdString();
    EXPECT_TRUE(run()->isEnabled());
    EXPECT_EQ(path->text().toStdString(), out.string());
    EXPECT_EQ(path->property("tone").toString(), "secondary");
    // The plain path is searched for here because this folder has no characters that need
    // escaping.
    EXPECT_NE(path->toolTip().indexOf(QString::fromStdString(out.string())), -1);
    saveScreenshot(*window, "run-bar-ready", 800);

    // A narrow bar shortens the path first; Run keeps its width.
    const int runWidth = run()->width();
    // At 260 pixels the path line gives up width first, so its shown text is shortened while Run
    // stays as wide as before.
    window->resize(260, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(run()->width(), runWidth);
    EXPECT_NE(path->shownText(), path->text());
}

TEST_F(RunBarTest, ARunShowsItsProgressAndEndsWithItsResult) {
    // Three gates order the engine thread against the test: go holds the run before it reports,
    // reported tells the test the progress call was made, and finish holds the run before it
    // returns.
    Gate go, reported, finish;
    engine->behaviour = [&](const RunControl& control) {
        go.wait(&control);
        // A fraction of 0.125 must show as bar value 125 and as "13 percent", so the bar counts in
        // thousandths and the spoken text rounds 12.5 up to 13.
        control.progress(0.125, "Reading a.csv");
        reported.release();
        finish.wait(&control);
        return OperationReport("Convert");
    };
    AppModel& m = readyConvert();
    show(m, Tool::convert);
    ASSERT_TRUE(run()->isEnabled());
    // The click starts the run at once: isRunning is already true on the next line.
    QTest::mouseClick(run(), Qt::LeftButton);
    ASSERT_TRUE(m.isRunning());
    // Lets the queued visibility changes of the running state reach the widgets.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("run.progress"));
    EXPECT_TRUE(shown("run.cancel"));
    EXPECT_FALSE(run()->isEnabled());
    EXPECT_FALSE(find("output.choose")->isEnabled());
    // While running, the progress text takes the place of the status line.
    EXPECT_FALSE(shown("run.blocker"));
    ASSERT_TRUE(shown("run.progressText"));
    // Before the engine reports anything, the text reads "Starting…" and the value 0 percent.
    EXPECT_EQ(find<ElidedLine>("run.progressText")->text(), "Starting\u2026");
    EXPECT_EQ(find("run.progress")->property("accessibleValueText").toString(), "0 percent");

    Gate* gate = &go;
    gate->release();
    // Blocks this thread until the engine has called progress; the waitFor that follows processes
    // events so the queued update reaches the widgets.
    reported.wait();
    ASSERT_TRUE(waitFor([&] { return find<ElidedLine>("run.progressText")->text() == "Reading a.csv"; }));
    EXPECT_EQ(find("run.progress")->property("accessibleValueText").toString(), "13 percent");
    EXPECT_EQ(find<QProgressBar>("run.progress")->value(), 125);
    saveScreenshot(*window, "run-bar-running", 800);
    // The picture shows the bar of a run still going.
    EXPECT_TRUE(shown("run.progress"));
    EXPECT_TRUE(shown("run.cancel"));

    finish.release();
    // Releasing finish lets the engine return its report; the model then leaves the running state.
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    QCoreApplication::processEvents();
    // A successful run leaves a report, and the bar returns to its idle state with the
    // reassurance.
    EXPECT_TRUE(m.report());
    EXPECT_FALSE(shown("run.progress"));
    EXPECT_FALSE(shown("run.cancel"));
    EXPECT_TRUE(find("output.choose")->isEnabled());
    EXPECT_TRUE(run()->isEnabled());
    EXPECT_EQ(status()->text(), reassurance);
}

// The average colour of a picture.
QColor averageColour(const QImage& image) {
    // Channels are summed as fractions from 0 to 1 over every pixel.
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.redF(), green += c.greenF(), blue += c.blueF();
        }
    // Pixel count, for example 3000 for a 100 by 30 button, divides each channel sum to give its
    // mean.
    const double n = double(image.width()) * image.height();
    return QColor::fromRgbF(float(red / n), float(green / n), float(blue / n));
}

// Whether the button is filled with the colour: the same hue, clearly coloured.
bool filledWith(QWidget* button, const QColor& colour) {
    const QColor face = averageColour(button->grab().toImage());
    // Saturation above 80 of 255 rules out grey faces; the hue must then lie within 20 degrees, so
    // an accent at hue 210 matches a face at 215.
    return face.hslSaturation() > 80 && std::abs(face.hslHue() - colour.hslHue()) < 20;
}

TEST_F(RunBarTest, RunIsTheDefaultButtonInTheAccentColour) {
    AppModel& m = readyConvert();
    show(m, Tool::convert);
    ASSERT_TRUE(run()->isEnabled());
    // Run must be the window's default button.
    EXPECT_TRUE(run()->isDefault());
    // The accent colour is taken from the palette's Highlight role.
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    EXPECT_TRUE(filledWith(run(), accent)) << "Run is drawn in the accent colour";
    EXPECT_FALSE(filledWith(find<QPushButton>("output.choose"), accent)) << "only Run stands out";
    saveScreenshot(*window, "run-bar-default-button", 800);
}

TEST_F(RunBarTest, KeysStartAndCancelARunOnlyWhileTheirButtonsCanBePressed) {
    Gate started;
    // The engine spins until cancelled and then throws a cancellation, so this run can only end
    // through Ctrl+.
    engine->behaviour = [&](const RunControl& control) -> OperationReport {
        started.release();
        while (!control.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw CorvalenError::cancelled();
    };
    AppModel& m = readyConvert();
    show(m, Tool::convert);
    // Key shortcuts are only delivered to an active window, so the test waits for activation.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Ctrl+. with no run going does nothing.
    QTest::keyClick(window.get(), Qt::Key_Period, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // No run was going, so the cancel flag stays clear.
    EXPECT_FALSE(m.cancelFlag()->isSet());

    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    // Ctrl+R starts the run; the model may report running only after events are processed, hence
    // the 2-second poll.
    ASSERT_TRUE(waitFor([&] { return m.isRunning(); }, 2000));
    // Waiting until the engine has started makes the call count taken next include this run.
    started.wait();
    const std::size_t calls = engine->callCount();
    // Run is disabled while running: a second Ctrl+R starts nothing.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // The engine was not called again.
    EXPECT_EQ(engine->callCount(), calls);

    QTest::keyClick(window.get(), Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    EXPECT_TRUE(m.wasCancelled());
    // Exactly one engine call across both presses of Ctrl+R.
    EXPECT_EQ(engine->callCount(), 1u);
}

TEST_F(RunBarTest, CancelSetsTheRunsFlagAndAFailureEndsTheRun) {
    Gate started;
    engine->behaviour = [&](const RunControl& control) -> OperationReport {
        started.release();
        while (!control.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Once cancelled, the engine throws a write failure instead of a cancellation, so the run
        // must end as a failure with error text.
        throw CorvalenError::cannotWrite("the disk is full");
    };
    AppModel& m = readyConvert();
    show(m, Tool::convert);
    run()->click();
    started.wait();
    QCoreApplication::processEvents();
    // The flag is taken before cancelling; it is shared with the running operation, so this copy
    // shows the state the run reads.
    const SharedCancelFlag flag = m.cancelFlag();
    EXPECT_FALSE(flag->isSet());
    find<QPushButton>("run.cancel")->click();
    find<QPushButton>("run.cancel")->click(); // a second press is harmless
    EXPECT_TRUE(flag->isSet());
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }));
    QCoreApplication::processEvents();
    // The failure leaves error text and the bar returns to idle with Run enabled.
    EXPECT_TRUE(m.errorText());
    EXPECT_FALSE(shown("run.cancel"));
    EXPECT_TRUE(run()->isEnabled());
}

} // namespace
} // namespace Corvalen::Testing
