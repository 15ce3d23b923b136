// Pictures of each option panel in each of its modes, for people to look at (never compared).
#include "PanelTestSupport.h"

#include <QtCore/QFileInfo>

namespace Corvalen::Testing {
namespace {

struct Shot {
    const char* name;
    Tool tool;
    std::function<void(AppModel&)> prepare;
    QString expand; // a sheet chooser to open, if any
};

class PanelScreenshotTest : public PanelFixture {};

TEST_F(PanelScreenshotTest, EachPanelInEachMode) {
    const std::vector<Shot> shots = {
        {"panel-merge-workbook", Tool::merge, [](AppModel&) {}, "opt.merge.sheetPicker"},
        {"panel-merge-one-sheet", Tool::merge,
         [](AppModel& m) { m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::oneSheet; s.autoHeader = false; }); },
         ""},
        {"panel-split-per-sheet", Tool::split, [](AppModel&) {}, ""},
        {"panel-split-by-column", Tool::split,
         [](AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::byColumn; s.column = 2; }); }, ""},
        {"panel-split-every-rows", Tool::split,
         [](AppModel& m) { m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::everyRows; }); }, ""},
        {"panel-compare-same-names", Tool::compare, [](AppModel&) {}, ""},
        {"panel-compare-one-of-each", Tool::compare,
         [](AppModel& m) {
             m.updateCompare([](CompareSettings& s) { s.sameNames = false; s.tolerance = "1,000.5"; });
         },
         ""},
        {"panel-clean-defaults", Tool::clean, [](AppModel&) {}, ""},
        {"panel-clean-every-step", Tool::clean,
         [](AppModel& m) {
             m.updateClean([](CleanSettings& s) { s.textNumbers = s.dates = s.duplicates = s.unmerge = true; });
         },
         "opt.clean.sheetPicker"},
        {"panel-find-defaults", Tool::findReplace, [](AppModel&) {}, ""},
        {"panel-find-formulas", Tool::findReplace,
         [](AppModel& m) {
             m.updateFind([](FindSettings& s) { s.find = "(abc"; s.regex = true; s.inFormulas = true; });
         },
         "opt.find.sheetPicker"},
        {"panel-convert-to-workbooks", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.oneWorkbook = true; }); }, ""},
        {"panel-convert-to-csv", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; }); },
         "opt.convert.sheetPicker"},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        AppModel& m = make();
        addWorkbooks(m, scratch.path(), {{"Jan & Feb.xlsx", {"Sales", "<b>Costs</b>"}}, {"Mar.xlsx", {"Sales"}}});
        setHeader(m, {{1, "ID"}, {2, "Region"}, {3, "Amount"}});
        m.setSelection(shot.tool);
        shot.prepare(m);
        auto panel = showPanel(m, shot.tool);
        if (!shot.expand.isEmpty()) click(*panel, shot.expand);
        QCoreApplication::processEvents();
        const QString file = saveScreenshot(*panel, shot.name, 560);
        EXPECT_GT(QFileInfo(file).size(), 0);
    }
}

} // namespace
} // namespace Corvalen::Testing
