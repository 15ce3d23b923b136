// A long real run through the tool screen: converting a CSV file of 1,000,000 rows with the real
// engine moves the run bar while the main thread stays free, and Cancel leaves the output folder
// as it was.
#include "ScreenTestSupport.h"
#include "support/StallMeter.h"
#include "support/TimingChecks.h"

#include "interface/screen/ElidedLine.h"
#include "interface/screen/ToolView.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <fstream>
#include <set>

namespace Corvalen::Testing {
namespace {

// Rows of a CSV file: an id, a name, an amount and a date.
void writeRows(const std::filesystem::path& path, int first, int count) {
    std::ofstream file(path);
    file << "id,name,amount,date\n";
    char line[96];
    for (int i = first; i < first + count; ++i) {
        const int n = std::snprintf(line, sizeof line, "%d,Name %d,%d.%02d,2024-%02d-%02d\n", i, i % 977, i % 10007,
                                    i % 100, 1 + i % 12, 1 + i % 28);
        file.write(line, n);
    }
}

class LongRunTest : public ScreenFixture {
protected:
    AppModel& realModel(const std::vector<std::filesystem::path>& files) {
        ModelServices s = services();
        s.engine = engineCalls();
        model = std::make_unique<AppModel>(s);
        model->setFiles(files);
        model->setSelection(Tool::convert);
        model->setOutputFolder(out);
        EXPECT_TRUE(waitFor([&] { return !model->runBlocker(); })) << model->runBlocker().value_or("");
        return *model;
    }

    // 1,000,000 rows in ten files: the engine reports its progress file by file.
    std::vector<std::filesystem::path> tenFiles() {
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < 10; ++i) {
            files.push_back(in / ("part" + std::to_string(i) + ".csv"));
            writeRows(files.back(), 1 + i * 100'000, 100'000);
        }
        return files;
    }

    std::vector<std::filesystem::path> outputFolderEntries() const {
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(out)) entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    void showScreen(ToolView& screen) {
        screen.resize(1000, 700);
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    }
};

TEST_F(LongRunTest, ProgressMovesTheRunBarAndNeverBlocksTheMainThread) {
    AppModel& m = realModel(tenFiles());
    ToolView screen(m, Tool::convert, ToolScreenParts{});
    showScreen(screen);
    auto* bar = screen.findChild<QProgressBar*>("run.progress");
    auto* text = screen.findChild<ElidedLine*>("run.progressText");

    std::set<int> values;
    std::set<QString> texts;
    StallMeter meter;
    // Besides sampling, each text is taken when the model publishes it: the run bar has drawn it by
    // then, and a short-lived one ("Starting…") is not missed between two samples.
    QObject::connect(&m, &AppModel::changed, &screen, [&](AppModel::Field field) {
        if (field == AppModel::Field::progressText && text->isVisible()) texts.insert(text->text());
    });
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::keyClick(&screen, Qt::Key_R, Qt::ControlModifier); // Ctrl+R, which presses Run after a short flash
    ASSERT_TRUE(waitFor([&] { return m.isRunning(); }, 2000));
    while (m.isRunning() && elapsed.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (bar->isVisible()) values.insert(bar->value());
        if (text->isVisible()) texts.insert(text->text());
    }
    const qint64 stall = meter.longestOwn();
    std::printf("[ stall    ] 1,000,000 rows in 10 CSV files to XLSX: %lld ms, longest main-thread stall %lld ms "
                "(%lld ms with the wait for a processor), %zu progress values, %zu progress texts shown\n",
                static_cast<long long>(elapsed.elapsed()), static_cast<long long>(stall),
                static_cast<long long>(meter.longest()), values.size(), texts.size());
    ASSERT_FALSE(m.isRunning());
    ASSERT_TRUE(m.report()) << m.errorText().value_or("");
    if (timingChecks) { EXPECT_LE(stall, 100); }
    EXPECT_GE(values.size(), 3u); // the bar moved on its way, not only at the start and the end
    EXPECT_GE(texts.size(), 3u);  // beyond "Starting…"
    EXPECT_TRUE(texts.contains("Starting\u2026"));
    EXPECT_EQ(outputFolderEntries().size(), 10u);
    QCoreApplication::processEvents();
    EXPECT_NE(screen.findChild<QWidget*>("result.file.part9.xlsx"), nullptr);
}

TEST_F(LongRunTest, CancelLeavesNothingInTheOutputFolderAndNeverBlocksTheMainThread) {
    const auto big = in / "big.csv";
    writeRows(big, 1, 1'000'000);
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files;
        std::function<bool(AppModel&)> cancelWhen;
    };
    QElapsedTimer started;
    const Case cases[] = {
        // Files already finished are removed again.
        {"after three of ten files", tenFiles(), [](AppModel& m) { return m.progress() >= 0.3; }},
        // One file of 1,000,000 rows, stopped in its middle.
        {"inside one big file", {big}, [&](AppModel&) { return started.elapsed() >= 300; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = realModel(c.files);
        ToolView screen(m, Tool::convert, ToolScreenParts{});
        showScreen(screen);
        StallMeter meter;
        started.start();
        screen.findChild<QPushButton*>("run.button")->click();
        ASSERT_TRUE(waitFor([&] { return c.cancelWhen(m) || !m.isRunning(); }, 60'000));
        ASSERT_TRUE(m.isRunning()) << "the run ended before it could be cancelled";
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        QTest::keyClick(&screen, Qt::Key_Period, Qt::ControlModifier); // Ctrl+.
        ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }, 30'000));
        std::printf("[ cancel   ] %s: stopped %lld ms after Cancel at %.0f%%, longest main-thread stall %lld ms "
                    "(%lld ms with the wait for a processor)\n",
                    c.name, static_cast<long long>(sinceCancel.elapsed()), m.progress() * 100,
                    static_cast<long long>(meter.longestOwn()), static_cast<long long>(meter.longest()));
        EXPECT_TRUE(m.wasCancelled());
        EXPECT_FALSE(m.report());
        EXPECT_TRUE(outputFolderEntries().empty()) << outputFolderEntries().front();
        if (timingChecks) { EXPECT_LE(meter.longestOwn(), 100); }
        QCoreApplication::processEvents();
        auto* cancelled = screen.findChild<QLabel*>("result.cancelled");
        ASSERT_NE(cancelled, nullptr);
        EXPECT_TRUE(cancelled->isVisible());
        model.reset();
    }
}

} // namespace
} // namespace Corvalen::Testing
