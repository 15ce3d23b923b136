// Five thousand files in the list: adding them and scrolling through them never holds up the main
// thread for more than 100 ms of its own (a wait for a processor on a loaded machine not counted).
#include "WindowTestSupport.h"
#include "support/StallMeter.h"
#include "support/TimingChecks.h"

#include "interface/window/MainWindow.h"

#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <cstdio>

namespace Corvalen::Testing {
namespace {

class FileListLoadTest : public WindowFixture {};

TEST_F(FileListLoadTest, FiveThousandFilesNeverBlocksTheMainThread) {
    const auto folder = in / "many";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "book %04d.xlsx", i);
        std::ofstream(folder / name) << "x";
    }
    defaults->setBool(AppModel::onboardedKey, true);
    AppModel& m = makeFiles();
    MainWindow window(m);
    window.show();
    click(child<QPushButton>(window, "sidebar.merge"));
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    pump(50);

    StallMeter adding;
    m.addURLs({folder});
    ASSERT_TRUE(waitFor([&] { return !m.isScanning() && m.files().size() == 5000; }, 60000));
    ASSERT_TRUE(waitFor([&] { return allInspected(m); }, 120000));
    pump(50);
    adding.stop();

    QListView* list = shownChild<QListView>(window, "files.list");
    ASSERT_TRUE(list);
    // Whole rows, the rest scrolled, once the list has laid out its rows (it does so later, on a
    // timer, which a slow build may not have reached yet).
    ASSERT_TRUE(waitFor([&] { return list->indexAt(QPoint(5, 5)).isValid(); }));
    const QModelIndex lastShown = list->indexAt(QPoint(5, list->viewport()->height() - 1));
    EXPECT_EQ(list->visualRect(lastShown).bottom(), list->viewport()->height() - 1);
    EXPECT_EQ(labelText(window, "sidebar.fileCount"), QStringLiteral("5000 files ready"));
    StallMeter scrolling;
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; }));
    // Down in screenfuls, then one jump back to the top.
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->maximum() / 400)) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    pump(20);
    EXPECT_EQ(list->indexAt(list->viewport()->rect().bottomLeft() + QPoint(5, -5)).row(), 4999);
    bar->setValue(0);
    pump(20);
    scrolling.stop();
    saveScreenshot(window, QStringLiteral("window-five-thousand"), 1040);

    std::printf("longest stall: adding 5000 files %lld ms (%lld ms with the wait for a processor), scrolling %lld ms "
                "(%lld ms)\n",
                static_cast<long long>(adding.longestOwn()), static_cast<long long>(adding.longest()),
                static_cast<long long>(scrolling.longestOwn()), static_cast<long long>(scrolling.longest()));
    if (timingChecks) {
        EXPECT_LE(adding.longestOwn(), 100);
        EXPECT_LE(scrolling.longestOwn(), 100);
    }
}

} // namespace
} // namespace Corvalen::Testing
