// The window at the desktop's font and at one half larger: every text style follows the font the
// platform gives, the sidebar shows its longest item whole, and the file list shows whole rows
// without scrolling sideways.
#include "WindowTestSupport.h"

#include "interface/Style.h"
#include "interface/screen/CorvalenApp.h"
#include "interface/screen/ElidedLine.h"
#include "interface/shell/AboutPanel.h"
#include "interface/shell/SettingsView.h"
#include "interface/window/ContentView.h"

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>

#include <cmath>
#include <string>

namespace Corvalen::Testing {
namespace {

// The desktop's font while it lives: GNOME's 11 points, times `factor`; the platform's own font
// comes back afterwards.
class DesktopFont {
public:
    explicit DesktopFont(double factor) : saved_(QApplication::font()) {
        QFont font = saved_;
        font.setPointSizeF(11 * factor);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(saved_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont saved_;
};

// The desktop's font as given, and one half larger: the names end the screenshots' names.
struct DesktopFontCase {
    double factor;
    const char* name;
};
constexpr DesktopFontCase desktopFonts[] = {{1.0, "default-font"}, {1.5, "large-font"}};

int pixels(const QFont& font) { return QFontInfo(font).pixelSize(); }

constexpr TextStyle allStyles[] = {TextStyle::largeTitle, TextStyle::title2,      TextStyle::headline,
                                   TextStyle::body,       TextStyle::callout,     TextStyle::subheadline,
                                   TextStyle::footnote,   TextStyle::caption};
constexpr TextStyle smallPrint[] = {TextStyle::callout, TextStyle::subheadline, TextStyle::footnote,
                                    TextStyle::caption};

TEST(TextStyles, FollowTheDesktopFontAndSmallPrintIsAtMostAStepSmaller) {
    std::map<TextStyle, int> normal;
    {
        DesktopFont desktop(1.0);
        for (TextStyle style : allStyles) normal[style] = pixels(textFont(style));
        EXPECT_EQ(normal[TextStyle::body], pixels(QApplication::font()));
    }
    DesktopFont large(1.5);
    EXPECT_EQ(pixels(textFont(TextStyle::body)), pixels(QApplication::font()));
    for (TextStyle style : allStyles) {
        SCOPED_TRACE(int(style));
        EXPECT_NEAR(pixels(textFont(style)), 1.5 * normal[style], 1.5);
    }
    const int body = pixels(textFont(TextStyle::body));
    for (TextStyle style : smallPrint) {
        SCOPED_TRACE(int(style));
        EXPECT_LE(pixels(textFont(style)), body);
        EXPECT_GE(pixels(textFont(style)), 0.8 * body);
    }
    EXPECT_GT(pixels(textFont(TextStyle::title2)), body);
    EXPECT_TRUE(textFont(TextStyle::headline).bold());

    // A desktop that gives its font in pixels.
    QFont inPixels = QApplication::font();
    inPixels.setPixelSize(20);
    QApplication::setFont(inPixels);
    EXPECT_EQ(pixels(textFont(TextStyle::body)), 20);
    EXPECT_EQ(pixels(textFont(TextStyle::caption)), 17);
}

TEST(TextStyles, ATextColumnOfNCharactersHoldsNCharactersAtEveryFont) {
    int fractional = 0;
    for (double factor : {1.0, 1.1, 1.25, 1.5, 1.75}) {
        DesktopFont desktop(factor);
        const double character = QFontMetricsF(textFont(TextStyle::body)).averageCharWidth();
        for (int n : {1, 3, 7, 52, 65, 72, 80}) {
            SCOPED_TRACE(std::to_string(factor) + " times the font, " + std::to_string(n) + " characters");
            const double needed = character * n;
            if (needed != std::floor(needed)) ++fractional;
            // Rounded up: a part of a character is a whole pixel more, and no more than that.
            EXPECT_GE(textColumnWidth(n), needed);
            EXPECT_LT(textColumnWidth(n), needed + 1);
        }
    }
    ASSERT_GT(fractional, 0) << "no font here has a fractional character width, so rounding went untried";
}

class DesktopFontTest : public WindowFixture {
protected:
    // The window's content with the real screens, onboarding done.
    std::unique_ptr<ContentView> window(AppModel& m, QSize size) {
        auto view = std::make_unique<ContentView>(m, CorvalenApp::Parts::standardContent());
        view->resize(size.expandedTo(view->minimumSizeHint()));
        view->show();
        pump(30);
        return view;
    }

    AppModel& onboarded() {
        defaults->setBool(AppModel::onboardedKey, true);
        return makeFiles();
    }

    // Every text the screen shows is drawn at least a step below the desktop's font.
    static void expectTextsGrowAlike(const QWidget& screen) {
        const int body = pixels(QApplication::font());
        for (const QWidget* text : screen.findChildren<QWidget*>()) {
            const bool isText = qobject_cast<const QLabel*>(text) || qobject_cast<const ElidedLine*>(text) ||
                                qobject_cast<const QAbstractButton*>(text);
            if (!isText || !text->isVisibleTo(&screen)) continue;
            EXPECT_GE(pixels(text->font()), 0.8 * body) << text->objectName().toStdString();
        }
    }

    static void expectSidebarWhole(const QWidget& view) {
        const QWidget* sidebar = child(view, "sidebar");
        ASSERT_TRUE(sidebar);
        for (const QPushButton* row : sidebar->findChildren<QPushButton*>()) {
            EXPECT_GE(row->width(), row->sizeHint().width()) << row->objectName().toStdString() << " is cut";
        }
    }
};

TEST_F(DesktopFontTest, TheHomeScreenAndAToolScreenWithThreeFilesGrowAlikeAndCutNothing) {
    for (const DesktopFontCase& c : desktopFonts) {
        SCOPED_TRACE(c.name);
        DesktopFont desktop(c.factor);
        AppModel& m = onboarded();
        auto view = window(m, QSize(1040, 700));
        expectSidebarWhole(*view);
        expectTextsGrowAlike(*view->screen());
        saveScreenshot(*view, QStringLiteral("window-home-") + c.name);

        addFiles(m, files({"Budget 2024.xlsx", "edr__Test.xlsx", "Regional Sales.xlsx"}));
        m.setOutputFolder(out);
        m.setSelection(Tool::findReplace);
        m.updateFind([](FindSettings& s) { s.find = "North"; });
        pump(30);
        expectSidebarWhole(*view);
        expectTextsGrowAlike(*view->screen());
        const auto* list = shownChild<QListView>(*view, "files.list");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->model()->rowCount(), 3);
        expectWholeRows(*list);
        saveScreenshot(*view, QStringLiteral("window-find-three-files-") + c.name);

        // No screen is wider than the window, so nothing is cut at its right edge.
        for (Tool tool : allTools) {
            m.setSelection(tool);
            pump(30);
            const auto* scroll = view->screen()->findChild<QScrollArea*>("tool.scroll");
            ASSERT_TRUE(scroll);
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << rawValue(tool);
        }
        view.reset();
        model.reset();
    }
}

TEST_F(DesktopFontTest, SettingsAndAboutGrowAlikeAndAboutsSmallPrintStaysBelowTheBody) {
    for (const DesktopFontCase& c : desktopFonts) {
        SCOPED_TRACE(c.name);
        DesktopFont desktop(c.factor);
        AppModel& m = onboarded();
        SettingsView settings(m, nullptr, [] {});
        settings.show();
        pump(30);
        expectTextsGrowAlike(settings);
        saveScreenshot(settings, QStringLiteral("settings-") + c.name);

        QWidget window;
        AboutPanel* about = showAboutPanel(&window);
        ASSERT_TRUE(about);
        pump(30);
        expectTextsGrowAlike(*about);
        const int body = pixels(QApplication::font());
        for (const char* name : {"about.credits", "about.maker", "about.link"}) {
            const auto* text = child<QWidget>(*about, name);
            ASSERT_TRUE(text) << name;
            EXPECT_LT(pixels(text->font()), body) << name;
        }
        // Nothing of the credits is cut: the panel is as high as its wrapped text needs.
        const auto* credits = child<QLabel>(*about, "about.credits");
        EXPECT_GE(credits->height(), credits->heightForWidth(credits->width()));
        saveScreenshot(*about, QStringLiteral("about-") + c.name);
        about->close();
        pump(30);
        model.reset();
    }
}

} // namespace
} // namespace Corvalen::Testing
