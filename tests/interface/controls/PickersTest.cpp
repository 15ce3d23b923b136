// The sheet filter, the column picker and the two pop-ups: keys, counts, summaries, identifiers,
// writes only from the user, outside names shown as written, and long lists laid out lazily.
#include "ViewTestSupport.h"

#include "interface/PlainText.h"
#include "interface/controls/ColumnLetters.h"
#include "interface/controls/ColumnPicker.h"
#include "interface/controls/ElidedCheckBox.h"
#include "interface/controls/ElidedLabel.h"
#include "interface/controls/Hint.h"
#include "interface/controls/PopUps.h"
#include "interface/controls/SheetFilter.h"
#include "interface/controls/Stack.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

namespace Corvalen::Testing {
namespace {

// Tests the column-letter helpers and the picker widgets. SheetFilter writes sets of excluded
// sheet keys, ColumnPicker writes sets of column numbers, and ColumnPopUp and SheetPopUp each
// write a single column or sheet. Widgets read their entries from fixedFeed or from modelFeed,
// which re-reads named AppModel fields, and write through bindSetting, usually wrapped in
// recording so each write can be counted. Children are looked up by object names built from "opt."
// plus the given key. hostileNames() supplies outside text that must be shown as written, elided
// to fit and written back with its original bytes. Lists past a size threshold use a lazy Stack
// that makes only some of its rows.
TEST(ColumnLetters, NumbersToLetters) {
    // The cases cover single letters and the roll-overs 26 to 27 (Z to AA), 52 to 53 (AZ to BA)
    // and 702 to 703 (ZZ to AAA). They also cover 16384, which is XFD. Zero, negatives and the
    // smallest int64 all give "A".
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"},
        {0, "A"}, {-5, "A"}, {std::numeric_limits<std::int64_t>::min(), "A"},
    };
    for (const auto& [number, letters] : cases) EXPECT_EQ(columnLetters(number), letters) << number;
    // For the largest int64 only a non-empty result is required.
    EXPECT_FALSE(columnLetters(std::numeric_limits<std::int64_t>::max()).empty());
}

// The summary sorts and removes duplicates before joining consecutive numbers into first-last
// runs. For example, {27, 1, 2, 2} becomes "A-B, AA" and {3, 3, 3} becomes "C". A run of two
// already uses a dash, as in "D-E". The cases at the int64 maximum check that a run ending there
// still forms and that {top, 1} still sorts A first.
TEST(ColumnLetters, SummaryShortensRuns) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::pair<std::vector<std::int64_t>, std::string>> cases = {
        {{1, 2, 3, 5, 7, 8}, "A-C, E, G-H"},
        {{27, 1, 2, 2}, "A-B, AA"},
        {{4}, "D"},
        {{4, 5}, "D-E"},
        {{}, ""},
        {{3, 3, 3}, "C"},
        {{1, 2, 3, 5}, "A-C, E"},
        {{top - 1, top}, columnLetters(top - 1) + "-" + columnLetters(top)},
        {{top, 1}, "A, " + columnLetters(top)},
    };
    for (const auto& [numbers, summary] : cases) EXPECT_EQ(columnSummary(numbers), summary);
}

class SheetFilterTest : public ViewFixture {
protected:
    // Each entry is the whole excluded set as one write sent it.
    std::vector<std::set<std::string>> writes;
    // Two files with the same two sheet names give four sheets in total, and let the by-name mode
    // merge the sheets that share a name.
    std::vector<FilterGroup> groups = {{"a.xlsx", {"Data", "Notes"}}, {"b.xlsx", {"Data", "Notes"}}};

    // perFile chooses one toggle and key per file and sheet instead of one per sheet name, and the
    // list's height stays within 130. The filter is sized 320 wide at its own preferred height
    // before it is shown.
    std::unique_ptr<SheetFilter> filter(AppModel& m, bool perFile, std::vector<FilterGroup> shown) {
        auto f = std::make_unique<SheetFilter>(fixedFeed(std::move(shown)),
                                               recording(bindSetting(m, &MergeSettings::excluded), writes), perFile, 130);
        f->resize(320, f->sizeHint().height());
        f->show();
        pumpUntil([&] { return f->isVisible(); });
        return f;
    }
    // Reads the text of the included-count label.
    QString count(const SheetFilter& f) { return child<QLabel>(f, "opt.sheets.count")->text(); }
};

TEST_F(SheetFilterTest, PerFileKeysCountAndIdentifiers) {
    AppModel& m = make();
    auto f = filter(m, true, groups);
    EXPECT_EQ(count(*f), "4 of 4 sheets included");
    auto* second = child<QCheckBox>(*f, "opt.sheet.b.xlsx.Data");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->accessibleName(), "Data in b.xlsx");
    EXPECT_TRUE(second->isChecked());
    second->click();
    // The key is the file name, a 0x01 byte, then the sheet name. The literal is split because in
    // "\x01Data" the letters D and a would be read as further hex digits of the escape.
    EXPECT_EQ(writes, (std::vector<std::set<std::string>>{{std::string("b.xlsx\x01" "Data")}}));
    EXPECT_EQ(m.merge().excluded, std::set<std::string>{std::string("b.xlsx\x01" "Data")});
    EXPECT_EQ(count(*f), "3 of 4 sheets included");
    EXPECT_TRUE(child<QCheckBox>(*f, "opt.sheet.a.xlsx.Data")->isChecked());
    EXPECT_FALSE(second->isChecked());

    // A heading per file, bold caption.
    QStringList headings;
    for (auto* label : f->list()->findChildren<ElidedLabel*>()) {
        headings << label->fullText();
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(headings, (QStringList{"a.xlsx", "b.xlsx"}));
    EXPECT_EQ(child<QPushButton>(*f, "opt.sheets.all")->text(), "All");
    EXPECT_EQ(child<QPushButton>(*f, "opt.sheets.none")->text(), "None");
    EXPECT_NE(child<QScrollArea>(*f, "opt.sheets.list"), nullptr);
    saveScreenshot(*f, "controls-sheet-filter-per-file", 320);

    // Ticking it again writes a set with the key removed, which here leaves nothing excluded.
    second->click();
    EXPECT_TRUE(m.merge().excluded.empty());
}

// In by-name mode the two Data toggles share the name opt.sheet.Data and the key is the bare sheet
// name. One click therefore excludes Data in both files, unticks both toggles and lowers the count
// by two.
TEST_F(SheetFilterTest, ByNameSheetsOfOneNameSwitchTogetherAndEachCounts) {
    AppModel& m = make();
    auto f = filter(m, false, groups);
    const auto toggles = f->findChildren<QCheckBox*>("opt.sheet.Data");
    ASSERT_EQ(toggles.size(), 2);
    EXPECT_EQ(toggles[0]->accessibleName(), "Data");
    toggles[1]->click();
    EXPECT_EQ(m.merge().excluded, std::set<std::string>{"Data"});
    EXPECT_FALSE(toggles[0]->isChecked());
    EXPECT_FALSE(toggles[1]->isChecked());
    EXPECT_EQ(count(*f), "2 of 4 sheets included");
    EXPECT_TRUE(f->list()->findChildren<QLabel*>().isEmpty()) << "no file headings by name";
    saveScreenshot(*f, "controls-sheet-filter-by-name", 320);
}

// The model starts with a key for gone.xlsx, a file not in the list, and it is not counted, so the
// count starts at 3 of 4. None writes exactly the four listed keys, which drops the stale one. All
// writes the empty set, so the two buttons produce two writes.
TEST_F(SheetFilterTest, NoneThenAllAndStaleKeys) {
    AppModel& m = make();
    m.updateMerge([](MergeSettings& s) { s.excluded = {"gone.xlsx\x01Old", std::string("a.xlsx\x01" "Notes")}; });
    auto f = filter(m, true, groups);
    EXPECT_EQ(count(*f), "3 of 4 sheets included") << "keys of files no longer listed do not count";
    child<QPushButton>(*f, "opt.sheets.none")->click();
    EXPECT_EQ(m.merge().excluded, (std::set<std::string>{std::string("a.xlsx\x01" "Data"), std::string("a.xlsx\x01" "Notes"),
                                                         std::string("b.xlsx\x01" "Data"), std::string("b.xlsx\x01" "Notes")}));
    EXPECT_EQ(count(*f), "0 of 4 sheets included");
    for (auto* toggle : f->findChildren<QCheckBox*>()) EXPECT_FALSE(toggle->isChecked());
    child<QPushButton>(*f, "opt.sheets.all")->click();
    EXPECT_TRUE(m.merge().excluded.empty());
    EXPECT_EQ(count(*f), "4 of 4 sheets included");
    EXPECT_EQ(writes.size(), 2u);
}

// The feed re-reads when AppModel::Field::files changes. It returns no groups while there are no
// files and the fixed four otherwise, so adding a single file of any name brings the count to 4 of
// 4.
TEST_F(SheetFilterTest, ModelChangesRenderWithoutWritingBack) {
    AppModel& m = make();
    std::vector<FilterGroup> shownGroups = groups;
    auto f = std::make_unique<SheetFilter>(
        modelFeed(m, {AppModel::Field::files}, [&] { return m.files().empty() ? std::vector<FilterGroup>{} : shownGroups; }),
        recording(bindSetting(m, &MergeSettings::excluded), writes), true, 130);
    f->show();
    EXPECT_EQ(count(*f), "0 of 0 sheets included");
    m.setFiles({input("a.csv")});
    EXPECT_EQ(count(*f), "4 of 4 sheets included");
    // A model update unticks the toggle and updates the count, but nothing is recorded.
    m.updateMerge([](MergeSettings& s) { s.excluded = {std::string("a.xlsx\x01" "Data")}; });
    EXPECT_EQ(count(*f), "3 of 4 sheets included");
    EXPECT_FALSE(child<QCheckBox>(*f, "opt.sheet.a.xlsx.Data")->isChecked());
    EXPECT_TRUE(writes.empty());
}

// Each hostile name becomes one file, <name>.xlsx, holding a sheet with the same name. The toggles
// are expected in the same order as named.
TEST_F(SheetFilterTest, OutsideNamesShowAsWrittenAndWriteTheirOwnBytes) {
    AppModel& m = make();
    std::vector<FilterGroup> named;
    for (const auto& name : hostileNames()) named.push_back({name + ".xlsx", {name}});
    auto f = filter(m, true, named);
    saveScreenshot(*f, "controls-sheet-filter-names", 320);
    const auto toggles = f->findChildren<ElidedCheckBox*>();
    ASSERT_EQ(toggles.size(), static_cast<qsizetype>(named.size()));
    for (std::size_t i = 0; i < named.size(); ++i) {
        ElidedCheckBox* toggle = toggles[static_cast<qsizetype>(i)];
        const QString sheet = qText(named[i].sheets[0]);
        EXPECT_EQ(toggle->fullText(), sheet);
        EXPECT_EQ(toggle->accessibleName(), sheet + " in " + qText(named[i].file));
        EXPECT_EQ(toggle->shortcut(), QKeySequence());
        EXPECT_LE(toggle->width(), f->width());
        // A toggle wider than its size hint shows the whole name, made mnemonic-free. Otherwise
        // the text must end in an ellipsis, U+2026.
        if (toggle->width() > toggle->sizeHint().width())
            EXPECT_EQ(toggle->text(), mnemonicFree(sheet));
        else
            EXPECT_TRUE(toggle->text().endsWith(QChar(0x2026))) << "a long name is elided";
        writes.clear();
        toggle->click();
        ASSERT_EQ(writes.size(), 1u);
        // The written key must be built from the original std::string bytes, not from the
        // converted display text.
        EXPECT_EQ(writes[0].count(named[i].file + '\x01' + named[i].sheets[0]), 1u) << "the key keeps the file's bytes";
        // The second click includes the sheet again, so the next name starts from nothing
        // excluded.
        toggle->click();
    }
    for (auto* label : f->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_LE(label->width(), f->width());
    }
}

// 50 sheets are still built eagerly, while 51 or more switch the stack to lazy rows. The same
// model serves every pass, and its excluded set is only filled in the last one.
TEST_F(SheetFilterTest, LongListsAreLazyFromFiftyOneSheetsAndScrollInsideTheirHeight) {
    AppModel& m = make();
    for (const auto& [sheets, lazy] : std::vector<std::pair<int, bool>>{{50, false}, {51, true}, {5000, true}}) {
        FilterGroup group{"big.xlsx", {}};
        for (int i = 0; i < sheets; ++i) group.sheets.push_back("Sheet" + std::to_string(i + 1));
        auto f = filter(m, false, {group});
        EXPECT_EQ(f->stack()->isLazy(), lazy) << sheets;
        EXPECT_LE(f->list()->height(), 130);
        EXPECT_EQ(count(*f), QString("%1 of %1 sheets included").arg(sheets));
        if (sheets == 5000) {
            // With 5000 sheets it waits up to the 2000 limit for some rows to be made, then
            // requires fewer than 100 made. None must still exclude all 5000 keys, including those
            // of rows never made.
            pumpUntil([&] { return f->stack()->madeRowCount() > 3; }, 2000);
            EXPECT_LT(f->stack()->madeRowCount(), 100);
            child<QPushButton>(*f, "opt.sheets.none")->click();
            EXPECT_EQ(count(*f), "0 of 5000 sheets included");
            EXPECT_EQ(m.merge().excluded.size(), 5000u);
            saveScreenshot(*f, "controls-sheet-filter-lazy", 320);
        }
    }
}

// Three files of 20 sheets plus one heading each give 63 rows. Row 0 is file0's heading and rows 1
// to 20 its sheets, so row 21 is file1's heading and row 22 its sheet S0.
TEST_F(SheetFilterTest, ALazyListWithFileHeadingsPlacesEveryRowBelowTheLast) {
    AppModel& m = make();
    std::vector<FilterGroup> files;
    for (int f = 0; f < 3; ++f) {
        FilterGroup group{"file" + std::to_string(f) + ".xlsx", {}};
        for (int i = 0; i < 20; ++i) group.sheets.push_back("S" + std::to_string(i));
        files.push_back(group);
    }
    auto f = filter(m, true, files);
    ASSERT_TRUE(f->stack()->isLazy());
    EXPECT_EQ(f->stack()->rowCount(), 63);
    // Asking for rows in a rect as tall as the whole stack makes every row, so the geometry of
    // each one can be checked.
    f->stack()->makeRowsIn(QRect(0, 0, 10, f->stack()->height()));
    ASSERT_EQ(f->stack()->madeRowCount(), 63);
    for (int i = 1; i < 63; ++i) {
        const QRect above = f->stack()->row(i - 1)->geometry();
        const QRect row = f->stack()->row(i)->geometry();
        // QRect::bottom() is top plus height minus one, hence the extra minus one. Each row must
        // start exactly 2 pixels below the one before it.
        EXPECT_EQ(row.top() - above.bottom() - 1, 2) << i;
        EXPECT_GE(row.height(), f->stack()->row(i)->minimumSizeHint().height()) << i;
    }
    EXPECT_EQ(static_cast<ElidedLabel*>(f->stack()->row(21))->fullText(), "file1.xlsx");
    EXPECT_EQ(f->stack()->row(22)->objectName(), "opt.sheet.file1.xlsx.S0");
    auto* toggle = child<QCheckBox>(*f, "opt.sheet.file2.xlsx.S19");
    toggle->click();
    // Headings are not counted, so excluding one of the 60 sheets leaves 59 of 60.
    EXPECT_EQ(count(*f), "59 of 60 sheets included");
}

class ColumnPickerTest : public ViewFixture {
protected:
    // Each entry is the whole column number set as one write sent it.
    std::vector<std::set<std::int64_t>> writes;
    // Columns are numbered 1 to n and headed "Head <n>", except column 2, which has an empty
    // header to exercise the label used without header text.
    static std::vector<ColumnInfo> columns(int n) {
        std::vector<ColumnInfo> list;
        for (int i = 1; i <= n; ++i) list.push_back({i, i == 2 ? "" : "Head " + std::to_string(i)});
        return list;
    }
    // The key clean.dupColumns names every child, and the list's height stays within 110.
    std::unique_ptr<ColumnPicker> picker(AppModel& m, std::vector<ColumnInfo> shown) {
        auto p = std::make_unique<ColumnPicker>(fixedFeed(std::move(shown)),
                                                recording(bindSetting(m, &CleanSettings::duplicateColumns), writes),
                                                "clean.dupColumns", 110);
        p->resize(320, p->sizeHint().height());
        p->show();
        return p;
    }
    // Reads the label that summarises the chosen columns.
    QString summary(const ColumnPicker& p) { return child<QLabel>(p, "opt.clean.dupColumns.summary")->text(); }
};

// Ticking A, B, C and E writes once per tick and builds {1, 2, 3, 5}, which columnSummary renders
// as "A-C, E". With nothing chosen the label reads "None chosen".
TEST_F(ColumnPickerTest, TicksWriteTheSelectionAndTheSummaryFollows) {
    AppModel& m = make();
    auto p = picker(m, columns(8));
    EXPECT_EQ(summary(*p), "None chosen");
    EXPECT_TRUE(p->hint()->isHidden());
    for (const char* letters : {"A", "B", "C", "E"}) child<QCheckBox>(*p, QString("opt.clean.dupColumns.") + letters)->click();
    EXPECT_EQ(m.clean().duplicateColumns, (std::set<std::int64_t>{1, 2, 3, 5}));
    EXPECT_EQ(summary(*p), "A-C, E");
    EXPECT_EQ(writes.size(), 4u);
    auto* b = child<QCheckBox>(*p, "opt.clean.dupColumns.B");
    // Column B has no header, so its label is the fallback "Column B" and the accessible name
    // prefixes "Column " once more. A headed column reads "Column C: Head 3".
    EXPECT_EQ(b->accessibleName(), "Column Column B") << "the label of a column without header text";
    EXPECT_EQ(child<QCheckBox>(*p, "opt.clean.dupColumns.C")->accessibleName(), "Column C: Head 3");
    EXPECT_NE(child<QScrollArea>(*p, "opt.clean.dupColumns.list"), nullptr);
    EXPECT_LE(p->list()->height(), 110);
    saveScreenshot(*p, "controls-column-picker", 320);

    b->click();
    EXPECT_EQ(m.clean().duplicateColumns, (std::set<std::int64_t>{1, 3, 5}));
    EXPECT_EQ(summary(*p), "A, C, E");
    child<QPushButton>(*p, "opt.clean.dupColumns.none")->click();
    EXPECT_TRUE(m.clean().duplicateColumns.empty());
    EXPECT_EQ(summary(*p), "None chosen");
    for (auto* toggle : p->findChildren<QCheckBox*>()) EXPECT_FALSE(toggle->isChecked());

    // The model changes it: ticks and summary follow, nothing is written back.
    writes.clear();
    // Column 30 is not among the 8 listed, but the summary covers it as AD. The model change ticks
    // B without any write.
    m.updateClean([](CleanSettings& s) { s.duplicateColumns = {2, 30}; });
    EXPECT_EQ(summary(*p), "B, AD") << "numbers no listed column has are summarised too";
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(writes.empty());
}

// With no columns the hint replaces the list and no check boxes exist. The summary still follows
// the model's {4, 5} and shows "D-E".
TEST_F(ColumnPickerTest, WithoutColumnsAHintStandsInPlaceOfTheList) {
    AppModel& m = make();
    m.updateClean([](CleanSettings& s) { s.duplicateColumns = {4, 5}; });
    auto p = picker(m, {});
    EXPECT_TRUE(p->hint()->isVisible());
    EXPECT_EQ(p->hint()->text(), "Add a workbook to pick columns from its header row.");
    EXPECT_FALSE(p->list()->isVisible());
    EXPECT_TRUE(p->findChildren<QCheckBox*>().isEmpty());
    EXPECT_EQ(summary(*p), "D-E");
    saveScreenshot(*p, "controls-column-picker-empty", 320);
}

// The feed re-reads on AppModel::Field::columns. 150 columns are built eagerly and 151 lazily. At
// 16384 the stack counts every row but makes fewer than 100, and ticking the first one writes {1}
// into compare.keys.
TEST_F(ColumnPickerTest, ColumnsFromTheModelAndLazyFrom151) {
    AppModel& m = make();
    auto p = std::make_unique<ColumnPicker>(modelFeed(m, {AppModel::Field::columns}, [&] { return m.columns(); }),
                                            bindSetting(m, &CompareSettings::keys), "compare.keys", 110);
    p->show();
    EXPECT_TRUE(p->hint()->isVisible());
    m.setColumns(columns(150));
    EXPECT_FALSE(p->stack()->isLazy());
    EXPECT_FALSE(p->hint()->isVisible());
    m.setColumns(columns(151));
    EXPECT_TRUE(p->stack()->isLazy());
    m.setColumns(columns(16384));
    pumpUntil([&] { return p->stack()->madeRowCount() > 3; }, 2000);
    EXPECT_LT(p->stack()->madeRowCount(), 100);
    EXPECT_EQ(p->stack()->rowCount(), 16384);
    child<QCheckBox>(*p, "opt.compare.keys.A")->click();
    EXPECT_EQ(m.compare().keys, std::set<std::int64_t>{1});
    saveScreenshot(*p, "controls-column-picker-lazy", 320);
}

TEST_F(ColumnPickerTest, HeaderTextsShowAsWritten) {
    AppModel& m = make();
    std::vector<ColumnInfo> named;
    for (const auto& name : hostileNames()) named.push_back({static_cast<std::int64_t>(named.size() + 1), name});
    auto p = picker(m, named);
    pump(50); // the scroll area settles its geometry in posted events
    for (const auto& info : named) {
        // Each toggle is looked up by its column's letters, so names stay unique however odd the
        // header text is.
        auto* toggle = child<ElidedCheckBox>(*p, "opt.clean.dupColumns." + qText(info.letters()));
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->fullText(), qText(info.label()));
        EXPECT_EQ(toggle->accessibleName(), "Column " + qText(info.label()));
        EXPECT_EQ(toggle->shortcut(), QKeySequence());
        // The text, elided or whole, fits inside the list's visible width.
        QStyleOptionButton option;
        option.initFrom(toggle);
        option.text = toggle->text();
        const QRect text = toggle->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, toggle);
        // The toggle's right edge, mapped into the viewport, must not pass the viewport's width.
        EXPECT_LE(toggle->mapTo(p->list()->viewport(), QPoint(toggle->width(), 0)).x(), p->list()->viewport()->width());
        // The style's contents rect gives where the text starts. That start plus the text's
        // advance must fit the toggle, whether the text is elided or whole.
        EXPECT_LE(text.left() + toggle->fontMetrics().horizontalAdvance(toggle->text()), toggle->width())
            << toggle->text().toStdString();
    }
    saveScreenshot(*p, "controls-column-picker-names", 320);
}

class PopUpTest : public ViewFixture {};

// Entry 0 is the "Choose a column" placeholder. Each column then follows as "<letters>: <header>",
// or as "Column <letters>" when the header is empty, and markup in a header is shown literally.
TEST_F(PopUpTest, ColumnPopUpEntriesAndWrites) {
    AppModel& m = make();
    m.setColumns({{1, "Region"}, {2, ""}, {3, "<b>x</b> & y"}});
    std::vector<std::int64_t> writes;
    ColumnPopUp popUp(modelFeed(m, {AppModel::Field::columns}, [&] { return m.columns(); }),
                      recording(bindSetting(m, &SplitSettings::column), writes), "split.column");
    QComboBox* box = popUp.picker();
    EXPECT_EQ(box->objectName(), "opt.split.column");
    EXPECT_EQ(box->accessibleName(), "Column");
    ASSERT_EQ(popUp.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(popUp.findChildren<QLabel*>().front()->text(), "Column");
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, (QStringList{"Choose a column", "A: Region", "Column B", "C: <b>x</b> & y"}));
    {
        std::vector<ColumnInfo> named;
        for (const auto& name : hostileNames()) named.push_back({static_cast<std::int64_t>(named.size() + 1), name});
        ColumnPopUp hostile(fixedFeed(named), bindSetting(m, &SplitSettings::column), "split.other");
        for (std::size_t i = 0; i < named.size(); ++i)
            EXPECT_EQ(hostile.picker()->itemText(static_cast<int>(i) + 1), qText(named[i].label()));
        EXPECT_LT(hostile.sizeHint().width(), 400) << "a 200-character header does not widen the picker";
    }
    EXPECT_EQ(box->currentText(), "Choose a column");

    // From the placeholder, Down selects column A and writes 1. End then selects the last entry
    // and writes 3.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(writes, std::vector<std::int64_t>{1}) << "a key press is a user choice";
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(m.split().column, 3);
    EXPECT_EQ(writes, (std::vector<std::int64_t>{1, 3}));

    // Programmatic changes render without writing.
    m.updateSplit([](SplitSettings& s) { s.column = 2; });
    EXPECT_EQ(box->currentText(), "Column B");
    // 99 matches no entry, so no entry is selected.
    m.updateSplit([](SplitSettings& s) { s.column = 99; });
    EXPECT_EQ(box->currentIndex(), -1) << "a value no entry has shows an empty picker";
    // With one column, the box holds the placeholder plus one entry. None of these model changes
    // add a write.
    m.setColumns({{1, "Region"}});
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(writes.size(), 2u);
    // 0 selects the placeholder, so 0 stands for no column chosen.
    m.updateSplit([](SplitSettings& s) { s.column = 0; });
    EXPECT_EQ(box->currentText(), "Choose a column");
    saveScreenshot(popUp, "controls-column-popup");
}

// Entry 0 shows the placeholder text passed by the caller. The sheet names follow from entry 1
// onwards.
TEST_F(PopUpTest, SheetPopUpEntriesAndWrites) {
    AppModel& m = make();
    std::vector<std::string> names = {"Data"};
    for (const auto& name : hostileNames()) names.push_back(name);
    std::vector<std::optional<std::string>> writes;
    SheetPopUp popUp(fixedFeed(names), recording(bindSetting(m, &CompareSettings::sheetA), writes),
                     "First sheet of each file", "compare.sheetA");
    QComboBox* box = popUp.picker();
    EXPECT_EQ(box->objectName(), "opt.compare.sheetA");
    EXPECT_EQ(box->accessibleName(), "Sheet");
    EXPECT_EQ(box->count(), static_cast<int>(names.size()) + 1);
    EXPECT_EQ(box->currentText(), "First sheet of each file");
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(box->itemText(static_cast<int>(i) + 1), qText(names[i]));

    // The last entry's text is not its name's bytes; the written value is.
    QTest::keyClick(box, Qt::Key_End);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], names.back());
    EXPECT_EQ(m.compare().sheetA, names.back());
    // Home selects the placeholder, which writes an empty optional.
    QTest::keyClick(box, Qt::Key_Home);
    EXPECT_EQ(m.compare().sheetA, std::nullopt);

    m.updateCompare([](CompareSettings& s) { s.sheetA = "Data"; });
    EXPECT_EQ(box->currentText(), "Data");
    // A name with no entry leaves no entry selected, and nothing is written.
    m.updateCompare([](CompareSettings& s) { s.sheetA = "Missing"; });
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_LT(box->sizeHint().width(), 400) << "a 200-character name does not widen the picker";
    saveScreenshot(popUp, "controls-sheet-popup");
}

} // namespace
} // namespace Corvalen::Testing
