// What the panels do with entries that are out of range or invalid: numbers are pulled to the
// nearer bound, and a tolerance that is not a number or a search the run cannot make is named.
#include "PanelTestSupport.h"

#include "interface/panels/PanelTexts.h"

namespace Corvalen::Testing {
namespace {

class PanelFeedbackTest : public PanelFixture {};

// stored is the value expected in the model after typing, and read selects which settings field
// holds it.
struct NumberCase {
    Tool tool;
    std::function<void(AppModel&)> prepare;
    QString id;
    QString typed;
    std::int64_t stored;
    std::function<std::int64_t(const AppModel&)> read;
};

TEST_F(PanelFeedbackTest, NumbersOutsideTheRangeBecomeTheNearerBound) {
    const auto manualHeader = [](AppModel& m) {
        m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; s.autoHeader = false; });
    };
    const auto everyRows = [](AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::everyRows; }); };
    const auto mergeRow = [](const AppModel& m) { return m.merge().headerRow; };
    const auto rows = [](const AppModel& m) { return m.split().rowsPerFile; };
    const auto splitHeader = [](const AppModel& m) { return m.split().headerRows; };
    const auto groups = [](const AppModel& m) { return m.split().maxGroups; };
    const auto compareHeader = [](const AppModel& m) { return m.compare().headerRows; };
    const auto cleanHeader = [](const AppModel& m) { return m.clean().headerRows; };
    const auto nothing = [](AppModel&) {};
    // The expected bounds are as follows: stack header row 1 to 1000, rows per file 1 to 1000000,
    // split header rows 0 to 100, most files 1 to 5000, and compare and clean header rows at most
    // 100. Typing "abc" into clean header rows stores 1.
    const std::vector<NumberCase> cases = {
        {Tool::merge, manualHeader, "opt.stack.headerRow", "0", 1, mergeRow},
        {Tool::merge, manualHeader, "opt.stack.headerRow", "5000", 1000, mergeRow},
        {Tool::merge, manualHeader, "opt.stack.headerRow", "12", 12, mergeRow},
        {Tool::split, everyRows, "opt.split.rows", "0", 1, rows},
        {Tool::split, everyRows, "opt.split.rows", "2000000", 1000000, rows},
        {Tool::split, everyRows, "opt.split.headerRows", "0", 0, splitHeader},
        {Tool::split, everyRows, "opt.split.headerRows", "101", 100, splitHeader},
        {Tool::split, everyRows, "opt.split.maxGroups", "0", 1, groups},
        {Tool::split, everyRows, "opt.split.maxGroups", "6000", 5000, groups},
        {Tool::compare, nothing, "opt.compare.headerRows", "150", 100, compareHeader},
        {Tool::clean, nothing, "opt.clean.headerRows", "150", 100, cleanHeader},
        {Tool::clean, nothing, "opt.clean.headerRows", "abc", 1, cleanHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + c.typed.toStdString());
        AppModel& m = make();
        m.setSelection(c.tool);
        c.prepare(m);
        auto panel = showPanel(m, c.tool);
        type(*panel, c.id, c.typed);
        // Pending events are processed so any deferred correction of the field has happened before
        // the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(c.read(m), c.stored);
        // For the non-number entry, only the stored value is checked, not the text left in the
        // field.
        if (c.typed != "abc") {
            EXPECT_EQ(fieldText(*panel, c.id), QString::number(c.stored));
        }
    }
}

TEST_F(PanelFeedbackTest, ATypedLargeNumberShowsWithoutGrouping) {
    AppModel& m = make();
    // A million rows per file, so that a grouped form such as "1,000,000" would show.
    m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::everyRows; s.rowsPerFile = 1000000; });
    auto panel = showPanel(m, Tool::split);
    EXPECT_EQ(fieldText(*panel, "opt.split.rows"), "1000000");
}

// The tolerance check reads the text as the run does; the panel shows the message and keeps
// what was typed.
TEST_F(PanelFeedbackTest, ATolerancethatIsNotANumberOfZeroOrMoreIsNamed) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"0", true},      {"0,5", true},    {" 2 ", true},   {"1e3", true},   {"\t3\t", true}, {"-0", true},
        {"-1", false},    {"abc", false},   {"1,000.5", false}, {"inf", false}, {"nan", false}, {"", false},
        {"1.5x", false},  {"1..5", false},  {"1e999", false},
    };
    AppModel& m = make();
    // One panel serves all the cases; each type replaces the previous text.
    auto panel = showPanel(m, Tool::compare);
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text.toStdString());
        type(*panel, "opt.compare.tolerance", text);
        // The text is stored verbatim, even when it is invalid.
        EXPECT_EQ(m.compare().tolerance, text.toStdString());
        EXPECT_EQ(fieldText(*panel, "opt.compare.tolerance"), text);
        EXPECT_EQ(shownTexts(*panel).contains("Enter a number of 0 or more."), !valid);
        // The shared check must agree with the panel's message for every case.
        EXPECT_EQ(Panels::toleranceIsValid(text.toStdString()), valid);
    }
}

TEST_F(PanelFeedbackTest, TheFindPanelNamesTheFirstProblemOfTheSearch) {
    struct Case {
        const char* name;
        FindSettings settings;
        QString problem; // empty: no problem line
    };
    // Builds default FindSettings and applies the given edit to them.
    const auto with = [](auto edit) {
        FindSettings s;
        edit(s);
        return s;
    };
    // The nowhere-to-search message wins over an invalid pattern. An empty search raises nothing,
    // even with values off. A pattern is only checked when regex is on. Formulas alone count as
    // somewhere to search.
    const std::vector<Case> cases = {
        {"nothing typed", with([](FindSettings& s) { s.regex = true; s.inValues = false; }), ""},
        {"plain text", with([](FindSettings& s) { s.find = "(abc"; }), ""},
        {"unclosed group", with([](FindSettings& s) { s.find = "(abc"; s.regex = true; }),
         "This is not a valid regular expression."},
        {"closed group", with([](FindSettings& s) { s.find = "(abc)"; s.regex = true; }), ""},
        {"case has no part", with([](FindSettings& s) { s.find = "[a-"; s.regex = true; s.matchCase = true; }),
         "This is not a valid regular expression."},
        {"nowhere to search", with([](FindSettings& s) { s.find = "x"; s.inValues = false; }),
         "Choose values, formulas or both."},
        {"nowhere before the pattern", with([](FindSettings& s) { s.find = "(abc"; s.regex = true; s.inValues = false; }),
         "Choose values, formulas or both."},
        {"formulas only", with([](FindSettings& s) { s.find = "x"; s.inValues = false; s.inFormulas = true; }), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = make();
        m.setFind(c.settings);
        auto panel = showPanel(m, Tool::findReplace);
        EXPECT_EQ(shown(*panel, "opt.find.problem"), !c.problem.isEmpty());
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(labelText(*panel, "opt.find.problem"), c.problem);
        }
        // The model's preview blocker says the same.
        addWorkbooks(m, scratch.path(), {{"a.xlsx", {"S"}}});
        const auto blocker = m.previewBlocker(Tool::findReplace);
        if (!c.problem.isEmpty()) {
            EXPECT_EQ(blocker.value_or(""), c.problem.toStdString());
        }
    }
}

TEST_F(PanelFeedbackTest, TypingTheSearchUpdatesTheProblemLineAtOnce) {
    AppModel& m = make();
    auto panel = showPanel(m, Tool::findReplace);
    // The regex box is clicked first, so the typed "(abc" is read as a pattern.
    click(*panel, "opt.find.regex");
    type(*panel, "opt.find.find", "(abc");
    EXPECT_EQ(labelText(*panel, "opt.find.problem"), "This is not a valid regular expression.");
    // With the replacement still empty, the empty-replace note is shown next to the problem.
    EXPECT_TRUE(shown(*panel, "opt.find.emptyReplace"));
    type(*panel, "opt.find.find", "(abc)");
    EXPECT_FALSE(shown(*panel, "opt.find.problem"));
    // Clicking values leaves neither values nor formulas chosen, and the problem line changes at
    // once.
    click(*panel, "opt.find.values");
    EXPECT_EQ(labelText(*panel, "opt.find.problem"), "Choose values, formulas or both.");
    // Any replacement text, here "$1", hides the empty-replace note.
    type(*panel, "opt.find.replace", "$1");
    EXPECT_FALSE(shown(*panel, "opt.find.emptyReplace"));
}

// "Put the source columns first" is disabled while neither source column is added, and keeps
// its value.
TEST_F(PanelFeedbackTest, SourceColumnsFirstNeedsASourceColumn) {
    AppModel& m = make();
    // The expectations below need both source columns to start added. The first click removes the
    // file column, leaving the sheet column, and the next removes the sheet column as well.
    m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; s.sourceColumnsFirst = true; });
    auto panel = showPanel(m, Tool::merge);
    auto* first = child<QAbstractButton>(*panel, "opt.stack.sourceFirst");
    ASSERT_TRUE(first);
    click(*panel, "opt.stack.sourceFile");
    EXPECT_TRUE(first->isEnabled());
    click(*panel, "opt.stack.sourceSheet");
    EXPECT_FALSE(first->isEnabled());
    // While disabled, the box keeps its tick, and the model keeps the stored true.
    EXPECT_TRUE(first->isChecked());
    EXPECT_TRUE(m.merge().sourceColumnsFirst);
    click(*panel, "opt.stack.sourceSheet");
    EXPECT_TRUE(first->isEnabled());
}

// A name field accepts the empty text and keeps it; only the engine options fall back.
TEST_F(PanelFeedbackTest, AnEmptiedNameStaysEmptyAndTheOptionsFallBack) {
    // stored reads the settings field, optionName reads the built engine option, and fallback is
    // the name the options use in place of an empty entry.
    struct Case {
        Tool tool;
        std::function<void(AppModel&)> prepare;
        QString id;
        std::function<std::string(const AppModel&)> stored;
        std::function<std::string(const AppModel&)> optionName;
        std::string fallback;
    };
    const auto nothing = [](AppModel&) {};
    const auto oneSheet = [](AppModel& m) { m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; }); };
    const std::vector<Case> cases = {
        {Tool::merge, nothing, "opt.merge.name", [](const AppModel& m) { return m.merge().workbookName; },
         [](const AppModel& m) { return workbookOptions(m.merge()).outputName; }, "Merged"},
        {Tool::merge, oneSheet, "opt.stack.name", [](const AppModel& m) { return m.merge().stackName; },
         [](const AppModel& m) { return stackOptions(m.merge()).outputName; }, "Stacked"},
        {Tool::merge, oneSheet, "opt.stack.sheetName", [](const AppModel& m) { return m.merge().stackSheetName; },
         [](const AppModel& m) { return stackOptions(m.merge()).sheetName; }, "Stacked"},
        {Tool::compare, nothing, "opt.compare.name", [](const AppModel& m) { return m.compare().outputName; },
         [](const AppModel& m) { return compareOptions(m.compare()).outputName; }, "Comparison"},
        {Tool::convert, [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.oneWorkbook = true; }); },
         "opt.convert.name", [](const AppModel& m) { return m.convert().workbookName; },
         [](const AppModel& m) { return csvToXlsxOptions(m.convert()).outputName; }, "Converted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        AppModel& m = make();
        m.setSelection(c.tool);
        c.prepare(m);
        auto panel = showPanel(m, c.tool);
        type(*panel, c.id, "");
        EXPECT_EQ(c.stored(m), "");
        EXPECT_EQ(fieldText(*panel, c.id), "");
        EXPECT_EQ(c.optionName(m), c.fallback);
        // A name of two spaces is stored as typed, and the options fall back for it just as for
        // the empty text.
        type(*panel, c.id, "  ");
        EXPECT_EQ(c.stored(m), "  ");
        EXPECT_EQ(c.optionName(m), c.fallback);
    }
}

TEST(DateFormatLabel, AddsTheExampleOfAKnownFormatOnly) {
    // Only an exact match gets the example appended. Upper case, a trailing space and the empty
    // text come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"yyyy-mm-dd", "yyyy-mm-dd (2026-10-31)"}, {"dd/mm/yyyy", "dd/mm/yyyy (31/10/2026)"},
        {"mm/dd/yyyy", "mm/dd/yyyy (10/31/2026)"}, {"dd.mm.yyyy", "dd.mm.yyyy (31.10.2026)"},
        {"d mmm yyyy", "d mmm yyyy (31 Oct 2026)"}, {"YYYY-MM-DD", "YYYY-MM-DD"},
        {"d mmm yyyy ", "d mmm yyyy "},             {"", ""},
    };
    for (const auto& [format, label] : cases) EXPECT_EQ(Panels::dateFormatLabel(format), label) << format;
}

} // namespace
} // namespace Corvalen::Testing
