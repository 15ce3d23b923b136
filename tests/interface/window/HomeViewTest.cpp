// The home screen: its headline and notes follow the model, drops anywhere on it reach the model,
// the buttons open the panels and the cards select their tool.
#include "WindowTestSupport.h"

#include "interface/window/HomeView.h"
#include "interface/window/ToolCard.h"
#include "model/ToolPresentation.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QWindow>

namespace Corvalen::Testing {
namespace {

class HomeViewTest : public WindowFixture {};

const QString invitation = QStringLiteral("Drop Excel files, CSV files or folders here");

TEST_F(HomeViewTest, HeadlineAndNotesFollowTheReadyCount) {
    AppModel& m = makeFiles();
    HomeView home(m);
    home.resize(800, 700);
    home.show();
    auto* unusable = child<QLabel>(home, "home.unusable");
    auto* notice = child<QLabel>(home, "home.notice");

    EXPECT_EQ(labelText(home, "home.headline"), invitation);
    EXPECT_FALSE(shown(notice, home));
    EXPECT_FALSE(shown(unusable, home));
    EXPECT_TRUE(shown(child<QPushButton>(home, "home.addFiles"), home));
    EXPECT_TRUE(shown(child<QPushButton>(home, "home.addFolder"), home));

    struct Case {
        std::initializer_list<std::string> names;
        QString headline;
        QString note; // empty: no note
    };
    const QString tail = QStringLiteral(" of the files added can't be used by any tool (old .xls, damaged or password "
                                        "protected). Open the file list in a tool to see why.");
    for (const Case& c : {Case{{"a.xlsx", "bad.xlsx"}, "1 file ready. Pick a tool below.", "1" + tail},
                          Case{{"bad.xlsx", "old.xls"}, invitation, "2" + tail},
                          Case{{"a.xlsx", "b.csv", "c.txt"}, "3 files ready. Pick a tool below.", ""}}) {
        m.clearFiles();
        addFiles(m, files(c.names));
        EXPECT_EQ(labelText(home, "home.headline"), c.headline);
        EXPECT_EQ(shown(unusable, home), !c.note.isEmpty());
        if (!c.note.isEmpty()) { EXPECT_EQ(unusable->text(), c.note); }
        EXPECT_EQ(unusable->property("tone").toString(), QStringLiteral("orange"));
    }
    saveScreenshot(home, QStringLiteral("home-three-ready"), 800);

    // A notice the model sets while the list is empty shows under the invitation.
    m.clearFiles();
    m.setAddNotice("Nothing was added: the folder holds no workbooks.");
    EXPECT_EQ(labelText(home, "home.headline"), invitation);
    EXPECT_TRUE(shown(notice, home));
    EXPECT_EQ(notice->text(), QStringLiteral("Nothing was added: the folder holds no workbooks."));
    m.setAddNotice(std::nullopt);
    EXPECT_FALSE(shown(notice, home));
}

// Drops arrive as the window system delivers them: to the window, over a child that does not take
// drops itself, so the home screen must receive them wherever they land.
void dropOnWindow(QWidget& top, QWidget& over, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPointF at = over.mapTo(&top, over.rect().center());
    QWindow* window = top.windowHandle();
    ASSERT_TRUE(window);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

TEST_F(HomeViewTest, DropsOnAnyPartReachTheModel) {
    AppModel& m = makeFiles();
    HomeView home(m);
    home.resize(800, 900);
    home.show();
    ASSERT_TRUE(waitFor([&] { return home.windowHandle() && home.windowHandle()->isExposed(); }));

    const auto made = files({"a.xlsx", "b.csv"});
    std::filesystem::create_directories(in / "folder");
    std::ofstream(in / "folder" / "c.xlsx") << "x";
    std::ofstream(in / "folder" / "notes.pdf") << "x";

    struct Case {
        const char* over;
        std::vector<std::filesystem::path> drop;
        std::vector<std::filesystem::path> expected;
    };
    for (const Case& c : {Case{"home.drop", {made[0]}, {made[0]}},
                          Case{"home.card.compare", {made[1], in / "folder"}, {made[0], made[1], in / "folder" / "c.xlsx"}},
                          Case{"home.footnote", {in / "folder" / "notes.pdf"}, {made[0], made[1], in / "folder" / "c.xlsx"}}}) {
        QWidget* target = child(home, QString::fromLatin1(c.over));
        ASSERT_TRUE(target);
        QList<QUrl> urls;
        for (const auto& path : c.drop) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
        // A web address in the same drop is not a file and is left out.
        urls << QUrl(QStringLiteral("https://example.com/report.xlsx"));
        dropOnWindow(home, *target, urls);
        ASSERT_TRUE(waitFor([&] { return !m.isScanning(); }));
        auto got = m.files();
        auto want = c.expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.over;
    }
}

TEST_F(HomeViewTest, ThePrivacyLineSaysWhatThisBuildDoes) {
    AppModel& m = makeFiles();
    HomeView home(m);
    // This build never goes online, not even for updates; the tool screens say the same.
    EXPECT_EQ(labelText(home, "home.footnote"),
              QStringLiteral("Your files never leave this computer. Corvalen never goes online."));
    EXPECT_EQ(labelText(home, "home.footnote").toStdString(), privacyNote());
}

TEST_F(HomeViewTest, ButtonsOpenThePanelsAndCardsSelectTheirTool) {
    AppModel& m = makeFiles();
    HomeView home(m);
    home.resize(800, 900);
    home.show();

    filesAnswer = files({"chosen.xlsx"});
    click(child<QPushButton>(home, "home.addFiles"));
    ASSERT_TRUE(waitFor([&] { return !m.isScanning() && m.files().size() == 1; }));
    EXPECT_EQ(m.files().front().filename(), "chosen.xlsx");

    foldersAnswer = std::vector<std::filesystem::path>{in};
    click(child<QPushButton>(home, "home.addFolder"));
    ASSERT_TRUE(m.pendingFolders());
    EXPECT_EQ(*m.pendingFolders(), std::vector<std::filesystem::path>{in});

    // Three rows of two in the tool order, each card at least 112 points high, never cut.
    for (std::size_t i = 0; i < allTools.size(); ++i) {
        auto* card = child<ToolCard>(home, QStringLiteral("home.card.") + QString::fromLatin1(rawValue(allTools[i]).data()));
        ASSERT_TRUE(card);
        EXPECT_GE(card->height(), 112);
        auto* description = child<QLabel>(*card, card->objectName() + ".description");
        EXPECT_TRUE(description->wordWrap());
        EXPECT_GE(card->height(), description->geometry().bottom());
        // The sentence takes the card's width and every line it needs.
        EXPECT_EQ(description->width(), card->width() - 28);
        EXPECT_GE(description->height(), description->heightForWidth(description->width()));
        if (i % 2 == 1) {
            auto* left = child<ToolCard>(home, QStringLiteral("home.card.") + QString::fromLatin1(rawValue(allTools[i - 1]).data()));
            EXPECT_EQ(left->y(), card->y());
            EXPECT_LT(left->x(), card->x());
        } else if (i > 0) {
            auto* above = child<ToolCard>(home, QStringLiteral("home.card.") + QString::fromLatin1(rawValue(allTools[i - 2]).data()));
            EXPECT_GT(card->y(), above->y());
        }
        click(card);
        EXPECT_EQ(m.selection(), allTools[i]);
    }
    saveScreenshot(home, QStringLiteral("home-empty"), 800);
}

} // namespace
} // namespace Corvalen::Testing
