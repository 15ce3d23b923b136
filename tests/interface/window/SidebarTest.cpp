// The sidebar mirrors the model's selection, writes it from its rows and counts the ready files.
#include "WindowTestSupport.h"

#include "interface/window/Sidebar.h"
#include "interface/window/WindowLooks.h"

namespace Corvalen::Testing {
namespace {

class SidebarTest : public WindowFixture {};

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

} // namespace
} // namespace Corvalen::Testing
