// A real preview of every tool and mode, through the model with the engine, on corpus files.
#include "PreviewFixture.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
namespace fs = std::filesystem;

namespace {

// Builds on PreviewFixture, whose in, model, makeModel, addInspected and realPreviews are used
// here. Each test is skipped when the corpus folder named at build time is missing.
class CorpusPreviews : public PreviewFixture {
protected:
    fs::path corpus = CORVALEN_CORPUS_DIR;

    void SetUp() override {
        PreviewFixture::SetUp();
        // The skip comes before realPreviews is set, so a skipped test never switches real
        // previews on.
        if (!fs::is_directory(corpus)) GTEST_SKIP() << "the corpus is not at " << corpus;
        realPreviews = true;
    }

    // Copies a corpus file into the input folder under its bare file name, replacing any earlier
    // copy, so the previews read copies instead of the corpus.
    fs::path take(const std::string& relative) {
        const fs::path target = in / fs::path(relative).filename();
        fs::copy_file(corpus / relative, target, fs::copy_options::overwrite_existing);
        return target;
    }
};

TEST_F(CorpusPreviews, EveryToolsPreviewArrivesReady) {
    const std::vector<fs::path> workbooks = {take("xlsx/frictionless__data_table.xlsx"),
                                             take("xlsx/closedxml__CopyingWorksheets.xlsx"),
                                             take("xlsx/openpyxl__contains_chartsheets.xlsx")};
    const std::vector<fs::path> texts = {take("csv/clevercsv__milk.csv"), take("csv/frictionless__data_table.tsv")};
    // The comparison needs exactly two workbooks, so it takes the first two.
    const std::vector<fs::path> pair = {workbooks[0], workbooks[1]};
    struct Case {
        std::string name;
        Tool tool;
        std::vector<fs::path> files;
        std::function<void(AppModel&)> settings;
        std::size_t kind; // the index of the payload's case in PreviewData
        // Called only once kind matches, because std::get on another alternative throws.
        std::function<bool(const PreviewData&)> holdsSomething;
    };
    const auto none = [](AppModel&) {};
    // The xlsx-to-CSV conversion expects index 3, the same case as split per sheet. Clean passes
    // as soon as its preview is ready.
    const std::vector<Case> cases = {
        {"merge into one workbook", Tool::merge, workbooks, none, 1,
         [](const PreviewData& d) { return !std::get<MergePreview>(d).sheets.empty(); }},
        {"merge into one sheet", Tool::merge, workbooks,
         [](AppModel& m) { m.updateMerge([](auto& s) { s.mode = MergeMode::oneSheet; }); }, 2,
         [](const PreviewData& d) { return !std::get<StackPreview>(d).columns.empty(); }},
        {"split per sheet", Tool::split, workbooks, none, 3,
         [](const PreviewData& d) { return !std::get<SheetFilesPreview>(d).sheets.empty(); }},
        {"split by column", Tool::split, workbooks,
         [](AppModel& m) { m.updateSplit([](auto& s) { s.mode = SplitMode::byColumn; s.column = 1; }); }, 4,
         [](const PreviewData& d) { return !std::get<SplitRowsPreview>(d).groups.empty(); }},
        {"split every N rows", Tool::split, workbooks,
         [](AppModel& m) { m.updateSplit([](auto& s) { s.mode = SplitMode::everyRows; s.rowsPerFile = 2; }); }, 4,
         [](const PreviewData& d) { return !std::get<SplitRowsPreview>(d).groups.empty(); }},
        {"compare", Tool::compare, pair,
         [&](AppModel& m) {
             // sameNames is turned off so the two named sheets are paired. Each sheet is the first
             // name the model reports for its workbook.
             m.updateCompare([&](auto& s) {
                 s.sameNames = false;
                 s.sheetA = m.sheetNames(pair[0]).front();
                 s.sheetB = m.sheetNames(pair[1]).front();
             });
         },
         5,
         [](const PreviewData& d) { return std::get<CompareResult>(d).differenceCount() > 0; }},
        {"clean", Tool::clean, workbooks, none, 6, [](const PreviewData&) { return true; }},
        {"find", Tool::findReplace, workbooks, [](AppModel& m) { m.updateFind([](auto& s) { s.find = "a"; }); }, 7,
         [](const PreviewData& d) { return std::get<FindPreview>(d).totalMatches > 0; }},
        {"convert from text", Tool::convert, texts, none, 8,
         [](const PreviewData& d) {
             // Both text files must be previewed without error, and the first must have rows.
             const auto& csv = std::get<CSVFilesPreview>(d);
             const auto& previews = csv.previews;
             return csv.files == 2 && previews.size() == 2 && !previews[0].error && !previews[1].error &&
                    !previews[0].rows.empty();
         }},
        {"convert to CSV", Tool::convert, workbooks,
         [](AppModel& m) { m.updateConvert([](auto& s) { s.mode = ConvertMode::xlsxToCsv; }); }, 3,
         [](const PreviewData& d) { return !std::get<SheetFilesPreview>(d).sheets.empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = makeModel();
        addInspected(m, c.files);
        m.setSelection(c.tool);
        c.settings(m);
        m.inputsChanged();
        // Allows up to 30 seconds for the preview to leave the loading state. ASSERT ends the
        // whole test, not only this case.
        ASSERT_TRUE(waitFor([&] { return m.preview().kind != PreviewState::Kind::loading; }, 30000));
        ASSERT_EQ(m.preview().kind, PreviewState::Kind::ready) << m.preview().text;
        // index() gives the variant's alternative, so a wrong payload type fails here with both
        // indexes shown.
        EXPECT_EQ(m.preview().data->index(), c.kind);
        if (m.preview().data->index() == c.kind) { EXPECT_TRUE(c.holdsSomething(*m.preview().data)); }
        // Drops this case's model before the next case builds a fresh one with its own files and
        // settings.
        model.reset();
    }
}

} // namespace
