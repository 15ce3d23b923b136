// Every control of the six option panels writes exactly its own settings field, and with it the
// engine options that are built from that field; rendering the model writes nothing.
#include "PanelTestSupport.h"

#include "SettingsDescription.h"

#include <functional>

namespace Corvalen::Testing {
namespace {

// Returns a copy with prefix put before each key; for example, "naming" becomes "workbook.naming".
// Two option sets can then share one Fields without their keys colliding.
Fields prefixed(const std::string& prefix, const Fields& fields) {
    Fields out;
    for (const auto& [key, value] : fields) out[prefix + key] = value;
    return out;
}

// Maps each tool to its described settings; the return after the switch covers a value outside the
// listed tools.
Fields settingsOf(const AppModel& m, Tool tool) {
    switch (tool) {
    case Tool::merge: return describe(m.merge());
    case Tool::split: return describe(m.split());
    case Tool::compare: return describe(m.compare());
    case Tool::clean: return describe(m.clean());
    case Tool::findReplace: return describe(m.find());
    case Tool::convert: return describe(m.convert());
    }
    return {};
}

// The engine options the model builds from the settings, both modes where a tool has two.
Fields optionsOf(const AppModel& m, Tool tool) {
    // A sheet name that occurs in several workbooks counts once. In the fixture, "Feb" is in both
    // files, so the set is {Feb, Jan, Mar}.
    const auto names = m.allSheetNames();
    const std::set<std::string> all(names.begin(), names.end());
    Fields fields;
    switch (tool) {
    // Workbook and stack options are both built whatever the merge mode. That is why the merge
    // mode case expects no option key to change.
    case Tool::merge:
        fields = prefixed("workbook.", describe(workbookOptions(m.merge())));
        fields.merge(prefixed("stack.", describe(stackOptions(m.merge()))));
        break;
    case Tool::split: fields = describe(rowsOptions(m.split())); break;
    case Tool::compare: fields = describe(compareOptions(m.compare())); break;
    case Tool::clean: fields = describe(cleanOptions(m.clean(), all)); break;
    case Tool::findReplace: fields = describe(findOptions(m.find(), all)); break;
    // Both conversion directions are always built, so switching the convert mode alone changes no
    // option key.
    case Tool::convert:
        fields = prefixed("csv.", describe(csvToXlsxOptions(m.convert())));
        fields.merge(prefixed("xlsx.", describe(xlsxToCsvOptions(m.convert(), all))));
        break;
    }
    return fields;
}

// Reports the keys of after that are missing from before or have a different value. A key found
// only in before is not reported.
std::set<std::string> changedKeys(const Fields& before, const Fields& after) {
    std::set<std::string> keys;
    for (const auto& [key, value] : after)
        if (!before.count(key) || before.at(key) != value) keys.insert(key);
    return keys;
}

// The input kind for each control: click toggles a button, radio and choose select an entry by its
// text, and type replaces a field's text.
enum class Act { click, radio, choose, type };

// settings and options are the exact sets of keys expected to change in the described settings and
// in the built engine options; an empty set means none.
struct ControlCase {
    const char* name;
    Tool tool;
    std::function<void(AppModel&)> prepare; // makes the control shown
    Act act;
    QString id;
    QString input; // the radio choice, the pop-up entry or the text typed
    std::set<std::string> settings;
    std::set<std::string> options;
};

void oneSheet(AppModel& m) { m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; }); }
void manualHeader(AppModel& m) {
    m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; s.autoHeader = false; });
}
// Column 2 plus a two-column header gives the column picker entries, so "A: ID" can be chosen as a
// different column.
void byColumn(AppModel& m) {
    m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::byColumn; s.column = 2; });
    setHeader(m, {{1, "ID"}, {2, "Region"}});
}
void everyRows(AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::everyRows; }); }
void withColumns(AppModel& m) { setHeader(m, {{1, "ID"}, {2, "Region"}}); }
// Jan and Feb are sheets of the fixture's workbooks, so the sheetA choice of "Feb" and the sheetB
// choice of "Mar" each differ from what is stored.
void oneOfEach(AppModel& m) { m.updateCompare([](CompareSettings& s) { s.sameNames = false; s.sheetA = "Jan"; s.sheetB = "Feb"; }); }
// Turns the number option on so the decimal and long-digit controls can be reached.
void numbers(AppModel& m) { m.updateClean([](CleanSettings& s) { s.textNumbers = true; }); }
void dates(AppModel& m) { m.updateClean([](CleanSettings& s) { s.dates = true; }); }
void duplicates(AppModel& m) {
    m.updateClean([](CleanSettings& s) { s.duplicates = true; });
    setHeader(m, {{1, "ID"}, {2, "Region"}});
}
void formulas(AppModel& m) { m.updateFind([](FindSettings& s) { s.inFormulas = true; }); }
// Switches to XLSX to CSV so the output-side controls can be reached.
void toCSV(AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; }); }
void oneWorkbook(AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.oneWorkbook = true; }); }

const std::vector<ControlCase>& controlCases() {
    // Built once and shared by every run. Each entry asserts a change, so its input must differ
    // from the state left after its preparation. Switching the split mode changes six option keys
    // at once, while the column, rows and sheet-pair controls surface only through "mode" or
    // "pairs".
    static const std::vector<ControlCase> cases = {
        // Merge.
        {"merge mode", Tool::merge, none, Act::radio, "opt.merge.mode", "Into one sheet (stack the rows)", {"mode"}, {}},
        {"merge naming", Tool::merge, none, Act::radio, "opt.merge.naming",
         "File name and sheet name (for example Jan - Sales)", {"naming"}, {"workbook.naming"}},
        {"merge naming file", Tool::merge, none, Act::radio, "opt.merge.naming",
         "File name only, for files that have one sheet", {"naming"}, {"workbook.naming"}},
        {"merge name", Tool::merge, none, Act::type, "opt.merge.name", "Q3 & Q4", {"workbookName"}, {"workbook.outputName"}},
        {"merge hidden", Tool::merge, none, Act::click, "opt.merge.hidden", "", {"includeHidden"},
         {"workbook.includeHiddenSheets"}},
        {"stack auto header", Tool::merge, oneSheet, Act::click, "opt.stack.autoHeader", "", {"autoHeader"}, {"stack.headerRow"}},
        {"stack header row", Tool::merge, manualHeader, Act::type, "opt.stack.headerRow", "7", {"headerRow"}, {"stack.headerRow"}},
        {"stack source file", Tool::merge, oneSheet, Act::click, "opt.stack.sourceFile", "", {"addSourceFile"}, {"stack.addSourceFile"}},
        {"stack source sheet", Tool::merge, oneSheet, Act::click, "opt.stack.sourceSheet", "", {"addSourceSheet"}, {"stack.addSourceSheet"}},
        {"stack source first", Tool::merge, oneSheet, Act::click, "opt.stack.sourceFirst", "", {"sourceColumnsFirst"},
         {"stack.sourceColumnsFirst"}},
        {"stack freeze", Tool::merge, oneSheet, Act::click, "opt.stack.freeze", "", {"freezeHeader"}, {"stack.freezeHeader"}},
        {"stack hidden", Tool::merge, oneSheet, Act::click, "opt.stack.hidden", "", {"stackIncludeHidden"},
         {"stack.includeHiddenSheets"}},
        {"stack name", Tool::merge, oneSheet, Act::type, "opt.stack.name", "All regions", {"stackName"}, {"stack.outputName"}},
        {"stack sheet name", Tool::merge, oneSheet, Act::type, "opt.stack.sheetName", "Rows", {"stackSheetName"}, {"stack.sheetName"}},
        // Split.
        {"split mode", Tool::split, none, Act::radio, "opt.split.mode", "A new file every N rows", {"mode"},
         {"options", "mode", "headerRows", "sheet", "blankLabel", "maxGroups"}},
        {"split sheet", Tool::split, byColumn, Act::choose, "opt.split.sheet", "Feb", {"sheet"}, {"sheet"}},
        {"split column", Tool::split, byColumn, Act::choose, "opt.split.column", "A: ID", {"column"}, {"mode"}},
        {"split rows", Tool::split, everyRows, Act::type, "opt.split.rows", "250", {"rowsPerFile"}, {"mode"}},
        {"split header rows", Tool::split, everyRows, Act::type, "opt.split.headerRows", "3", {"headerRows"}, {"headerRows"}},
        {"split most files", Tool::split, byColumn, Act::type, "opt.split.maxGroups", "40", {"maxGroups"}, {"maxGroups"}},
        // Compare.
        {"compare pairing back", Tool::compare, oneOfEach, Act::radio, "opt.compare.pairing",
         "Compare sheets that have the same name", {"sameNames"}, {"pairs"}},
        {"compare sheet A", Tool::compare, oneOfEach, Act::choose, "opt.compare.sheetA", "Feb", {"sheetA"}, {"pairs"}},
        {"compare sheet B", Tool::compare, oneOfEach, Act::choose, "opt.compare.sheetB", "Mar", {"sheetB"}, {"pairs"}},
        {"compare key", Tool::compare, withColumns, Act::click, "opt.compare.keys.B", "", {"keys"}, {"keyColumns"}},
        {"compare header rows", Tool::compare, none, Act::type, "opt.compare.headerRows", "2", {"headerRows"}, {"headerRows"}},
        {"compare formulas", Tool::compare, none, Act::click, "opt.compare.formulas", "", {"compareFormulas"}, {"compareFormulas"}},
        {"compare case", Tool::compare, none, Act::click, "opt.compare.case", "", {"ignoreCase"}, {"ignoreCase"}},
        {"compare spaces", Tool::compare, none, Act::click, "opt.compare.spaces", "", {"ignoreWhitespace"}, {"ignoreWhitespace"}},
        {"compare tolerance", Tool::compare, none, Act::type, "opt.compare.tolerance", "0,5", {"tolerance"}, {"tolerance"}},
        {"compare name", Tool::compare, none, Act::type, "opt.compare.name", "Diff", {"outputName"}, {"outputName"}},
        // Clean.
        {"clean trim", Tool::clean, none, Act::click, "opt.clean.trim", "", {"trim"}, {"trimSpaces"}},
        {"clean collapse", Tool::clean, none, Act::click, "opt.clean.collapse", "", {"collapse"}, {"collapseInnerSpaces"}},
        {"clean numbers", Tool::clean, none, Act::click, "opt.clean.numbers", "", {"textNumbers"}, {"textNumbersToNumbers"}},
        {"clean decimal", Tool::clean, numbers, Act::choose, "opt.clean.decimal", "Comma (1.234,50)", {"decimalMark"}, {"decimalMark"}},
        {"clean long digits", Tool::clean, numbers, Act::click, "opt.clean.longDigits", "", {"longDigits"}, {"longDigitsAsNumbers"}},
        {"clean dates", Tool::clean, none, Act::click, "opt.clean.dates", "", {"dates"}, {"standardiseDates"}},
        {"clean date format", Tool::clean, dates, Act::choose, "opt.clean.dateFormat", "d mmm yyyy (31 Oct 2026)",
         {"dateFormat"}, {"dateFormat"}},
        {"clean date order", Tool::clean, dates, Act::choose, "opt.clean.dateOrder", "Month first", {"dateOrder"}, {"dateOrder"}},
        {"clean unmerge", Tool::clean, none, Act::click, "opt.clean.unmerge", "", {"unmerge"}, {"unmergeAndFill"}},
        {"clean duplicates", Tool::clean, none, Act::click, "opt.clean.duplicates", "", {"duplicates"}, {"removeDuplicates"}},
        {"clean duplicate column", Tool::clean, duplicates, Act::click, "opt.clean.dupColumns.A", "", {"duplicateColumns"},
         {"duplicateColumns"}},
        {"clean duplicate case", Tool::clean, duplicates, Act::click, "opt.clean.dupCase", "", {"caseSensitive"},
         {"caseSensitiveDuplicates"}},
        {"clean empty rows", Tool::clean, none, Act::click, "opt.clean.emptyRows", "", {"emptyRows"}, {"removeEmptyRows"}},
        {"clean empty columns", Tool::clean, none, Act::click, "opt.clean.emptyColumns", "", {"emptyColumns"}, {"removeEmptyColumns"}},
        {"clean header rows", Tool::clean, none, Act::type, "opt.clean.headerRows", "0", {"headerRows"}, {"headerRows"}},
        // Find and Replace.
        {"find text", Tool::findReplace, none, Act::type, "opt.find.find", "<b>total</b>", {"find"}, {"find"}},
        {"find replacement", Tool::findReplace, none, Act::type, "opt.find.replace", "sum", {"replace"}, {"replace"}},
        {"find case", Tool::findReplace, none, Act::click, "opt.find.case", "", {"matchCase"}, {"matchCase"}},
        {"find whole", Tool::findReplace, none, Act::click, "opt.find.whole", "", {"wholeCell"}, {"wholeCell"}},
        {"find regex", Tool::findReplace, none, Act::click, "opt.find.regex", "", {"regex"}, {"regex"}},
        {"find values", Tool::findReplace, none, Act::click, "opt.find.values", "", {"inValues"}, {"inValues"}},
        {"find formulas", Tool::findReplace, none, Act::click, "opt.find.formulas", "", {"inFormulas"}, {"inFormulas"}},
        {"find numbers", Tool::findReplace, none, Act::click, "opt.find.numbers", "", {"includeNumbers"}, {"includeNumbers"}},
        {"find names", Tool::findReplace, formulas, Act::click, "opt.find.names", "", {"changeNames"}, {"changeNamesInFormulas"}},
        // Convert.
        {"convert mode", Tool::convert, none, Act::radio, "opt.convert.mode", "XLSX to CSV", {"mode"}, {}},
        {"convert in encoding", Tool::convert, none, Act::choose, "opt.convert.inEncoding", "Mac Roman", {"inEncoding"},
         {"csv.encoding"}},
        {"convert in delimiter", Tool::convert, none, Act::choose, "opt.convert.inDelimiter", "Semicolon", {"inDelimiter"},
         {"csv.delimiter"}},
        {"convert infer", Tool::convert, none, Act::click, "opt.convert.infer", "", {"inferTypes"}, {"csv.inferTypes"}},
        {"convert decimal", Tool::convert, none, Act::choose, "opt.convert.decimal", "Comma (1.234,50)", {"decimal"},
         {"csv.decimalComma"}},
        {"convert long digits", Tool::convert, none, Act::click, "opt.convert.longDigits", "", {"longDigits"},
         {"csv.longDigitsAsNumbers"}},
        {"convert bold", Tool::convert, none, Act::click, "opt.convert.bold", "", {"boldHeader"}, {"csv.boldHeader"}},
        {"convert freeze", Tool::convert, none, Act::click, "opt.convert.freeze", "", {"freezeHeader"}, {"csv.freezeHeader"}},
        {"convert filter", Tool::convert, none, Act::click, "opt.convert.filter", "", {"autoFilter"}, {"csv.autoFilter"}},
        {"convert one", Tool::convert, none, Act::click, "opt.convert.one", "", {"oneWorkbook"}, {"csv.oneWorkbook"}},
        {"convert name", Tool::convert, oneWorkbook, Act::type, "opt.convert.name", "Year", {"workbookName"}, {"csv.outputName"}},
        {"convert out delimiter", Tool::convert, toCSV, Act::choose, "opt.convert.outDelimiter", "Pipe", {"outDelimiter"},
         {"xlsx.delimiter"}},
        {"convert out encoding", Tool::convert, toCSV, Act::choose, "opt.convert.outEncoding", "UTF-16 LE", {"outEncoding"},
         {"xlsx.encoding"}},
        {"convert out decimal", Tool::convert, toCSV, Act::choose, "opt.convert.outDecimal", "Comma (1,5)", {"outDecimal"},
         {"xlsx.decimalComma"}},
        {"convert line endings", Tool::convert, toCSV, Act::click, "opt.convert.crlf", "", {"windowsLineEndings"},
         {"xlsx.lineEnding"}},
        {"convert formula guard", Tool::convert, toCSV, Act::choose, "opt.convert.formulaGuard", "Put a tab in front",
         {"formulaGuard"}, {"xlsx.formulaGuard"}},
        {"convert hidden", Tool::convert, toCSV, Act::click, "opt.convert.hidden", "", {"includeHidden"},
         {"xlsx.includeHiddenSheets"}},
    };
    return cases;
}

class PanelBindingTest : public PanelFixture {
protected:
    // Two workbooks with an overlapping "Feb" sheet supply the sheet names Jan, Feb and Mar that
    // the split and compare cases pick from.
    AppModel& model() {
        AppModel& m = make();
        addWorkbooks(m, scratch.path(), {{"jan.xlsx", {"Jan", "Feb"}}, {"feb.xlsx", {"Mar", "Feb"}}});
        return m;
    }
};

TEST_F(PanelBindingTest, EachControlWritesExactlyItsFieldAndTheOptionsBuiltFromIt) {
    // Each case gets a new model, so one control's writes cannot leak into the next case's
    // snapshot.
    for (const auto& c : controlCases()) {
        SCOPED_TRACE(c.name);
        AppModel& m = model();
        m.setSelection(c.tool);
        c.prepare(m);
        auto panel = showPanel(m, c.tool);
        // The snapshots are taken after preparation and after the panel is shown, so only the act
        // itself is measured.
        const Fields settings = settingsOf(m, c.tool);
        const Fields options = optionsOf(m, c.tool);
        switch (c.act) {
        case Act::click: click(*panel, c.id); break;
        case Act::radio: chooseRadio(*panel, c.id, c.input); break;
        case Act::choose: choose(*panel, c.id, c.input); break;
        case Act::type: type(*panel, c.id, c.input); break;
        }
        // Set equality makes both an extra changed key and a missing one fail.
        EXPECT_EQ(changedKeys(settings, settingsOf(m, c.tool)), c.settings);
        EXPECT_EQ(changedKeys(options, optionsOf(m, c.tool)), c.options);
    }
}

TEST_F(PanelBindingTest, ShowingAPanelAndRenderingChangesOfTheModelWriteNothing) {
    // For each tool, the panel is shown and then the header, workbooks and output folder are
    // changed under it; the settings snapshot taken before showing must match afterwards.
    for (Tool tool : allTools) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        AppModel& m = model();
        m.setSelection(tool);
        const Fields before = settingsOf(m, tool);
        auto panel = showPanel(m, tool);
        setHeader(m, {{1, "ID"}});
        addWorkbooks(m, scratch.path(), {{"a.xlsx", {"S"}}});
        m.setOutputFolder(out);
        // Queued reactions run before the comparison, so a delayed write would be caught too.
        QCoreApplication::processEvents();
        EXPECT_EQ(settingsOf(m, tool), before);
    }
}

// The text a field shows follows the model when something else changes it, and typing is not
// overwritten by the render that the typing itself causes.
TEST_F(PanelBindingTest, FieldsFollowTheModelAndKeepWhatIsTyped) {
    AppModel& m = model();
    auto panel = showPanel(m, Tool::findReplace);
    auto* field = child<QLineEdit>(*panel, "opt.find.find");
    ASSERT_TRUE(field);
    type(*panel, "opt.find.find", "abc");
    EXPECT_EQ(m.find().find, "abc");
    // Inserting "X" at position 1 of "abc" gives "aXbc". The render caused by that write must
    // leave both the text and the cursor, now at 2, as typed.
    field->setCursorPosition(1);
    field->insert("X");
    EXPECT_EQ(m.find().find, "aXbc");
    EXPECT_EQ(field->cursorPosition(), 2);
    // A change made in the model, not in the field, must replace the shown text.
    m.updateFind([](FindSettings& s) { s.find = "from the model"; });
    EXPECT_EQ(field->text(), "from the model");
}

} // namespace
} // namespace Corvalen::Testing
