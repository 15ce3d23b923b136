// The application's own windows take their size from their content at the desktop's font: at the
// default font, at a 14-point font and at one and a half times (what QT_FONT_DPI=144 does to a font
// given in points) no text in them is cut, and they grow with the font.
#include "ViewTestSupport.h"

#include "interface/shell/AboutPanel.h"
#include "interface/shell/HelpSheet.h"
#include "interface/shell/OnboardingView.h"
#include "interface/shell/SettingsView.h"
#include "interface/window/FolderSheet.h"
#include "interface/window/WindowLooks.h"
#include "model/ToolPresentation.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>

namespace Corvalen::Testing {
namespace {

// What a widget shows, for messages.
QString shownName(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text().left(40);
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(&widget)) return box->title();
    return widget.objectName();
}

// The texts of the window that are not shown whole: a line narrower or lower than its text, a
// wrapped text lower than its lines, or a text that reaches past the window's edge (or, in a
// scrolling area, past the area's sides).
std::string cutTexts(QWidget& window) {
    QStringList cut;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window)) continue;
        const auto* label = qobject_cast<QLabel*>(widget);
        const bool text = (label && (!label->text().isEmpty() || !label->pixmap().isNull())) ||
                          qobject_cast<QAbstractButton*>(widget) || qobject_cast<QGroupBox*>(widget);
        if (!text) continue;
        QSize needed = widget->sizeHint().expandedTo(widget->minimumSizeHint());
        // Wrapped text: its lines at the width it has.
        if (widget->hasHeightForWidth())
            needed = QSize(widget->minimumSizeHint().width(), widget->heightForWidth(widget->width()));
        if (widget->width() < needed.width() || widget->height() < needed.height())
            cut << QStringLiteral("\"%1\" is %2x%3 of %4x%5")
                       .arg(shownName(*widget))
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(needed.width())
                       .arg(needed.height());
        // The part of the window that shows the widget: a scrolling area shows its width only.
        QWidget* frame = &window;
        for (QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) frame = scroll->viewport();
        const QRect place(widget->mapTo(frame, QPoint(0, 0)), widget->size());
        const bool inside = frame == &window ? frame->rect().contains(place)
                                             : place.left() >= 0 && place.right() <= frame->rect().right();
        if (!inside) cut << QStringLiteral("\"%1\" reaches past its window's edge").arg(shownName(*widget));
    }
    return cut.join(QStringLiteral("; ")).toStdString();
}

// Shows the window at its own size and lays it out as the screen would.
void showLaidOut(QWidget& window) {
    window.show();
    if (window.layout()) window.layout()->activate();
    pump(20);
}

struct FontCase {
    const char* name;
    std::function<QFont(QFont)> font;
};

const std::vector<FontCase>& fontCases() {
    static const std::vector<FontCase> cases = {
        {"default", [](QFont font) { return font; }},
        {"14pt",
         [](QFont font) {
             font.setPointSizeF(14);
             return font;
         }},
        {"1.5x",
         [](QFont font) {
             if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.5);
             else font.setPixelSize(font.pixelSize() * 3 / 2);
             return font;
         }},
    };
    return cases;
}

class WindowSizesTest : public ViewFixture {
protected:
    QFont desktopFont = QApplication::font();

    void TearDown() override {
        QApplication::setFont(desktopFont);
        ViewFixture::TearDown();
    }

    // Runs `check` once for each desktop font, the windows made inside it after the font is set;
    // `check` answers the width its window took, which must grow with the font.
    void atEachFont(const std::function<int(const FontCase&)>& check) {
        int defaultWidth = 0;
        for (const FontCase& c : fontCases()) {
            SCOPED_TRACE(c.name);
            QApplication::setFont(c.font(desktopFont));
            const int width = check(c);
            if (!defaultWidth) defaultWidth = width;
            else EXPECT_GT(width, defaultWidth) << "the window does not grow with the font";
        }
        QApplication::setFont(desktopFont);
    }
    static QString shot(const char* window, const FontCase& c) {
        return QStringLiteral("%1-font-%2").arg(QLatin1String(window), QLatin1String(c.name));
    }
};

TEST_F(WindowSizesTest, TheIntroductionShowsItsHeadingAndEveryTextWholeAtEachFont) {
    atEachFont([&](const FontCase& c) {
        OnboardingView intro([] {});
        showLaidOut(intro);
        saveScreenshot(intro, shot("onboarding", c));
        EXPECT_EQ(cutTexts(intro), "");
        const auto* title = child<QLabel>(intro, "onboarding.title");
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << "the heading is cut";
        return intro.width();
    });
}

TEST_F(WindowSizesTest, SettingsShowsEachTabWholeAtEachFont) {
    atEachFont([&](const FontCase& c) {
        AppModel& m = make();
        SettingsView settings(m, nullptr, [] {});
        for (int tab = 0; tab < settings.count(); ++tab) {
            SCOPED_TRACE(tab);
            settings.setCurrentIndex(tab);
            showLaidOut(settings);
            saveScreenshot(settings, shot(tab == 0 ? "settings-general" : "settings-folders", c));
            EXPECT_EQ(cutTexts(settings), "");
        }
        return settings.width();
    });
}

TEST_F(WindowSizesTest, AboutShowsEveryLineWholeAtEachFont) {
    atEachFont([&](const FontCase& c) {
        AboutPanel about;
        showLaidOut(about);
        saveScreenshot(about, shot("about", c));
        EXPECT_EQ(cutTexts(about), "");
        return about.width();
    });
}

TEST_F(WindowSizesTest, TheHelpShowsItsTitleWholeAndWrapsItsTextWithinTheWindowAtEachFont) {
    atEachFont([&](const FontCase& c) {
        int width = 0;
        for (Tool tool : allTools) {
            SCOPED_TRACE(toolTitleText(tool).toStdString());
            HelpSheet help(tool);
            showLaidOut(help);
            if (tool == Tool::findReplace) saveScreenshot(help, shot("help-find-replace", c));
            EXPECT_EQ(cutTexts(help), "");
            // A good part of the text shows at once, at any font.
            const auto* scroll = child<QScrollArea>(help, "help.scroll");
            EXPECT_GE(scroll->viewport()->height(), 10 * help.fontMetrics().lineSpacing());
            width = help.width();
        }
        return width;
    });
}

TEST_F(WindowSizesTest, TheAddFolderSheetShowsEveryTextWholeAndAsMuchOfTheNamesAtEachFont) {
    std::vector<std::filesystem::path> folders;
    for (const char* name : {"Quarterly reports of the northern region", "Quarterly reports of the southern region",
                             "Quarterly reports of the eastern region", "Quarterly reports of the western region"}) {
        folders.push_back(in / name);
        std::filesystem::create_directories(folders.back());
    }
    qsizetype defaultShown = 0;
    atEachFont([&](const FontCase& c) {
        AppModel& m = make();
        FolderSheet sheet(m, folders, nullptr, FolderSheet::defaultWalk(), std::chrono::milliseconds(0));
        showLaidOut(sheet);
        EXPECT_TRUE(pumpUntil([&] { return sheet.found().has_value(); }));
        pump(20);
        saveScreenshot(sheet, shot("folder-sheet", c));
        EXPECT_EQ(cutTexts(sheet), "");
        // The names take two lines at most, cut short alike at any font.
        const qsizetype shown = child<QLabel>(sheet, "folder.names")->text().size();
        if (!defaultShown) defaultShown = shown;
        else EXPECT_GE(shown, defaultShown * 9 / 10) << "fewer of the names show at a larger font";
        return sheet.width();
    });
}

} // namespace
} // namespace Corvalen::Testing
