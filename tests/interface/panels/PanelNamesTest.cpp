// Names from the user's files (sheets, columns, files) show as written in every picker of the
// panels: never as markup, never with an ampersand taken as a mnemonic, right-to-left text and
// names of the longest allowed length included.
#include "PanelTestSupport.h"

#include <QtWidgets/QCheckBox>

namespace Corvalen::Testing {
namespace {

// Angle brackets that a rich-text label would draw as bold; every check below expects them back
// literally.
const std::string markup = "<b>Bold</b>";
// In a Qt button text a single & marks the next letter as a shortcut and is not drawn, so this
// name shows as written only if the panel doubles it.
const std::string ampersand = "R&D";
const std::string rightToLeft = "\u0645\u0628\u064a\u0639\u0627\u062a \u0627\u0644\u0631\u0628\u0639";
const std::string longest = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"; // 31 characters, the most a sheet name has
// It holds both an opening tag and an ampersand. As the first workbook's file name, it also ends
// up inside Merge's per-file ids and accessible names.
const std::string markupFile = "<b>Q & co.xlsx"; // a file name holds no slash, so no closing tag

// These are the markup file's sheets in this order, and the pop-up tests expect exactly this
// order.
const std::vector<std::string> names = {markup, ampersand, rightToLeft, longest};

// QString::fromStdString reads the bytes as UTF-8, which the right-to-left name needs.
QString q(const std::string& text) { return QString::fromStdString(text); }

class PanelNamesTest : public PanelFixture {
protected:
    // Each call takes a model from make and fills it: the markup file holds the four names,
    // plain.xlsx holds only Other, and the header's fourth column is empty.
    AppModel& model() {
        AppModel& m = make();
        addWorkbooks(m, scratch.path(), {{markupFile, names}, {"plain.xlsx", {"Other"}}});
        // The empty fourth header is what later shows as the fallback Column D.
        setHeader(m, {{1, "<b>Total</b>"}, {2, "A&B"}, {3, rightToLeft}, {4, ""}});
        return m;
    }
};

// No label of a panel that shows text interprets markup.
void expectPlainLabels(const QWidget& panel) {
    // Labels with no text are skipped, since their format is never seen. The label's text is
    // streamed so that a failure names the label.
    for (auto* label : panel.findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
}

// The box of one sheet or column shows the name as written.
void expectBox(const QWidget& panel, const QString& id, const QString& shows, const QString& accessible) {
    // An ASSERT in a void helper only leaves the helper, so the test goes on with the next box
    // after a box that is not found.
    auto* box = child<QCheckBox>(panel, id);
    ASSERT_TRUE(box) << id.toStdString();
    // buttonShows sets lone when a single ampersand is left in the text, which would swallow that
    // character as a mnemonic.
    bool lone = false;
    EXPECT_EQ(buttonShows(*box, &lone), shows);
    EXPECT_FALSE(lone) << "a lone & in " << box->text().toStdString();
    EXPECT_EQ(box->accessibleName(), accessible);
}

TEST_F(PanelNamesTest, SheetChoosersShowNamesAsWritten) {
    for (Tool tool : {Tool::merge, Tool::clean, Tool::findReplace, Tool::convert}) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        AppModel& m = model();
        // Convert offers a sheet chooser only when exporting to CSV, so its mode is switched
        // first.
        if (tool == Tool::convert) m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; });
        auto panel = showPanel(m, tool);
        // Every sheet chooser is opened so that its boxes exist. processEvents lets the opened
        // content be built before the lookups.
        for (auto* toggle : panel->findChildren<QAbstractButton*>())
            if (toggle->objectName().endsWith(".sheetPicker")) toggle->click();
        QCoreApplication::processEvents();
        // Merge lists sheets under each file. For R&D the id is opt.sheet.<b>Q & co.xlsx.R&D and
        // the accessible name is R&D in <b>Q & co.xlsx; the other tools use opt.sheet.R&D and
        // plain R&D.
        const bool perFile = tool == Tool::merge;
        for (const auto& name : names) {
            const QString id = QStringLiteral("opt.sheet.") + (perFile ? q(markupFile) + "." + q(name) : q(name));
            expectBox(*panel, id, q(name), perFile ? q(name) + " in " + q(markupFile) : q(name));
        }
        if (perFile) {
            EXPECT_TRUE(shownTexts(*panel).contains(q(markupFile))) << "the file's heading";
        }
        expectPlainLabels(*panel);
    }
}

TEST_F(PanelNamesTest, SheetPopUpsListNamesAsWritten) {
    AppModel& m = model();
    m.setSelection(Tool::split);
    m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::byColumn; });
    auto split = showPanel(m, Tool::split);
    awaitHeader(m);
    // The fixed first entry comes first, then the markup file's four names, then Other from
    // plain.xlsx, in file order.
    QStringList expected = {"First visible sheet of each file"};
    for (const auto& name : names) expected << q(name);
    expected << "Other";
    EXPECT_EQ(items(*split, "opt.split.sheet"), expected);
    // Each header is prefixed by its column letter and kept literal. The empty fourth header shows
    // as Column D, with no letter prefix.
    EXPECT_EQ(items(*split, "opt.split.column"),
              QStringList({"Choose a column", "A: <b>Total</b>", "B: A&B", "C: " + q(rightToLeft), "Column D"}));
    // Choosing by the shown text stores the raw name in the model, R&D with a single ampersand.
    choose(*split, "opt.split.sheet", q(ampersand));
    EXPECT_EQ(m.split().sheet, ampersand);
    expectPlainLabels(*split);

    m.setSelection(Tool::compare);
    m.updateCompare([](CompareSettings& s) { s.sameNames = false; });
    auto compare = showPanel(m, Tool::compare);
    awaitHeader(m);
    QStringList sheetsA;
    for (const auto& name : names) sheetsA << q(name);
    // Only the first workbook's four names are listed here, not Other.
    EXPECT_EQ(items(*compare, "opt.compare.sheetA"), sheetsA);
    choose(*compare, "opt.compare.sheetA", q(rightToLeft));
    EXPECT_EQ(m.compare().sheetA, rightToLeft);
    choose(*compare, "opt.compare.sheetA", q(longest));
    EXPECT_EQ(m.compare().sheetA, longest);
    expectPlainLabels(*compare);
}

TEST_F(PanelNamesTest, ColumnListsShowHeadersAsWritten) {
    for (Tool tool : {Tool::compare, Tool::clean}) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        AppModel& m = model();
        m.setSelection(tool);
        // Set for both tools because the clean panel shows its column boxes only with duplicates
        // on; for compare it touches only the clean settings.
        m.updateClean([](CleanSettings& s) { s.duplicates = true; });
        auto panel = showPanel(m, tool);
        awaitHeader(m);
        const QString stem = tool == Tool::compare ? "opt.compare.keys." : "opt.clean.dupColumns.";
        expectBox(*panel, stem + "A", "A: <b>Total</b>", "Column A: <b>Total</b>");
        expectBox(*panel, stem + "B", "B: A&B", "Column B: A&B");
        expectBox(*panel, stem + "C", "C: " + q(rightToLeft), "Column C: " + q(rightToLeft));
        // The accessible name puts Column before whatever the box shows, the fallback included,
        // which gives Column Column D.
        expectBox(*panel, stem + "D", "Column D", "Column Column D");
        click(*panel, stem + "B");
        click(*panel, stem + "C");
        // Ticking B and then C makes the panel show the text B-C.
        EXPECT_TRUE(shownTexts(*panel).contains("B-C"));
        expectPlainLabels(*panel);
    }
}

} // namespace
} // namespace Corvalen::Testing
