// The application entry: one model made on first use, the main window's size limits, the tool
// screen in the window, and the process-wide links with the files handed over before the window.
#include "ScreenTestSupport.h"

#include "interface/screen/AppLinks.h"
#include "interface/screen/CorvalenApp.h"
#include "interface/screen/ToolView.h"
#include "interface/window/MainWindow.h"

namespace Corvalen::Testing {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Clears the process-wide AppLinks state before and after each test, because its queue, handler
// and model links outlive any one app object.
class AppEntryTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        AppLinks::reset();
    }
    void TearDown() override {
        AppLinks::reset();
        ScreenFixture::TearDown();
    }
};

TEST_F(AppEntryTest, FilesHandedOverBeforeTheHandlerWaitAndArriveOnceInOrder) {
    std::vector<Paths> handled;
    // Draining with nothing queued and no handler set must do nothing.
    AppLinks::drainPendingURLs(); // nothing queued, no handler: nothing happens
    AppLinks::deliverOpenedURLs({"/a.xlsx", "/b.xlsx"});
    AppLinks::deliverOpenedURLs({"/c.csv"});
    // Without a handler, paths from separate deliveries collect in one queue, in the order they
    // arrived.
    EXPECT_EQ(AppLinks::pendingOpenURLs(), (Paths{"/a.xlsx", "/b.xlsx", "/c.csv"}));
    // The handler records each batch it receives; the queue must be emptied before the handler is
    // called with its contents.
    AppLinks::openURLHandler() = [&](Paths urls) {
        // The queue is empty before the handler runs.
        EXPECT_TRUE(AppLinks::pendingOpenURLs().empty());
        handled.push_back(std::move(urls));
    };
    AppLinks::drainPendingURLs();
    // The second drain finds the queue empty and does not call the handler, so the first batch
    // arrives once.
    AppLinks::drainPendingURLs();
    // Once a handler is set, a delivery goes straight to it as its own batch, without waiting for
    // a drain.
    AppLinks::deliverOpenedURLs({"/d.csv"});
    EXPECT_EQ(handled, (std::vector<Paths>{{"/a.xlsx", "/b.xlsx", "/c.csv"}, {"/d.csv"}}));
    EXPECT_TRUE(AppLinks::pendingOpenURLs().empty());
}

TEST_F(AppEntryTest, TheModelIsMadeOnceOnFirstUseAndConnectedWhenTheWindowIsShown) {
    int made = 0;
    // The factory counts its calls, so the test can tell when the model is made; constructing the
    // app must not call it.
    CorvalenApp app(
        [&] {
            ++made;
            return std::make_unique<AppModel>(services());
        },
        CorvalenApp::Parts{});
    EXPECT_EQ(made, 0);
    // A file delivered before any window exists has to wait in the queue.
    AppLinks::deliverOpenedURLs({in / "early.csv"});

    MainWindow& window = app.mainWindow();
    AppModel& model = app.model();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(&app.model(), &model);
    // The window opens at 1040 by 700 and cannot be made smaller than 820 by 540.
    EXPECT_EQ(window.width(), 1040);
    EXPECT_EQ(window.height(), 700);
    EXPECT_EQ(window.minimumSize(), QSize(820, 540));
    EXPECT_EQ(window.windowTitle(), "Corvalen");
    // Not connected before the content is shown: a quit finds no model, files wait.
    EXPECT_TRUE(AppLinks::quitModel().isNull());
    EXPECT_FALSE(AppLinks::openURLHandler());
    EXPECT_EQ(AppLinks::pendingOpenURLs().size(), 1u);

    // Showing the window links the model as both the delegate model and the quit model, installs
    // the open handler, and hands the waiting file to it.
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(AppLinks::delegateModel().data(), &model);
    EXPECT_EQ(AppLinks::quitModel().data(), &model);
    EXPECT_TRUE(AppLinks::openURLHandler());
    EXPECT_TRUE(AppLinks::pendingOpenURLs().empty());

    // Asking for 500 by 300 leaves the window at no less than its minimum size.
    window.resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), 820);
    EXPECT_GE(window.height(), 540);

    // Showing again changes nothing.
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(AppLinks::quitModel().data(), &model);
    EXPECT_EQ(made, 1);
}

TEST_F(AppEntryTest, TheWindowShowsTheToolScreenOfTheSelectedTool) {
    CorvalenApp app([&] { return std::make_unique<AppModel>(services()); }, CorvalenApp::Parts{});
    MainWindow& window = app.mainWindow();
    window.show();
    // With onboarding off and compare selected, the window must hold a ToolView for compare,
    // titled "Compare".
    app.model().setShowOnboarding(false);
    app.model().setSelection(Tool::compare);
    QCoreApplication::processEvents();
    auto* screen = window.findChild<ToolView*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tool(), Tool::compare);
    EXPECT_EQ(screen->objectName(), "tool.view");
    EXPECT_EQ(window.findChild<QLabel*>("tool.title")->text(), "Compare");
    saveScreenshot(window, "main-window-compare", 1040);
    app.model().setSelection(Tool::split);
    QCoreApplication::processEvents();
    // Without flushing the deferred deletes, the replaced screen could still be found next to the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old screen goes
    const auto screens = window.findChildren<ToolView*>();
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens.front()->tool(), Tool::split);
}

TEST_F(AppEntryTest, AModelGoneLeavesTheHandlerHarmless) {
    auto model = std::make_unique<AppModel>(services());
    // The link to the model is held weakly: once the model is destroyed, it reads as null.
    AppLinks::connectModel(*model);
    model.reset();
    EXPECT_TRUE(AppLinks::quitModel().isNull());
    AppLinks::deliverOpenedURLs({"/late.csv"}); // must not reach a deleted model
    // The late path is neither handled nor left in the queue.
    EXPECT_TRUE(AppLinks::pendingOpenURLs().empty());
}

} // namespace
} // namespace Corvalen::Testing
