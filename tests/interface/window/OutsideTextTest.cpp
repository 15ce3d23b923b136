// Names and notices come from outside: markup, an ampersand, right-to-left text, 200 characters and
// bytes that are not UTF-8 all show as written (plain text), cut only where the layout says so.
#include "WindowTestSupport.h"

#include "interface/Style.h"
#include "interface/window/ContentView.h"
#include "interface/window/FileListModel.h"
#include "interface/window/FileRowDelegate.h"
#include "interface/window/FilesPanel.h"
#include "interface/window/FolderSheet.h"

#include <QtWidgets/QListView>

namespace Corvalen::Testing {
namespace {

class OutsideTextTest : public WindowFixture {};

struct Name {
    std::string bytes; // the file's name on disk, without its extension
    QString shown;     // what the user reads
};

std::vector<Name> hostileNames() {
    const std::string longName(200, 'n');
    return {
        // No slash: it would be a folder on disk.
        {"<b>bold <i>italic <font color='red'>red", QStringLiteral("<b>bold <i>italic <font color='red'>red")},
        {"Profit & Loss", QStringLiteral("Profit & Loss")},
        {"\xd8\xaa\xd9\x82\xd8\xb1\xd9\x8a\xd8\xb1 2026", QStringLiteral(u"تقرير 2026")},
        {longName, QString::fromStdString(longName)},
        {"raw\xff\xfe-bytes", QStringLiteral(u"raw\uFFFD\uFFFD-bytes")},
    };
}

TEST_F(OutsideTextTest, FileRowsShowNamesAsWrittenAndCutLongOnesInTheMiddle) {
    AppModel& m = makeFiles();
    FilesPanel panel(m, Tool::merge);
    panel.resize(640, 300);
    panel.show();
    std::vector<std::filesystem::path> made;
    for (const auto& name : hostileNames()) made.push_back(input(name.bytes + ".xlsx"));
    addFiles(m, made);
    ASSERT_EQ(m.files().size(), made.size());

    FileListModel* rows = panel.rows();
    QStringList seen;
    for (int r = 0; r < rows->rowCount(); ++r) seen << rows->index(r).data(Qt::DisplayRole).toString();
    for (const auto& name : hostileNames()) {
        const QString file = name.shown + QStringLiteral(".xlsx");
        EXPECT_TRUE(seen.contains(file)) << file.toStdString();
        const int r = int(seen.indexOf(file));
        if (r < 0) continue;
        EXPECT_EQ(rows->index(r).data(FileListModel::identifierRole).toString(), QStringLiteral("files.row.") + file);
        EXPECT_EQ(rows->index(r).data(FileListModel::statusRole).toString(), QStringLiteral("1 sheet"));
    }

    // A name too long for its row is cut in the middle: its start and its extension stay.
    const QFont body = textFont(TextStyle::body);
    const QString longName = hostileNames()[3].shown + QStringLiteral(".xlsx");
    const QString cut = FileRowDelegate::nameText(longName, body, 300);
    EXPECT_LT(cut.size(), longName.size());
    EXPECT_TRUE(cut.contains(QChar(0x2026)));
    EXPECT_TRUE(cut.startsWith(QStringLiteral("nnn")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("n.xlsx")));
    EXPECT_EQ(FileRowDelegate::nameText(QStringLiteral("Profit & Loss.xlsx"), body, 300), QStringLiteral("Profit & Loss.xlsx"));
    saveScreenshot(panel, QStringLiteral("files-outside-names"), 640);
}

TEST_F(OutsideTextTest, TheFolderSheetAndTheNoticesShowTextAsWritten) {
    AppModel& m = makeFiles();
    std::vector<std::filesystem::path> folders;
    for (const auto& name : hostileNames()) {
        folders.push_back(in / name.bytes);
        std::filesystem::create_directories(folders.back());
    }
    FolderSheet sheet(m, {folders[0], folders[1], folders[2], folders[4]});
    sheet.show();
    auto* names = child<QLabel>(sheet, "folder.names");
    EXPECT_EQ(names->textFormat(), Qt::PlainText);
    // Wrapped onto a second line where it needs one.
    EXPECT_LE(names->text().count(QLatin1Char('\n')), 1);
    EXPECT_EQ(QString(names->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')), hostileNames()[0].shown + ", " + hostileNames()[1].shown + ", " + hostileNames()[2].shown +
                                 ", " + hostileNames()[4].shown);
    saveScreenshot(sheet, QStringLiteral("folder-sheet-outside-names"));

    // Many long names take at most two lines, the second one cut.
    FolderSheet crowded(m, {folders[3], folders[3], folders[3]});
    auto* many = child<QLabel>(crowded, "folder.names");
    EXPECT_EQ(many->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(many->text().endsWith(QChar(0x2026)));
    EXPECT_LE(many->sizeHint().height(), 2 * many->fontMetrics().lineSpacing() + 2);

    // The interrupted-run notice and the adding notice are shown verbatim.
    defaults->setBool(AppModel::onboardedKey, true);
    AppModel& other = makeFiles();
    ContentView view(other);
    view.resize(1040, 700);
    view.show();
    for (const auto& name : hostileNames()) {
        other.setInterruptedRunNotice(name.bytes);
        auto* text = child<QLabel>(view, "notice.interruptedRun.text");
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text(), QString::fromStdString(name.bytes));
        other.setAddNotice(name.bytes);
        auto* notice = child<QLabel>(view, "home.notice");
        EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        EXPECT_EQ(notice->text(), QString::fromStdString(name.bytes));
    }
    other.setInterruptedRunNotice(hostileNames()[0].bytes + " & " + hostileNames()[2].bytes);
    saveScreenshot(view, QStringLiteral("content-outside-notice"), 1040);
}

} // namespace
} // namespace Corvalen::Testing
