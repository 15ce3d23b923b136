// The file list panel: the list or its drop zone, each row's state, the notes under the list, the
// iCloud row, and the actions reaching the model.
#include "WindowTestSupport.h"

#include "interface/window/FileListModel.h"
#include "interface/window/FileRowsView.h"
#include "interface/window/FileRowDelegate.h"
#include "interface/Style.h"
#include "interface/window/FilesPanel.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace Corvalen::Testing {
namespace {

// Each test builds a FilesPanel over the AppModel that makeFiles gives, puts named inputs in with
// files and addFiles, and reads rows back through the panel's FileListModel by their display text,
// so the checks name files instead of row positions.
class FilesPanelTest : public WindowFixture {
protected:
    // The row of a file by its name, or an invalid index.
    static QModelIndex row(const FilesPanel& panel, const QString& name) {
        // Scans the rows in order and returns the first whose display text equals the name. A
        // missing name records a non-fatal failure and returns a default QModelIndex, whose data
        // is an invalid QVariant, so the calling test goes on and its own checks on that row fail
        // as well.
        FileListModel* rows = panel.rows();
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->index(r).data(Qt::DisplayRole).toString() == name) return rows->index(r);
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
};

// With no files the panel shows its empty state. The drop text depends on the tool and, for
// convert, on the convert mode: CSV to workbook asks for text files, workbook to CSV asks for
// workbooks like merge and compare.
TEST_F(FilesPanelTest, WithoutFilesTheDropZoneAsksForTheRightKind) {
    AppModel& m = makeFiles();
    struct Case {
        Tool tool;
        ConvertMode mode;
        QString title;
        QString drop;
    };
    for (const Case& c : {Case{Tool::merge, ConvertMode::csvToXlsx, "Files", "Drop workbooks or folders here"},
                          Case{Tool::compare, ConvertMode::csvToXlsx, "Two workbooks", "Drop workbooks or folders here"},
                          Case{Tool::convert, ConvertMode::csvToXlsx, "Files", "Drop CSV, TSV or text files or folders here"},
                          Case{Tool::convert, ConvertMode::xlsxToCsv, "Files", "Drop workbooks or folders here"}}) {
        // The mode is set before the panel is made, so each case's panel starts from that case's
        // mode.
        m.updateConvert([&](ConvertSettings& s) { s.mode = c.mode; });
        FilesPanel panel(m, c.tool);
        panel.resize(600, 300);
        panel.show();
        EXPECT_EQ(panel.titleLabel()->text(), c.title);
        EXPECT_EQ(labelText(panel, "files.dropText"), c.drop);
        // Without files the widget named files.list is a DashedOutline drop zone, not the list
        // view; the meta-object's class name tells them apart. It must still be at least 64 pixels
        // high to be a target.
        EXPECT_EQ(shownChild(panel, "files.list")->metaObject()->className(), QByteArray("Corvalen::DashedOutline"));
        EXPECT_GE(shownChild(panel, "files.list")->height(), 64);
        EXPECT_EQ(labelText(panel, "files.count"), QString());
        EXPECT_FALSE(child<QPushButton>(panel, "files.clear")->isEnabled());
        // findChild returns null when there is no swap button, so this checks that only compare
        // has one.
        EXPECT_EQ(panel.findChild<QPushButton*>("files.swap") != nullptr, c.tool == Tool::compare);
        EXPECT_FALSE(shown(child(panel, "files.notice"), panel));
        EXPECT_FALSE(shown(child(panel, "files.cloud"), panel));
        EXPECT_FALSE(shown(child(panel, "files.unusable"), panel));
    }
}

// The panel sits in a resizable scroll area, so its height comes from the column as it would in
// the window.
TEST_F(FilesPanelTest, TheListShowsWholeRowsAndGrowsWithTheWindow) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    QScrollArea column;
    column.setWidgetResizable(true);
    auto* panel = new FilesPanel(m, Tool::merge);
    column.setWidget(panel);
    column.resize(640, 600);
    column.show();
    QListView* list = panel->list();

    // One file at a time, up to four. After each, the rows must be whole and the list no taller
    // than them. Example: with a viewport 200 high and the last row's bottom at 197, 200 - 197 - 1
    // = 2, which is the most space allowed.
    for (int n = 1; n <= 4; ++n) {
        addFiles(m, files({"f" + std::to_string(n) + ".xlsx"}));
        SCOPED_TRACE(n);
        expectWholeRows(*list);
        // No more than the rows: no empty space below the last one.
        const QRect last = list->visualRect(list->model()->index(n - 1, 0));
        EXPECT_LE(list->viewport()->height() - last.bottom() - 1, 2);
    }
    EXPECT_EQ(labelText(*panel, "files.count"), QStringLiteral("4 files"));
    EXPECT_TRUE(child<QPushButton>(*panel, "files.clear")->isEnabled());
    saveScreenshot(*panel, QStringLiteral("files-four"), 600);

    // Forty more files make 44 rows, more than the column can show.
    std::vector<std::filesystem::path> many;
    for (int n = 0; n < 40; ++n) many.push_back(input("many " + std::to_string(n) + ".xlsx"));
    addFiles(m, many);
    // A long list scrolls inside itself and ends between two rows.
    const auto shownRows = [&] {
        int rows = 0;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->viewport()->rect().contains(list->visualRect(list->model()->index(r, 0)))) ++rows;
        return rows;
    };
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const int shortWindow = shownRows();
    // The first row not counted starts exactly at the viewport's height. Example: with rows 0 to 9
    // shown, row 10's top equals the height, so the view ends on the line between two rows.
    EXPECT_EQ(list->visualRect(list->model()->index(shortWindow, 0)).top(), list->viewport()->height());
    // A column 500 pixels taller must show more than three more rows, and still no sideways scroll
    // bar.
    column.resize(640, 1100);
    pump(30);
    EXPECT_GT(shownRows(), shortWindow + 3) << "a taller window shows more rows";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

TEST_F(FilesPanelTest, TheTitleIsThePanelsHeading) {
    AppModel& m = makeFiles();
    for (const auto& [tool, title] : {std::pair{Tool::merge, QStringLiteral("Files")},
                                      std::pair{Tool::compare, QStringLiteral("Two workbooks")}}) {
        FilesPanel panel(m, tool);
        panel.resize(600, 300);
        panel.show();
        // The heading is found by its text; if several labels matched, the last one would be
        // checked.
        QLabel* heading = nullptr;
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text() == title) heading = label;
        ASSERT_TRUE(heading) << title.toStdString();
        EXPECT_TRUE(heading->isVisibleTo(&panel));
        EXPECT_EQ(heading->font(), textFont(TextStyle::headline));
        // Screen readers must be told the label is a heading and given the title as its name.
        QAccessibleInterface* reported = QAccessible::queryAccessibleInterface(heading);
        ASSERT_NE(reported, nullptr);
        EXPECT_EQ(reported->role(), QAccessible::Heading);
        EXPECT_EQ(reported->text(QAccessible::Name), title);
        // Shown once: no group box title besides it.
        for (const QGroupBox* box : panel.findChildren<QGroupBox*>()) EXPECT_TRUE(box->title().isEmpty());
        // The panel itself is checked too, in case it is a group box, so the title is not drawn
        // twice.
        if (const auto* box = qobject_cast<const QGroupBox*>(&panel)) { EXPECT_TRUE(box->title().isEmpty()); }
    }
}

// In compare, the A and B badges go to the first two usable workbooks; other files get no badge.
TEST_F(FilesPanelTest, CompareMarksTheFirstTwoUsableWorkbooks) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::compare);
    FilesPanel panel(m, Tool::compare);
    panel.resize(600, 300);
    panel.show();
    auto* swap = child<QPushButton>(panel, "files.swap");
    EXPECT_EQ(swap->accessibleName(), QStringLiteral("Swap the two workbooks"));

    addFiles(m, files({"a.xlsx"}));
    EXPECT_FALSE(swap->isEnabled());
    // One workbook already gets badge A, but swap stays disabled until there is a second.
    EXPECT_EQ(row(panel, "a.xlsx").data(FileListModel::badgeRole).toString(), QStringLiteral("A"));

    // The CSV and the broken workbook are not usable, so the count says three files: a, b and c.
    // Only a and b get badges; c is usable but is a third workbook and gets none.
    addFiles(m, files({"0.csv", "b.xlsx", "c.xlsx", "bad.xlsx"}));
    EXPECT_TRUE(swap->isEnabled());
    EXPECT_EQ(labelText(panel, "files.count"), QStringLiteral("3 files"));
    struct Case {
        const char* name;
        QVariant badge;
        bool usable;
    };
    for (const Case& c : {Case{"0.csv", {}, false}, Case{"a.xlsx", "A", true}, Case{"b.xlsx", "B", true},
                          Case{"bad.xlsx", {}, false}, Case{"c.xlsx", {}, true}}) {
        const QModelIndex index = row(panel, c.name);
        EXPECT_EQ(index.data(FileListModel::badgeRole), c.badge) << c.name;
        EXPECT_EQ(index.data(FileListModel::usableRole).toBool(), c.usable) << c.name;
    }
    saveScreenshot(panel, QStringLiteral("files-compare"), 600);

    // The swap reaches the rows later, so the test waits until b carries A, then checks that a
    // carries B.
    click(swap);
    ASSERT_TRUE(waitFor([&] { return row(panel, "b.xlsx").data(FileListModel::badgeRole) == QVariant("A"); }));
    EXPECT_EQ(row(panel, "a.xlsx").data(FileListModel::badgeRole), QVariant("B"));
}

// The inspector holds zlater.xlsx until its gate is released. So the wait is for three
// inspections, and zlater's row is checked while its state is still unknown.
TEST_F(FilesPanelTest, EachRowTellsItsFilesState) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    inspector->heldNames = {"zlater.xlsx"};
    FilesPanel panel(m, Tool::merge);
    panel.resize(600, 300);
    panel.show();
    addAndWait(m, files({"a.xlsx", "bad.xlsx", "old.xls", "plain.csv", "zlater.xlsx"}));
    ASSERT_TRUE(waitFor([&] { return m.inspections().size() == 3; }));
    settle();

    // The expected error comes from the model's own inspection of bad.xlsx, so the test does not
    // depend on its wording.
    const QString error = QString::fromStdString(m.inspections().at(in / "bad.xlsx").error->description());
    ASSERT_FALSE(error.isEmpty());
    struct Case {
        const char* name;
        QVariant status;
        const char* tone;
        int lines;
        bool usable;
    };
    const QString legacy = QStringLiteral(
        "Old .xls format. Open it in Excel and choose File > Save As > Excel Workbook (.xlsx).");
    // A failed workbook gets the error in red over three lines; the old format gets the save-as
    // hint; the CSV and the held file have no status. The tone is checked only where there is a
    // status to colour.
    for (const Case& c : {Case{"a.xlsx", "1 sheet", "secondary", 1, true}, Case{"bad.xlsx", error, "red", 3, false},
                          Case{"old.xls", legacy, "red", 1, false}, Case{"plain.csv", {}, "secondary", 1, false},
                          Case{"zlater.xlsx", {}, "secondary", 1, true}}) {
        const QModelIndex index = row(panel, c.name);
        EXPECT_EQ(index.data(FileListModel::statusRole), c.status) << c.name;
        if (c.status.isValid()) { EXPECT_EQ(index.data(FileListModel::statusToneRole).toString(), c.tone) << c.name; }
        EXPECT_EQ(index.data(FileListModel::statusLinesRole).toInt(), c.lines) << c.name;
        EXPECT_EQ(index.data(FileListModel::usableRole).toBool(), c.usable) << c.name;
        // Every row carries its folder's name and the identifiers for it and its remove button,
        // built from the file name.
        EXPECT_EQ(index.data(FileListModel::folderRole).toString(), QString::fromStdString(in.filename().string()));
        EXPECT_EQ(index.data(FileListModel::identifierRole).toString(), QStringLiteral("files.row.") + c.name);
        EXPECT_EQ(index.data(FileListModel::removeIdentifierRole).toString(), QStringLiteral("files.remove.") + c.name);
    }
    // The tooltip holds the full error, HTML-escaped so the text is shown as written.
    EXPECT_EQ(row(panel, "bad.xlsx").data(Qt::ToolTipRole).toString(), error.toHtmlEscaped());
    // A failed row is taller: its error may take three lines.
    QListView* list = shownChild<QListView>(panel, "files.list");
    EXPECT_GT(list->visualRect(row(panel, "bad.xlsx")).height(), list->visualRect(row(panel, "a.xlsx")).height());

    // The notes under the list: the failed workbook in red, the files of the wrong kind in a hint.
    // The notes follow the inspections on the next turn of the event loop, which a busy machine may
    // take a while to come round to.
    EXPECT_TRUE(waitFor([&] { return labelText(panel, "files.count") == QStringLiteral("2 files"); }))
        << labelText(panel, "files.count").toStdString();
    auto* failed = child<QLabel>(panel, "files.unusableNotice");
    EXPECT_TRUE(shown(failed, panel));
    EXPECT_EQ(failed->text(), QString::fromStdString(m.unusableNotice().value_or("")));
    EXPECT_EQ(failed->property("tone").toString(), QStringLiteral("red"));
    EXPECT_TRUE(failed->wordWrap());
    auto* wrongKind = child<QLabel>(panel, "files.unusable");
    EXPECT_TRUE(shown(wrongKind, panel));
    // The hint's text is built by the model from the number of unusable files and the merge
    // direction notice, so the panel must show exactly that.
    EXPECT_EQ(wrongKind->text(), QString::fromStdString(AppModel::unusableHereNotice(
                                     std::int64_t(m.unusableFiles().size()), m.directionNotice(Tool::merge))));
    saveScreenshot(panel, QStringLiteral("files-states"), 600);

    // Opening the gate lets zlater's inspection finish, after which its row shows one sheet like
    // a.xlsx.
    inspector->gate.release();
    ASSERT_TRUE(waitFor([&] { return row(panel, "zlater.xlsx").data(FileListModel::statusRole).isValid(); }));
    EXPECT_EQ(row(panel, "zlater.xlsx").data(FileListModel::statusRole), QVariant("1 sheet"));
}

TEST_F(FilesPanelTest, ActionsReachTheModel) {
    AppModel& m = makeFiles();
    FilesPanel panel(m, Tool::merge);
    panel.resize(600, 400);
    panel.show();
    // filesAnswer is what the fixture's file dialog returns, so clicking Add Files adds these
    // three; they arrive after a scan, hence the wait.
    filesAnswer = files({"a.xlsx", "b.xlsx", "c.xlsx"});
    click(child<QPushButton>(panel, "files.add"));
    ASSERT_TRUE(waitFor([&] { return !m.isScanning() && m.files().size() == 3; }));

    QListView* list = shownChild<QListView>(panel, "files.list");
    // The list lays out its rows after a few events, and visualRect is only right once it has.
    pump(20);
    const QRect b = list->visualRect(row(panel, "b.xlsx"));
    // A click on the remove symbol that the delegate paints in b's row removes b alone; a and c
    // keep their order.
    click(list->viewport(), FileRowDelegate::removeButtonRect(b).center());
    ASSERT_TRUE(waitFor([&] { return m.files().size() == 2; }));
    EXPECT_EQ(m.files()[0].filename(), "a.xlsx");
    EXPECT_EQ(m.files()[1].filename(), "c.xlsx");
    // A click on the row elsewhere removes nothing.
    click(list->viewport(), list->visualRect(row(panel, "a.xlsx")).center());
    pump(20);
    EXPECT_EQ(m.files().size(), 2u);

    m.setAddNotice("2 files added.");
    EXPECT_TRUE(shown(child(panel, "files.notice"), panel));
    EXPECT_EQ(labelText(panel, "files.notice"), QStringLiteral("2 files added."));

    // Add Folder with this answer leaves the folder waiting in pendingFolders rather than adding
    // its files straight away.
    foldersAnswer = std::vector<std::filesystem::path>{in};
    click(child<QPushButton>(panel, "files.addFolder"));
    EXPECT_EQ(m.pendingFolders(), std::optional(std::vector<std::filesystem::path>{in}));

    // Clear empties the model at once and the panel goes back to its drop zone.
    click(child<QPushButton>(panel, "files.clear"));
    EXPECT_TRUE(m.files().empty());
    EXPECT_EQ(shownChild(panel, "files.list")->metaObject()->className(), QByteArray("Corvalen::DashedOutline"));
}

using Names = std::vector<std::string>;

// The names of the model's files, in order.
Names listed(const AppModel& m) {
    // The model's files by name, in the model's order.
    Names names;
    for (const auto& file : m.files()) names.push_back(file.filename().string());
    return names;
}

// Sorted, so the comparison does not depend on the order in which the rows were selected.
Names selectedNames(const QListView& list) {
    Names names;
    for (const QModelIndex& index : list.selectionModel()->selectedRows())
        names.push_back(index.data().toString().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// A key as the window system delivers it: to the focused widget of the active window.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to the window handle, not a chosen widget, so it reaches whatever has focus;
    // the pump lets removals and refocusing happen before the next check.
    QTest::keyClick(window.windowHandle(), key, modifiers);
    pump(20);
}

TEST_F(FilesPanelTest, DeleteAndBackspaceRemoveTheSelectedFiles) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    FilesPanel panel(m, Tool::merge);
    panel.resize(600, 400);
    // The panel must be the active window, or keys sent to its window handle would reach no widget
    // of it.
    ASSERT_TRUE(shownActive(panel));
    auto* list = panel.list();
    // The centre of a named row in viewport coordinates, where the mouse clicks land.
    const auto at = [&](const char* name) { return list->visualRect(row(panel, name)).center(); };

    struct Case {
        const char* name;
        std::function<void()> select; // with the focus in the list
        Qt::Key key;
        Names left;
        Names selectedAfter; // the row that took the place of the removed ones
    };
    // Each case names what remains and which row is selected after. Removing b leaves c in its
    // place selected; removing a, c and e leaves b selected; removing the range c to e leaves only
    // a and b, and b is selected.
    const std::vector<Case> cases{
        {"one row, Delete",
         [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at("b.xlsx")); }, Qt::Key_Delete,
         {"a.xlsx", "c.xlsx", "d.xlsx", "e.xlsx"}, {"c.xlsx"}},
        {"rows picked with Ctrl, Backspace",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at("a.xlsx"));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at("c.xlsx"));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at("e.xlsx"));
         },
         Qt::Key_Backspace, {"b.xlsx", "d.xlsx"}, {"b.xlsx"}},
        {"a range picked with Shift and the arrows, Delete",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at("c.xlsx"));
             press(panel, Qt::Key_Down, Qt::ShiftModifier);
             press(panel, Qt::Key_Down, Qt::ShiftModifier);
         },
         Qt::Key_Delete, {"a.xlsx", "b.xlsx"}, {"b.xlsx"}},
        {"nothing selected, Delete",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at("b.xlsx"));
             list->clearSelection();
         },
         Qt::Key_Delete, {"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx", "e.xlsx"}, {}},
        {"every row, Delete",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at("a.xlsx"));
             press(panel, Qt::Key_A, Qt::ControlModifier);
         },
         Qt::Key_Delete, {}, {}},
    };
    // Every case starts again from five files with the focus put in the list before selecting.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.clearFiles();
        addFiles(m, files({"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx", "e.xlsx"}));
        list->setFocus(Qt::TabFocusReason);
        c.select();
        ASSERT_TRUE(list->hasFocus());
        press(panel, c.key);
        pump(20);
        EXPECT_EQ(listed(m), c.left);
        // With every file gone the list gives way to the drop zone, so selection and list focus
        // are not checked.
        if (c.left.empty()) {
            // The list has gone with its files; the keyboard goes on from Add Files.
            EXPECT_EQ(focusName(), "files.add");
            continue;
        }
        EXPECT_EQ(selectedNames(*list), c.selectedAfter);
        EXPECT_TRUE(list->hasFocus()) << focusName();
    }

    // Tab into the list, where nothing was selected: the row the list marks is selected and Delete
    // removes it.
    m.clearFiles();
    addFiles(m, files({"a.xlsx", "b.xlsx", "c.xlsx"}));
    child<QPushButton>(panel, "files.clear")->setFocus(Qt::TabFocusReason);
    press(panel, Qt::Key_Tab);
    ASSERT_EQ(focusName(), "files.list");
    EXPECT_EQ(selectedNames(*list), (Names{"a.xlsx"}));
    press(panel, Qt::Key_Delete);
    pump(20);
    EXPECT_EQ(listed(m), (Names{"b.xlsx", "c.xlsx"}));
    m.clearFiles();

    // Another key removes nothing, nor does Delete with a modifier.
    addFiles(m, files({"a.xlsx", "b.xlsx"}));
    list->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at("a.xlsx"));
    press(panel, Qt::Key_X);
    press(panel, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(listed(m), (Names{"a.xlsx", "b.xlsx"}));
    saveScreenshot(panel, QStringLiteral("files-selected"));
}

// Clear is flat; Tab must not land on it unseen, where Space removes every file.
TEST_F(FilesPanelTest, ClearShowsTheKeyboardsFocus) {
    AppModel& m = makeFiles();
    FilesPanel panel(m, Tool::merge);
    ASSERT_TRUE(shownActive(panel));
    addFiles(m, files({"a.xlsx"}));
    auto* clear = child<QPushButton>(panel, "files.clear");
    // The fixture's check that Clear shows it has the keyboard focus while focused this way.
    EXPECT_TRUE(showsTheKeyboardFocus(*clear));
    saveScreenshot(panel, QStringLiteral("files-clear-focused"));
    // A click leaves it as it was.
    clear->clearFocus();
    clear->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(clear->isFlat());
}

TEST_F(FilesPanelTest, TabGoesFromTheListToTheCurrentRowsRemoveButtonAndOn) {
    AppModel& m = makeFiles();
    m.setSelection(Tool::merge);
    FilesPanel panel(m, Tool::merge);
    panel.resize(600, 400);
    ASSERT_TRUE(shownActive(panel));
    addFiles(m, files({"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx"}));
    auto* list = panel.list();

    child<QPushButton>(panel, "files.clear")->setFocus(Qt::TabFocusReason);
    // Tab from Clear enters the list; Down makes b the current row, and the next Tab goes to that
    // row's remove button.
    press(panel, Qt::Key_Tab);
    ASSERT_EQ(focusName(), "files.list");
    press(panel, Qt::Key_Down);
    press(panel, Qt::Key_Tab);
    auto* remove = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_TRUE(remove) << "Tab went from the list to " << focusName();
    EXPECT_EQ(focusName(), "files.remove.b.xlsx");
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove b.xlsx"));
    // It stands over the row's painted symbol.
    const QRect symbol = FileRowDelegate::removeButtonRect(list->visualRect(row(panel, "b.xlsx")));
    EXPECT_TRUE(remove->geometry().contains(symbol)) << "the button is not over the row's symbol";
    saveScreenshot(panel, QStringLiteral("files-remove-focused"));

    // Space presses it, and the button goes on to the row that took the removed one's place.
    press(panel, Qt::Key_Space);
    pump(20);
    EXPECT_EQ(listed(m), (Names{"a.xlsx", "c.xlsx", "d.xlsx"}));
    EXPECT_EQ(QApplication::focusWidget(), remove) << focusName();
    EXPECT_EQ(focusName(), "files.remove.c.xlsx");

    // Back into the list, and on past it.
    press(panel, Qt::Key_Backtab);
    EXPECT_EQ(focusName(), "files.list");
    press(panel, Qt::Key_Tab);
    press(panel, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), remove);
    EXPECT_NE(focusName(), "files.list");

    // A click on the current row's symbol, where the button stands, removes that row.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(row(panel, "d.xlsx"));
    pump(10);
    const QPoint onSymbol = list->viewport()->mapTo(
        &panel, FileRowDelegate::removeButtonRect(list->visualRect(row(panel, "d.xlsx"))).center());
    EXPECT_EQ(panel.childAt(onSymbol), remove);
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, onSymbol);
    ASSERT_TRUE(waitFor([&] { return m.files().size() == 2; }));
    EXPECT_EQ(listed(m), (Names{"a.xlsx", "c.xlsx"}));
}

TEST_F(FilesPanelTest, TheKeysRemoveFilesDuringARunAsTheRowButtonsDo) {
    AppModel& m = makeFiles();
    // Shared with the run, which may outlive a failed check; opened again however the test ends.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    struct Opens {
        std::shared_ptr<std::atomic<bool>> gate;
        ~Opens() { *gate = true; }
    } opens{release};
    engine->behaviour = [release](const RunControl& control) {
        while (!*release && !control.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        OperationReport report("Merge");
        report.summary = "Merged 3 files.";
        return report;
    };
    m.setSelection(Tool::merge);
    m.setOutputFolder(out);
    FilesPanel panel(m, Tool::merge);
    panel.resize(600, 400);
    ASSERT_TRUE(shownActive(panel));
    addFiles(m, files({"a.xlsx", "b.xlsx", "c.xlsx"}));
    // The run can start only once the model reports nothing blocking it.
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << m.runBlocker().value_or("");
    m.startRun();
    // One engine call means the run has started and is waiting on the flag.
    ASSERT_TRUE(waitFor([&] { return engine->callCount() == 1; }));
    ASSERT_TRUE(m.isRunning());

    auto* list = panel.list();
    list->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row(panel, "a.xlsx")).center());
    // Delete removes a during the run, while the engine still holds the three inputs it was given.
    press(panel, Qt::Key_Delete);
    EXPECT_TRUE(waitFor([&] { return m.files().size() == 2; })) << "the list is not locked during a run";
    EXPECT_EQ(listed(m), (Names{"b.xlsx", "c.xlsx"}));
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(engine->lastCall().inputs.size(), 3u) << "the run keeps the files it started with";
    *release = true;
    ASSERT_TRUE(waitFor([&] { return !m.isRunning(); }, 10000));
}

TEST_F(FilesPanelTest, TheICloudRowOffersDownloadAndSkip) {
    AppModel& m = makeFiles();
    FilesPanel panel(m, Tool::merge);
    panel.resize(700, 300);
    panel.show();
    const auto cloud = files({"c1.xlsx", "c2.xlsx", "c3.xlsx"});
    // A dataless file is reported as not downloaded, so the iCloud row appears with the singular
    // wording.
    fakeFiles.setDataless(cloud[0], true);
    addAndWait(m, {cloud[0]});
    auto* rowWidget = child(panel, "files.cloud");
    ASSERT_TRUE(shown(rowWidget, panel));
    EXPECT_EQ(labelText(panel, "files.cloudText"), QStringLiteral("1 file is in iCloud and not on this Mac yet."));

    // All three marked dataless and added; c1 is added again but counted once, so the model holds
    // three cloud files and the text turns plural.
    for (const auto& file : cloud) fakeFiles.setDataless(file, true);
    addAndWait(m, cloud);
    ASSERT_EQ(m.cloudFiles().size(), 3u);
    EXPECT_EQ(labelText(panel, "files.cloudText"), QStringLiteral("3 files are in iCloud and not on this Mac yet."));
    auto* download = child<QPushButton>(panel, "files.cloudDownload");
    auto* skip = child<QPushButton>(panel, "files.cloudSkip");
    EXPECT_TRUE(download->isEnabled());
    EXPECT_FALSE(shown(child(panel, "files.cloudProgress"), panel));

    // Download starts the model's download: its button is disabled, Skip stays enabled and
    // progress shows.
    click(download);
    ASSERT_TRUE(m.isDownloadingCloud());
    EXPECT_FALSE(download->isEnabled());
    EXPECT_TRUE(skip->isEnabled());
    EXPECT_TRUE(shown(child(panel, "files.cloudProgress"), panel));
    saveScreenshot(panel, QStringLiteral("files-cloud"), 700);
    // Skip drops the cloud files from the model and hides the row.
    click(skip);
    EXPECT_TRUE(m.cloudFiles().empty());
    EXPECT_FALSE(shown(rowWidget, panel));
}

} // namespace
} // namespace Corvalen::Testing
