// The Compare panel's sheet pickers: shown for one sheet of each of exactly two workbooks, set to
// each workbook's first sheet when that pairing is chosen, and always what the run compares.
#include "PanelTestSupport.h"

#include "SettingsDescription.h"

namespace Corvalen::Testing {
namespace {

class ComparePairingTest : public PanelFixture {
protected:
    // Returns a model holding two workbooks whose first sheets differ ("Sales" and "Summary") but
    // which both have a "Sales" sheet, so a test can tell the first-sheet default apart from a
    // match by name.
    AppModel& twoWorkbooks() {
        AppModel& m = make();
        addWorkbooks(m, scratch.path(), {{"a.xlsx", {"Sales", "Costs"}}, {"b.xlsx", {"Summary", "Sales"}}});
        return m;
    }
};

TEST_F(ComparePairingTest, ChoosingOneSheetOfEachStoresTheFirstSheetOfEachWorkbook) {
    AppModel& m = twoWorkbooks();
    // Connected before the panel, so each write is seen before the panel reacts to it.
    QObject observer;
    std::vector<CompareSettings> writes;
    // Copies the compare settings at each compare write, in order, so the sequence of separate
    // writes can be checked afterwards; writes to other fields are ignored.
    QObject::connect(&m, &AppModel::changed, &observer, [&](AppModel::Field f) {
        if (f == AppModel::Field::compare) writes.push_back(m.compare());
    });
    auto panel = showPanel(m, Tool::compare);
    chooseRadio(*panel, "opt.compare.pairing", "Compare one sheet from each workbook");
    // Three writes are expected. The first turns sameNames off with no sheet yet. The second fills
    // only sheetA, and sheetB is still empty then. The third fills sheetB.
    ASSERT_EQ(writes.size(), 3u) << "the pairing, then sheet A, then sheet B";
    EXPECT_FALSE(writes[0].sameNames);
    EXPECT_EQ(writes[0].sheetA, std::nullopt);
    EXPECT_EQ(writes[1].sheetA, "Sales");
    EXPECT_EQ(writes[1].sheetB, std::nullopt);
    EXPECT_EQ(writes[2].sheetB, "Summary");
    EXPECT_TRUE(shown(*panel, "opt.compare.sheetA"));
    EXPECT_EQ(current(*panel, "opt.compare.sheetA"), "Sales");
    EXPECT_EQ(current(*panel, "opt.compare.sheetB"), "Summary");
    // The picker lists b.xlsx's sheets in the workbook's own order, "Summary" before "Sales", not
    // sorted.
    EXPECT_EQ(items(*panel, "opt.compare.sheetB"), QStringList({"Summary", "Sales"}));

    // Picking "Sales" for B and then switching back to same-name pairing hides the pickers, but
    // both stored sheets must survive the switch.
    choose(*panel, "opt.compare.sheetB", "Sales");
    chooseRadio(*panel, "opt.compare.pairing", "Compare sheets that have the same name");
    EXPECT_FALSE(shown(*panel, "opt.compare.sheetA"));
    EXPECT_EQ(m.compare().sheetA, "Sales");
    EXPECT_EQ(m.compare().sheetB, "Sales") << "going back leaves the chosen sheets alone";
}

TEST_F(ComparePairingTest, WithoutExactlyTwoWorkbooksThePickersStayAwayAndNothingIsStored) {
    // One and three workbooks fall on either side of the required two; resize cuts the three-book
    // list down to the first count entries.
    for (const std::size_t count : {1u, 3u}) {
        SCOPED_TRACE(count);
        AppModel& m = make();
        std::vector<Workbook> books = {{"a.xlsx", {"A1"}}, {"b.xlsx", {"B1"}}, {"c.xlsx", {"C1"}}};
        books.resize(count);
        addWorkbooks(m, scratch.path(), books);
        auto panel = showPanel(m, Tool::compare);
        chooseRadio(*panel, "opt.compare.pairing", "Compare one sheet from each workbook");
        EXPECT_FALSE(shown(*panel, "opt.compare.sheetA"));
        EXPECT_FALSE(shown(*panel, "opt.compare.sheetB"));
        // Neither sheet is stored, so the pairing switch alone writes no sheet names when the
        // pickers stay hidden.
        EXPECT_EQ(m.compare().sheetA, std::nullopt);
        EXPECT_EQ(m.compare().sheetB, std::nullopt);
    }
}

// The pickers show a workbook's first sheet when nothing is chosen (the pairing was switched
// while another number of files was usable); the engine then has to compare that sheet too,
// so the shown sheet is stored.
TEST_F(ComparePairingTest, TheRunComparesTheSheetsThePickersShow) {
    AppModel& m = make();
    addWorkbooks(m, scratch.path(), {{"a.xlsx", {"Jan"}}});
    auto panel = showPanel(m, Tool::compare);
    // With one workbook the switch stores no sheets (asserted just below); the sheets only become
    // visible after a second workbook arrives.
    chooseRadio(*panel, "opt.compare.pairing", "Compare one sheet from each workbook");
    ASSERT_EQ(m.compare().sheetA, std::nullopt);
    // The expectations below need the panel to see exactly two workbooks afterwards, with a.xlsx's
    // first sheet still "Jan".
    addWorkbooks(m, scratch.path(), {{"a.xlsx", {"Jan", "Feb"}}, {"b.xlsx", {"Data"}}});
    EXPECT_TRUE(shown(*panel, "opt.compare.sheetA"));
    EXPECT_EQ(current(*panel, "opt.compare.sheetA"), "Jan");
    EXPECT_EQ(current(*panel, "opt.compare.sheetB"), "Data");
    // "(Jan,Data)" is the described pair: the run uses the two first sheets the pickers fell back
    // to, not the empty stored values.
    EXPECT_EQ(describe(compareOptions(m.compare())).at("pairs"), "(Jan,Data)");
}

TEST_F(ComparePairingTest, AStoredSheetThatIsGoneStaysStoredAndShowsNoEntry) {
    AppModel& m = twoWorkbooks();
    // "Old" is not a sheet of a.xlsx, while "Sales" is in b.xlsx.
    m.updateCompare([](CompareSettings& s) { s.sameNames = false; s.sheetA = "Old"; s.sheetB = "Sales"; });
    auto panel = showPanel(m, Tool::compare);
    // The missing sheet shows as an empty choice; rendering it must not replace the stored "Old".
    EXPECT_EQ(current(*panel, "opt.compare.sheetA"), "");
    EXPECT_EQ(current(*panel, "opt.compare.sheetB"), "Sales");
    EXPECT_EQ(m.compare().sheetA, "Old");
}

TEST_F(ComparePairingTest, AWorkbookWithoutWorksheetsGivesAnEmptyPicker) {
    AppModel& m = make();
    // b.xlsx names "Chart1" only in its third list and has no entry in the second, and its picker
    // is expected to offer nothing.
    addWorkbooks(m, scratch.path(), {{"a.xlsx", {"Sales"}}, {"b.xlsx", {}, {}, {"Chart1"}}});
    auto panel = showPanel(m, Tool::compare);
    chooseRadio(*panel, "opt.compare.pairing", "Compare one sheet from each workbook");
    EXPECT_EQ(items(*panel, "opt.compare.sheetB"), QStringList());
    EXPECT_EQ(current(*panel, "opt.compare.sheetB"), "");
    // Sheet A is still filled from a.xlsx; the empty picker for B stores nothing.
    EXPECT_EQ(m.compare().sheetA, "Sales");
    EXPECT_EQ(m.compare().sheetB, std::nullopt);
}

// The prompt appears only when columns are known, no key is chosen and there is at least one
// header row. Each step below removes or restores one of these conditions.
TEST_F(ComparePairingTest, TheKeyPromptFollowsTheKeysTheColumnsAndTheHeaderRows) {
    AppModel& m = twoWorkbooks();
    auto panel = showPanel(m, Tool::compare);
    EXPECT_FALSE(shown(*panel, "opt.compare.keyPrompt"));
    setHeader(m, {{1, "ID"}, {2, "Amount"}});
    EXPECT_TRUE(shown(*panel, "opt.compare.keyPrompt"));
    click(*panel, "opt.compare.keys.A");
    EXPECT_FALSE(shown(*panel, "opt.compare.keyPrompt"));
    click(*panel, "opt.compare.keys.none");
    EXPECT_TRUE(shown(*panel, "opt.compare.keyPrompt"));
    type(*panel, "opt.compare.headerRows", "0");
    EXPECT_FALSE(shown(*panel, "opt.compare.keyPrompt"));
    type(*panel, "opt.compare.headerRows", "1");
    // With the header rows back at 1 but the columns cleared, the missing columns alone keep the
    // prompt hidden.
    setHeader(m, {});
    EXPECT_FALSE(shown(*panel, "opt.compare.keyPrompt"));
}

} // namespace
} // namespace Corvalen::Testing
