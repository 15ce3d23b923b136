// Header columns through the model: which sheet each tool reads, Compare's key suggestion, reads
// overtaken by newer ones, and the sheet lists built from inspections.
#include "PreviewFixture.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;
using Field = AppModel::Field;

namespace {

class ColumnsTest : public PreviewFixture {
protected:
    std::vector<PreviewCall> calls(const std::string& operation) {
        std::vector<PreviewCall> found;
        for (auto& call : previews->all())
            if (call.operation == operation) found.push_back(call);
        return found;
    }
};

const std::vector<ColumnInfo> fakeColumns = {{1, "ID"}, {2, "Name"}};

// Which sheet and header row each tool and mode reads, from the first usable file; tools that
// need no columns empty them at once and read nothing.
TEST_F(ColumnsTest, EachToolReadsItsHeaderFromTheFirstUsableFile) {
    struct Request {
        std::optional<std::string> sheet;
        std::int64_t headerRow;
    };
    struct Case {
        std::string name;
        std::optional<Tool> tool;
        std::function<void(AppModel&)> settings;
        std::optional<Request> request;
        bool onlyText = false; // the file list holds no workbook
    };
    const auto none = [](AppModel&) {};
    const std::vector<Case> cases = {
        {"no tool", std::nullopt, none, std::nullopt},
        {"merge", Tool::merge, none, std::nullopt},
        {"find", Tool::findReplace, none, std::nullopt},
        {"convert", Tool::convert, [](AppModel& m) { m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; }); },
         std::nullopt},
        {"split per sheet", Tool::split, none, std::nullopt},
        {"split every N rows", Tool::split, [](AppModel& m) { m.updateSplit([](auto& s) { s.mode = SplitMode::everyRows; }); },
         std::nullopt},
        {"split by column", Tool::split,
         [](AppModel& m) { m.updateSplit([](auto& s) { s.mode = SplitMode::byColumn; s.sheet = "S"; s.headerRows = 2; }); },
         Request{"S", 2}},
        {"compare, same names", Tool::compare, [](AppModel& m) { m.updateCompare([](auto& s) { s.sheetA = "X"; }); },
         Request{std::nullopt, 1}},
        {"compare, chosen sheets", Tool::compare,
         [](AppModel& m) { m.updateCompare([](auto& s) { s.sameNames = false; s.sheetA = "X"; s.sheetB = "Y"; s.headerRows = 0; }); },
         Request{"X", 0}},
        {"clean", Tool::clean, [](AppModel& m) { m.updateClean([](auto& s) { s.headerRows = 3; }); },
         Request{std::nullopt, 3}},
        {"clean without a workbook", Tool::clean, none, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset(); // its reads call the fakes being replaced
        previews = std::make_shared<FakePreviews>();
        AppModel& m = makeModel();
        if (c.onlyText)
            m.setFiles({input("a.csv")});
        else
            m.setFiles({input("note.csv"), input("a.xlsx"), input("b.xlsx")});
        m.setSelection(c.tool);
        c.settings(m);
        ASSERT_TRUE(waitFor([&] { return m.columns().empty() || !c.request; }));
        m.setColumns({{9, "old"}});
        const std::size_t before = calls("headerColumns").size();
        m.inputsChanged();
        if (!c.request) {
            EXPECT_TRUE(m.columns().empty());
            pump(30);
            EXPECT_EQ(calls("headerColumns").size(), before);
            EXPECT_TRUE(m.columns().empty());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return m.columns() == fakeColumns; }));
        const auto last = calls("headerColumns").back();
        EXPECT_EQ(last.inputs, (std::vector<fs::path>{in / "a.xlsx"}));
        EXPECT_EQ(last.sheet, c.request->sheet);
        EXPECT_EQ(last.numbers, (std::vector<std::int64_t>{c.request->headerRow, 500}));
    }
}

// A key is suggested once per pair of files, sheets and header row, only into empty keys; the
// suggestion is an ordinary change of the settings, which schedules a preview and reads no columns.
TEST_F(ColumnsTest, CompareSuggestsAKeyOncePerSignatureAndNeverOverUserKeys) {
    previews->key = [](const PreviewCall&) { return std::optional<std::int64_t>(2); };
    AppModel& m = makeModel();
    const fs::path a = input("a.xlsx"), b = input("b.xlsx");
    m.setFiles({a, b});
    m.setSelection(Tool::compare);
    log.clear();
    m.inputsChanged();
    ASSERT_TRUE(waitFor([&] { return m.compare().keys == std::set<std::int64_t>{2}; }));
    EXPECT_EQ(log, (std::vector<std::string>{"columns", "preview", "preview"}));
    EXPECT_EQ(m.autoKeySignature(), a.string() + "|" + b.string() + "|||1");
    ASSERT_EQ(calls("compareColumns").size(), 1u);
    EXPECT_EQ(calls("compareColumns")[0].inputs, (std::vector<fs::path>{a, b}));
    EXPECT_EQ(calls("compareColumns")[0].numbers, (std::vector<std::int64_t>{1, 20'000}));

    // Cleared by the user, the keys stay empty when the same files are read again.
    m.updateCompare([](auto& s) { s.keys.clear(); });
    m.inputsChanged();
    ASSERT_TRUE(waitFor([&] { return calls("headerColumns").size() == 2; }));
    pump(30);
    EXPECT_EQ(calls("compareColumns").size(), 1u);
    EXPECT_TRUE(m.compare().keys.empty());

    // Another header row is another attempt.
    m.updateCompare([](auto& s) { s.headerRows = 2; });
    ASSERT_TRUE(waitFor([&] { return m.compare().keys == std::set<std::int64_t>{2}; }));
    EXPECT_EQ(calls("compareColumns").size(), 2u);
    EXPECT_EQ(m.autoKeySignature(), a.string() + "|" + b.string() + "|||2");

    // Keys the user chose are never overwritten; the attempt still counts for its signature.
    m.updateCompare([](auto& s) { s.keys = {5}; s.sameNames = false; s.sheetA = "S"; s.sheetB = "T"; });
    ASSERT_TRUE(waitFor([&] { return calls("compareColumns").size() == 3; }));
    ASSERT_TRUE(waitFor([&] { return m.autoKeySignature() == a.string() + "|" + b.string() + "|S|T|2"; }));
    EXPECT_EQ(calls("compareColumns")[2].sheet, "S");
    EXPECT_EQ(m.compare().keys, std::set<std::int64_t>{5});

    // Other than two files: no key is asked for.
    m.setFiles({a, b, input("c.xlsx")});
    m.updateCompare([](auto& s) { s.headerRows = 4; });
    ASSERT_TRUE(waitFor([&] { return calls("headerColumns").size() == 5; }));
    pump(30);
    EXPECT_EQ(calls("compareColumns").size(), 3u);
}

// A read overtaken by a newer request publishes nothing, whether it stops when told or returns late.
TEST_F(ColumnsTest, AnOvertakenReadPublishesNothing) {
    for (const bool stopsWhenTold : {true, false}) {
        SCOPED_TRACE(stopsWhenTold ? "stops when told" : "ignores the flag");
        previews = std::make_shared<FakePreviews>();
        auto gate = std::make_shared<Gate>();
        std::atomic<bool> sawCancel{false};
        previews->columns = [&, gate](const PreviewCall& call) {
            if (call.numbers[0] == 2) return std::vector<ColumnInfo>{{1, "fresh"}};
            return std::vector<ColumnInfo>{{1, "stale"}};
        };
        previews->behaviour = [&, gate](const PreviewCall& call, const RunControl& control) {
            if (call.operation != "headerColumns" || call.numbers[0] != 1) return;
            gate->wait(stopsWhenTold ? &control : nullptr);
            sawCancel = control.isCancelled();
        };
        AppModel& m = makeModel();
        std::vector<std::vector<ColumnInfo>> published;
        QObject::connect(&m, &AppModel::changed, [&](Field f) {
            if (f == Field::columns) published.push_back(m.columns());
        });
        m.setFiles({input("a.xlsx")});
        m.setSelection(Tool::clean);
        m.inputsChanged();
        ASSERT_TRUE(waitFor([&] { return calls("headerColumns").size() == 1; }));
        m.updateClean([](auto& s) { s.headerRows = 2; });
        ASSERT_TRUE(waitFor([&] { return m.columns() == std::vector<ColumnInfo>{{1, "fresh"}}; }));
        gate->release();
        ASSERT_TRUE(waitFor([&] { return previews->running.load() == 0; }));
        pump(30);
        EXPECT_TRUE(sawCancel.load());
        EXPECT_EQ(published, (std::vector<std::vector<ColumnInfo>>{{{1, "fresh"}}}));
        model.reset();
    }
}

// A read that throws (the engine's never do, but memory can run out) gives no columns and no key.
TEST_F(ColumnsTest, AThrowingReadGivesNoColumns) {
    previews->behaviour = [](const PreviewCall& call, const RunControl&) {
        if (call.operation == "compareColumns") throw std::bad_alloc();
    };
    AppModel& m = makeModel();
    m.setFiles({input("a.xlsx"), input("b.xlsx")});
    m.setSelection(Tool::compare);
    m.setColumns({{9, "old"}});
    m.inputsChanged();
    ASSERT_TRUE(waitFor([&] { return m.columns().empty(); }));
    EXPECT_TRUE(m.compare().keys.empty());
}

// The engine's own reads: the columns of the first file and the key column both files share.
TEST_F(ColumnsTest, RealReadsGiveTheHeaderAndSuggestTheSharedKey) {
    realPreviews = true;
    AppModel& m = makeModel();
    const fs::path a = workbook("a.xlsx", {{"Data", "visible", {{"Name", "ID", "Note"}, {"x", "1", "n"}, {"y", "2", "n"}}}});
    const fs::path b = workbook("b.xlsx", {{"Data", "visible", {{"Name", "ID"}, {"x", "1"}, {"z", "3"}}}});
    addInspected(m, {a, b});
    m.setSelection(Tool::compare);
    m.inputsChanged();
    ASSERT_TRUE(waitFor([&] { return !m.compare().keys.empty(); }));
    EXPECT_EQ(m.compare().keys, std::set<std::int64_t>{2});
    EXPECT_EQ(m.columns(), (std::vector<ColumnInfo>{{1, "Name"}, {2, "ID"}, {3, "Note"}}));
    ASSERT_TRUE(waitFor([&] { return m.preview().kind == PreviewState::Kind::ready; }, 10000)) << m.preview().text;
    EXPECT_TRUE(std::holds_alternative<CompareResult>(*m.preview().data));
}

// The sheet lists come from the inspections: hidden worksheets count, chart sheets do not, and
// workbooks whose inspection failed or has not arrived are left out of the groups.
TEST_F(ColumnsTest, SheetListsFollowTheInspections) {
    AppModel& m = makeModel();
    const fs::path a = workbook("a.xlsx", {{"Data"}, {"Old", "hidden"}, {"Chart", "visible", {}, true}});
    const fs::path b = workbook("b.xlsx", {{"Summary"}, {"Data"}});
    const fs::path bad = in / "bad.xlsx";
    std::ofstream(bad) << "not a workbook";
    const fs::path pending = workbook("pending.xlsx", {{"Later"}});
    m.setFiles({a, bad, b, pending, input("t.csv")});
    Inspections inspections;
    for (const auto& file : {a, b, bad}) inspections[file] = WorkbookInspection::inspect(file);
    ASSERT_TRUE(inspections[bad].error);
    m.setInspections(inspections);

    EXPECT_TRUE(m.allSheetNames().empty()); // no tool: no usable file
    EXPECT_FALSE(m.comparePair());
    m.setSelection(Tool::clean);
    EXPECT_EQ(m.allSheetNames(), (std::vector<std::string>{"Data", "Old", "Summary"}));
    EXPECT_EQ(m.sheetGroups(), (std::vector<SheetGroup>{{"a.xlsx", a, {"Data", "Old"}}, {"b.xlsx", b, {"Summary", "Data"}}}));
    EXPECT_EQ(m.sheetNames(a), (std::vector<std::string>{"Data", "Old"}));
    EXPECT_TRUE(m.sheetNames(pending).empty());
    EXPECT_TRUE(m.sheetNames(std::nullopt).empty());
    EXPECT_FALSE(m.comparePair()); // three usable files

    m.setFiles({a, bad, b});
    EXPECT_EQ(m.comparePair(), (ComparePair{a, b}));
    m.setFiles({a});
    EXPECT_FALSE(m.comparePair());
}

} // namespace
