// The result view over the real model with the fake engine: which case shows, the written files,
// skipped inputs and notes with their caps, and the three actions.
#include "ScreenTestSupport.h"

#include "interface/screen/ElidedLine.h"
#include "interface/screen/NotesView.h"
#include "interface/screen/ResultView.h"
#include "interface/screen/ToolView.h"
#include "platform/Region.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <fstream>

namespace Corvalen::Testing {
namespace {

using Severity = ReportNote::Severity;

// Places a ResultView over the fixture's model in a window of its own, so tests can search that
// window for the view's widgets by name.
class ResultViewTest : public ScreenFixture {
protected:
    std::unique_ptr<QWidget> window;
    ResultView* view = nullptr;

    // Each call replaces the previous window, and the view goes with it. The view is a child of
    // the window, so the raw pointer lives exactly as long as the window does.
    void show(AppModel& m) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new ResultView(m, window.get());
        layout->addWidget(view);
        window->resize(700, 500);
        window->show();
        QCoreApplication::processEvents();
    }
    // Searches the whole window, nested widgets included, and returns nullptr when no widget has
    // that name.
    template <class T = QWidget> T* find(const char* id) const {
        return window->findChild<T*>(QLatin1String(id));
    }
    // Lists the action buttons only. It leaves out the per-file "result.file." rows and any button
    // hidden inside the window, so an empty list means no action is offered.
    QStringList buttons() const {
        QStringList ids;
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->isVisibleTo(window.get()) && !b->objectName().startsWith("result.file.")) ids << b->objectName();
        return ids;
    }
};

// The table fixes the precedence: an error wins over everything, a cancellation wins over a
// report, and a report alone gives done. With none of the three, nothing is shown.
TEST(ResultViewCases, AnErrorHidesEverythingAndACancellationHidesAReport) {
    using Shown = ResultView::Shown;
    struct Case {
        bool error, cancelled, report;
        Shown shown;
    };
    const Case cases[] = {
        {false, false, false, Shown::nothing}, {false, false, true, Shown::done},
        {false, true, false, Shown::cancelled}, {false, true, true, Shown::cancelled},
        {true, false, false, Shown::error},    {true, false, true, Shown::error},
        {true, true, true, Shown::error},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultView::shownCase(c.error, c.cancelled, c.report), c.shown) << c.error << c.cancelled << c.report;
}

TEST_F(ResultViewTest, AnErrorShowsOnlyItsRedTextWithNoButtons) {
    AppModel& m = readyConvert();
    show(m);
    // The engine behaviour throws. finishWith runs it through the model, which turns the exception
    // into the model's error text.
    finishWith(m, [](const RunControl&) -> OperationReport { throw CorvalenError::cannotWrite("the <b>disk</b> is full"); });
    auto* error = find<QLabel>("result.error");
    ASSERT_NE(error, nullptr);
    // The label shows the model's error text unchanged. The markup in it stays visible because the
    // label is plain text, and the text can be selected with the mouse.
    EXPECT_EQ(error->text().toStdString(), *m.errorText());
    EXPECT_NE(error->text().indexOf("<b>disk</b>"), -1);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->property("tone").toString(), "red");
    EXPECT_EQ(error->property("symbol").toString(), "xmark.octagon.fill");
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(find("result.summary"), nullptr);
    EXPECT_EQ(find("result.cancelled"), nullptr);
    EXPECT_TRUE(buttons().isEmpty());
    saveScreenshot(*window, "result-error", 700);
}

TEST_F(ResultViewTest, ACancelledRunShowsTheMessageAndItsHintWithNoButtons) {
    AppModel& m = readyConvert();
    show(m);
    // A thrown cancellation is recorded as wasCancelled, not as an error, so the cancelled case
    // shows.
    finishWith(m, [](const RunControl&) -> OperationReport { throw CorvalenError::cancelled(); });
    ASSERT_TRUE(m.wasCancelled());
    auto* cancelled = find<QLabel>("result.cancelled");
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(cancelled->text(), "Cancelled. Your originals were not changed.");
    EXPECT_EQ(cancelled->property("symbol").toString(), "stop.circle");
    EXPECT_TRUE(labelTexts(window.get())
                    .contains("Files that were already finished in this run were removed from the output folder, so it "
                              "holds no half-finished set. Nothing else was touched."));
    EXPECT_EQ(find("result.error"), nullptr);
    EXPECT_EQ(find("result.summary"), nullptr);
    EXPECT_TRUE(buttons().isEmpty());
    saveScreenshot(*window, "result-cancelled", 700);
}

TEST_F(ResultViewTest, WrittenFilesAreCappedAtFifty) {
    struct Case {
        std::size_t outputs;
        int rows;
        QString hint;
    };
    // The hint subtracts the 50 rows that are shown. For example, 1234 outputs give 1234 - 50 =
    // 1184 more. Zero outputs give "No files were written." instead of a count.
    const Case cases[] = {
        {0, 0, "No files were written."},
        {1, 1, {}},
        {50, 50, {}},
        {51, 50, "1 more files are in the output folder."},
        {1234, 50, "1184 more files are in the output folder."},
    };
    AppModel& m = readyConvert();
    show(m);
    // All cases reuse one model and one view. Each finishWith replaces the previous result, so the
    // row and hint counts cannot carry over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs);
        finishWith(m, [c](const RunControl&) { return reportWith(c.outputs, 0); });
        ASSERT_NE(find<QLabel>("result.summary"), nullptr);
        EXPECT_EQ(find<QLabel>("result.summary")->text(), "Converted the files.");
        const auto rows = window->findChildren<QPushButton*>(QRegularExpression("^result\\.file\\."));
        EXPECT_EQ(rows.size(), c.rows);
        const QStringList texts = labelTexts(window.get());
        const bool hasHint = std::any_of(texts.begin(), texts.end(), [](const QString& t) {
            return t.endsWith("more files are in the output folder.") || t == "No files were written.";
        });
        EXPECT_EQ(hasHint, !c.hint.isEmpty());
        if (!c.hint.isEmpty()) { EXPECT_TRUE(texts.contains(c.hint)); }
        // The three actions appear in this order for every case, even when no file was written.
        EXPECT_EQ(buttons(), (QStringList{"result.revealAll", "result.copy", "result.dismiss"}));
    }
    // A row button is named after its output file name. It shows the same text on every row, and
    // only its accessible name tells the rows apart.
    auto* first = find<QPushButton>("result.file.file0.xlsx");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "Show in Folder");
    EXPECT_EQ(first->accessibleName(), "Show file0.xlsx in Folder");
    saveScreenshot(*window, "result-many-files", 700);
}

// Whether anything is drawn on the widget: a text of underscores alone leaves only its line.
bool hasInk(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) return true;
    return false;
}

// Underscores sit below the baseline, so a line height cut at the baseline would draw nothing.
// Every pixel size from 8 to 24 is tried, and the stretch keeps the line at its own height instead
// of filling the holder.
TEST(OneLineTexts, KeepTheirUnderscoresAtEverySize) {
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* line = new ElidedLine(Qt::ElideRight, &holder);
    line->setText("__");
    layout->addWidget(line);
    layout->addStretch(1);
    holder.resize(200, 200);
    holder.show();
    for (int pixels = 8; pixels <= 24; ++pixels) {
        QFont font = QApplication::font();
        font.setPixelSize(pixels);
        line->setFont(font);
        // Activating the layout applies the new font's size hint before the grab. Without it the
        // line would be measured at the old size.
        holder.layout()->activate();
        QCoreApplication::processEvents();
        EXPECT_TRUE(hasInk(*line)) << "the underscores are cut off at " << pixels << " pixels";
    }
}

TEST_F(ResultViewTest, TheDescriptionsOfWrittenFilesKeepTheirUnderscores) {
    AppModel& m = readyConvert();
    show(m);
    finishWith(m, [](const RunControl&) {
        OperationReport report("Convert");
        report.outputs.push_back({"/tmp/out/a.xlsx", "__"});
        return report;
    });
    ElidedLine* description = nullptr;
    // The description is found by its text. When several lines match, the last one found is used.
    for (auto* line : window->findChildren<ElidedLine*>())
        if (line->text() == "__") description = line;
    ASSERT_TRUE(description);
    EXPECT_TRUE(hasInk(*description));
}

// The boundaries are those of the notes: lazy from 51 rows, 200 rows at most, and a closing line
// from 201. The heading counts every skipped input.
TEST_F(ResultViewTest, SkippedInputsAreCountedInFullAndCappedAtTwoHundred) {
    struct Case {
        std::size_t skipped;
        bool lazy;
        int rows;
        QString closing;
    };
    const Case cases[] = {
        {1, false, 1, {}},
        {50, false, 50, {}},
        {51, true, 51, {}},
        {200, true, 200, {}},
        {201, true, 200, "and 1 more. Copy Report has all of them."},
    };
    AppModel& m = readyConvert();
    show(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipped);
        finishWith(m, [c](const RunControl&) { return reportWith(1, c.skipped); });
        auto* box = find("result.skipped");
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>("result.skipped.label");
        EXPECT_EQ(label->text(), "Skipped (" + QString::fromStdString(Region::groupedInteger(c.skipped)) + ")");
        EXPECT_EQ(label->property("tone").toString(), "orange");
        QWidget* rows = box->findChild<QWidget*>("result.skipped.rows");
        EXPECT_EQ(rows->property("lazy").toBool(), c.lazy);
        const QStringList texts = rowStackTexts(rows);
        EXPECT_EQ(texts.size(), c.rows);
        EXPECT_EQ(texts.front(), "in0.csv: it is empty.");
        const QStringList labels = labelTexts(box);
        // With an empty closing, this check passes only if no label in the box has empty text.
        EXPECT_EQ(labels.contains(c.closing), !c.closing.isEmpty());
    }
    // A report with no skipped inputs removes the box entirely rather than leaving it empty.
    finishWith(m, [](const RunControl&) { return reportWith(1, 0); });
    EXPECT_EQ(find("result.skipped"), nullptr);
}

// Each skipped row names its file whatever the name holds: a word of the reason, ". ", a final
// stop, quotes, brackets, or a line feed (shown as the other names are, on one line).
TEST_F(ResultViewTest, SkippedRowsNameEveryFileWhateverItsName) {
    AppModel& m = readyConvert();
    show(m);
    // Each name is chosen to confuse a split of "name: reason" or of sentences. The expected row
    // adds ": " and a final "." to each reason. A line feed in a name shows as U+FFFD, which keeps
    // the row on one line.
    OperationReport report = reportWith(1, 0);
    report.skippedInputs = {{"matches", {"no matches"}},
                            {"header", {"there are no rows below the header"}},
                            {"Q1. Sales (old).xlsx", {"it has no worksheets"}},
                            {"x\"y. Z", {"all its sheets are hidden"}},
                            {"a\nb.xlsx", {"it has no worksheets"}}};
    finishWith(m, [&](const RunControl&) { return report; });
    auto* box = find("result.skipped");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(rowStackTexts(box->findChild<QWidget*>("result.skipped.rows")).join("\n").toStdString(),
              "matches: no matches.\nheader: there are no rows below the header.\nQ1. Sales (old).xlsx: it has no "
              "worksheets.\nx\"y. Z: all its sheets are hidden.\na\uFFFDb.xlsx: it has no worksheets.");
    saveScreenshot(*window, "result-skipped-names", 700);
}

TEST_F(ResultViewTest, NotesComeAfterTheSkippedInputsAndBeforeTheButtons) {
    AppModel& m = readyConvert();
    show(m);
    const std::vector<ReportNote> notes = {{Severity::info, "a.csv", std::nullopt, "fine"},
                                           {Severity::warning, "b.csv", std::nullopt, "look"},
                                           {Severity::dropped, "c.csv", std::nullopt, "gone"}};
    // The summary counts 2 things to check, matching the one warning plus the one dropped note;
    // the info note is not counted. The notes reach the NotesView unchanged and sit between the
    // skipped box and the Copy Report button.
    finishWith(m, [&](const RunControl&) { return reportWith(2, 3, notes); });
    EXPECT_EQ(find<QLabel>("result.summary")->text(), "Converted the files. 2 things to check below.");
    auto* notesView = window->findChild<NotesView*>();
    ASSERT_NE(notesView, nullptr);
    EXPECT_EQ(notesView->notes(), notes);
    const auto y = [&](QWidget* w) { return w->mapTo(window.get(), QPoint()).y(); };
    EXPECT_LT(y(find("result.skipped")), y(find("result.notes.warning")));
    EXPECT_LT(y(find("result.notes.warning")), y(find("result.notes.dropped")));
    EXPECT_LT(y(find("result.notes.info")), y(find("result.copy")));
    saveScreenshot(*window, "result-done-notes", 700);
}

TEST_F(ResultViewTest, CopyReportPutsTheWholeReportTextOnTheClipboard) {
    std::vector<ReportNote> notes;
    for (int i = 0; i < 230; ++i) notes.push_back({Severity::warning, "f.csv", std::nullopt, "n" + std::to_string(i)});
    // The report has 60 outputs, 250 skipped inputs and 230 notes, which goes past every cap in
    // the view. The clipboard must still hold all of it.
    const OperationReport report = reportWith(60, 250, notes);
    AppModel& m = readyConvert();
    show(m);
    finishWith(m, [&](const RunControl&) { return report; });
    // Something else is placed on the clipboard first, so a match afterwards can only come from
    // the click.
    QGuiApplication::clipboard()->setText("something else");
    QTest::mouseClick(find<QPushButton>("result.copy"), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.toStdString(), report.text());
    EXPECT_TRUE(copied.startsWith("Convert\nConverted the files.\n  wrote file0.xlsx: Sheet 0\n"));
    EXPECT_TRUE(copied.contains("  skipped in249.csv: it is empty.\n")); // beyond the view's cap
    EXPECT_TRUE(copied.contains("  [warning] f.csv: n229\n"));
}

// The result area is hidden before any run and shows only once finishWith has left a report.
// Dismiss then clears the report, the error and the cancellation in the model, and the screen
// hides the area and removes the summary.
TEST_F(ResultViewTest, DismissClearsTheResultAndTheToolScreenStopsShowingIt) {
    AppModel& m = readyConvert();
    ToolView screen(m, Tool::convert, ToolScreenParts{});
    screen.resize(900, 700);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.resultArea()->isVisible());
    finishWith(m, [](const RunControl&) { return reportWith(1, 0); });
    ASSERT_TRUE(screen.resultArea()->isVisible());
    auto* dismiss = screen.findChild<QPushButton*>("result.dismiss");
    ASSERT_NE(dismiss, nullptr);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.report());
    EXPECT_FALSE(m.errorText());
    EXPECT_FALSE(m.wasCancelled());
    EXPECT_FALSE(screen.resultArea()->isVisible());
    EXPECT_EQ(screen.findChild<QWidget*>("result.summary"), nullptr);
}

// Show in Folder and Show Output Folder go through the desktop. On a desktop platform (xcb) Qt
// starts xdg-open with the URL; the offscreen platform has no such service, and the application
// starts xdg-open itself. Both roads are checked, here and, by running this binary again on an X
// server (Xvfb), on xcb, with a stub xdg-open on PATH that records what it is given.
class WorkspaceTest : public ResultViewTest {
protected:
    // PATH is saved when the fixture is constructed, before SetUp changes it, so TearDown puts
    // back the value the process started with.
    std::filesystem::path bin = scratch / "bin";
    std::filesystem::path log = scratch / "opened.log";
    QByteArray savedPath = qgetenv("PATH");

    void SetUp() override {
        ResultViewTest::SetUp();
        std::filesystem::create_directories(bin);
        const auto stub = bin / "xdg-open";
        // The stub appends each argument it receives to the log, one per line. With owner-only
        // full permissions it can be run, and putting its folder first on PATH makes it the
        // xdg-open that is found.
        std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + savedPath);
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        ResultViewTest::TearDown();
    }
    // Polls until the log holds at least the given number of non-empty lines, rereading the whole
    // file each time. The log only grows, so a second call expects the earlier entries too. The
    // lines read so far are returned even if the wait runs out.
    QStringList opened(int lines) {
        QStringList found;
        waitFor([&] {
            QFile file(QString::fromStdString(log.string()));
            found.clear();
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    if (!line.isEmpty()) found << QString::fromUtf8(line);
            return found.size() >= lines;
        });
        return found;
    }
};

TEST_F(WorkspaceTest, ShowInFolderOpensTheFolderHoldingTheFileAndShowOutputFolderTheOutputFolder) {
    // The file name holds "&" and "<b>". The row button's object name and accessible name keep it
    // literally.
    const auto written = out / "Converted & <b>x.xlsx";
    AppModel& m = readyConvert();
    show(m);
    finishWith(m, [&](const RunControl&) {
        OperationReport report("Convert");
        report.outputs.push_back({written, "1 sheet"});
        return report;
    });
    auto* show = find<QPushButton>("result.file.Converted & <b>x.xlsx");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), "Show in Folder");
    EXPECT_EQ(show->accessibleName(), "Show Converted & <b>x.xlsx in Folder");
    QTest::mouseClick(show, Qt::LeftButton);
    // Both buttons must open the folder as a file URL. For the row button that means the folder
    // holding the file, not the file itself.
    const QString folder = QUrl::fromLocalFile(QString::fromStdString(out.string())).toString();
    EXPECT_EQ(opened(1), (QStringList{folder}));
    QTest::mouseClick(find<QPushButton>("result.revealAll"), Qt::LeftButton);
    EXPECT_EQ(opened(2), (QStringList{folder, folder}));
}

TEST(WorkspaceOnX, ShowInFolderStartsXdgOpenOnADesktopPlatform) {
    // The child run on X reaches this test again and skips it, so only the first run starts
    // xvfb-run.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "this is the run on X";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run is needed (Debian packages xvfb and xauth)";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A search for a free display of its own: -a alone starts at :99 for every caller, and a
    // script may be starting a server at the same moment. -n goes first, so the search starts there.
    child.start(xvfbRun, {QStringLiteral("-n"), QString::number(1000 + QCoreApplication::applicationPid() % 800), QStringLiteral("-a"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=WorkspaceTest.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The child must report exactly one passed test and no skip. A skip would mean the
    // WorkspaceTest there never reached xdg-open.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

} // namespace
} // namespace Corvalen::Testing
