// Names and values from the files are shown exactly as plain text, whatever they hold.
#include "PreviewTestSupport.h"

#include "base/CorvalenError.h"

#include "interface/PlainText.h"
#include "interface/screen/NotesView.h"

namespace Corvalen::Testing {
namespace {

using PreviewHostileNames = PreviewFixture;

// The names cover markup, ampersands, text written as Unicode escapes with an embedded quote, a
// 200-character run with no break point, and bytes that are not valid UTF-8. The static vector is
// built once and reused by every test.
const std::vector<std::string>& hostileNames() {
    static const std::vector<std::string> names = {
        "<b>Bold</b> <a href=\"x\">link</a>",
        "Profit & Loss &&",
        "\u05D3\u05D5\"\u05D7 \u0645\u0628\u064A\u0639\u0627\u062A 2024",
        std::string(200, 'W'),
        "bad \xFF\xFE bytes \xC3",
    };
    return names;
}

// Walks up the parent chain, so a widget nested at any depth under a NotesView counts as inside
// it.
bool insideNotes(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<const NotesView*>(widget)) return true;
    return false;
}

// Every label with text below the panel is plain text (icon labels hold no text), and no name,
// however long, makes a text of the preview wider than a column of the narrowest window. The notes
// view is checked on its own.
void expectPlainLabels(const QWidget& panel) {
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // Labels, wrapping texts, selectable texts and list views are gathered into one list, so a
    // single loop applies the 500-pixel width bound to all of them.
    QList<QWidget*> texts;
    for (QLabel* label : panel.findChildren<QLabel*>()) texts << label;
    for (WrappingText* text : panel.findChildren<WrappingText*>()) texts << text;
    for (SelectableText* text : panel.findChildren<SelectableText*>()) texts << text;
    for (QListView* list : panel.findChildren<QListView*>()) texts << list;
    for (const QWidget* widget : texts)
        if (!insideNotes(widget))
            EXPECT_LE(widget->minimumSizeHint().width(), 500) << widget->objectName().toStdString();
}

TEST_F(PreviewHostileNames, CopyingPreviewsShowThemUnchanged) {
    for (const std::string& name : hostileNames()) {
        // Builds each expected string from qText, so the assertions compare against the converted
        // name, invalid bytes included.
        const QString shown = qText(name);
        MergePreview merge;
        merge.sheets = {{name + ".xlsx", name, name}};
        // The skip reason is produced by the error itself, so the expected sentence wraps the name
        // in that error's wording.
        merge.skipped = {{name + ".xlsx", CorvalenError::notAWorkbook(name + ".xlsx").reasonAbout(name + ".xlsx")}};
        show(Tool::merge, PreviewState::ready(merge));
        EXPECT_EQ(rows(), QStringList({shown + " | " + shown + ".xlsx / " + shown}));
        EXPECT_EQ(text("preview.skipped.0"), "Skipped: " + shown + ".xlsx is not an Excel workbook (.xlsx or .xlsm).");
        expectPlainLabels(*panel);

        StackPreview stack;
        stack.columns = {name};
        stack.sources = {{name, name, 1, 5, {name}, {}}};
        show(Tool::merge, PreviewState::ready(stack));
        EXPECT_EQ(text("preview.columns"), "Columns: " + shown);
        // The source row joins the two names, then shows the header row, about five rows and the
        // added column name.
        EXPECT_EQ(rows(), QStringList({shown + " / " + shown + " | header row 1, about 5 rows; adds " + shown}));
        expectPlainLabels(*panel);

        CompareResult compare;
        SheetComparison pair{name, name};
        pair.removed = 1;
        compare.sheets = {pair};
        compare.onlyInB = {name};
        compare.differences = {{name, "A1", CellDifference::Kind::removed, name, "", "", "", ""}};
        compare.notes = {ReportNote{ReportNote::Severity::warning, name, name, name}};
        show(Tool::compare, PreviewState::ready(compare));
        // Only the start of the comparison line is checked, because the rest depends on counts
        // this test does not set.
        EXPECT_TRUE(text("preview.comparison.0").startsWith(shown + ": 0 changed"));
        EXPECT_EQ(text("preview.onlyInB"), "Only in the second workbook: " + shown);
        EXPECT_EQ(rows(), QStringList({shown + "!A1 | Removed | " + shown + " | (empty)"}));
        expectPlainLabels(*panel);
        // Only the 200-character name is pictured, with the notes cleared so the long row is seen
        // on its own.
        if (name.size() == 200) {
            compare.notes.clear(); // the notes view is pictured by its own tests
            show(Tool::compare, PreviewState::ready(compare));
            screenshot("hostile-long-name");
        }
    }
    screenshot("hostile-compare");
}

TEST_F(PreviewHostileNames, InPlacePreviewsAndFailuresShowThemUnchanged) {
    for (const std::string& name : hostileNames()) {
        const QString shown = qText(name);
        // The lambda captures by reference so each pass searches for the current name with an
        // empty replacement.
        model->updateFind([&](FindSettings& s) {
            s.find = name;
            s.replace.clear();
        });
        FindPreview find;
        // The true flag marks the match as in a formula, which adds the formula badge to the row.
        find.matches = {{name, name, "B2", true, name, ""}};
        find.totalMatches = 1;
        find.occurrences = 1;
        find.filesWithMatches = 1;
        show(Tool::findReplace, PreviewState::ready(find));
        EXPECT_EQ(text("preview.summary"), "Replacing \"" + shown + "\" with nothing in 1 cell, in 1 file");
        EXPECT_EQ(rows(), QStringList({shown + " / " + shown + "!B2 | formula | " + shown + " | (empty)"}));
        expectPlainLabels(*panel);

        CleanPreview clean;
        // The name fills the file, sheet, kind, before and after, and both values appear quoted.
        clean.changes = {{name, name, "A1", name, name, name}};
        clean.counts = {{name, 1}};
        clean.perSheet = {{name, name, clean.counts}};
        show(Tool::clean, PreviewState::ready(clean));
        EXPECT_EQ(text("preview.counts"), shown + ": 1");
        EXPECT_EQ(rows(),
                  QStringList({shown + " / " + shown + "!A1 | " + shown + " | \"" + shown + "\" | \"" + shown + "\""}));

        CSVPreview csv;
        csv.file = name;
        csv.rows = {{name, name}};
        csv.totalRows = 1;
        csv.columns = 2;
        CSVPreview failed;
        failed.file = name;
        // The failed card's detail is the description of an error built from the name.
        failed.error = CorvalenError::cannotOpen(name);
        show(Tool::convert, PreviewState::ready(CSVFilesPreview{{csv, failed}, 2}));
        EXPECT_EQ(row(0).title, shown);
        EXPECT_EQ(row(0).lines, QStringList({shown + "  |  " + shown}));
        EXPECT_EQ(row(1).detail, qText(failed.error->description()));

        // A failure message, an idle message and an IdlePreview each show the name verbatim.
        show(Tool::clean, PreviewState::failed(name));
        EXPECT_EQ(text("preview.summary"), shown);
        show(Tool::clean, PreviewState::idle(name));
        EXPECT_EQ(text("preview.summary"), shown);
        show(Tool::clean, PreviewState::ready(IdlePreview{name}));
        EXPECT_TRUE(labels().contains(shown));
        expectPlainLabels(*panel);
    }
    // Painting the rows with every kind of name must hold up too.
    show(Tool::findReplace, PreviewState::ready([] {
             FindPreview find;
             for (const std::string& name : hostileNames())
                 find.matches.push_back({name, name, "A1", true, name, name});
             find.totalMatches = static_cast<std::int64_t>(find.matches.size());
             find.occurrences = find.totalMatches;
             find.filesWithMatches = 1;
             return find;
         }()));
    screenshot("hostile-find");
}

} // namespace
} // namespace Corvalen::Testing
