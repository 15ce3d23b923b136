// Real runs of the built tools through the model, on files of the shared corpus, with the outputs
// checked on disk.
#include "ModelFixture.h"

#include "model/RunBody.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

namespace {

// Runs the real engine through the model while keeping the fixture's other fakes. Each test is
// skipped when the corpus folder named at build time is missing.
class RealRuns : public ModelFixture {
protected:
    fs::path corpus = CORVALEN_CORPUS_DIR;

    void SetUp() override {
        ModelFixture::SetUp();
        if (!fs::is_directory(corpus)) GTEST_SKIP() << "the corpus is not at " << corpus;
    }

    // A copy of a corpus file in the input folder.
    fs::path take(const std::string& relative) {
        // Overwrites any earlier copy, so a test may take the same file again, as the loop of
        // EveryEngineToolRunsThroughTheModel does for each case.
        const fs::path target = in / fs::path(relative).filename();
        fs::copy_file(corpus / relative, target, fs::copy_options::overwrite_existing);
        return target;
    }

    AppModel& realModel() {
        ModelServices s = services();
        // The engine calls from engineCalls() replace the FakeEngine's. The fake then records no
        // calls, so TearDown's engine wait passes at once.
        s.engine = engineCalls();
        model = std::make_unique<AppModel>(s);
        return *model;
    }

    std::set<fs::path> outputsOnDisk() const {
        std::set<fs::path> found;
        // Lists only the top level of the output folder.
        for (const auto& entry : fs::directory_iterator(out)) found.insert(entry.path());
        return found;
    }

    static std::set<fs::path> reportedOutputs(const OperationReport& report) {
        std::set<fs::path> urls;
        // Each output's url is collected so it can be compared, as a path, with the files found on
        // disk.
        for (const auto& output : report.outputs) urls.insert(output.url);
        return urls;
    }

    // The records of a delimited file, without the empty cells at the end of a record (a
    // workbook keeps no empty cells).
    static std::vector<std::vector<std::string>> rows(const fs::path& file) {
        // Reads the file through the app's own CSV preview with a limit of 1,000,000 and a fresh
        // RunControl, so values are read the same way for inputs and outputs.
        CSVPreview preview = previewCSV(file, std::nullopt, std::nullopt, 1'000'000, RunControl{});
        EXPECT_FALSE(preview.error) << file << ": " << (preview.error ? preview.error->description() : "");
        for (auto& row : preview.rows)
            while (!row.empty() && row.back().empty()) row.pop_back();
        return preview.rows;
    }
};

} // namespace

// CSV to workbooks and back to CSV, all through the model: the values come back as they were.
TEST_F(RealRuns, ConvertCsvToWorkbooksAndBack) {
    // Mixes .csv and .tsv inputs; each one gives its own workbook.
    const std::vector<fs::path> inputs = {take("csv/clevercsv__milk.csv"), take("csv/frictionless__data_table.tsv"),
                                          take("csv/frictionless__table-with-accents.csv")};
    AppModel& m = realModel();
    m.setFiles(inputs);
    m.setSelection(Tool::convert);
    // With type inference off, every cell stays text, so the values can come back exactly. The
    // formula guard comment below relies on this.
    m.updateConvert([](auto& s) { s.inferTypes = false; });
    m.setOutputFolder(out);
    // The run starts only once no blocker is left; on failure the blocker's text is printed.
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << *m.runBlocker();
    runToEnd(m);
    ASSERT_TRUE(m.report()) << m.errorText().value_or("");
    const auto workbooks = outputsOnDisk();
    // The files on disk must be exactly the reported outputs, no more and no less.
    EXPECT_EQ(workbooks, reportedOutputs(*m.report()));
    ASSERT_EQ(workbooks.size(), 3u);
    for (const auto& workbook : workbooks) {
        EXPECT_EQ(workbook.extension(), ".xlsx");
        const auto inspection = WorkbookInspection::inspect(workbook);
        EXPECT_FALSE(inspection.error) << workbook;
        ASSERT_EQ(inspection.sheets.size(), 1u);
    }
    // A finished run leaves no journal in the scratch runs folder.
    EXPECT_TRUE(journalsLeft().empty());

    // Back to CSV, into a folder of its own.
    const fs::path back = scratch / "back";
    // A separate folder keeps the CSVs apart from the workbooks they come from.
    fs::create_directory(back);
    m.setFiles(std::vector<fs::path>(workbooks.begin(), workbooks.end()));
    Inspections inspections;
    // Each workbook is inspected here and handed to the model before the mode changes.
    for (const auto& workbook : workbooks) inspections[workbook] = WorkbookInspection::inspect(workbook);
    m.setInspections(inspections);
    m.updateConvert([](auto& s) {
        s.mode = ConvertMode::xlsxToCsv;
        // Plain UTF-8 and line feeds replace the defaults, utf8BOM and CRLF, which
        // OptionMappingTest spells out.
        s.outEncoding = TextEncoding::utf8;
        s.windowsLineEndings = false;
        s.formulaGuard = CSVFormulaGuard::off; // "-0.7" read as text would come back as "'-0.7"
    });
    m.setOutputFolder(back);
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << *m.runBlocker();
    runToEnd(m);
    ASSERT_TRUE(m.report()) << m.errorText().value_or("");
    ASSERT_EQ(m.report()->outputs.size(), 3u);
    for (const auto& input : inputs) {
        // Each workbook has a single sheet, and its CSV is expected under the original input's
        // stem alone, for example clevercsv__milk.csv.
        const fs::path csv = back / (input.stem().string() + ".csv");
        ASSERT_TRUE(fs::exists(csv)) << csv;
        // Compared after rows() has dropped trailing empty cells on both sides.
        EXPECT_EQ(rows(csv), rows(input)) << input.filename();
    }
}

// Workbooks to CSV with one sheet left out: the other sheets of both workbooks are written.
TEST_F(RealRuns, ConvertWorkbooksToCsvWithoutAnExcludedSheet) {
    const std::vector<fs::path> inputs = {take("xlsx/closedxml__CopyingWorksheets.xlsx"),
                                          take("xlsx/closedxml__PageSetup_Sheets.xlsx")};
    AppModel& m = realModel();
    m.setFiles(inputs);
    Inspections inspections;
    for (const auto& input : inputs) inspections[input] = WorkbookInspection::inspect(input);
    m.setInspections(inspections);
    m.setSelection(Tool::convert);
    m.updateConvert([](auto& s) {
        s.mode = ConvertMode::xlsxToCsv;
        // Only this sheet name is excluded; the other four sheets of the two workbooks must each
        // give a file.
        s.excludedSheets = {"Copy"};
    });
    m.setOutputFolder(out);
    // allSheetNames still lists the excluded sheet, in the order of the files and then of their
    // sheets.
    EXPECT_EQ(m.allSheetNames(),
              (std::vector<std::string>{"Contacts Table", "Copy", "Copy From Other", "Separate PrintAreas", "Page Breaks"}));
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << *m.runBlocker();
    runToEnd(m);
    ASSERT_TRUE(m.report()) << m.errorText().value_or("");
    const auto written = outputsOnDisk();
    EXPECT_EQ(written, reportedOutputs(*m.report()));
    std::set<std::string> names;
    for (const auto& file : written) names.insert(file.filename().string());
    // Outputs are named "<workbook stem> - <sheet>.csv", one for each sheet kept; none is written
    // for Copy.
    EXPECT_EQ(names, (std::set<std::string>{"closedxml__CopyingWorksheets - Contacts Table.csv",
                                            "closedxml__CopyingWorksheets - Copy From Other.csv",
                                            "closedxml__PageSetup_Sheets - Separate PrintAreas.csv",
                                            "closedxml__PageSetup_Sheets - Page Breaks.csv"}));
    const auto contacts = rows(out / "closedxml__CopyingWorksheets - Contacts Table.csv");
    ASSERT_GE(contacts.size(), 2u);
    // The second record of the sheet. Empty cells inside a record are kept; only trailing ones are
    // dropped.
    EXPECT_EQ(contacts[1], (std::vector<std::string>{"", "FName", "LName", "Outcast", "DOB", "Income", "Age", "",
                                                      "Table Headers", "", "Names"}));
    EXPECT_EQ(rows(out / "closedxml__CopyingWorksheets - Copy From Other.csv").at(1),
              (std::vector<std::string>{"", "Contacts"}));
    // The empty sheet still gets its file, and that file holds no records.
    EXPECT_TRUE(rows(out / "closedxml__PageSetup_Sheets - Page Breaks.csv").empty()); // an empty sheet
    EXPECT_TRUE(journalsLeft().empty());
}

// A real run into the folder of its inputs is refused, and the engine writes nothing there.
TEST_F(RealRuns, ARealRunNextToItsInputsWritesNothing) {
    const fs::path csv = take("csv/clevercsv__milk.csv");
    AppModel& m = realModel();
    m.setFiles({csv});
    m.setSelection(Tool::convert);
    m.setOutputFolder(out);
    // The first folder clears the blocker, so the run is not stopped before it starts.
    ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); }));
    m.setRestoringOutput(true); // a folder put in place without a new check
    // The folder now holds the run's own input, so the refusal checked below must come from the
    // run itself.
    m.setOutputFolder(in);
    // runToEnd still expects the serial to rise by one, so a refused run also counts as a result.
    runToEnd(m);
    EXPECT_EQ(m.errorText(), "This folder holds \"clevercsv__milk.csv\". Choose a different folder: Corvalen never "
                             "writes next to your originals.");
    // Only the copied CSV is left in the input folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(in), fs::directory_iterator()), 1);
}

// Every copying and in-place tool through the model on corpus workbooks: the run ends with a report, the files
// on disk are exactly the reported outputs, and no journal is left behind.
TEST_F(RealRuns, EveryEngineToolRunsThroughTheModel) {
    struct Case {
        const char* what;
        Tool tool;
        std::function<void(AppModel&)> settings;
        // 0 means the count is not fixed, and the case then needs at least one file.
        std::size_t outputs;
    };
    // Split per sheet expects 6 files from the two workbooks together. Splitting every 2 rows and
    // clean have no fixed count.
    const std::vector<Case> cases = {
        {"merge into one workbook", Tool::merge, [](AppModel& m) { m.updateMerge([](auto& s) { s.mode = MergeMode::workbook; }); }, 1},
        {"merge into one sheet", Tool::merge, [](AppModel& m) { m.updateMerge([](auto& s) { s.mode = MergeMode::oneSheet; }); }, 1},
        {"split per sheet", Tool::split, [](AppModel& m) { m.updateSplit([](auto& s) { s.mode = SplitMode::bySheet; }); }, 6},
        {"split every 2 rows", Tool::split,
         [](AppModel& m) { m.updateSplit([](auto& s) { s.mode = SplitMode::everyRows; s.rowsPerFile = 2; }); }, 0},
        {"compare", Tool::compare, [](AppModel&) {}, 1},
        {"find and replace", Tool::findReplace,
         [](AppModel& m) { m.updateFind([](auto& s) { s.find = "Contacts"; s.replace = "People"; }); }, 1},
        {"clean", Tool::clean, [](AppModel& m) { m.updateClean([](auto& s) { s.emptyRows = true; }); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so outputsOnDisk sees only this case's files.
        fs::remove_all(out);
        fs::create_directory(out);
        // Copied again for each case, so a tool that changed an input cannot affect the next case.
        std::vector<fs::path> inputs = {take("xlsx/closedxml__CopyingWorksheets.xlsx"),
                                        take("xlsx/closedxml__simple-cell-changes.xlsx")};
        if (c.tool == Tool::compare) {
            // Two versions of one workbook.
            inputs[1] = in / "second.xlsx";
            fs::copy_file(inputs[0], inputs[1], fs::copy_options::overwrite_existing);
        }
        // Each case builds a fresh model, which destroys the previous one.
        AppModel& m = realModel();
        m.setFiles(inputs);
        Inspections inspections;
        // The inspections are made after the compare copy exists, so the second input's inspection
        // is of that copy.
        for (const auto& input : inputs) inspections[input] = WorkbookInspection::inspect(input);
        m.setInspections(inspections);
        m.setSelection(c.tool);
        c.settings(m);
        m.setOutputFolder(out);
        ASSERT_TRUE(waitFor([&] { return !m.runBlocker(); })) << *m.runBlocker();
        runToEnd(m);
        ASSERT_TRUE(m.report()) << m.errorText().value_or("");
        const auto written = outputsOnDisk();
        EXPECT_EQ(written, reportedOutputs(*m.report()));
        if (c.outputs > 0) {
            EXPECT_EQ(written.size(), c.outputs);
        } else {
            EXPECT_GE(written.size(), 1u);
        }
        // Every output must open again as a workbook without an inspection error.
        for (const auto& file : written) EXPECT_FALSE(WorkbookInspection::inspect(file).error) << file;
        EXPECT_TRUE(journalsLeft().empty());
    }
}
