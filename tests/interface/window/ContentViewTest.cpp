// The main window's content: the detail column follows the selection, the interrupted-run notice
// stands above every screen, and each sheet is shown exactly while its model field says so.
#include "WindowTestSupport.h"

#include "interface/window/ContentView.h"
#include "interface/window/MainWindow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QSplitter>

namespace Corvalen::Testing {
namespace {

class ContentViewTest : public WindowFixture {
protected:
    int toolViewsBuilt = 0;

    // The stand-in parts, with the tool screens counted.
    ContentParts parts() {
        // The original builder is copied first, so the wrapper calls it rather than itself.
        ContentParts p = ContentParts::standIns();
        auto build = p.toolView;
        p.toolView = [this, build](AppModel& m, Tool tool, QWidget* parent) {
            ++toolViewsBuilt;
            return build(m, tool, parent);
        };
        return p;
    }

    AppModel& onboarded() {
        // The key is stored before the model is made, so the model starts without the
        // introduction. makeFiles without it starts with showOnboarding true.
        defaults->setBool(AppModel::onboardedKey, true);
        return makeFiles();
    }
};

TEST_F(ContentViewTest, TheDetailColumnShowsHomeOrAFreshScreenForEachOtherTool) {
    AppModel& m = onboarded();
    ContentView view(m, parts());
    // Sized so the detail column is wide enough for the card and banner checks and the screenshot.
    view.resize(1040, 700);
    view.show();
    ASSERT_TRUE(view.screen());
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("home"));

    click(child<QAbstractButton>(view, "home.card.split"));
    EXPECT_EQ(m.selection(), Tool::split);
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("tool.view"));
    EXPECT_EQ(toolViewsBuilt, 1);
    // QPointer turns null once the widget is deleted, which is how disposal of the discarded
    // screen is checked.
    QPointer<QWidget> splitScreen = view.screen();
    EXPECT_TRUE(shownChild<QPushButton>(view, "sidebar.split")->isChecked());

    // The same tool again keeps the screen; another tool discards it for a new one.
    m.setSelection(Tool::split);
    EXPECT_EQ(view.screen(), splitScreen.data());
    EXPECT_EQ(toolViewsBuilt, 1);
    click(child<QPushButton>(view, "sidebar.merge"));
    EXPECT_EQ(toolViewsBuilt, 2);
    EXPECT_NE(view.screen(), splitScreen.data());
    // The discarded screen is removed through deferred deletion. Delivering those events now lets
    // the QPointer observe it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splitScreen.isNull());

    click(child<QPushButton>(view, "sidebar.home"));
    EXPECT_EQ(view.screen()->objectName(), QStringLiteral("home"));
    saveScreenshot(view, QStringLiteral("content-home"), 1040);
}

TEST_F(ContentViewTest, TheInterruptedRunNoticeStandsAboveEveryScreenUntilDismissed) {
    AppModel& m = onboarded();
    ContentView view(m, parts());
    view.resize(1040, 700);
    view.show();
    auto* banner = child(view, "notice.interruptedRun");
    EXPECT_FALSE(shown(banner, view));

    const std::string notice(
        "Corvalen was closed while a run was going. The files that run had already written were removed, and its "
        "journal was cleaned up. Nothing else was changed; you can run the tool again. This sentence goes on long "
        "enough to need more than one line at the width of the window's detail column.");
    m.setInterruptedRunNotice(notice);
    EXPECT_TRUE(shown(banner, view));
    // Lets the layout settle so the label's wrapped height and position are final before
    // measuring.
    pump(50);
    auto* text = child<QLabel>(view, "notice.interruptedRun.text");
    EXPECT_EQ(text->text(), QString::fromStdString(notice));
    // Plain text, so markup-like characters in a notice are shown as written.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    // It wraps instead of being cut, and Dismiss stays at the trailing edge beside the first line.
    EXPECT_GT(text->height(), 2 * text->fontMetrics().height())
        << text->width() << "x" << text->height() << " banner " << banner->width() << "x" << banner->height();
    auto* dismiss = child<QPushButton>(view, "notice.interruptedRun.dismiss");
    // geometry().right() is x + width − 1, so the button ends 10 pixels inside the banner. For
    // example, a banner 800 wide puts it at 789.
    EXPECT_EQ(dismiss->geometry().right(), banner->width() - 1 - 10);
    EXPECT_EQ(dismiss->y(), text->y());
    // The banner's bottom is at or above the top of the screen below it.
    EXPECT_LT(banner->y() + banner->height(), view.screen()->y() + 1);
    saveScreenshot(view, QStringLiteral("content-interrupted-run"), 1040);

    // Switching tools keeps the notice, and the banner stays above the new screen.
    m.setSelection(Tool::clean);
    EXPECT_TRUE(shown(banner, view));
    EXPECT_LT(banner->y(), view.screen()->y());

    click(dismiss);
    EXPECT_EQ(m.interruptedRunNotice(), std::nullopt);
    EXPECT_FALSE(shown(banner, view));
    // Once dismissed, the notice stays hidden on the home screen as well.
    m.setSelection(std::nullopt);
    EXPECT_FALSE(shown(banner, view));
}

TEST_F(ContentViewTest, TheWindowAndTheSidebarKeepTheirLimits) {
    AppModel& m = onboarded();
    MainWindow window(m, parts());
    window.show();
    EXPECT_EQ(window.size(), QSize(1040, 700));
    // The shrink request is clamped to the window's minimum of at least 820 by 540.
    window.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), 820);
    EXPECT_GE(window.height(), 540);

    window.resize(1040, 700);
    QSplitter* split = window.content()->splitter();
    QWidget* sidebar = split->widget(0);
    // Dragging the handle far to either side stops at the column's limits.
    QSplitterHandle* handle = split->handle(1);
    // Each pair is a target x in splitter coordinates and the sidebar width expected. 40 stops at
    // the 180 minimum, 700 stops at the 240 maximum, and 210 lies within and is kept.
    for (const auto& [to, width] : {std::pair{40, 180}, std::pair{700, 240}, std::pair{210, 210}}) {
        const QPoint start = handle->rect().center();
        // The end point is shifted by the handle's own offset in the splitter, so the drag lands
        // the handle at x = to.
        const QPoint end(start.x() + to - handle->mapTo(split, start).x(), start.y());
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // Synthetic mouse events are sent straight to the handle, so no real pointer or window
            // focus is needed.
            QMouseEvent event(type, QPointF(at), QPointF(handle->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, end, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::NoButton);
        QCoreApplication::processEvents();
        // A one-pixel tolerance allows for the splitter's rounding.
        EXPECT_NEAR(sidebar->width(), width, 1) << to;
    }
    EXPECT_FALSE(split->childrenCollapsible());
}

TEST_F(ContentViewTest, EachSheetIsShownExactlyWhileItsFieldSaysSo) {
    AppModel& m = onboarded();
    ContentView view(m, parts());
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.onboardingSheet());

    // The Add Folder sheet: an empty list counts; none closes it; closing it writes none.
    m.setPendingFolders(std::vector<std::filesystem::path>{});
    ASSERT_TRUE(view.folderSheet());
    EXPECT_TRUE(view.folderSheet()->isVisible());
    QPointer<QDialog> folders = view.folderSheet();
    m.setPendingFolders(std::nullopt);
    EXPECT_FALSE(view.folderSheet());
    // The closed sheet may already be deleted, or only hidden. Either passes.
    EXPECT_TRUE(folders.isNull() || !folders->isVisible());
    m.setPendingFolders(std::vector<std::filesystem::path>{in});
    ASSERT_TRUE(view.folderSheet());
    // Rejecting the dialog writes nullopt back to the model, not an empty list.
    view.folderSheet()->reject();
    EXPECT_EQ(m.pendingFolders(), std::nullopt);
    EXPECT_FALSE(view.folderSheet());

    // The help sheet: Done writes none; another tool gets its own sheet.
    m.setHelpTool(Tool::merge);
    ASSERT_TRUE(view.helpSheet());
    // Kept so the next sheet can be proved to be a different dialog.
    QPointer<QDialog> mergeHelp = view.helpSheet();
    m.setHelpTool(Tool::clean);
    ASSERT_TRUE(view.helpSheet());
    EXPECT_NE(view.helpSheet(), mergeHelp.data());
    click(child<QPushButton>(*view.helpSheet(), "help.done"));
    EXPECT_EQ(m.helpTool(), std::nullopt);
    EXPECT_FALSE(view.helpSheet());

    // The model closes every sheet before a quit.
    m.setHelpTool(Tool::split);
    m.setPendingFolders(std::vector<std::filesystem::path>{in});
    // Two open sheets make the model report that it is presenting.
    EXPECT_TRUE(m.isPresentingSheet());
    m.dismissSheets();
    EXPECT_FALSE(view.helpSheet());
    EXPECT_FALSE(view.folderSheet());
    EXPECT_FALSE(m.isPresentingSheet());
}

TEST_F(ContentViewTest, GetStartedRecordsTheIntroductionBeforeClosingIt) {
    AppModel& m = makeFiles();
    ASSERT_TRUE(m.showOnboarding());
    ContentView view(m, parts());
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.onboardingSheet() != nullptr; }));
    EXPECT_TRUE(view.onboardingSheet()->isVisible());

    std::optional<bool> storedWhenClosing;
    // Records the stored key at the moment showOnboarding changes. A true here proves the key was
    // written before the sheet closed.
    QObject::connect(&m, &AppModel::changed, &view, [&](AppModel::Field field) {
        if (field == AppModel::Field::showOnboarding) storedWhenClosing = defaults->boolValue(AppModel::onboardedKey);
    });
    click(child<QPushButton>(*view.onboardingSheet(), "onboarding.start"));
    EXPECT_EQ(storedWhenClosing, true);
    EXPECT_FALSE(m.showOnboarding());
    EXPECT_FALSE(view.onboardingSheet());
}

TEST_F(ContentViewTest, AnIntroductionClosedOtherwiseIsShownAgainNextTime) {
    AppModel& m = makeFiles();
    {
        ContentView view(m, parts());
        view.show();
        ASSERT_TRUE(waitFor([&] { return view.onboardingSheet() != nullptr; }));
        m.dismissSheets();
        EXPECT_FALSE(view.onboardingSheet());
        EXPECT_FALSE(defaults->boolValue(AppModel::onboardedKey));
    }
    // Destroying the model and making a new one over the same defaults acts as a second start. The
    // absent key brings the introduction back.
    model.reset();
    AppModel& again = makeFiles();
    EXPECT_TRUE(again.showOnboarding());
}

} // namespace
} // namespace Corvalen::Testing
