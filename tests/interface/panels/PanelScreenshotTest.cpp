// Pictures of each option panel in each of its modes, for people to look at (never compared).
#include "PanelTestSupport.h"

#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

// One picture. name becomes the screenshot's name, prepare sets the mode after the shared setup,
// and expand is optional.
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
             m.updateClean([](CleanSettings& s) {
                 // The chained assignment turns all six clean steps on, so every optional row
                 // appears in the picture.
                 s.textNumbers = s.dates = s.duplicates = s.unmerge = s.emptyRows = s.emptyColumns = true;
             });
         },
         "opt.clean.sheetPicker"},
        {"panel-find-defaults", Tool::findReplace, [](AppModel&) {}, ""},
        {"panel-find-formulas", Tool::findReplace,
         [](AppModel& m) {
             // An unclosed parenthesis is not a valid regular expression, so this picture holds
             // the panel with a pattern that cannot compile, together with formula search.
             m.updateFind([](FindSettings& s) { s.find = "(abc"; s.regex = true; s.inFormulas = true; });
         },
         "opt.find.sheetPicker"},
        {"panel-convert-to-workbooks", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.oneWorkbook = true; }); }, ""},
        {"panel-convert-to-csv", Tool::convert,
         [](AppModel& m) { m.updateConvert([](ConvertSettings& s) { s.mode = ConvertMode::xlsxToCsv; }); },
         "opt.convert.sheetPicker"},
    };
    // Each shot gets its own model and its own column, so no mode carries over from the shot
    // before.
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        AppModel& m = make();
        // The ampersand in a file name and the markup in a sheet name show up in the pictures of
        // the opened choosers.
        addWorkbooks(m, scratch.path(), {{"Jan & Feb.xlsx", {"Sales", "<b>Costs</b>"}}, {"Mar.xlsx", {"Sales"}}});
        setHeader(m, {{1, "ID"}, {2, "Region"}, {3, "Amount"}});
        m.setSelection(shot.tool);
        shot.prepare(m);
        // In a scrolling column 560 points wide, as the tool screen lays it out.
        QScrollArea column;
        // With a resizable widget, the rows take the column's 560-point width.
        column.setWidgetResizable(true);
        column.setFrameShape(QFrame::NoFrame);
        // A vertical scroll bar would take width away from the 560 points.
        column.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // setWidget hands rows to the scroll area and the layout reparents panel into rows, so all
        // of them are freed with column at the end of each pass.
        auto* rows = new QWidget;
        auto* layout = new QVBoxLayout(rows);
        // Zero margins put the panel's edges on the column's edges; otherwise the picture could
        // not be 560 wide.
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* panel = optionsPanel(m, shot.tool);
        layout->addWidget(panel);
        // The stretch takes up the rest of the 2000 points, so panel keeps its own height instead
        // of being stretched.
        layout->addStretch(1);
        column.setWidget(rows);
        column.resize(560, 2000);
        column.show();
        QCoreApplication::processEvents();
        // A chooser is opened only after the column is shown and its events are processed.
        if (!shot.expand.isEmpty()) click(*panel, shot.expand);
        pump(30);
        // The saved file is read back so that the size of the capture can be checked.
        const QString file = saveScreenshot(*panel, shot.name);
        const QImage picture(file);
        EXPECT_EQ(picture.width(), 560);
        // This equals heightForWidth(560) only if the stretch, not the panel, took the spare
        // height.
        EXPECT_EQ(picture.height(), panel->heightForWidth(560)) << "the rows stand as close as in the window";
    }
}

} // namespace
} // namespace Corvalen::Testing
