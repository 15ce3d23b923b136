// Every tool end to end in the main window, with the real model and the real engine on corpus
// files: choose the tool in the sidebar, the output folder through its button, press Run, and
// read the result view against the files on disk.
#include "ScreenTestSupport.h"

#include "interface/screen/AppLinks.h"
#include "interface/screen/CorvalenApp.h"
#include "interface/screen/ToolView.h"
#include "interface/window/MainWindow.h"
#include "model/NoteGroups.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QScrollArea>

namespace Corvalen::Testing {
namespace {

namespace fs = std::filesystem;

// Copies files from the corpus into the scratch input folder and reads the output folder back.
// Every test is skipped when the corpus folder is missing.
class EndToEndTest : public ScreenFixture {
protected:
    fs::path corpus = CORVALEN_CORPUS_DIR;

    void SetUp() override {
        ScreenFixture::SetUp();
        if (!fs::is_directory(corpus)) GTEST_SKIP() << "the corpus is not at " << corpus;
        AppLinks::reset();
    }
    void TearDown() override {
        AppLinks::reset();
        ScreenFixture::TearDown();
    }

    // Copies a corpus file into the input folder, under its own name or under the name given in
    // `as`, overwriting any earlier copy, and returns the new path.
    fs::path take(const std::string& relative, const std::string& as = {}) {
        const fs::path target = in / (as.empty() ? fs::path(relative).filename() : fs::path(as));
        fs::copy_file(corpus / relative, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // Collects every entry directly inside the output folder, as a set that can be compared with
    // the outputs the report names.
    std::set<fs::path> outputsOnDisk() const {
        std::set<fs::path> found;
        for (const auto& entry : fs::directory_iterator(out)) found.insert(entry.path());
        return found;
    }
};

// For each tool, this builds a fresh app with the real engine, drops the inputs on the tool
// screen, sets the tool's option, waits for the preview, picks the output folder, runs, and then
// checks the result view, the clipboard and the dismiss button against the report and the disk.
TEST_F(EndToEndTest, EveryToolRunsFromTheWindowAndShowsWhatItWrote) {
    struct Case {
        const char* what;
        Tool tool;
        std::vector<std::string> inputs;
        // The tool's main option; the options panels are placed where the application is put
        // together, so it is set on the model here.
        std::function<void(QWidget&)> option; // sets the tool's main option through its panel
        std::function<bool(const AppModel&)> optionTaken;
        std::size_t outputs; // 0: at least one
    };
    // Selects the field's whole text before typing, so the new text replaces what was there. A
    // missing field records a failure and returns from this helper only.
    const auto typeInto = [](QWidget& window, const char* id, const QString& text) {
        auto* field = window.findChild<QLineEdit*>(QLatin1String(id));
        ASSERT_NE(field, nullptr) << id;
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    const auto none = [](QWidget&) {};
    const auto always = [](const AppModel&) { return true; };
    const std::vector<std::string> two = {"xlsx/closedxml__CopyingWorksheets.xlsx", "xlsx/closedxml__simple-cell-changes.xlsx"};
    const std::vector<Case> cases = {
        {"merge", Tool::merge, two, [&](QWidget& w) { typeInto(w, "opt.merge.name", "All of it"); },
         [](const AppModel& m) { return m.merge().workbookName == "All of it"; }, 1},
        {"stack", Tool::merge, two,
         [](QWidget& w) {
             auto* mode = w.findChild<QWidget*>("opt.merge.mode");
             ASSERT_NE(mode, nullptr);
             const auto choices = mode->findChildren<QRadioButton*>();
             // The mode control must hold exactly two radio buttons; clicking the second one must
             // set one-sheet mode, as the case's check confirms.
             ASSERT_EQ(choices.size(), 2);
             choices[1]->click();
         },
         [](const AppModel& m) { return m.merge().mode == MergeMode::oneSheet; }, 1},
        {"split per sheet", Tool::split, {two[0]}, none, always, 0},
        {"compare", Tool::compare, {two[0], two[0]}, none, always, 1},
        {"clean", Tool::clean, two,
         [](QWidget& w) {
             auto* box = w.findChild<QCheckBox*>("opt.clean.emptyRows");
             ASSERT_NE(box, nullptr);
             box->click();
         },
         [](const AppModel& m) { return m.clean().emptyRows; }, 0},
        {"find and replace", Tool::findReplace, two,
         [&](QWidget& w) {
             typeInto(w, "opt.find.find", "Contacts");
             typeInto(w, "opt.find.replace", "People");
         },
         [](const AppModel& m) { return m.find().find == "Contacts" && m.find().replace == "People"; }, 1},
        {"convert", Tool::convert, {"csv/clevercsv__milk.csv", "csv/frictionless__data_table.tsv"}, none, always, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The input and output folders are emptied and made again for each case, so files from an
        // earlier case are not counted.
        fs::remove_all(in);
        fs::remove_all(out);
        fs::create_directories(in);
        fs::create_directories(out);
        std::vector<fs::path> inputs;
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            inputs.push_back(take(c.inputs[i], i == 1 && c.inputs[1] == c.inputs[0] ? "second.xlsx" : ""));

        // The output button clicked later has to end up with this folder, as the check after that
        // click confirms.
        chooserAnswer = out;
        CorvalenApp app(
            [&] {
                ModelServices s = services();
                // This model uses the engine calls from engineCalls.
                s.engine = engineCalls();
                return std::make_unique<AppModel>(s);
            },
            CorvalenApp::Parts{});
        AppModel& m = app.model();
        m.setShowOnboarding(false);
        MainWindow& window = app.mainWindow();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // The sidebar button for the case is found by "sidebar." followed by the tool's raw value.
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("sidebar.") + QLatin1String(rawValue(c.tool))),
                          Qt::LeftButton);
        ASSERT_EQ(m.selection(), c.tool);
        // Waits until the run button exists, which shows that the tool screen has been built.
        ASSERT_TRUE(waitFor([&] { return window.findChild<QPushButton*>("run.button") != nullptr; }));

        // The files arrive as a drop on the tool screen.
        auto* screen = window.findChild<ToolView*>();
        ASSERT_NE(screen, nullptr);
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& input : inputs) urls << QUrl::fromLocalFile(QString::fromStdString(input.string()));
        data.setUrls(urls);
        // A drag-enter event is sent before the drop, so the screen receives a whole drag, and the
        // drop must be accepted.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen, &drop);
        EXPECT_TRUE(drop.isAccepted());
        // Files are added in the background for up to ten seconds. If adding fails, the message
        // shows the file count, any add notice and the scanning flag.
        ASSERT_TRUE(waitFor([&] { return m.files().size() == inputs.size(); }, 10'000))
            << m.files().size() << " " << m.addNotice().value_or("no notice") << " " << m.isScanning();

        // The option is set through the window's widgets and must then be visible in the model's
        // settings.
        c.option(window);
        ASSERT_TRUE(c.optionTaken(m));
        // The preview of the files and settings is ready before Run is pressed.
        ASSERT_TRUE(waitFor([&] { return m.preview().kind == PreviewState::Kind::ready; }, 30'000))
            << static_cast<int>(m.preview().kind) << " " << m.preview().text;
        // The output folder is chosen only after the preview is ready.
        QTest::mouseClick(window.findChild<QPushButton*>("output.choose"), Qt::LeftButton);
        ASSERT_EQ(m.outputFolder(), out);
        auto* run = window.findChild<QPushButton*>("run.button");
        // Run becomes enabled only once nothing blocks it. If it stays disabled, the message shows
        // the blocker.
        ASSERT_TRUE(waitFor([&] { return run->isEnabled(); })) << m.runBlocker().value_or("");
        QTest::mouseClick(run, Qt::LeftButton);
        // Waits up to a minute for the run to end with a result serial above zero; a missing
        // report then shows the error text.
        ASSERT_TRUE(waitFor([&] { return !m.isRunning() && m.resultSerial() > 0; }, 60'000));
        ASSERT_TRUE(m.report()) << m.errorText().value_or("");
        QCoreApplication::processEvents();

        const OperationReport& report = *m.report();
        const auto written = outputsOnDisk();
        std::set<fs::path> reported;
        for (const auto& output : report.outputs) reported.insert(output.url);
        // The files on disk and the files named in the report must be the same set, so every file
        // written is reported.
        EXPECT_EQ(written, reported);
        // An exact count is checked only when the case gives one.
        if (c.outputs > 0) { EXPECT_EQ(written.size(), c.outputs); }
        EXPECT_GE(written.size(), 1u);

        auto* view = window.findChild<QWidget*>("result.view");
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->findChild<QLabel*>("result.summary")->text().toStdString(), NoteGroup::headline(report));
        // Each written file needs a button named "result.file." followed by its file name.
        for (const auto& file : written) {
            auto* row = view->findChild<QPushButton*>(QStringLiteral("result.file.") +
                                                      QString::fromStdString(file.filename().string()));
            EXPECT_NE(row, nullptr) << file;
        }
        // A notes label for a severity exists exactly when the report has at least one note of
        // that severity.
        for (const auto severity : severityScreenOrder) {
            const bool present = std::any_of(report.notes.begin(), report.notes.end(),
                                             [&](const ReportNote& n) { return n.severity == severity; });
            EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("result.notes.") + QLatin1String(rawValue(severity))) != nullptr,
                      present);
        }
        // The new result has scrolled into sight, down to its buttons.
        auto* scroll = window.findChild<QScrollArea*>("tool.scroll");
        auto* area = window.findChild<QWidget*>("corvalen.result");
        EXPECT_TRUE(waitFor([&] {
            const QPoint bottom = area->mapTo(scroll->viewport(), QPoint(0, area->height() - 1));
            return scroll->viewport()->rect().contains(bottom);
        }, 3000)) << area->mapTo(scroll->viewport(), QPoint(0, area->height() - 1)).y() << " viewport "
                  << scroll->viewport()->height() << " bar " << scroll->verticalScrollBar()->value() << " of "
                  << scroll->verticalScrollBar()->maximum() << " area " << area->height();
        // The copy button must put the report's text on the clipboard.
        QTest::mouseClick(view->findChild<QPushButton*>("result.copy"), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), report.text());
        saveScreenshot(window, QStringLiteral("end-to-end-") + QString::fromLatin1(c.what).replace(' ', '-'), 1040);

        // Dismissing must clear the model's report and hide the result area.
        QTest::mouseClick(view->findChild<QPushButton*>("result.dismiss"), Qt::LeftButton);
        EXPECT_FALSE(m.report());
        EXPECT_FALSE(window.findChild<QWidget*>("corvalen.result")->isVisible());
    }
}

} // namespace
} // namespace Corvalen::Testing
