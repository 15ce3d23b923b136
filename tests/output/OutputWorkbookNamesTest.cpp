/*
 * Tests how an OutputWorkbook turns the table names and defined names of several sources into one
 * set of output names. Planning calls (copyTables, copyDefinedNames and the split and compare
 * variants) fill a binding's formulaCtx with renames and dropped names. renameConflictingNames
 * later writes the planned names into the output, using a map from source sheet positions to
 * output positions. Clashes are found by case-folded, canonically composed keys, and a renamed
 * name takes the first free numeric suffix. Renames and most drops leave a note for the file they
 * came from.
 */
#include "output/OutputWorkbook.h"
#include "platform/UnicodeText.h"
#include "support/WorkbookPackage.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using namespace Corvalen::Testing;

namespace {

class OutputWorkbookNames : public ::testing::Test {
protected:
    TempDir dir;
    // Built from no styles part and the built-in theme; the output starts over it with the 1900
    // date system and no theme of its own.
    std::shared_ptr<StyleBook> base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    std::unique_ptr<OutputWorkbook> wb = OutputWorkbook::init(dir / "out.xlsx", *base, false, std::nullopt);
    // Gives each source a distinct file name (source1.xlsx, source2.xlsx, …), which is the file
    // that notes name.
    int sources = 0;

    // No test here finishes the output, so its zip is discarded instead.
    ~OutputWorkbookNames() override { wb->zip().discard(); }

    // A source with sheets Data and Other, the given defined names and one table per name on Data.
    std::unique_ptr<SourceBinding> bound(const std::string& names, const std::vector<std::string>& tables = {}) {
        // Data is sheet position 0 and Other is position 1; the position lambdas and maps in the
        // tests refer to these.
        WorkbookPackage p = WorkbookPackage::minimal({"Data", "Other"});
        std::string& wbXML = p.at("xl/workbook.xml");
        // 9 is the length of "</sheets>", so definedNames goes right after the sheets element. An
        // empty names string still writes an empty element.
        wbXML.insert(wbXML.find("</sheets>") + 9, "<definedNames>" + names + "</definedNames>");
        std::vector<std::vector<std::string>> rels;
        // Table i becomes part table(i+1).xml with id i+1, always on A1:B2, reached from sheet1
        // (Data) through rId(i+1).
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            rels.push_back({"rId" + n, "table", "../tables/table" + n + ".xml"});
            p.set("xl/tables/table" + n + ".xml", std::string("<table xmlns=\"") + mainNS + "\" id=\"" + n +
                                                      "\" name=\"" + tables[i] + "\" ref=\"A1:B2\"/>");
        }
        // A sheet relationships part is written only when there is at least one table.
        if (!rels.empty()) p.set("xl/worksheets/_rels/sheet1.xml.rels", relsXML(rels));
        const auto path = dir / ("source" + std::to_string(++sources) + ".xlsx");
        p.writeTo(path);
        return wb->bind(SourceWorkbook::open(path));
    }
};

TEST_F(OutputWorkbookNames, TablesThatCollideAreRenamedWithANote) {
    // Sales is the first table in the output, so nothing is renamed and the plan keeps its
    // spelling under the folded key.
    auto first = bound("", {"Sales"});
    wb->copyTables(*first, first->src->sheets());
    EXPECT_TRUE(first->formulaCtx.tableRenames.empty());
    EXPECT_EQ(first->tablePlan.at("sales"), "Sales");
    // Both names fold to "sales". The first clashes with Sales and becomes Sales_2; the second
    // clashes with Sales and Sales_2 and becomes sales_3. The map under the shared key ends with
    // the last plan.
    auto second = bound("", {"Sales", "sales"});
    wb->copyTables(*second, second->src->sheets());
    EXPECT_EQ(second->formulaCtx.tableRenames.at("sales"), "sales_3");
    EXPECT_EQ(second->tablePlan.at("sales"), "sales_3");
    // One note for each rename. The first note also names the sheet (Data) that holds the table.
    ASSERT_EQ(wb->notes().size(), 2u);
    EXPECT_EQ(wb->notes()[0].message, "Table Sales was renamed Sales_2 because the name was already used, and formulas "
                                    "that use it now use the new name.");
    EXPECT_EQ(wb->notes()[0].sheet, "Data");
    EXPECT_EQ(wb->notes()[1].message.substr(0, 29), "Table sales was renamed sales");
    // tableNames is looked up with the folded spelling, so Sales_2 is found as sales_2.
    EXPECT_TRUE(wb->tableNames().contains("sales_2"));
    EXPECT_TRUE(wb->tableNames().contains("sales_3"));
}

TEST_F(OutputWorkbookNames, DefinedNamesArePlannedThenCopied) {
    auto all = [](std::int64_t) { return true; };
    auto first = bound("<definedName name=\"Rate\">0.2</definedName><definedName name=\"TaxRate\">0.1</definedName>");
    // The whole first source is planned and then written with each sheet at its own position, so
    // the output holds Rate=0.2 and TaxRate=0.1.
    wb->copyDefinedNames(*first, all);
    wb->renameConflictingNames(*first, {{0, 0}, {1, 1}});

    auto second = bound(
        "<definedName name=\"Rate\">0.25</definedName>"
        "<definedName name=\"TaxRate\">0.1</definedName>"
        "<definedName name=\"Local\" localSheetId=\"1\">Other!$A$1</definedName>"
        "<definedName name=\"UsesLocal\">Local*2</definedName>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$B$2</definedName>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">Other!$A$1:$B$2</definedName>"
        "<definedName name=\"Gone\">Other!$A$1</definedName>");
    // Sheet Other is marked unavailable by its folded name, so any name that refers to it counts
    // as content not in the result.
    second->formulaCtx.unavailable.insert("other");
    auto onlyData = [](std::int64_t position) { return position == 0; };
    // Only Data (position 0) is kept. Rate has a new value and is renamed; TaxRate has the same
    // value and is neither renamed nor added again. Local belongs to Other and is dropped, and
    // then UsesLocal is dropped because it refers to Local. Gone points into Other. The Print_Area
    // on Data survives.
    wb->copyDefinedNames(*second, onlyData);
    EXPECT_EQ(second->formulaCtx.nameRenames.at("rate"), "Rate_2");
    EXPECT_EQ(second->formulaCtx.nameRenames.size(), 1u);
    EXPECT_TRUE(second->formulaCtx.droppedNames.contains("local"));
    EXPECT_TRUE(second->formulaCtx.droppedNames.contains("useslocal")); // dropped in the second pass
    EXPECT_TRUE(second->formulaCtx.droppedNames.contains("gone"));
    EXPECT_FALSE(second->formulaCtx.droppedNames.contains("_xlnm.print_area"));

    // Clears the earlier notes, so the list checked below holds only what the second source's
    // write reports.
    wb->takeNotes();
    // Data goes to output position 2, so its Print_Area is written with localSheetId 2. The
    // Print_Area of Other, which is not copied, leaves neither a name nor a note.
    wb->renameConflictingNames(*second, {{0, 2}});
    std::vector<std::string> written;
    for (const auto& n : wb->definedNames())
        written.push_back(n.name + (n.localSheetId ? "@" + std::to_string(*n.localSheetId) : "") + "=" + n.text);
    // First source's names first, then the second's in source order. TaxRate appears once, and
    // Local gets no note of its own.
    EXPECT_EQ(written, (std::vector<std::string>{"Rate=0.2", "TaxRate=0.1", "Rate_2=0.25", "_xlnm.Print_Area@2=Data!$A$1:$B$2"}));
    std::vector<std::string> messages;
    for (const auto& n : wb->notes()) messages.push_back(n.message);
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "Defined name Rate already exists with another meaning; this file's copy was saved as Rate_2, and "
                  "its formulas use that name.",
                  "Defined name UsesLocal refers to content that is not in the result and was not copied.",
                  "Defined name Gone refers to content that is not in the result and was not copied."}));
}

TEST_F(OutputWorkbookNames, SplitAndComparePlannersCountOnlyTheirSheets) {
    auto source = bound("<definedName name=\"OnData\" localSheetId=\"0\">Data!$A$1</definedName>"
                        "<definedName name=\"OnOther\" localSheetId=\"1\">Other!$A$1</definedName>");
    const std::vector<SheetRef> sheets = source->src->sheets();
    // The split planner keeps only names that belong to Other; a name local to Data is dropped.
    wb->copyDefinedNamesForSplit(*source, sheets[1]);
    EXPECT_TRUE(source->formulaCtx.droppedNames.contains("ondata"));
    EXPECT_FALSE(source->formulaCtx.droppedNames.contains("onother"));
    // With the pair (Other, Data), the compare planner keeps the name local to Data and drops the
    // one local to Other. Its plan replaces the split plan instead of adding to it.
    wb->copyDefinedNamesForCompare(*source, {{sheets[1], sheets[0]}});
    EXPECT_FALSE(source->formulaCtx.droppedNames.contains("ondata"));
    EXPECT_TRUE(source->formulaCtx.droppedNames.contains("onother"));
}

} // namespace

namespace {

// Names of one spelling clash whatever their letter case or Unicode composition; a renamed copy
// takes the first free number, counting names already in the output and names renamed before it.
TEST_F(OutputWorkbookNames, ClashesFollowCaseFoldingAndCanonicalForm) {
    auto all = [](std::int64_t) { return true; };
    // Three names go into the output from the first source, including Rate_2, which later forces a
    // renamed rate past suffix 2.
    auto first = bound("<definedName name=\"\xC3\x84rger\">1</definedName>"      // Ärger, composed
                       "<definedName name=\"Rate_2\">2</definedName>"
                       "<definedName name=\"Same\">3</definedName>");
    wb->copyDefinedNames(*first, all);
    wb->renameConflictingNames(*first, {{0, 0}, {1, 1}});
    auto second = bound("<definedName name=\"a\xCC\x88rger\">10</definedName>" // ärger, decomposed
                        "<definedName name=\"RATE\">20</definedName>"
                        "<definedName name=\"rate\">21</definedName>"
                        "<definedName name=\"SAME\">3</definedName>");
    // The decomposed spelling folds to the same key as the composed one already in the output and
    // takes suffix 2 on its own spelling. RATE and rate have no Rate to clash with yet, and SAME
    // has the same value as Same, so neither is renamed.
    wb->copyDefinedNames(*second, all);
    EXPECT_EQ(second->formulaCtx.nameRenames,
              (NameMap<std::string>{{UnicodeText::caseInsensitiveKey("a\xCC\x88rger"), "a\xCC\x88rger_2"}}));
    // Planned while the second source's names are still unwritten.
    auto third = bound("<definedName name=\"rate\">30</definedName>");
    wb->copyDefinedNames(*third, all);
    EXPECT_TRUE(third->formulaCtx.nameRenames.empty()); // no Rate in the output yet
    // Writes the second source's plan: its ärger copy, then RATE; rate and SAME stay out.
    wb->renameConflictingNames(*second, {{0, 0}});
    // Planning again after the write sees RATE, so the plan changes.
    wb->copyDefinedNames(*third, all);
    // The output holds Rate_2 and RATE: the next free number is 3.
    EXPECT_EQ(third->formulaCtx.nameRenames.at("rate"), "rate_3");
    std::vector<std::string> written;
    for (const auto& n : wb->definedNames()) written.push_back(n.name + "=" + n.text);
    // The two spellings of rate in the second source share one plan: the first is added, the
    // second clashes with it and stays out; SAME means what Same means and is not added again.
    EXPECT_EQ(written, (std::vector<std::string>{"\xC3\x84rger=1", "Rate_2=2", "Same=3", "a\xCC\x88rger_2=10",
                                                 "RATE=20"}));
}

// A clash that planning could not foresee (the second source was planned before the first one's
// names were added) keeps the output's name and says that the other was not copied.
TEST_F(OutputWorkbookNames, AnUnforeseenClashLeavesTheNameOutWithANote) {
    auto all = [](std::int64_t) { return true; };
    // Same holds the same value in both sources; Rate and rate differ.
    auto first = bound("<definedName name=\"Rate\">0.2</definedName><definedName name=\"Same\">1</definedName>");
    auto second = bound("<definedName name=\"rate\">0.25</definedName><definedName name=\"same\">1</definedName>");
    // Both sources are planned before either is written, so neither plan sees the other's names.
    wb->copyDefinedNames(*first, all);
    wb->copyDefinedNames(*second, all);
    wb->renameConflictingNames(*first, {{0, 0}});
    // Leaves only the note from writing the second source.
    wb->takeNotes();
    // rate now meets Rate with another value and is left out with a dropped note naming
    // source2.xlsx and no sheet. same matches Same, so it is neither added nor noted.
    wb->renameConflictingNames(*second, {{0, 1}});
    std::vector<std::string> written;
    for (const auto& n : wb->definedNames()) written.push_back(n.name + "=" + n.text);
    EXPECT_EQ(written, (std::vector<std::string>{"Rate=0.2", "Same=1"}));
    ASSERT_EQ(wb->notes().size(), 1u);
    EXPECT_EQ(wb->notes()[0].severity, ReportNote::Severity::dropped);
    EXPECT_EQ(wb->notes()[0].file, "source2.xlsx");
    EXPECT_EQ(wb->notes()[0].sheet, std::nullopt);
    EXPECT_EQ(wb->notes()[0].message, "Defined name rate already exists with another meaning and was not copied.");
}

} // namespace
