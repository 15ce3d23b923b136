// What each option panel shows for a state of the model: which rows are there, their values and
// their texts; hidden rows take no part in the layout and keep their values.
#include "PanelTestSupport.h"

#include <QtWidgets/QRadioButton>

#include <functional>

namespace Corvalen::Testing {
namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// One row of the state table. Cases fill it by position, so a field added anywhere but at the end
// shifts every case. An empty list means no check of that kind.
struct StateCase {
    const char* name;
    Tool tool;
    std::function<void(AppModel&)> prepare;
    // Checked with shown, and hiddenIds with its negation, so a hidden id may still exist as a
    // widget.
    QStringList shownIds;
    QStringList hiddenIds;
    // Each entry must equal one whole text of the panel, because QStringList::contains compares
    // whole strings, not parts.
    QStringList textsShown;  // labels and hints
    QStringList textsAbsent;
    // The expected ticked state of a box, by id.
    std::vector<std::pair<QString, bool>> checks;
    // Which of the two readings applies is decided by whether the id names a QComboBox.
    Pairs values;       // field text, or a pop-up's current entry
    Pairs radios;       // the group's chosen choice
    // Compared with a QLineEdit's placeholderText. An id that names no line edit reads as empty.
    Pairs placeholders; // a field's placeholder
};

// Every hint is compared word for word, so a wording change in a panel must be made here too. This
// one is shown in workbook mode and absent in one-sheet mode.
const QString mergeHint = "Names longer than 31 characters are shortened, forbidden characters are replaced, and "
                          "repeated names get (2), (3).";
// The opposite of mergeHint: shown only once Merge stacks rows into one sheet.
const QString stackHint = "Columns are matched by header text, ignoring case and extra spaces. Columns that only some "
                          "files have are kept and listed.";
// Shown only in the per-sheet split mode, and absent in the other two modes.
const QString perSheetHint = "Every sheet of every workbook becomes its own .xlsx file named \"workbook - sheet\". "
                             "Formulas that point at other sheets become their values.";
// Shown only when splitting by the values of a column.
const QString valueHint = "Rows with the same value (ignoring case and extra spaces) go to the same file. Blank cells go "
                          "to \"(blank)\".";
// Shared by the by-column and every-N-rows modes, and absent when splitting per sheet.
const QString closingHint = "Tables become plain ranges in the split files, and drawings and comments of rows that move "
                            "elsewhere are dropped. Each is listed in the result.";
// Shown when the header has columns and none is ticked as key. Ticking a key or setting header
// rows to zero removes it.
const QString keyPrompt = "Your files have headers: tick a key column below for a reliable comparison.";
// Absent at launch, where the tolerance field holds 0.
const QString toleranceMessage = "Enter a number of 0 or more.";
// Shown only once the text-numbers step is on.
const QString codesHint = "Codes with leading zeros stay text. So do codes of 12 or more digits of the same length "
                          "(barcodes, account numbers), unless the column looks like amounts.";
// This text and duplicateHint appear only with the duplicates step on.
const QString duplicateText = "Rows count as duplicates when these columns match (none ticked: every column).";
const QString duplicateHint = "The first of each group is kept. Columns come from the first file's first sheet.";
const QString cleanClosing = "Files keep their format, macros and everything Corvalen does not touch. In a workbook with "
                             "pivot tables, no rows or columns are removed.";
// Shown while the find field is still empty. Typing a find text replaces it with emptyWarning, and
// a replacement removes both.
const QString leaveEmpty = "Leave Replace with empty to delete the found text.";
const QString emptyWarning = "Replace with is empty, so every match will be deleted.";
// This text and namesChanged appear only with formulas searched; changeNames picks which one is
// shown.
const QString namesKept = "Sheet names (before !), table names (before [) and defined names are left as they are so the "
                          "formulas keep working.";
const QString namesChanged = "Names in formulas will be changed too. Check the formulas afterwards: a renamed sheet or "
                             "table must exist.";
const QString formulaHint = "Changing a formula removes its saved result; Excel recalculates when the file opens. Text "
                            "in quotes inside a formula is never changed, and a result that would not be a valid "
                            "formula is left out and listed.";
const QString findClosing = "Only files with matches are written. Files without matches are listed in the result and not "
                            "copied.";
// Shown while type inference is on. Turning inference off swaps it for textHint and hides the
// decimal and long-digit rows.
const QString inferHint = "IDs with leading zeros stay text. So do codes of 12 or more digits of the same length, unless "
                          "the column looks like amounts. Dates are only converted when the whole column agrees on one "
                          "format.";
const QString textHint = "Everything stays text exactly as in the file.";
// Shown only when exporting to CSV, never in the CSV-to-XLSX direction.
const QString csvDecimalHint = "German, French and Norwegian Excel read 1.5 in a semicolon file as a date. With a "
                               "semicolon the comma is used unless you choose otherwise.";
const QString guardHint = "Excel runs such text as a formula when it opens a CSV. The result lists how many cells were "
                          "protected.";
const QString perSheetCSVHint = "One CSV per sheet. Dates are written as yyyy-mm-dd, formulas as their saved result, "
                                "and a merged cell only in its top-left cell.";
// Shown at launch, before any header is known.
const QString keyHint = "Tick a column that is unique per row, such as an ID. With none ticked, rows are compared by "
                        "position, so one inserted row makes every row below it show as changed.";

// Built once on the first call as a function-local static, then shared by every later call.
const std::vector<StateCase>& stateCases() {
    // Each case runs on a model with a.xlsx and b.xlsx, one sheet Sales each. prepare may add a
    // header or change settings, and none stands where the launch state is wanted.
    static const std::vector<StateCase> cases = {
        {"merge at launch", Tool::merge, none,
         {"opt.merge.mode", "opt.merge.naming", "opt.merge.name", "opt.merge.hidden", "opt.merge.sheetPicker"},
         {"opt.stack.autoHeader", "opt.stack.headerRow", "opt.stack.sourceFile", "opt.stack.name", "opt.stack.sheetName"},
         {mergeHint, "Tab names"}, {stackHint},
         {{"opt.merge.hidden", false}},
         {{"opt.merge.name", "Merged"}},
         {{"opt.merge.mode", "Into one workbook (one tab per sheet)"}, {"opt.merge.naming", "Sheet name (for example Sales)"}},
         {{"opt.merge.name", "Output file name"}}},
        {"merge into one sheet", Tool::merge,
         [](AppModel& m) { m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; }); },
         {"opt.stack.autoHeader", "opt.stack.sourceFile", "opt.stack.sourceSheet", "opt.stack.sourceFirst",
          "opt.stack.freeze", "opt.stack.hidden", "opt.stack.name", "opt.stack.sheetName", "opt.merge.sheetPicker"},
         {"opt.merge.naming", "opt.merge.name", "opt.merge.hidden", "opt.stack.headerRow"},
         {stackHint}, {mergeHint},
         {{"opt.stack.autoHeader", true}, {"opt.stack.sourceFile", true}, {"opt.stack.sourceSheet", true},
          {"opt.stack.sourceFirst", false}, {"opt.stack.freeze", true}, {"opt.stack.hidden", false}},
         {{"opt.stack.name", "Stacked"}, {"opt.stack.sheetName", "Stacked"}},
         {{"opt.merge.mode", "Into one sheet (stack the rows)"}},
         {{"opt.stack.name", "Output file name"}, {"opt.stack.sheetName", "Sheet name"}}},
        {"merge with the header row chosen", Tool::merge,
         [](AppModel& m) { m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; s.autoHeader = false; }); },
         {"opt.stack.headerRow", "opt.stack.headerRow.stepper"}, {}, {"Header row"}, {},
         {{"opt.stack.autoHeader", false}}, {{"opt.stack.headerRow", "1"}}, {}, {}},
        {"split at launch", Tool::split, none, {"opt.split.mode"},
         {"opt.split.sheet", "opt.split.column", "opt.split.rows", "opt.split.headerRows", "opt.split.maxGroups"},
         {perSheetHint}, {valueHint, closingHint}, {}, {}, {{"opt.split.mode", "One file per sheet"}}, {}},
        {"split by column", Tool::split,
         [](AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::byColumn; }); },
         {"opt.split.sheet", "opt.split.column", "opt.split.headerRows", "opt.split.maxGroups"}, {"opt.split.rows"},
         {valueHint, closingHint, "Header rows to repeat", "Most files to create"}, {perSheetHint}, {},
         {{"opt.split.sheet", "First visible sheet of each file"}, {"opt.split.column", "Choose a column"},
          {"opt.split.headerRows", "1"}, {"opt.split.maxGroups", "500"}},
         {{"opt.split.mode", "One file per value in a column"}}, {}},
        {"split every N rows", Tool::split,
         [](AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::everyRows; }); },
         {"opt.split.sheet", "opt.split.rows", "opt.split.headerRows", "opt.split.maxGroups"}, {"opt.split.column"},
         {closingHint, "Rows per file"}, {perSheetHint, valueHint}, {},
         {{"opt.split.rows", "1000"}, {"opt.split.headerRows", "1"}, {"opt.split.maxGroups", "500"}},
         {{"opt.split.mode", "A new file every N rows"}}, {}},
        {"compare at launch", Tool::compare, none,
         {"opt.compare.pairing", "opt.compare.keys.summary", "opt.compare.headerRows", "opt.compare.tolerance",
          "opt.compare.name"},
         {"opt.compare.sheetA", "opt.compare.sheetB", "opt.compare.keyPrompt"},
         {"Match rows by", "What to compare", "Numbers may differ by up to", "None chosen", keyHint,
          "Add a workbook to pick columns from its header row."},
         {toleranceMessage},
         {{"opt.compare.formulas", false}, {"opt.compare.case", false}, {"opt.compare.spaces", false}},
         {{"opt.compare.headerRows", "1"}, {"opt.compare.tolerance", "0"}, {"opt.compare.name", "Comparison"}},
         {{"opt.compare.pairing", "Compare sheets that have the same name"}},
         {{"opt.compare.tolerance", "0"}, {"opt.compare.name", "Output file name"}}},
        {"compare asks for a key", Tool::compare, [](AppModel& m) { setHeader(m, {{1, "ID"}, {2, "Name"}}); },
         {"opt.compare.keyPrompt", "opt.compare.keys.A", "opt.compare.keys.B"}, {}, {keyPrompt}, {}, {}, {}, {}, {}},
        {"compare with a key ticked", Tool::compare,
         [](AppModel& m) {
             // With a single header whose key is ticked, the prompt is hidden and the ticked
             // column shows as the text A.
             setHeader(m, {{1, "ID"}});
             m.updateCompare([](CompareSettings& s) { s.keys = {1}; });
         },
         {}, {"opt.compare.keyPrompt"}, {"A"}, {keyPrompt}, {{"opt.compare.keys.A", true}}, {}, {}, {}},
        {"compare without header rows", Tool::compare,
         [](AppModel& m) {
             // A header exists, but with zero header rows the key prompt stays hidden.
             setHeader(m, {{1, "ID"}});
             m.updateCompare([](CompareSettings& s) { s.headerRows = 0; });
         },
         {}, {"opt.compare.keyPrompt"}, {}, {keyPrompt}, {}, {{"opt.compare.headerRows", "0"}}, {}, {}},
        {"clean at launch", Tool::clean, none,
         {"opt.clean.trim", "opt.clean.headerRows", "opt.clean.sheetPicker"},
         {"opt.clean.decimal", "opt.clean.longDigits", "opt.clean.dateFormat", "opt.clean.dateOrder",
          "opt.clean.dupColumns.summary", "opt.clean.dupCase"},
         {cleanClosing}, {codesHint, duplicateText, duplicateHint},
         {{"opt.clean.trim", true}, {"opt.clean.collapse", true}, {"opt.clean.numbers", false}, {"opt.clean.dates", false},
          {"opt.clean.unmerge", false}, {"opt.clean.duplicates", false}, {"opt.clean.emptyRows", false},
          {"opt.clean.emptyColumns", false}},
         {{"opt.clean.headerRows", "1"}}, {}, {}},
        {"clean numbers", Tool::clean, [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.textNumbers = true; }); },
         {"opt.clean.decimal", "opt.clean.longDigits"}, {"opt.clean.dateFormat"}, {codesHint}, {},
         {{"opt.clean.longDigits", false}}, {{"opt.clean.decimal", "Detect"}}, {}, {}},
        {"clean dates", Tool::clean, [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.dates = true; }); },
         {"opt.clean.dateFormat", "opt.clean.dateOrder"}, {"opt.clean.decimal"}, {}, {}, {},
         {{"opt.clean.dateFormat", "yyyy-mm-dd (2026-10-31)"}, {"opt.clean.dateOrder", "Detect per column"}}, {}, {}},
        {"clean duplicates", Tool::clean, [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.duplicates = true; }); },
         {"opt.clean.dupColumns.summary", "opt.clean.dupColumns.none", "opt.clean.dupCase"}, {"opt.clean.dupColumns.list"},
         {duplicateText, duplicateHint, "None chosen", "Add a workbook to pick columns from its header row."}, {},
         {{"opt.clean.dupCase", false}}, {}, {}, {}},
        {"find at launch", Tool::findReplace, none,
         {"opt.find.find", "opt.find.replace", "opt.find.case", "opt.find.whole", "opt.find.regex", "opt.find.values",
          "opt.find.formulas", "opt.find.numbers", "opt.find.sheetPicker"},
         {"opt.find.names", "opt.find.emptyReplace", "opt.find.problem"},
         {leaveEmpty, findClosing}, {formulaHint, namesKept, namesChanged},
         {{"opt.find.case", false}, {"opt.find.whole", false}, {"opt.find.regex", false}, {"opt.find.values", true},
          {"opt.find.formulas", false}, {"opt.find.numbers", false}},
         {{"opt.find.find", ""}, {"opt.find.replace", ""}}, {},
         {{"opt.find.find", "Find"}, {"opt.find.replace", "Replace with"}}},
        {"find with nothing to replace", Tool::findReplace,
         [](AppModel& m) { m.updateFind([](FindSettings& s) { s.find = "x"; }); }, {"opt.find.emptyReplace"}, {},
         {emptyWarning}, {leaveEmpty}, {}, {}, {}, {}},
        {"find with a replacement", Tool::findReplace,
         [](AppModel& m) { m.updateFind([](FindSettings& s) { s.find = "x"; s.replace = "y"; }); }, {},
         {"opt.find.emptyReplace"}, {}, {leaveEmpty, emptyWarning}, {}, {}, {}, {}},
        {"find by pattern", Tool::findReplace, [](AppModel& m) { m.updateFind([](FindSettings& s) { s.regex = true; }); },
         {}, {}, {}, {}, {}, {}, {}, {{"opt.find.replace", "Replace with (use $1 for groups)"}}},
        {"find in formulas", Tool::findReplace,
         [](AppModel& m) { m.updateFind([](FindSettings& s) { s.inFormulas = true; }); }, {"opt.find.names"}, {},
         {namesKept, formulaHint}, {namesChanged}, {{"opt.find.names", false}}, {}, {}, {}},
        {"find changing names", Tool::findReplace,
         [](AppModel& m) { m.updateFind([](FindSettings& s) { s.inFormulas = true; s.changeNames = true; }); },
         {"opt.find.names"}, {}, {namesChanged}, {namesKept}, {{"opt.find.names", true}}, {}, {}, {}},
        {"convert at launch", Tool::convert, none,
         {"opt.convert.inEncoding", "opt.convert.inDelimiter", "opt.convert.infer", "opt.convert.decimal",
          "opt.convert.longDigits", "opt.convert.bold", "opt.convert.freeze", "opt.convert.filter", "opt.convert.one"},
         {"opt.convert.name", "opt.convert.outDelimiter", "opt.convert.outEncoding", "opt.convert.formulaGuard",
          "opt.convert.sheetPicker"},
         {inferHint, "Text encoding", "Delimiter", "Decimal mark"}, {textHint, csvDecimalHint},
         {{"opt.convert.infer", true}, {"opt.convert.longDigits", false}, {"opt.convert.bold", true},
          {"opt.convert.freeze", true}, {"opt.convert.filter", false}, {"opt.convert.one", false}},
         {{"opt.convert.inEncoding", "Detect"}, {"opt.convert.inDelimiter", "Detect"}, {"opt.convert.decimal", "Detect"}},
         {{"opt.convert.mode", "CSV, TSV or text to XLSX"}}, {}},
        {"convert keeping text", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.inferTypes = false; }); }, {},
         {"opt.convert.decimal", "opt.convert.longDigits"}, {textHint}, {inferHint}, {}, {}, {}, {}},
        {"convert into one workbook", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.oneWorkbook = true; }); }, {"opt.convert.name"}, {},
         {}, {}, {}, {{"opt.convert.name", "Converted"}}, {}, {{"opt.convert.name", "Workbook name"}}},
        {"convert to CSV", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; }); },
         {"opt.convert.outDelimiter", "opt.convert.outEncoding", "opt.convert.outDecimal", "opt.convert.crlf",
          "opt.convert.formulaGuard", "opt.convert.hidden", "opt.convert.sheetPicker"},
         {"opt.convert.inEncoding", "opt.convert.infer", "opt.convert.name"},
         {csvDecimalHint, guardHint, perSheetCSVHint, "Text that starts with = + - or @"}, {inferHint},
         {{"opt.convert.crlf", true}, {"opt.convert.hidden", false}},
         {{"opt.convert.outDelimiter", "Comma"}, {"opt.convert.outEncoding", "UTF-8 with BOM"},
          {"opt.convert.outDecimal", "Follow the delimiter"}, {"opt.convert.formulaGuard", "Put a ' in front (safe)"}},
         {{"opt.convert.mode", "XLSX to CSV"}}, {}},
    };
    return cases;
}

// Returns the accessible name of the first checked radio under the group. It returns an empty
// string when the group is not found or nothing is checked, so the comparison fails on an empty
// value instead of dereferencing null.
QString chosenRadio(const QWidget& panel, const QString& id) {
    auto* group = child(panel, id);
    if (!group) return {};
    for (auto* button : group->findChildren<QRadioButton*>())
        if (button->isChecked()) return button->accessibleName();
    return {};
}

class PanelStatesTest : public PanelFixture {};

// Every case gets a fresh model. The order is selection, then prepare, then showPanel, so the
// panel is built from the prepared state.
TEST_F(PanelStatesTest, EachStateShowsItsRowsValuesAndTexts) {
    for (const auto& c : stateCases()) {
        SCOPED_TRACE(c.name);
        AppModel& m = make();
        addWorkbooks(m, scratch.path(), {{"a.xlsx", {"Sales"}}, {"b.xlsx", {"Sales"}}});
        m.setSelection(c.tool);
        c.prepare(m);
        auto panel = showPanel(m, c.tool);
        for (const auto& id : c.shownIds) EXPECT_TRUE(shown(*panel, id)) << id.toStdString() << " is not shown";
        for (const auto& id : c.hiddenIds) EXPECT_FALSE(shown(*panel, id)) << id.toStdString() << " is shown";
        // Collected once after the panel is shown, and reused for both text checks.
        const QStringList texts = shownTexts(*panel);
        for (const auto& text : c.textsShown) EXPECT_TRUE(texts.contains(text)) << "missing: " << text.toStdString();
        for (const auto& text : c.textsAbsent) EXPECT_FALSE(texts.contains(text)) << "shown: " << text.toStdString();
        for (const auto& [id, on] : c.checks) EXPECT_EQ(checked(*panel, id), on) << id.toStdString();
        for (const auto& [id, value] : c.values) {
            // A combo box is read as its current entry and any other id as field text, so one list
            // covers both pop-ups and fields.
            const QString shownValue = panel->findChild<QComboBox*>(id) ? current(*panel, id) : fieldText(*panel, id);
            EXPECT_EQ(shownValue, value) << id.toStdString();
        }
        for (const auto& [id, choice] : c.radios) EXPECT_EQ(chosenRadio(*panel, id), choice) << id.toStdString();
        for (const auto& [id, placeholder] : c.placeholders) {
            auto* field = child<QLineEdit>(*panel, id);
            // An id with no QLineEdit is compared as an empty placeholder, which fails unless the
            // expected one is empty too.
            EXPECT_EQ(field ? field->placeholderText() : QString(), placeholder) << id.toStdString();
        }
    }
}

// One pop-up whose entries are compared in full, order included.
struct ListCase {
    const char* name;
    Tool tool;
    std::function<void(AppModel&)> prepare;
    QString id;
    QStringList entries;
};

TEST_F(PanelStatesTest, PickersOfferTheirChoicesInOrder) {
    // Shared prepare steps: CSV mode is needed for the output pickers, and byColumn for the split
    // sheet and column pop-ups.
    const auto toCSV = [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; }); };
    const auto byColumn = [](AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::byColumn; }); };
    const std::vector<ListCase> cases = {
        {"clean decimal", Tool::clean, [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.textNumbers = true; }); },
         "opt.clean.decimal", {"Detect", "Dot (1,234.50)", "Comma (1.234,50)"}},
        {"clean date formats", Tool::clean, [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.dates = true; }); },
         "opt.clean.dateFormat",
         {"yyyy-mm-dd (2026-10-31)", "dd/mm/yyyy (31/10/2026)", "mm/dd/yyyy (10/31/2026)", "dd.mm.yyyy (31.10.2026)",
          "d mmm yyyy (31 Oct 2026)"}},
        {"clean date order", Tool::clean, [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.dates = true; }); },
         "opt.clean.dateOrder", {"Detect per column", "Day first", "Month first"}},
        {"convert in encoding", Tool::convert, [](AppModel&) {}, "opt.convert.inEncoding",
         {"Detect", "UTF-8", "UTF-8 with BOM", "UTF-16 LE", "UTF-16 BE", "Windows-1252", "ISO Latin-1", "Mac Roman",
          "UTF-32 LE", "UTF-32 BE"}},
        {"convert in delimiter", Tool::convert, [](AppModel&) {}, "opt.convert.inDelimiter",
         {"Detect", "Comma", "Semicolon", "Tab", "Pipe"}},
        {"convert decimal", Tool::convert, [](AppModel&) {}, "opt.convert.decimal",
         {"Detect", "Dot (1,234.50)", "Comma (1.234,50)"}},
        {"convert out delimiter", Tool::convert, toCSV, "opt.convert.outDelimiter", {"Comma", "Semicolon", "Tab", "Pipe"}},
        {"convert out encoding", Tool::convert, toCSV, "opt.convert.outEncoding",
         {"UTF-8", "UTF-8 with BOM", "UTF-16 LE", "Windows-1252"}},
        {"convert out decimal", Tool::convert, toCSV, "opt.convert.outDecimal",
         {"Follow the delimiter", "Dot (1.5)", "Comma (1,5)"}},
        {"convert formula guard", Tool::convert, toCSV, "opt.convert.formulaGuard",
         {"Put a ' in front (safe)", "Put a tab in front", "Leave as it is"}},
        {"split sheets without files", Tool::split, byColumn, "opt.split.sheet", {"First visible sheet of each file"}},
        {"split columns without files", Tool::split, byColumn, "opt.split.column", {"Choose a column"}},
    };
    // No workbooks are added in this test, so the two split cases see only the fixed first
    // entries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = make();
        m.setSelection(c.tool);
        c.prepare(m);
        auto panel = showPanel(m, c.tool);
        // An extra, absent or reordered entry fails the whole list.
        EXPECT_EQ(items(*panel, c.id), c.entries);
    }
}

// Radio groups are read from a fresh model in its launch state, with no setSelection or prepare.
TEST_F(PanelStatesTest, RadioGroupsOfferTheirChoicesInOrder) {
    const std::vector<std::tuple<Tool, QString, QStringList>> cases = {
        {Tool::merge, "opt.merge.mode", {"Into one workbook (one tab per sheet)", "Into one sheet (stack the rows)"}},
        {Tool::merge, "opt.merge.naming",
         {"Sheet name (for example Sales)", "File name and sheet name (for example Jan - Sales)",
          "File name only, for files that have one sheet"}},
        {Tool::split, "opt.split.mode",
         {"One file per sheet", "One file per value in a column", "A new file every N rows"}},
        {Tool::compare, "opt.compare.pairing",
         {"Compare sheets that have the same name", "Compare one sheet from each workbook"}},
        {Tool::convert, "opt.convert.mode", {"CSV, TSV or text to XLSX", "XLSX to CSV"}},
    };
    for (const auto& [tool, id, choices] : cases) {
        SCOPED_TRACE(id.toStdString());
        AppModel& m = make();
        auto panel = showPanel(m, tool);
        QStringList found;
        // The radios are read in the order findChildren yields them. A group that is not found
        // leaves found empty, and the comparison fails.
        if (auto* group = child(*panel, id))
            for (auto* button : group->findChildren<QRadioButton*>()) found << button->accessibleName();
        EXPECT_EQ(found, choices);
    }
}

// What assistive technology reads for the controls a panel builds itself.
TEST_F(PanelStatesTest, ControlsCarryTheirAccessibleNames) {
    // Each entry holds a tool, a prepare step, a control id and the expected accessible name.
    const std::vector<std::tuple<Tool, std::function<void(AppModel&)>, QString, QString>> cases = {
        {Tool::merge, none, "opt.merge.mode", "Merge mode"},
        {Tool::merge, none, "opt.merge.naming", "Tab names"},
        {Tool::merge, none, "opt.merge.name", "Output file name"},
        {Tool::merge, none, "opt.merge.hidden", "Include hidden sheets (sheets you can't see in Excel)"},
        {Tool::split, none, "opt.split.mode", "Split mode"},
        {Tool::split, none, "opt.split.sheet", "Sheet"},
        {Tool::split, none, "opt.split.column", "Column"},
        {Tool::split, none, "opt.split.rows", "Rows per file"},
        {Tool::split, none, "opt.split.maxGroups", "Most files to create"},
        {Tool::compare, none, "opt.compare.pairing", "Which sheets"},
        {Tool::compare, none, "opt.compare.sheetA", "Sheet in the first workbook"},
        {Tool::compare, none, "opt.compare.sheetB", "Sheet in the second workbook"},
        {Tool::compare, none, "opt.compare.tolerance", "Number tolerance"},
        {Tool::compare, none, "opt.compare.name", "Output file name"},
        {Tool::compare, none, "opt.compare.headerRows", "Header rows (rows at the top with column names)"},
        {Tool::clean, none, "opt.clean.decimal", "Decimal mark"},
        {Tool::clean, none, "opt.clean.dateFormat", "Date format"},
        {Tool::clean, none, "opt.clean.dateOrder", "Order of day and month"},
        {Tool::clean, none, "opt.clean.headerRows", "Header rows to leave alone"},
        {Tool::findReplace, none, "opt.find.find", "Find"},
        {Tool::findReplace, [](AppModel& m) { m.updateFind([](FindSettings& s) { s.regex = true; }); }, "opt.find.replace",
         "Replace with"},
        {Tool::convert, none, "opt.convert.mode", "Direction"},
        {Tool::convert, none, "opt.convert.inEncoding", "Text encoding"},
        {Tool::convert, none, "opt.convert.inDelimiter", "Delimiter"},
        {Tool::convert, none, "opt.convert.decimal", "Decimal mark"},
        {Tool::convert, none, "opt.convert.name", "Workbook name"},
        {Tool::convert, none, "opt.convert.outDelimiter", "Delimiter"},
        {Tool::convert, none, "opt.convert.outEncoding", "Text encoding"},
        {Tool::convert, none, "opt.convert.outDecimal", "Decimal mark in numbers"},
        {Tool::convert, none, "opt.convert.formulaGuard", "Text that starts with an equals sign"},
    };
    for (const auto& [tool, prepare, id, name] : cases) {
        SCOPED_TRACE(id.toStdString());
        AppModel& m = make();
        m.setSelection(tool);
        // Only the find case changes state. It turns pattern mode on, which changes the
        // placeholder while the accessible name stays Replace with.
        prepare(m);
        auto panel = showPanel(m, tool);
        // Several of these controls are hidden at launch, such as the split sheet pop-up or the
        // CSV output pickers. This lookup succeeds only because they still exist while hidden.
        auto* widget = child(*panel, id);
        EXPECT_EQ(widget ? widget->accessibleName() : QString(), name);
    }
}

// Switching a mode or a step off and on again brings back what the hidden rows held.
TEST_F(PanelStatesTest, HiddenRowsKeepTheirValues) {
    // One model is used for all four panels, so each panel reads back what the earlier steps wrote
    // to the shared settings.
    AppModel& m = make();
    auto panel = showPanel(m, Tool::convert);
    choose(*panel, "opt.convert.inDelimiter", "Semicolon");
    chooseRadio(*panel, "opt.convert.mode", "XLSX to CSV");
    choose(*panel, "opt.convert.outDelimiter", "Tab");
    chooseRadio(*panel, "opt.convert.mode", "CSV, TSV or text to XLSX");
    // The input delimiter survives a trip into CSV mode and back.
    EXPECT_EQ(current(*panel, "opt.convert.inDelimiter"), "Semicolon");
    // Unticking infer, which is on at launch, hides the decimal pop-up; ticking it again must show
    // Dot still chosen.
    choose(*panel, "opt.convert.decimal", "Dot (1,234.50)");
    click(*panel, "opt.convert.infer");
    EXPECT_FALSE(shown(*panel, "opt.convert.decimal"));
    click(*panel, "opt.convert.infer");
    EXPECT_EQ(current(*panel, "opt.convert.decimal"), "Dot (1,234.50)");
    click(*panel, "opt.convert.one");
    // The name is cleared while one workbook is on. The model keeps the empty name instead of
    // putting back the default Converted.
    type(*panel, "opt.convert.name", "");
    EXPECT_EQ(m.convert().workbookName, "") << "an emptied name stays empty";
    click(*panel, "opt.convert.one");
    // Turning one workbook off and on again still leaves the field empty.
    click(*panel, "opt.convert.one");
    EXPECT_EQ(fieldText(*panel, "opt.convert.name"), "");
    chooseRadio(*panel, "opt.convert.mode", "XLSX to CSV");
    // Tab was chosen before the intervening mode switches and is still the output delimiter.
    EXPECT_EQ(current(*panel, "opt.convert.outDelimiter"), "Tab");

    // A new merge panel on the same model, built from its settings.
    auto merge = showPanel(m, Tool::merge);
    chooseRadio(*merge, "opt.merge.naming", "File name only, for files that have one sheet");
    type(*merge, "opt.merge.name", "Year");
    chooseRadio(*merge, "opt.merge.mode", "Into one sheet (stack the rows)");
    // autoHeader starts ticked, so this click reveals the header row field for typing.
    click(*merge, "opt.stack.autoHeader");
    type(*merge, "opt.stack.headerRow", "4");
    // Ticking it again hides the field, while the model keeps 4.
    click(*merge, "opt.stack.autoHeader");
    EXPECT_FALSE(shown(*merge, "opt.stack.headerRow"));
    EXPECT_EQ(m.merge().headerRow, 4);
    // Back in workbook mode, the naming choice and the name typed before the switch are both still
    // shown.
    chooseRadio(*merge, "opt.merge.mode", "Into one workbook (one tab per sheet)");
    EXPECT_EQ(chosenRadio(*merge, "opt.merge.naming"), "File name only, for files that have one sheet");
    EXPECT_EQ(fieldText(*merge, "opt.merge.name"), "Year");

    auto clean = showPanel(m, Tool::clean);
    click(*clean, "opt.clean.dates");
    choose(*clean, "opt.clean.dateFormat", "d mmm yyyy (31 Oct 2026)");
    // The model stores the format without the example that the pop-up shows in parentheses.
    EXPECT_EQ(m.clean().dateFormat, "d mmm yyyy");
    click(*clean, "opt.clean.dates");
    // Turning dates off and on again brings back the chosen entry, not the first one.
    click(*clean, "opt.clean.dates");
    EXPECT_EQ(current(*clean, "opt.clean.dateFormat"), "d mmm yyyy (31 Oct 2026)");

    auto find = showPanel(m, Tool::findReplace);
    // Turning formulas on reveals the names box, and ticking it sets changeNames. Turning formulas
    // off hides the box while the model keeps true.
    click(*find, "opt.find.formulas");
    click(*find, "opt.find.names");
    click(*find, "opt.find.formulas");
    EXPECT_FALSE(shown(*find, "opt.find.names"));
    EXPECT_TRUE(m.find().changeNames);
}

// The sheet chooser starts collapsed on every new panel and lists the model's sheets when opened.
TEST_F(PanelStatesTest, SheetChoosersStartCollapsedAndOpenOnTheirLabel) {
    const std::vector<std::tuple<Tool, QString, QString>> cases = {
        {Tool::merge, "opt.merge.sheetPicker", "Choose which sheets to take"},
        {Tool::clean, "opt.clean.sheetPicker", "Choose which sheets to clean"},
        {Tool::findReplace, "opt.find.sheetPicker", "Choose which sheets to search"},
        {Tool::convert, "opt.convert.sheetPicker", "Choose which sheets to export"},
    };
    for (const auto& [tool, id, label] : cases) {
        SCOPED_TRACE(id.toStdString());
        AppModel& m = make();
        // a.xlsx holds Sales and Data. b.xlsx brings Data, Secret and the chart sheet Chart1.
        addWorkbooks(m, scratch.path(), {{"a.xlsx", {"Sales", "Data"}}, {"b.xlsx", {"Data"}, {"Secret"}, {"Chart1"}}});
        // Convert offers the chooser only in CSV mode.
        if (tool == Tool::convert) m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; });
        auto panel = showPanel(m, tool);
        auto* toggle = child<QAbstractButton>(*panel, id);
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->accessibleName(), label);
        // Before the chooser is opened, the count label is not present at all, not merely hidden.
        EXPECT_FALSE(present(*panel, "opt.sheets.count"));
        // Per file, Sales and Data plus Data and Secret make 4. By name, Data counts once, which
        // leaves Sales, Data and Secret, so 3.
        click(*panel, id);
        EXPECT_TRUE(present(*panel, "opt.sheets.count"));
        // Per file for Merge (three sheets, chart sheets left out); by name elsewhere (Data once).
        EXPECT_EQ(labelText(*panel, "opt.sheets.count"),
                  tool == Tool::merge ? "4 of 4 sheets included" : "3 of 3 sheets included");
        // Chart1 gets no box under any of the four tools.
        EXPECT_EQ(panel->findChildren<QWidget*>("opt.sheet.Chart1").size(), 0u);
        // A second panel from the same model starts collapsed again, so the opened state is not
        // kept in the model.
        auto again = showPanel(m, tool);
        EXPECT_FALSE(present(*again, "opt.sheets.count"));
    }
}

} // namespace
} // namespace Corvalen::Testing
