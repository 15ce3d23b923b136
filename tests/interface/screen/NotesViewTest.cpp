// The grouped notes: groups in screen order with full counts, rows capped at 200, laid out
// lazily above 50, and outside text shown as written.
#include "ScreenTestSupport.h"

#include "interface/screen/NotesView.h"
#include "platform/Region.h"

#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

using Severity = ReportNote::Severity;

// Builds count notes of one severity for one file with no sheet, texted "note 0" up to "note
// count-1", so the last row that is shown can be predicted from the count alone. A count of zero
// gives an empty vector.
std::vector<ReportNote> notesOf(Severity severity, std::size_t count, const std::string& file = "f.xlsx") {
    std::vector<ReportNote> notes;
    for (std::size_t i = 0; i < count; ++i) notes.push_back({severity, file, std::nullopt, "note " + std::to_string(i)});
    return notes;
}

// The view inside a shown window, as the result view and the previews place it.
struct Shown {
    // The window owns the layout, and the layout hands the view to the window as a child. The view
    // is therefore deleted with the window and is never deleted on its own.
    QWidget window;
    NotesView* view = new NotesView;
    // The notes are set before the window is shown, and events are processed once so that layout
    // and any lazy row building have run before a test looks at the widgets.
    explicit Shown(std::vector<ReportNote> notes) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        view->setNotes(std::move(notes));
        window.resize(600, 400);
        window.show();
        QCoreApplication::processEvents();
    }
    // Looks up a group heading by object name, for example "result.notes.warning". It returns
    // nullptr when no note of that severity is present, which the tests use to check that a group
    // is absent.
    QLabel* label(const char* raw) const {
        return window.findChild<QLabel*>(QStringLiteral("result.notes.") + QLatin1String(raw));
    }
    // Collects every widget named "notes.rows", one per group. The tests index the result in
    // screen order, with warning first, then dropped, then info.
    std::vector<QWidget*> rowStacks() const {
        std::vector<QWidget*> stacks;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("notes.rows"))) stacks.push_back(w);
        return stacks;
    }
};

// With no notes the view is hidden and not even a heading label exists.
TEST(NotesView, NoNotesShowNothing) {
    Shown shown({});
    EXPECT_FALSE(shown.view->isVisible());
    EXPECT_TRUE(shown.window.findChildren<QLabel*>().isEmpty());
}

// The input mixes the severities. The expected output is grouped as warning, dropped, info, and
// keeps input order inside each group. A row reads "file / sheet: text". An empty file leaves only
// the text ("second info"), and an empty sheet ("") drops the " / " part, as in "c.xlsm: macros".
TEST(NotesView, GroupsFollowTheScreenOrderWithTheirCountsAndInputOrder) {
    const std::vector<ReportNote> notes = {
        {Severity::info, "a.xlsx", std::nullopt, "first info"},
        {Severity::warning, "b.xlsx", "Sales", "first warning"},
        {Severity::info, "", std::nullopt, "second info"},
        {Severity::dropped, "c.xlsm", "", "macros"},
        {Severity::warning, "d.xlsx", std::nullopt, "second warning"},
    };
    Shown shown(notes);
    ASSERT_TRUE(shown.view->isVisible());
    QLabel* warning = shown.label("warning");
    QLabel* dropped = shown.label("dropped");
    QLabel* info = shown.label("info");
    ASSERT_TRUE(warning && dropped && info);
    // No note is of severity converted, so its heading must not be created.
    EXPECT_EQ(shown.label("converted"), nullptr);
    EXPECT_EQ(warning->text(), "Check these (2)");
    EXPECT_EQ(dropped->text(), "Left out of the new files (1)");
    EXPECT_EQ(info->text(), "Good to know (2)");
    EXPECT_EQ(warning->property("tone").toString(), "orange");
    EXPECT_EQ(dropped->property("tone").toString(), "red");
    EXPECT_EQ(info->property("tone").toString(), "secondary");
    EXPECT_EQ(warning->property("symbol").toString(), "exclamationmark.triangle.fill");
    // Compares each heading's top edge in window coordinates, so the order is checked as drawn and
    // not as stored.
    const auto y = [&](QLabel* l) { return l->mapTo(&shown.window, QPoint()).y(); };
    EXPECT_LT(y(warning), y(dropped));
    EXPECT_LT(y(dropped), y(info));

    const auto stacks = shown.rowStacks();
    ASSERT_EQ(stacks.size(), 3u);
    EXPECT_EQ(rowStackTexts(stacks[0]), (QStringList{"b.xlsx / Sales: first warning", "d.xlsx: second warning"}));
    EXPECT_EQ(rowStackTexts(stacks[1]), (QStringList{"c.xlsm: macros"}));
    EXPECT_EQ(rowStackTexts(stacks[2]), (QStringList{"a.xlsx: first info", "second info"}));
    EXPECT_TRUE(labelTexts(&shown.window).contains("Just so you know."));
    saveScreenshot(shown.window, "notes-view-groups", 600);
}

// The boundaries traced here are: 50 rows are built at once, and 51 switch to lazy. Rows stop at
// 200, and only from 201 is a closing line added. For 1230 notes the heading still counts all
// 1230, and the closing line names 1230 - 200 = 1030. Both numbers go through
// Region::groupedInteger.
TEST(NotesView, RowsAreCappedAndLaidOutLazilyAboveFifty) {
    struct Case {
        std::size_t count;
        bool lazy;
        std::size_t rows;
        QString closing; // empty: no closing line
    };
    const Case cases[] = {
        {50, false, 50, {}},
        {51, true, 51, {}},
        {200, true, 200, {}},
        {201, true, 200, "and 1 more. Copy Report has all of them."},
        {1230, true, 200, "and " + QString::fromStdString(Region::groupedInteger(1030)) + " more. Copy Report has all of them."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Shown shown(notesOf(Severity::converted, c.count));
        EXPECT_EQ(shown.label("converted")->text(),
                  "Changed on the way (" + QString::fromStdString(Region::groupedInteger(c.count)) + ")");
        const auto stacks = shown.rowStacks();
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_EQ(stacks[0]->property("lazy").toBool(), c.lazy);
        const QStringList rows = rowStackTexts(stacks[0]);
        EXPECT_EQ(static_cast<std::size_t>(rows.size()), c.rows);
        // The last shown row is note c.rows-1, so the cap keeps the first notes and drops the
        // tail.
        EXPECT_EQ(rows.back(), "f.xlsx: note " + QString::number(c.rows - 1));
        const QStringList texts = labelTexts(&shown.window);
        // Any label starting with "and " counts as a closing line. This makes sure none appears at
        // or below the cap.
        const bool hasClosing = std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("and "); });
        EXPECT_EQ(hasClosing, !c.closing.isEmpty());
        if (!c.closing.isEmpty()) { EXPECT_TRUE(texts.contains(c.closing)); }
    }
}

// Tags, "&" and an already escaped "&amp;" must come out literally, and every label with text must
// be plain text. For the invalid bytes only the start and end of the row are checked, so what they
// turn into is not fixed here.
TEST(NotesView, OutsideTextIsShownAsWritten) {
    const std::string markup = "<b>odd</b> & co.xlsx";
    const std::string invalid = "bad\xFF\xFEname.csv";
    Shown shown({{Severity::warning, markup, "<i>Sheet</i>", "a &amp; b"}, {Severity::warning, invalid, std::nullopt, "x"}});
    const QStringList rows = rowStackTexts(shown.rowStacks().at(0));
    EXPECT_EQ(rows.at(0), "<b>odd</b> & co.xlsx / <i>Sheet</i>: a &amp; b");
    EXPECT_TRUE(rows.at(1).startsWith("bad")) << rows.at(1).toStdString();
    EXPECT_TRUE(rows.at(1).endsWith("name.csv: x"));
    for (QLabel* label : shown.window.findChildren<QLabel*>())
        if (!label->text().isEmpty()) { EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString(); }
    saveScreenshot(shown.window, "notes-view-plain-text", 600);
}

// Setting notes again replaces the old groups rather than adding to them. After an empty list the
// view is hidden and the heading is gone straight away, with no events processed in between.
TEST(NotesView, NewNotesReplaceTheGroups) {
    Shown shown(notesOf(Severity::warning, 2));
    shown.view->setNotes(notesOf(Severity::info, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.label("warning"), nullptr);
    ASSERT_NE(shown.label("info"), nullptr);
    EXPECT_EQ(shown.label("info")->text(), "Good to know (1)");
    shown.view->setNotes({});
    EXPECT_FALSE(shown.view->isVisible());
    EXPECT_EQ(shown.label("info"), nullptr);
}

} // namespace
} // namespace Corvalen::Testing
