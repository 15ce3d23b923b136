// The preview of each tool from a snapshot: which engine preview it calls with which limits, the
// two previews built from inspections, and failures.
#include "PreviewFixture.h"

#include "model/ConvertSettings.h"
#include "model/HiddenSheetsNote.h"
#include "model/SheetFileNames.h"
#include "model/UsableFiles.h"
#include "tools/convert/Convert.h"

#include <cctype>

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

namespace {

// scratch holds real workbooks written by the tests. fake records engine preview calls through
// fake.calls_(), while previewCalls() runs the engine's own previews.
class MakePreviewTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    FakePreviews fake;

    // Only tool and files are set; every tool setting keeps its default.
    PreviewSnapshot snapshot(Tool tool, std::vector<fs::path> files) {
        PreviewSnapshot s;
        s.tool = tool;
        s.files = std::move(files);
        return s;
    }

    // Inspects the workbooks of the snapshot's files, as the model would have them.
    static void inspect(PreviewSnapshot& s) {
        // Every listed file is inspected and keyed by its path, so callers list only workbooks
        // they actually wrote.
        for (const auto& file : s.files) s.inspections[file] = WorkbookInspection::inspect(file);
    }

    fs::path book(const std::string& name, const std::vector<TestSheet>& sheets) {
        const fs::path path = scratch / name;
        writeWorkbook(path, sheets);
        return path;
    }

    // Reports the state's text if it is not ready. std::get throws if the payload holds a
    // different alternative.
    static SheetFilesPreview sheetFiles(const PreviewState& state) {
        EXPECT_EQ(state.kind, PreviewState::Kind::ready) << state.text;
        return std::get<SheetFilesPreview>(*state.data);
    }
};

TEST(HiddenSheetsNote, NamesTheSheetsInTheirOrderWithCountedWords) {
    // An empty list gives no note.
    EXPECT_FALSE(hiddenSheetsNote("book.xlsx", {}));
    const struct {
        std::vector<std::string> names;
        std::string message;
    } cases[] = {
        {{"Archive"}, "1 hidden sheet will not be written as a file: Archive."},
        {{"Old", "Tmp"}, "2 hidden sheets will not be written as files: Old, Tmp."},
        {{"c", "a", "b"}, "3 hidden sheets will not be written as files: c, a, b."},
    };
    // The cases check singular and plural wording, and that names keep the order given ("c, a, b")
    // rather than being sorted.
    for (const auto& c : cases) {
        const auto note = hiddenSheetsNote("book.xlsx", c.names);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->severity, ReportNote::Severity::info);
        EXPECT_EQ(note->file, "book.xlsx");
        // The note concerns the whole file, so it names no sheet.
        EXPECT_FALSE(note->sheet);
        EXPECT_EQ(note->message, c.message);
    }
}

// Each tool and mode reaches its engine preview with the row limit, the match limit and the
// options of its settings; Compare with other than two files computes nothing.
TEST_F(MakePreviewTest, EachToolCallsItsEnginePreviewWithItsLimits) {
    const std::vector<fs::path> two = {"/in/a.xlsx", "/in/b.xlsx"};
    struct Case {
        std::string name;
        PreviewSnapshot snapshot;
        std::string operation; // "" when no engine preview is called
        std::vector<std::int64_t> numbers;
        PreviewState::Kind kind = PreviewState::Kind::ready;
    };
    std::vector<Case> cases;
    // Merge in its default mode passes no numbers; one-sheet mode stacks with the row limit of
    // 20,000.
    cases.push_back({"merge workbook", snapshot(Tool::merge, two), "merge", {}});
    {
        auto s = snapshot(Tool::merge, two);
        s.merge.mode = MergeMode::oneSheet;
        cases.push_back({"merge one sheet", s, "stack", {20'000}});
    }
    {
        auto s = snapshot(Tool::split, two);
        s.split.mode = SplitMode::everyRows;
        // A header count of -2 reaches the engine as 0 in every-N-rows mode, while 3 in by-column
        // mode passes through unchanged.
        s.split.headerRows = -2;
        cases.push_back({"split every N rows", s, "splitRows", {20'000, 0}});
        s.split.mode = SplitMode::byColumn;
        s.split.column = 2;
        s.split.headerRows = 3;
        cases.push_back({"split by column", s, "splitRows", {20'000, 3}});
        // Column 0 means no column is chosen, so the preview falls back to the per-sheet list and
        // calls no engine preview.
        s.split.column = 0;
        cases.push_back({"split by column without a column is per sheet", s, "", {}});
    }
    {
        auto s = snapshot(Tool::compare, two);
        s.compare.headerRows = 2;
        cases.push_back({"compare two", s, "compare", {20'000, 2}});
        // Compare with one or three files gives exactly PreviewState::idle(), with no call.
        cases.push_back({"compare one", snapshot(Tool::compare, {"/in/a.xlsx"}), "", {}, PreviewState::Kind::idle});
        cases.push_back({"compare three", snapshot(Tool::compare, {"/a.xlsx", "/b.xlsx", "/c.xlsx"}), "", {},
                         PreviewState::Kind::idle});
    }
    cases.push_back({"clean", snapshot(Tool::clean, two), "clean", {20'000}});
    {
        auto s = snapshot(Tool::findReplace, two);
        s.find.find = "x";
        // Find passes the match limit 2,000 ahead of the row limit 20,000.
        cases.push_back({"find", s, "find", {2'000, 20'000}});
    }
    {
        auto s = snapshot(Tool::convert, {"/in/a.csv"});
        s.convert.inDelimiter = DelimiterChoice::semicolon;
        // Converting from CSV reads 8 rows and passes the character code of the chosen delimiter.
        // Automatic detection passes -1 instead.
        cases.push_back({"convert from csv", s, "csv", {8, 0x3B}});
        s.convert.inDelimiter = DelimiterChoice::automatic;
        cases.push_back({"convert from csv, delimiter detected", s, "csv", {8, -1}});
        // xlsx-to-CSV mode builds its list from inspections, and this snapshot has none, so there
        // is no call but the state is still ready.
        s.convert.mode = ConvertMode::xlsxToCsv;
        cases.push_back({"convert to csv", s, "", {}});
    }
    for (const auto& c : cases) {
        // Cleared on each case so fake.all() holds only that case's calls.
        fake.calls.clear();
        const PreviewState state = makePreview(c.snapshot, fake.calls_());
        EXPECT_EQ(state.kind, c.kind) << c.name;
        if (c.kind == PreviewState::Kind::idle) { EXPECT_EQ(state, PreviewState::idle()) << c.name; }
        const auto calls = fake.all();
        if (c.operation.empty()) {
            EXPECT_TRUE(calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].operation, c.operation) << c.name;
        // Every engine call receives the snapshot's file list unchanged.
        EXPECT_EQ(calls[0].inputs, c.snapshot.files) << c.name;
        EXPECT_EQ(calls[0].numbers, c.numbers) << c.name;
    }
}

// Excluded sheets become the sheets to take out of all the names the snapshot holds.
TEST_F(MakePreviewTest, CleanAndFindTakeTheSheetsThatAreNotExcluded) {
    auto s = snapshot(Tool::clean, {"/in/a.xlsx"});
    s.allSheetNames = {"A", "B", "C"};
    s.clean.excludedSheets = {"B", "X"};
    // Names A, B, C minus the excluded B and X give "A,C". X is not among the names and is simply
    // ignored, and the order of allSheetNames is kept.
    makePreview(s, fake.calls_());
    ASSERT_EQ(fake.all().size(), 1u);
    EXPECT_EQ(fake.all()[0].text, "A,C");
}

// The run converts every file: the preview says how many, and reads the first twenty.
TEST_F(MakePreviewTest, TheFirstTwentyTextFilesArePreviewedInOrder) {
    std::vector<fs::path> files;
    // Twenty-five files of twelve rows each, where row r of file i reads "r<row>,<i>". The preview
    // takes only the first 20 files and 8 rows of each, so rows[7] is {"r7", i}, while files still
    // reports 25.
    for (int i = 0; i < 25; ++i) {
        files.push_back(scratch / ("f" + std::to_string(i) + ".csv"));
        std::ofstream out(files.back());
        for (int row = 0; row < 12; ++row) out << "r" << row << "," << i << "\n";
    }
    // previewCalls() runs the real CSV preview on the files on disk.
    const PreviewState state = makePreview(snapshot(Tool::convert, files), previewCalls());
    ASSERT_EQ(state.kind, PreviewState::Kind::ready) << state.text;
    const auto& csv = std::get<CSVFilesPreview>(*state.data);
    EXPECT_EQ(csv.files, 25u);
    const auto& previews = csv.previews;
    ASSERT_EQ(previews.size(), 20u);
    for (std::size_t i = 0; i < previews.size(); ++i) {
        EXPECT_EQ(previews[i].file, files[i].filename().string());
        EXPECT_EQ(previews[i].rows.size(), 8u);
        EXPECT_EQ(previews[i].rows[7], (std::vector<std::string>{"r7", std::to_string(i)}));
    }
    // No files: an empty list, still ready.
    const PreviewState none = makePreview(snapshot(Tool::convert, {}), previewCalls());
    ASSERT_EQ(none.kind, PreviewState::Kind::ready);
    EXPECT_TRUE(std::get<CSVFilesPreview>(*none.data).previews.empty());
    EXPECT_EQ(std::get<CSVFilesPreview>(*none.data).files, 0u);
}

// Split per sheet lists the visible worksheets of each inspected file and notes the hidden ones;
// chart sheets are never listed, and a file without an inspection adds nothing.
TEST_F(MakePreviewTest, SplitPerSheetListsVisibleWorksheetsAndNotesTheHiddenOnes) {
    // Of six sheets, only the visible worksheets Data and Summary are listed. Old (hidden) and
    // Secret (veryHidden) are noted in workbook order. The chart sheets Chart and Graph are
    // neither listed nor noted, whatever their visibility.
    const fs::path first = book("book.xlsx", {{"Data", "visible", {{"a"}}},
                                              {"Old", "hidden"},
                                              {"Chart", "visible", {}, true},
                                              {"Summary"},
                                              {"Secret", "veryHidden"},
                                              {"Graph", "hidden", {}, true}});
    const fs::path plain = book("plain.xlsx", {{"Only"}});
    const fs::path pending = book("pending.xlsx", {{"Later"}});
    // pending.xlsx is listed but given no inspection, so it adds neither a sheet nor a note.
    auto s = snapshot(Tool::split, {first, plain, pending});
    s.inspections[first] = WorkbookInspection::inspect(first);
    s.inspections[plain] = WorkbookInspection::inspect(plain);
    const auto preview = sheetFiles(makePreview(s, fake.calls_()));
    EXPECT_EQ(preview.sheets, (std::vector<SheetFile>{{"book.xlsx", "Data", "book - Data"},
                                                      {"book.xlsx", "Summary", "book - Summary"},
                                                      {"plain.xlsx", "Only", "plain - Only"}}));
    EXPECT_EQ(preview.extension, "xlsx");
    ASSERT_EQ(preview.notes.size(), 1u);
    // The note is the one hiddenSheetsNote builds, naming hidden and veryHidden sheets alike.
    EXPECT_EQ(preview.notes[0], *hiddenSheetsNote("book.xlsx", {"Old", "Secret"}));
    EXPECT_EQ(preview.notes[0].message, "2 hidden sheets will not be written as files: Old, Secret.");
    EXPECT_TRUE(fake.all().empty()); // built from the inspections alone
}

TEST_F(MakePreviewTest, ConvertToCSVListsHiddenSheetsOnlyWhenAskedAndNeverExcludedOnes) {
    const fs::path first = book("a.xlsx", {{"Data"}, {"Old", "hidden"}, {"Chart", "visible", {}, true}, {"Notes"}});
    const fs::path second = book("b.xlsx", {{"Data"}, {"Deep", "veryHidden"}});
    auto s = snapshot(Tool::convert, {first, second});
    s.convert.mode = ConvertMode::xlsxToCsv;
    inspect(s);
    // includeHidden adds hidden and veryHidden worksheets in workbook order, and chart sheets
    // never appear. Excluded names drop that sheet from every file: excluding Data removes it from
    // both a and b. An unknown name such as Missing changes nothing, and no hidden-sheet notes are
    // made in this mode.
    const struct {
        bool includeHidden;
        std::set<std::string> excluded;
        std::vector<SheetFile> expected;
    } cases[] = {
        {false, {}, {{"a.xlsx", "Data", "a - Data"}, {"a.xlsx", "Notes", "a - Notes"}, {"b.xlsx", "Data", "b - Data"}}},
        {true,
         {},
         {{"a.xlsx", "Data", "a - Data"},
          {"a.xlsx", "Old", "a - Old"},
          {"a.xlsx", "Notes", "a - Notes"},
          {"b.xlsx", "Data", "b - Data"},
          {"b.xlsx", "Deep", "b - Deep"}}},
        {true, {"Data", "Old"}, {{"a.xlsx", "Notes", "a - Notes"}, {"b.xlsx", "Deep", "b - Deep"}}},
        {false, {"Notes", "Missing"}, {{"a.xlsx", "Data", "a - Data"}, {"b.xlsx", "Data", "b - Data"}}},
    };
    for (const auto& c : cases) {
        // s is reused across cases, and both settings are overwritten each time, so nothing
        // carries over between cases.
        s.convert.includeHidden = c.includeHidden;
        s.convert.excludedSheets = c.excluded;
        const auto preview = sheetFiles(makePreview(s, fake.calls_()));
        EXPECT_EQ(preview.sheets, c.expected) << c.includeHidden << " " << c.excluded.size();
        EXPECT_TRUE(preview.notes.empty());
    }
}

// The preview names each file as the run names it: the workbook's name alone for a workbook of one
// worksheet, with the sheet's name when it has several (hidden ones and ones not written count) or
// when sheets are left out by name, and with a number when a file of the folder or an earlier file
// of the same run took the name.
TEST_F(MakePreviewTest, ConvertToCSVNamesItsFilesAsTheRunWritesThem) {
    struct Book {
        std::string path;
        std::vector<TestSheet> sheets;
    };
    struct Case {
        std::string name;
        std::vector<Book> books;
        std::function<void(ConvertSettings&)> settings;
        std::vector<std::string> inFolder; // files the output folder holds before the run
        std::vector<std::string> expected;
    };
    const auto asIs = [](ConvertSettings&) {};
    const std::vector<TestSheet> twoVisible = {{"North"}, {"South"}};
    const std::vector<TestSheet> oneHidden = {{"Data"}, {"Old", "hidden"}};
    // Tracing the collision case: x/a.xlsx gives a.csv and y/a.xlsx gives a (2).csv. "a - S.xlsx"
    // takes "a - S.csv", so z/a.xlsx's sheet S becomes "a - S (2).csv", and T stays "a - T.csv".
    // w/A.xlsx then clashes with a.csv and a (2).csv regardless of case and gets "A (3).csv".
    const std::vector<Case> cases = {
        {"one sheet", {{"messy.xlsx", {{"Data"}}}}, asIs, {}, {"messy.csv"}},
        {"several sheets", {{"book.xlsx", twoVisible}}, asIs, {}, {"book - North.csv", "book - South.csv"}},
        {"a hidden sheet left out", {{"b.xlsx", oneHidden}}, asIs, {}, {"b - Data.csv"}},
        {"a hidden sheet written",
         {{"b.xlsx", oneHidden}},
         [](ConvertSettings& s) { s.includeHidden = true; },
         {},
         {"b - Data.csv", "b - Old.csv"}},
        {"a chart sheet beside one worksheet", {{"c.xlsx", {{"Data"}, {"Chart", "visible", {}, true}}}}, asIs, {},
         {"c.csv"}},
        {"a sheet left out by name",
         {{"book.xlsx", twoVisible}, {"one.xlsx", {{"Data"}}}},
         [](ConvertSettings& s) { s.excludedSheets = {"South"}; },
         {},
         {"book - North.csv", "one - Data.csv"}},
        {"tab separated",
         {{"one.xlsx", {{"Data"}}}},
         [](ConvertSettings& s) { s.outDelimiter = DelimiterChoice::tab; },
         {},
         {"one.tsv"}},
        {"names that collide",
         {{"x/a.xlsx", {{"Data"}}},
          {"y/a.xlsx", {{"Data"}}},
          {"a - S.xlsx", {{"Only"}}},
          {"z/a.xlsx", {{"S"}, {"T"}}},
          {"w/A.xlsx", {{"Data"}}}},
         asIs,
         {},
         {"a.csv", "a (2).csv", "a - S.csv", "a - S (2).csv", "a - T.csv", "A (3).csv"}},
        {"a name the folder holds", {{"messy.xlsx", {{"Data"}}}}, asIs, {"messy.csv"}, {"messy (2).csv"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, with books in subfolders of "in", so equal file names can
        // sit side by side.
        const fs::path folder = scratch / ("case" + std::to_string(++n));
        const fs::path out = folder / "out";
        fs::create_directories(out);
        // A file the folder already holds pushes the run's name to the next number, as messy.csv
        // does to messy (2).csv.
        std::set<std::string> folderNames; // lower-cased, as the model lists the output folder
        for (const auto& name : c.inFolder) {
            std::ofstream(out / name) << "x";
            std::string lowered = name;
            for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            folderNames.insert(lowered);
        }
        auto s = snapshot(Tool::convert, {});
        s.convert.mode = ConvertMode::xlsxToCsv;
        // The snapshot starts with no files, and settings are applied before the books are added.
        c.settings(s.convert);
        for (const Book& book : c.books) {
            const fs::path path = folder / "in" / book.path;
            fs::create_directories(path.parent_path());
            writeWorkbook(path, book.sheets);
            s.files.push_back(path);
        }
        inspect(s);
        // The predicted names are checked against the expectation and then against what the actual
        // conversion writes.
        const auto names = sheetFileNames(sheetFiles(makePreview(s, fake.calls_())), folderNames);
        EXPECT_EQ(names, c.expected);

        // The run gets every sheet name from the inspections, so options built from the settings
        // see the same sheets as the preview did.
        const auto all = allSheetNames(s.files, s.inspections);
        const auto report = convertXLSXToCSV(s.files, out, xlsxToCsvOptions(s.convert, {all.begin(), all.end()}),
                                             RunControl{});
        std::vector<std::string> written;
        for (const auto& output : report.outputs) written.push_back(output.url.filename().string());
        EXPECT_EQ(names, written);
    }
}

// Split per sheet names its files by the commit's rule: the last extension of the workbook's name
// goes, spaces and full stops at the end of a name go, one extension stays, and a name that an
// earlier file took gets a number.
TEST_F(MakePreviewTest, SplitPerSheetNamesItsFilesByTheCommitsRule) {
    const struct {
        std::vector<std::pair<std::string, std::string>> books; // path and its one sheet
        std::vector<std::string> expected;
    } cases[] = {
        {{{"sales.xlsx", "North"}}, {"sales - North.xlsx"}},
        {{{"q1.sales.xlsm", "A.B"}}, {"q1.sales - A.B.xlsx"}},
        {{{"noext", "S"}}, {"noext - S.xlsx"}},
        {{{"Book.xlsx", "$E GUIDANCE NOTES "}}, {"Book - $E GUIDANCE NOTES.xlsx"}},
        {{{"Book.xlsx", "data.xlsx"}}, {"Book - data.xlsx"}},
        {{{"Book.xlsx", "a:b"}}, {"Book - a_b.xlsx"}},
        {{{"x/a.xlsx", "S"}, {"y/a.xlsx", "S"}}, {"a - S.xlsx", "a - S (2).xlsx"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto s = snapshot(Tool::split, {});
        for (const auto& [path, sheet] : c.books) {
            // Each book sits in its own numbered folder, so identical paths in a case don't
            // overwrite each other.
            s.files.push_back(scratch / ("split" + std::to_string(++n)) / path);
            fs::create_directories(s.files.back().parent_path());
            writeWorkbook(s.files.back(), {{sheet}});
        }
        inspect(s);
        // An empty folder set means only names taken earlier in the same run cause numbering.
        EXPECT_EQ(sheetFileNames(sheetFiles(makePreview(s, fake.calls_())), {}), c.expected);
    }
}

// The model copies the inspections and the sheet names into a snapshot only for the previews that
// read them: every tool and mode previews alike from the snapshot without what it is said not to read.
TEST_F(MakePreviewTest, APreviewReadsNoMoreOfTheModelThanItsSnapshotCopies) {
    const fs::path a = book("a.xlsx", {{"Data", "visible", {{"ID"}, {"1"}}}, {"Old", "hidden"}, {"Notes"}});
    const fs::path b = book("b.xlsx", {{"Data", "visible", {{"ID"}, {"2"}}}});
    std::vector<PreviewSnapshot> cases;
    // Each tool contributes two snapshots: the defaults, then a changed mode. For compare, clean
    // and find the two are identical, since s changes only after the first push.
    for (const Tool tool : {Tool::merge, Tool::split, Tool::compare, Tool::clean, Tool::findReplace, Tool::convert}) {
        auto s = snapshot(tool, {a, b});
        inspect(s);
        s.allSheetNames = {"Data", "Old", "Notes"};
        s.clean.excludedSheets = {"Old"};
        s.find.find = "1";
        s.find.excludedSheets = {"Notes"};
        cases.push_back(s);
        if (tool == Tool::merge) s.merge.mode = MergeMode::oneSheet;
        if (tool == Tool::split) {
            s.split.mode = SplitMode::byColumn;
            s.split.column = 1;
        }
        if (tool == Tool::convert) s.convert.mode = ConvertMode::xlsxToCsv;
        cases.push_back(s);
    }
    int readingInspections = 0, readingNames = 0;
    for (const auto& full : cases) {
        PreviewSnapshot trimmed = full;
        // The trimmed snapshot drops whatever the predicates say the preview doesn't read. Both
        // previews must then agree in kind, text, sheet lists and engine calls.
        if (!previewReadsInspections(full)) trimmed.inspections.clear();
        else ++readingInspections;
        if (!previewReadsSheetNames(full)) trimmed.allSheetNames.clear();
        else ++readingNames;
        fake.calls.clear();
        const PreviewState whole = makePreview(full, fake.calls_());
        const auto wholeCalls = fake.all();
        fake.calls.clear();
        const PreviewState fromTrimmed = makePreview(trimmed, fake.calls_());
        ASSERT_EQ(fromTrimmed.kind, whole.kind) << int(full.tool);
        EXPECT_EQ(fromTrimmed.text, whole.text);
        // The engine's previews are the fake's; the sheet lists are built here from the snapshot.
        if (whole.data && std::holds_alternative<SheetFilesPreview>(*whole.data)) {
            const auto& expected = std::get<SheetFilesPreview>(*whole.data);
            // Requires the lists to be non-empty, so equality is not met trivially by two empty
            // lists.
            EXPECT_FALSE(expected.sheets.empty());
            EXPECT_EQ(sheetFiles(fromTrimmed).sheets, expected.sheets);
            EXPECT_EQ(sheetFiles(fromTrimmed).notes, expected.notes);
        }
        const auto trimmedCalls = fake.all();
        ASSERT_EQ(trimmedCalls.size(), wholeCalls.size()) << int(full.tool);
        for (std::size_t i = 0; i < wholeCalls.size(); ++i) {
            EXPECT_EQ(trimmedCalls[i].operation, wholeCalls[i].operation);
            EXPECT_EQ(trimmedCalls[i].numbers, wholeCalls[i].numbers) << wholeCalls[i].operation;
            EXPECT_EQ(trimmedCalls[i].text, wholeCalls[i].text) << wholeCalls[i].operation;
        }
    }
    // Split per sheet and Convert to CSV read the inspections; Clean and Find the names.
    EXPECT_EQ(readingInspections, 2);
    // Clean and Find read names in both of their identical snapshots, giving four.
    EXPECT_EQ(readingNames, 4);
}

// A preview that throws becomes `failed` with the error's sentence, whatever it throws.
TEST_F(MakePreviewTest, AThrowingPreviewFailsWithItsText) {
    auto find = snapshot(Tool::findReplace, {"/in/a.xlsx"});
    find.find.find = "x";
    auto compare = snapshot(Tool::compare, {"/in/a.xlsx", "/in/b.xlsx"});
    auto split = snapshot(Tool::split, {"/in/a.xlsx"});
    split.split.mode = SplitMode::everyRows;
    // A CorvalenError yields its description, a std::exception its message, and anything else a
    // fixed sentence.
    const CorvalenError refused = CorvalenError::invalidOptions("The pattern is refused.");
    const struct {
        PreviewSnapshot snapshot;
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {find, [&] { throw refused; }, refused.description()},
        {compare, [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {split, [] { throw 7; }, "The preview could not be made."},
    };
    for (const auto& c : cases) {
        // Set anew before each call, so each case's throw replaces the previous behaviour.
        fake.behaviour = [&](const PreviewCall&, const RunControl&) { c.raise(); };
        EXPECT_EQ(makePreview(c.snapshot, fake.calls_()), PreviewState::failed(c.text));
    }
}

// The engine's own previews on small workbooks: each kind arrives with its payload.
TEST_F(MakePreviewTest, RealPreviewsCarryTheirPayloadByKind) {
    const fs::path a = book("a.xlsx", {{"Data", "visible", {{"ID", "Name"}, {"1", "x"}, {"2", "y"}}}});
    const fs::path b = book("b.xlsx", {{"Data", "visible", {{"ID", "Name"}, {"1", "x"}, {"2", "z"}}}});
    auto merge = snapshot(Tool::merge, {a, b});
    auto find = snapshot(Tool::findReplace, {a, b});
    find.find.find = "x";
    auto compare = snapshot(Tool::compare, {a, b});
    auto split = snapshot(Tool::split, {a});
    split.split.mode = SplitMode::byColumn;
    split.split.column = 2;

    // Merge lists one sheet per workbook. "x" appears once in each file, giving two matches. The
    // files differ in one cell (y against z), giving one difference. The two distinct values under
    // the chosen column give two groups.
    const PreviewState merged = makePreview(merge, previewCalls());
    ASSERT_EQ(merged.kind, PreviewState::Kind::ready) << merged.text;
    EXPECT_EQ(std::get<MergePreview>(*merged.data).sheets.size(), 2u);

    const PreviewState found = makePreview(find, previewCalls());
    ASSERT_EQ(found.kind, PreviewState::Kind::ready) << found.text;
    EXPECT_EQ(std::get<FindPreview>(*found.data).totalMatches, 2);

    const PreviewState compared = makePreview(compare, previewCalls());
    ASSERT_EQ(compared.kind, PreviewState::Kind::ready) << compared.text;
    EXPECT_EQ(std::get<CompareResult>(*compared.data).differenceCount(), 1);

    const PreviewState groups = makePreview(split, previewCalls());
    ASSERT_EQ(groups.kind, PreviewState::Kind::ready) << groups.text;
    EXPECT_EQ(std::get<SplitRowsPreview>(*groups.data).groups.size(), 2u);
}

} // namespace
