// The sidebar mirrors the model's selection, writes it from its rows and counts the ready files.
#include "WindowTestSupport.h"

#include "interface/window/Sidebar.h"
#include "interface/window/WindowLooks.h"

#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

namespace Corvalen::Testing {
namespace {

class SidebarTest : public WindowFixture {
protected:
    // The sidebar beside a text field, in an active window.
    struct Beside {
        QWidget window;
        Sidebar* bar;
        QLineEdit* field;
        explicit Beside(AppModel& m) {
            auto* row = new QHBoxLayout(&window);
            bar = new Sidebar(m, &window);
            field = new QLineEdit(&window);
            field->setObjectName(QStringLiteral("field"));
            row->addWidget(bar);
            row->addWidget(field);
            window.show();
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        QPushButton* row(const char* id) const { return child<QPushButton>(*bar, QString::fromLatin1(id)); }
        // A point of the row in the window, where the window system delivers the pointer's events.
        QPoint at(const char* id) const { return row(id)->mapTo(&window, row(id)->rect().center()); }
    };
};

QStringList checkedRows(const Sidebar& bar) {
    QStringList names;
    for (auto* row : bar.findChildren<QPushButton*>())
        if (row->isChecked()) names << row->objectName();
    return names;
}

TEST_F(SidebarTest, RowsWriteTheSelectionAndExactlyTheSelectedRowIsHighlighted) {
    AppModel& m = makeFiles();
    Sidebar bar(m);
    bar.show();
    EXPECT_EQ(checkedRows(bar), QStringList{"sidebar.home"});
    EXPECT_FALSE(shown(child<QLabel>(bar, "sidebar.fileCount"), bar));

    for (Tool tool : allTools) {
        const QString id = QStringLiteral("sidebar.") + QString::fromLatin1(rawValue(tool).data());
        auto* row = child<QPushButton>(bar, id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->accessibleName(), toolTitleText(tool));
        click(row);
        EXPECT_EQ(m.selection(), tool);
        EXPECT_EQ(checkedRows(bar), QStringList{id});
        // Pressing the highlighted row again changes nothing.
        click(row);
        EXPECT_EQ(m.selection(), tool);
        EXPECT_EQ(checkedRows(bar), QStringList{id});
    }
    saveScreenshot(bar, QStringLiteral("sidebar-convert"), 200);

    // A selection made elsewhere (a home card, a menu) moves the highlight too.
    m.setSelection(Tool::compare);
    EXPECT_EQ(checkedRows(bar), QStringList{"sidebar.compare"});
    click(child<QPushButton>(bar, "sidebar.home"));
    EXPECT_EQ(m.selection(), std::nullopt);
    EXPECT_EQ(checkedRows(bar), QStringList{"sidebar.home"});
    EXPECT_EQ(child<QPushButton>(bar, "sidebar.findReplace")->text(), QStringLiteral("Find and Replace"));
}

TEST_F(SidebarTest, TheCountLineCountsReadyFilesAndGoesWithTheLastFile) {
    AppModel& m = makeFiles();
    Sidebar bar(m);
    bar.show();
    auto* count = child<QLabel>(bar, "sidebar.fileCount");
    struct Case {
        std::initializer_list<std::string> names;
        QString text;
    };
    // The fake inspector fails every workbook whose name holds "bad".
    for (const Case& c : {Case{{"bad.xlsx"}, "0 files ready"}, Case{{"old.xls"}, "0 files ready"},
                          Case{{"a.xlsx"}, "1 file ready"}, Case{{"a.xlsx", "b.csv"}, "2 files ready"},
                          Case{{"a.xlsx", "b.csv", "bad.xlsx", "c.tsv"}, "3 files ready"}}) {
        m.clearFiles();
        addFiles(m, files(c.names));
        EXPECT_TRUE(shown(count, bar));
        EXPECT_EQ(count->text(), c.text);
    }
    m.clearFiles();
    EXPECT_FALSE(shown(count, bar));
}

TEST_F(SidebarTest, TheSelectionTakesTheFocusAlongOnlyFromInsideTheSidebar) {
    AppModel& m = makeFiles();
    Beside view(m);
    // Typing in a field when a shortcut chooses a tool: the field keeps the focus.
    view.field->setFocus(Qt::MouseFocusReason);
    typeText(view.field, QStringLiteral("Q1"));
    m.setSelection(Tool::split);
    pump(10);
    EXPECT_EQ(focusName(), "field");
    EXPECT_EQ(view.field->text(), QStringLiteral("Q1"));

    // On a row, the focus goes along to the newly selected one.
    view.row("sidebar.split")->setFocus(Qt::TabFocusReason);
    m.setSelection(Tool::clean);
    pump(10);
    EXPECT_EQ(focusName(), "sidebar.clean");
    m.setSelection(std::nullopt);
    pump(10);
    EXPECT_EQ(focusName(), "sidebar.home");
}

TEST_F(SidebarTest, APressOnARowKeepsTheFocusOnThatRow) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    Beside view(m);
    view.field->setFocus(Qt::TabFocusReason);

    // From outside the sidebar: the pressed row takes the focus, not the selected one.
    QTest::mousePress(view.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, view.at("sidebar.split"));
    EXPECT_EQ(focusName(), "sidebar.split") << "while the button is down";
    QTest::mouseRelease(view.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, view.at("sidebar.split"));
    pump(10);
    EXPECT_EQ(m.selection(), Tool::split);
    EXPECT_EQ(focusName(), "sidebar.split");

    // A press dragged off its row selects nothing; the focus stays where the press put it.
    view.field->setFocus(Qt::TabFocusReason);
    QTest::mousePress(view.window.windowHandle(), Qt::LeftButton, Qt::NoModifier, view.at("sidebar.compare"));
    EXPECT_EQ(focusName(), "sidebar.compare");
    QTest::mouseRelease(view.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        view.field->mapTo(&view.window, view.field->rect().center()));
    pump(10);
    EXPECT_EQ(m.selection(), Tool::split);
    EXPECT_EQ(focusName(), "sidebar.compare");
}

} // namespace
} // namespace Corvalen::Testing
