// The wheel over the options of a tool screen scrolls the screen and changes no pop-up: the next
// run reads the files as the user set them.
#include "PanelTestSupport.h"
#include "WindowSystemEvents.h"

#include "interface/WheelGuard.h"
#include "interface/screen/ToolView.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace Corvalen::Testing {
namespace {

class PanelWheelTest : public PanelFixture {
protected:
    // The tool's screen in a window shorter than its column, shown and active.
    std::unique_ptr<ToolView> screen(AppModel& m, Tool tool) {
        // Each tool screen is built anew with the same model, so one model serves every screen a
        // test opens.
        auto view = std::make_unique<ToolView>(m, tool, ToolScreenParts::standard());
        view->resize(900, 420);
        view->show();
        view->activateWindow();
        // Wheel events need an active window to reach the controls. This is an EXPECT and not an
        // ASSERT because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // Lets queued work run before the caller measures positions and reads the scroll bar.
        pump(30);
        return view;
    }

    // Brings the control into the middle of the visible part, with room to scroll down.
    static void scrollTo(ToolView& view, QWidget* control) {
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        // Mapping to the scroll area's content widget gives the control's top in the same
        // coordinates as the bar's value.
        const int top = control->mapTo(view.scrollArea()->widget(), QPoint()).y();
        // Subtracting half the viewport's height centres the control. For example, a top of 800
        // and a viewport of 400 give a value of 600. QScrollBar clamps any value outside its
        // range.
        bar->setValue(top - view.scrollArea()->viewport()->height() / 2);
        QCoreApplication::processEvents();
        // If the bar is already at its maximum, a downward wheel cannot move it, and the "did not
        // scroll" check would fail for another reason. A fatal failure here ends only this helper,
        // not the test.
        ASSERT_LT(bar->value(), bar->maximum()) << "the screen cannot scroll down from the control";
    }
};

// What a control that takes the wheel shows, to see that the wheel left it alone.
QString wheelState(QWidget* widget) {
    // Reads the index rather than the text, so a move to an entry with the same text is still
    // seen.
    if (auto* box = qobject_cast<QComboBox*>(widget)) return QString::number(box->currentIndex());
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) return QString::number(slider->value());
    // Reading the shown text covers every spin box kind, whatever type its value has.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->text();
    // Any other control is compared by a "currentIndex" property. A control without one gives an
    // empty string both times.
    return widget->property("currentIndex").toString();
}

TEST_F(PanelWheelTest, TheWheelOverTheDecimalMarkOfConvertScrollsTheScreenAndKeepsTheMark) {
    AppModel& m = make();
    m.setFiles({input("a.csv")});
    m.setSelection(Tool::convert);
    const auto view = screen(m, Tool::convert);
    auto* decimal = child<QComboBox>(*view, "opt.convert.decimal");
    ASSERT_TRUE(decimal && decimal->isVisible());
    scrollTo(*view, decimal);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    const int position = bar->value();
    // Kept to check that the wheel left the model's setting alone, not only the shown entry.
    const auto mark = m.convert().decimal;
    const QString shown = decimal->currentText();

    // Three notches at a point inside the box, close to its top edge and centred across its width.
    for (int notch = 0; notch < 3; ++notch) turnWheel(decimal, -1, QPoint(decimal->width() / 2, 4));
    EXPECT_EQ(decimal->currentText(), shown);
    EXPECT_EQ(m.convert().decimal, mark);
    EXPECT_GT(bar->value(), position) << "the screen did not scroll";
    saveScreenshot(*view, "wheel-convert-scrolls-past-decimal-mark");
}

TEST_F(PanelWheelTest, TheWheelOverTheSheetOfSplitByRowsKeepsTheFirstVisibleSheet) {
    AppModel& m = make();
    addWorkbooks(m, scratch.path(), {{"a.xlsx", {"North", "South"}}, {"b.xlsx", {"East"}}});
    m.setSelection(Tool::split);
    // Splitting every so many rows is the mode under which the sheet pop-up is looked up and
    // required to be visible here.
    m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::everyRows; });
    const auto view = screen(m, Tool::split);
    auto* sheet = child<QComboBox>(*view, "opt.split.sheet");
    ASSERT_TRUE(sheet && sheet->isVisible());
    // With only one entry, a wheel turn could not change the box, so the check would prove
    // nothing.
    ASSERT_GT(sheet->count(), 1);
    scrollTo(*view, sheet);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    const int position = bar->value();

    turnWheel(sheet, -1);
    EXPECT_EQ(sheet->currentText(), "First visible sheet of each file");
    // No sheet set in the model goes with the "first visible sheet of each file" entry that is
    // shown.
    EXPECT_EQ(m.split().sheet, std::nullopt);
    EXPECT_GT(bar->value(), position) << "the screen did not scroll";
}

TEST_F(PanelWheelTest, NoControlOfAnyToolScreenChangesUnderTheWheel) {
    AppModel& m = make();
    addWorkbooks(m, scratch.path(), {{"a.xlsx", {"North", "South"}}, {"b.xlsx", {"East", "West"}}});
    // Gives the column pop-ups entries, so they have something the wheel could move to.
    setHeader(m, {{1, "id"}, {2, "name"}});
    // These settings are made before the loop, so each screen is built with them in place.
    m.updateSplit([](SplitSettings& s) { s.mode = SplitMode::byColumn; });
    m.updateCompare([](CompareSettings& s) { s.sameNames = false; });
    m.updateClean([](CleanSettings& s) {
        s.dates = true;
        s.textNumbers = true;
    });
    int seen = 0;
    for (Tool tool : allTools) {
        SCOPED_TRACE(std::string(rawValue(tool)));
        m.setSelection(tool);
        const auto view = screen(m, tool);
        for (QWidget* control : view->findChildren<QWidget*>()) {
            // Only controls shown on screen count, both for the wheel and for the final count.
            if (!takesWheelAsInput(*control) || !control->isVisible()) continue;
            SCOPED_TRACE(control->objectName().toStdString());
            ++seen;
            // Brings the control under the viewport so the wheel event lands on it.
            view->scrollArea()->ensureWidgetVisible(control);
            QCoreApplication::processEvents();
            const QString before = wheelState(control);
            // Turns both ways, so a box already at its first or last entry still gets a turn it
            // could follow.
            for (int notches : {-1, +1, +1}) turnWheel(control, notches);
            EXPECT_EQ(wheelState(control), before);
            // A wheel turn over a control must not give it focus.
            EXPECT_FALSE(control->hasFocus());
        }
    }
    // Convert's three pop-ups, Split's two, Compare's two and Clean's three at least.
    EXPECT_GE(seen, 10);
}

} // namespace
} // namespace Corvalen::Testing
