// Text fields and choices that panels bind themselves: every keystroke is written, the cursor
// stays where the user left it, and values the model sets are shown without being written back.
#include "ViewTestSupport.h"

#include "interface/controls/FieldBindings.h"

#include <QtTest/QTest>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

class FieldBindingsTest : public ViewFixture {};

TEST_F(FieldBindingsTest, TextFieldWritesEveryKeystrokeAndKeepsTheCursor) {
    AppModel& m = make();
    std::vector<std::string> writes;
    QLineEdit field;
    field.setObjectName("opt.merge.name");
    // recording wraps the binding of the model's workbook name, so each value the field writes is
    // also kept in writes.
    bindText(&field, recording(bindSetting(m, &MergeSettings::workbookName), writes));
    EXPECT_EQ(field.text(), "Merged");
    field.show();
    field.setFocus();
    // With the cursor after "Mer", the two keystrokes insert there, giving one write for each key.
    field.setCursorPosition(3);
    QTest::keyClicks(&field, "&<");
    EXPECT_EQ(writes, (std::vector<std::string>{"Mer&ged", "Mer&<ged"}));
    EXPECT_EQ(m.merge().workbookName, "Mer&<ged");
    // Two characters typed from 3 put the cursor at 5; setting the field's text to the echoed
    // value would move it to the end.
    EXPECT_EQ(field.cursorPosition(), 5) << "the echo of a keystroke does not move the cursor";

    writes.clear();
    m.updateMerge([](MergeSettings& s) { s.workbookName = "Year \xD7\x90 end"; });
    EXPECT_EQ(field.text(), QString::fromUtf8("Year \xD7\x90 end"));
    m.updateMerge([](MergeSettings& s) { s.workbookName = "bad\xFF"; });
    // A byte that is not UTF-8 shows as the replacement character U+FFFD.
    EXPECT_EQ(field.text(), QString("bad") + QChar(0xFFFD));
    // Neither model update came back through the binding as a write.
    EXPECT_TRUE(writes.empty()) << "values the model sets are not written back";
    saveScreenshot(field, "controls-text-field");
}

TEST_F(FieldBindingsTest, ChoicesWriteOnlyTheUsersPick) {
    AppModel& m = make();
    std::vector<MergeMode> writes;
    QComboBox box;
    box.addItems({"Into one workbook", "Into one sheet"});
    bindChoice(&box, {MergeMode::workbook, MergeMode::oneSheet}, recording(bindSetting(m, &MergeSettings::mode), writes));
    EXPECT_EQ(box.currentIndex(), 0);
    // End picks the last item, index 1, which the list of modes maps to oneSheet.
    QTest::keyClick(&box, Qt::Key_End);
    EXPECT_EQ(m.merge().mode, MergeMode::oneSheet);
    EXPECT_EQ(writes, std::vector<MergeMode>{MergeMode::oneSheet});

    std::vector<MergeMode> radioWrites;
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    QButtonGroup group;
    for (const char* title : {"Workbook", "One sheet"}) {
        auto* button = new QRadioButton(title);
        column->addWidget(button);
        // Ids follow the count of buttons already added, 0 then 1, matching the order of the modes
        // given to bindChoice.
        group.addButton(button, group.buttons().size());
    }
    bindChoice(&group, {MergeMode::workbook, MergeMode::oneSheet}, recording(bindSetting(m, &MergeSettings::mode), radioWrites));
    // The group shows the model's current mode, oneSheet, which the pop-up wrote above.
    EXPECT_TRUE(group.button(1)->isChecked());

    // A change made by the model moves both controls and writes through neither.
    m.updateMerge([](MergeSettings& s) { s.mode = MergeMode::workbook; });
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(group.button(0)->isChecked());
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_TRUE(radioWrites.empty());

    holder.show();
    group.button(1)->click();
    EXPECT_EQ(radioWrites, std::vector<MergeMode>{MergeMode::oneSheet});
    // The pop-up, bound to the same setting, follows the radio button's write.
    EXPECT_EQ(box.currentIndex(), 1);
    saveScreenshot(holder, "controls-radio-choice");
}

} // namespace
} // namespace Corvalen::Testing
