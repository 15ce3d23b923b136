// The help sheet of each tool, the introduction at first and later starts, the settings window's
// bindings and the About panel, in the main window over a real model.
#include "ViewTestSupport.h"

#include "interface/screen/AppLinks.h"
#include "interface/shell/AboutPanel.h"
#include "interface/shell/HelpContent.h"
#include "interface/shell/HelpLinks.h"
#include "interface/shell/HelpSheet.h"
#include "interface/shell/OnboardingView.h"
#include "interface/shell/OpenedFiles.h"
#include "interface/shell/SettingsView.h"
#include "interface/shell/ShellParts.h"
#include "interface/window/MainWindow.h"
#include "interface/window/WindowLooks.h"
#include "model/ToolPresentation.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>

namespace Corvalen::Testing {
namespace {

// Every label text below `root`, in layout order of creation.
QStringList labelTexts(const QWidget& root) {
    // Labels with empty text are skipped, so labels that only hold a picture or keep space add
    // nothing. The order is the order findChildren returns, and the help test compares it exactly,
    // so a reordered label fails that test.
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

// Replaces the shared help-link opener with a recorder, so clicking a link in a sheet or panel
// records the URL instead of opening it.
class ShellViewsTest : public ViewFixture {
protected:
    // Every URL handed to the opener, in click order. Tests compare it with a one-element vector,
    // so a second or stray open also fails.
    std::vector<QUrl> opened;
    // The opener that was in place before SetUp. TearDown puts it back so later tests get it
    // unchanged.
    HelpLinks::Opener savedOpener;

    void SetUp() override {
        ViewFixture::SetUp();
        // Cleared on both sides of each test. The forwarding test asserts the exact pending list,
        // so files queued by another test must not carry over.
        AppLinks::reset();
        savedOpener = HelpLinks::opener();
        // The recorder captures this. It must be replaced in TearDown, before the fixture goes
        // away, or a later call would reach a destroyed test object. Returning true reports the
        // open as done.
        HelpLinks::opener() = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
    }
    void TearDown() override {
        // The opener is restored before the base TearDown runs.
        HelpLinks::opener() = savedOpener;
        AppLinks::reset();
        ViewFixture::TearDown();
    }

    // An application over the model's fakes with the shell's parts.
    std::unique_ptr<CorvalenApp> application(UpdaterController& updates) {
        // app_ is null while the new application is being built and names it only once
        // construction returns. A previous application's pointer is never left in it during
        // construction.
        app_ = nullptr;
        // The model is made by a factory lambda, so the application builds its own AppModel over
        // the fixture's services() fakes.
        auto app = std::make_unique<CorvalenApp>([this] { return std::make_unique<AppModel>(services()); },
                                                 shellParts(updates, app_));
        app_ = app.get();
        // The caller owns the application. app_ does not own it, and it is overwritten by the next
        // application() call.
        return app;
    }
    CorvalenApp* app_ = nullptr;
};

TEST_F(ShellViewsTest, EachToolsHelpShowsItsOwnTextsInOrderThenTheGeneralNotes) {
    // Each tool gets a fresh sheet built directly, not through the model.
    for (Tool tool : allTools) {
        HelpSheet sheet(tool);
        const HelpContent content = HelpContent::forTool(tool);
        EXPECT_EQ(child<QLabel>(sheet, "help.title")->text(), toolTitleText(tool));
        // The expected order is title, intro, each section's title then text, the "Good to know"
        // heading, the note and the shared privacy text. For example, a tool with two sections
        // expects 2 + 4 + 3 = 9 labels.
        QStringList expected{toolTitleText(tool), content.intro};
        for (const auto& [title, text] : content.sections) expected << title << text;
        expected << QStringLiteral("Good to know") << content.note << helpPrivacyText();
        QStringList shown = labelTexts(sheet);
        // The tool's title is streamed into the failure message, so a failure names the tool.
        EXPECT_EQ(shown, expected) << toolTitleText(tool).toStdString();
        // Titles are unique within a tool.
        QStringList titles;
        for (const auto& section : content.sections) titles << section.first;
        // removeDuplicates shrinks the list when two sections share a title. For example, three
        // sections with one repeated title leave 2 entries, which differs from 3 and fails.
        titles.removeDuplicates();
        EXPECT_EQ(titles.size(), qsizetype(content.sections.size()));
        // No macOS wording is left in what the help shows.
        EXPECT_FALSE(shown.join(u' ').contains(QStringLiteral("Mac"))) << toolTitleText(tool).toStdString();
    }
    HelpSheet clean(Tool::clean);
    saveScreenshot(clean, QStringLiteral("help-clean"));
}

TEST_F(ShellViewsTest, TheHelpSheetOpensFromTheModelAndDoneOrReturnClosesIt) {
    // This updater has no defaults and ignores its messages. Only the shell's parts need it here.
    UpdaterController updates(nullptr, [](const QString&, const QString&) {});
    auto app = application(updates);
    AppModel& m = app->model();
    // Onboarding is turned off so that only the help sheet is presented.
    m.setShowOnboarding(false);
    MainWindow& window = app->mainWindow();
    window.show();
    // Setting the model field is the only step that opens the sheet. It appears only after events
    // are processed, hence the pump.
    m.setHelpTool(Tool::findReplace);
    ASSERT_TRUE(pumpUntil([&] { return window.content()->helpSheet() != nullptr; }));
    auto* sheet = qobject_cast<HelpSheet*>(window.content()->helpSheet());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tool(), Tool::findReplace);

    // The link leaves the sheet open.
    child<QPushButton>(*sheet, "help.online")->click();
    // One click records the help URL exactly once.
    EXPECT_EQ(opened, std::vector<QUrl>{HelpLinks::helpURL()});
    EXPECT_TRUE(sheet->isVisible());
    // Asserted because the focus check that follows needs an active window.
    ASSERT_TRUE(shownActive(*sheet->window()));
    EXPECT_TRUE(showsTheKeyboardFocus(*child<QPushButton>(*sheet, "help.online"))) << "the link takes Tab unseen";

    // Return on the sheet closes it by clearing the model's help tool.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return !m.helpTool(); }));

    // A second round with another tool tests the Done button. The sheet is looked up again because
    // the first one was closed.
    m.setHelpTool(Tool::merge);
    ASSERT_TRUE(pumpUntil([&] { return window.content()->helpSheet() != nullptr; }));
    child<QPushButton>(*window.content()->helpSheet(), "help.done")->click();
    EXPECT_TRUE(pumpUntil([&] { return !m.helpTool(); }));
}

TEST_F(ShellViewsTest, TheIntroductionShowsUntilGetStartedIsPressedOnce) {
    // The three blocks share the fixture's defaults, so each block is a later start of the same
    // installation.
    UpdaterController updates(nullptr, [](const QString&, const QString&) {});
    {
        // First start: no key, the introduction shows. Closed another way, the key stays unset.
        auto app = application(updates);
        app->mainWindow().show();
        ASSERT_TRUE(pumpUntil([&] { return app->mainWindow().content()->onboardingSheet() != nullptr; }));
        auto* intro = qobject_cast<OnboardingView*>(app->mainWindow().content()->onboardingSheet());
        ASSERT_TRUE(intro);
        saveScreenshot(*intro, QStringLiteral("onboarding"));
        EXPECT_EQ(child<QLabel>(*intro, "onboarding.title")->text(), QStringLiteral("Welcome to Corvalen"));
        const QWidget* privateRow = child<QWidget>(*intro, "onboarding.row.private");
        ASSERT_TRUE(privateRow);
        EXPECT_EQ(privateRow->accessibleName(), QStringLiteral("Private"));
        // This build never goes online: every privacy line says so.
        EXPECT_EQ(privateRow->accessibleDescription().toStdString(), privacyNote());
        EXPECT_TRUE(helpPrivacyText().contains(QStringLiteral("never goes online")));
        // Dismissing closes the introduction without Get Started, so the onboarded key must stay
        // absent.
        app->model().dismissSheets();
        EXPECT_TRUE(pumpUntil([&] { return app->mainWindow().content()->onboardingSheet() == nullptr; }));
        EXPECT_FALSE(defaults->contains(AppModel::onboardedKey));
    }
    {
        // A key stored as false counts as not onboarded; Return presses Get Started.
        defaults->setBool(AppModel::onboardedKey, false);
        auto app = application(updates);
        app->mainWindow().show();
        ASSERT_TRUE(pumpUntil([&] { return app->mainWindow().content()->onboardingSheet() != nullptr; }));
        QTest::keyClick(app->mainWindow().content()->onboardingSheet(), Qt::Key_Return);
        EXPECT_TRUE(pumpUntil([&] { return !app->model().showOnboarding(); }));
        // The key is now true, and the third block relies on it.
        EXPECT_TRUE(defaults->boolValue(AppModel::onboardedKey));
    }
    {
        // Later start: no introduction.
        auto app = application(updates);
        app->mainWindow().show();
        // Absence cannot be awaited, so two rounds of event processing give any posted request to
        // show the introduction a chance to run before the check.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(app->model().showOnboarding());
        EXPECT_EQ(app->mainWindow().content()->onboardingSheet(), nullptr);
    }
}

TEST_F(ShellViewsTest, TheFolderSwitchesReadTrueWhenAbsentAndWriteAtOnce) {
    AppModel& m = make();
    // No updater and a no-op check-now callback are enough for the folder switches.
    SettingsView view(m, nullptr, [] {});
    ASSERT_EQ(view.count(), 2);
    EXPECT_EQ(view.tabText(0), QStringLiteral("General"));
    EXPECT_EQ(view.tabText(1), QStringLiteral("Folders"));
    struct Switch {
        const char* id;
        QString key;
        const char* title;
    };
    const std::vector<Switch> switches = {
        {"settings.recursive", FolderFilter::recursiveKey, "Include subfolders"},
        {"settings.workbooks", FolderFilter::workbooksKey, "Pick up workbooks (.xlsx, .xlsm)"},
        {"settings.delimited", FolderFilter::delimitedKey, "Pick up CSV, TSV and text files"},
        {"settings.hidden", FolderFilter::skipHiddenKey, "Skip hidden files and folders"},
    };
    // The Folders tab is selected before the view is shown, so the screenshot captures it.
    view.setCurrentIndex(1);
    view.show();
    saveScreenshot(view, QStringLiteral("settings-folders"));
    for (const Switch& s : switches) {
        auto* box = child<QCheckBox>(view, QString::fromLatin1(s.id));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QString::fromUtf8(s.title));
        // All four keys are absent here, so each switch reads as checked.
        EXPECT_TRUE(box->isChecked()) << s.id;
        EXPECT_FALSE(defaults->contains(s.key)) << "showing the window writes nothing";
        // A single click writes false at once, with no apply step.
        box->click();
        EXPECT_TRUE(defaults->contains(s.key));
        EXPECT_FALSE(defaults->boolValue(s.key)) << s.id;
    }
    // The folder walk reads what the window wrote.
    const FolderFilter saved = FolderFilter::saved(*defaults);
    EXPECT_FALSE(saved.recursive || saved.xlsx || saved.delimited || saved.skipHidden);
    // A new window shows what is stored.
    SettingsView again(m, nullptr, [] {});
    for (const Switch& s : switches) EXPECT_FALSE(child<QCheckBox>(again, QString::fromLatin1(s.id))->isChecked());
}

TEST_F(ShellViewsTest, TheGeneralTabDrivesTheUpdaterAndTheIntroduction) {
    AppModel& m = make();
    m.setShowOnboarding(false);
    std::vector<QString> told;
    // This updater stores its settings in the fixture's defaults and records each message text it
    // reports.
    UpdaterController updates(defaults, [&](const QString&, const QString& text) { told.push_back(text); });
    // The check-now callback forwards to the controller, so the button's result arrives in told.
    SettingsView view(m, updates.updater(), [&] { updates.checkForUpdates(); });
    view.show();
    saveScreenshot(view, QStringLiteral("settings-general"));
    EXPECT_EQ(child<QLabel>(view, "settings.privacy")->text().toStdString(), privacyNote());
    auto* automatic = child<QCheckBox>(view, "settings.updates");
    ASSERT_TRUE(automatic);
    EXPECT_FALSE(automatic->isChecked());
    automatic->click();
    EXPECT_TRUE(updates.updater()->automaticallyChecks());
    EXPECT_TRUE(view.updates().automaticallyChecks());

    QPushButton* checkNow = nullptr;
    // Found by its text. If several buttons matched, the last one would win.
    for (auto* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Check Now")) checkNow = button;
    ASSERT_TRUE(checkNow);
    checkNow->click();
    // Exactly one message, the controller's unavailable text.
    EXPECT_EQ(told, std::vector<QString>{UpdaterController::unavailableText});

    int changes = 0;
    // Counts only showOnboarding changes, so other fields changing in the model do not disturb the
    // count.
    QObject::connect(&m, &AppModel::changed, [&](AppModel::Field f) { changes += f == AppModel::Field::showOnboarding; });
    child<QPushButton>(view, "settings.replayIntro")->click();
    EXPECT_TRUE(m.showOnboarding());
    // Replaying shows the introduction in the model only. The stored onboarded key is left as it
    // was.
    EXPECT_FALSE(defaults->contains(AppModel::onboardedKey)) << "the stored flag is not touched";
    child<QPushButton>(view, "settings.replayIntro")->click();
    EXPECT_EQ(changes, 1) << "asking again while it shows changes nothing";

    // With no updater the toggle starts off, also when the component's own setting is on.
    SettingsView none(m, nullptr, [] {});
    EXPECT_FALSE(child<QCheckBox>(none, "settings.updates")->isChecked());
}

TEST_F(ShellViewsTest, TheSettingsWindowIsMadeOnceForTheApplication) {
    UpdaterController updates(nullptr, [](const QString&, const QString&) {});
    auto app = application(updates);
    // The window already exists before anything shows it. Showing it must reuse that same widget.
    QWidget* first = app->settingsWindow();
    ASSERT_TRUE(qobject_cast<SettingsView*>(first));
    showSettingsWindow(*app);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(app->settingsWindow(), first);
}

TEST_F(ShellViewsTest, ForwardedFilesWaitForTheWindowThenArriveInOneCallInOrder) {
    UpdaterController updates(nullptr, [](const QString&, const QString&) {});
    auto app = application(updates);
    app->model().setShowOnboarding(false);
    const auto a = input("a.csv"), b = input("b.csv"), c = input("c.csv");
    MainWindow& window = app->mainWindow();
    // The window is not shown yet, so both forwarded lists queue in AppLinks and are concatenated
    // in arrival order a, b, c.
    takeForwardedFiles(&window, {a, b});
    takeForwardedFiles(&window, {c});
    EXPECT_EQ(AppLinks::pendingOpenURLs(), (std::vector<std::filesystem::path>{a, b, c}));
    EXPECT_TRUE(app->model().files().empty());
    window.show();
    // Showing the window delivers the whole queue to the model in the original order and empties
    // the queue.
    ASSERT_TRUE(pumpUntil([&] { return app->model().files().size() == 3; }));
    EXPECT_EQ(app->model().files(), (std::vector<std::filesystem::path>{a, b, c}));
    EXPECT_TRUE(AppLinks::pendingOpenURLs().empty());
    // Once shown, a forwarded list goes to the model at once.
    const auto d = input("d.csv");
    // After the window is shown, nothing is queued. The list goes straight to the model.
    takeForwardedFiles(&window, {d});
    EXPECT_TRUE(AppLinks::pendingOpenURLs().empty());
    ASSERT_TRUE(pumpUntil([&] { return app->model().files().size() == 4; }));
}

TEST_F(ShellViewsTest, TheAboutPanelNamesTheApplicationAndEndsWithTheMakersLink) {
    QWidget window;
    AboutPanel* panel = showAboutPanel(&window);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // A second call for the same parent returns the panel already made.
    EXPECT_EQ(showAboutPanel(&window), panel) << "one panel";
    EXPECT_EQ(child<QLabel>(*panel, "about.name")->text(), QStringLiteral("Corvalen"));
    const QString credits = child<QLabel>(*panel, "about.credits")->text();
    for (const char* word : {"merges", "splits", "compares", "cleans", "converts", "this computer"})
        EXPECT_TRUE(credits.contains(QLatin1String(word))) << word;
    const QString maker = child<QLabel>(*panel, "about.maker")->text();
    EXPECT_TRUE(maker.contains(QStringLiteral("not affiliated with Microsoft")));
    EXPECT_TRUE(maker.endsWith(u' '));
    // The version is the build's; the icon is the application's.
    EXPECT_EQ(child<QLabel>(*panel, "about.version")->text(), QStringLiteral("Version " CORVALEN_VERSION));
    EXPECT_FALSE(child<QLabel>(*panel, "about.icon")->pixmap().isNull());
    // The link is the last element of the panel's text, above the Close button.
    QLayout* column = panel->layout();
    // The last layout item must be the button row.
    EXPECT_EQ(column->itemAt(column->count() - 1)->widget(), child<QWidget>(*panel, "about.buttons"));
    QWidget* last = nullptr;
    // The scan walks back from the item just above the buttons and skips items without a widget.
    // For example, with a column of name, …, link, stretch, buttons, the scan skips the stretch
    // and stops at the link.
    for (int i = column->count() - 2; i >= 0 && !last; --i) last = column->itemAt(i)->widget();
    ASSERT_EQ(last, child<QPushButton>(*panel, "about.link"));
    // The cast is safe here because the ASSERT above confirmed last is the link button.
    static_cast<QPushButton*>(last)->click();
    EXPECT_EQ(opened, std::vector<QUrl>{HelpLinks::makerURL()});
    ASSERT_TRUE(shownActive(*panel));
    EXPECT_TRUE(showsTheKeyboardFocus(*last)) << "the link takes Tab unseen";
    saveScreenshot(*panel, QStringLiteral("about"));
    // Closed explicitly, because the panel belongs to the stack window and outlives the test body
    // otherwise.
    panel->close();
}

} // namespace
} // namespace Corvalen::Testing
