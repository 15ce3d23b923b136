// The layout of option steps: controls of a step indented 20 points and taking no space while
// hidden, and the disclosure group that holds a sheet chooser only while it is open.
#include "ViewTestSupport.h"

#include "interface/Binding.h"
#include "interface/controls/Check.h"
#include "interface/controls/Disclosure.h"
#include "interface/controls/Indent.h"
#include "interface/controls/Panel.h"
#include "interface/controls/SheetFilter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

// Tests how Panel, Indent and Disclosure lay out option steps. An Indent row is shown only while a
// bound setting is on and sits Indent::points in from the leading edge in both layout directions.
// A Disclosure calls its factory each time it opens and deletes the content when it closes.
// renderOn ties the step's visibility to the clean settings, so a click on the dates check hides
// or shows the step through the model rather than directly.
class StepLayoutTest : public ViewFixture {};

// Both directions use the same model, so each pass ends by turning dates off to start the next
// pass hidden.
TEST_F(StepLayoutTest, AStepsControlsAreIndentedAndTakeNoSpaceWhileHidden) {
    AppModel& m = make();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        Panel panel("What to clean", "");
        panel.setLayoutDirection(direction);
        auto* dates = new Check("Standardise dates", bindSetting(m, &CleanSettings::dates), "clean.dates");
        auto* step = new Indent;
        auto* format = new QLineEdit;
        format->setFixedWidth(120);
        step->add(format);
        auto* after = new Check("Unmerge cells and fill the value down", bindSetting(m, &CleanSettings::unmerge), "clean.unmerge");
        panel.add(dates);
        panel.add(step);
        panel.add(after);
        // The callback runs on AppModel::Field::clean changes and shows the step only while dates
        // is on.
        renderOn(m, step, {AppModel::Field::clean}, [&m, step] { step->setVisible(m.clean().dates); });
        panel.resize(400, 200);
        panel.show();
        pumpUntil([&] { return panel.isVisible(); });

        EXPECT_FALSE(step->isVisible());
        // While the step is hidden, the two checks are 8 pixels apart with nothing of the step
        // between them. bottom() is inclusive, hence the minus one.
        EXPECT_EQ(after->geometry().top() - dates->geometry().bottom() - 1, 8) << "a hidden step takes no space";

        dates->click();
        // Waiting for the width of 120 lets the layout settle after the step appears.
        pumpUntil([&] { return step->isVisible() && format->width() == 120; });
        ASSERT_TRUE(step->isVisible());
        // The field's rect is moved by the step's position into panel coordinates. In
        // left-to-right the left edges are compared, in right-to-left the right edges.
        const QRect field = format->geometry().translated(step->pos());
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(field.left() - dates->geometry().left(), Indent::points);
        else
            EXPECT_EQ(dates->geometry().right() - field.right(), Indent::points);
        EXPECT_GT(after->geometry().top(), step->geometry().bottom());
        saveScreenshot(panel, direction == Qt::LeftToRight ? "controls-step" : "controls-step-rtl", 400);
        m.updateClean([](CleanSettings& s) { s.dates = false; });
    }
}

// made counts factory calls. Nothing is built until the header is clicked, and every later opening
// builds a new SheetFilter.
TEST_F(StepLayoutTest, TheDisclosureGroupHoldsItsContentOnlyWhileOpen) {
    AppModel& m = make();
    int made = 0;
    Disclosure group("Choose which sheets to take", "opt.merge.sheetPicker", [&] {
        ++made;
        return new SheetFilter(fixedFeed(std::vector<FilterGroup>{{"a.xlsx", {"Data", "Notes"}}}),
                               bindSetting(m, &MergeSettings::excluded), true, 130);
    });
    group.show();
    QToolButton* header = child<QToolButton>(group, "opt.merge.sheetPicker");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->accessibleName(), "Choose which sheets to take");
    EXPECT_FALSE(group.isExpanded());
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(group.findChildren<SheetFilter*>().isEmpty());
    saveScreenshot(group, "controls-disclosure-closed", 320);

    header->click();
    ASSERT_TRUE(group.isExpanded());
    EXPECT_EQ(made, 1);
    auto* toggle = child<QCheckBox>(group, "opt.sheet.a.xlsx.Data");
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_EQ(m.merge().excluded.size(), 1u);
    saveScreenshot(group, "controls-disclosure-open", 320);

    QPointer<QWidget> content = group.content();
    header->click();
    EXPECT_FALSE(group.isExpanded());
    // Deleting the closed content is deferred. Flushing DeferredDelete events lets the QPointer
    // turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
    EXPECT_EQ(m.merge().excluded.size(), 1u) << "closing keeps the values in the model";
    header->click();
    EXPECT_EQ(made, 2);
    // The new filter reads excluded from the model, which still holds the Data key, so that toggle
    // starts unticked.
    EXPECT_FALSE(child<QCheckBox>(group, "opt.sheet.a.xlsx.Data")->isChecked());
}

} // namespace
} // namespace Corvalen::Testing
