// Check and NumberField: identifiers, labels, writes that come only from the user (and the range
// correction), and the range check that starts once the field is in view.
#include "ViewTestSupport.h"

#include "interface/PlainText.h"
#include "interface/controls/Check.h"
#include "interface/controls/NumberField.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace Corvalen::Testing {
namespace {

// Tests Check and NumberField widgets bound to AppModel settings through bindSetting. The binding
// is wrapped in recording, so every value a control writes also lands in a vector the test can
// inspect. Each test gets a fresh model from make() and changes it in two ways: model update calls
// stand for changes made elsewhere, and simulated clicks, keys or direct clicks stand for the
// user. It then compares the recorded writes, the model and the widget's text. NumberFieldTest
// keeps the field in a member, so shown() must run before type() or any member access.
class CheckTest : public ViewFixture {};

// Two model updates come first, one to the bound longDigits and one to the unrelated trim, and
// both must leave writes empty. After that, a mouse click and click() must each add exactly one
// entry.
TEST_F(CheckTest, WritesOnlyWhenTheUserSwitchesIt) {
    AppModel& m = make();
    std::vector<bool> writes;
    Check check("Fix long digit strings", recording(bindSetting(m, &CleanSettings::longDigits), writes), "clean.longDigits");
    // The key passed last becomes the object name with an "opt." prefix, and the title becomes the
    // accessible name.
    EXPECT_EQ(check.objectName(), "opt.clean.longDigits");
    EXPECT_EQ(check.accessibleName(), "Fix long digit strings");
    EXPECT_FALSE(check.isChecked());

    // The model changes it: the box follows and writes nothing back.
    m.updateClean([](CleanSettings& s) { s.longDigits = true; });
    EXPECT_TRUE(check.isChecked());
    // trim is not bound to this check, so changing it must neither move the box nor produce a
    // write.
    m.updateClean([](CleanSettings& s) { s.trim = false; });
    EXPECT_TRUE(writes.empty());

    check.show();
    // This is a real press and release at a point 8 pixels from the left edge, half way down, so
    // the toggle goes through Qt's mouse handling. The model had just checked the box, so the
    // first user write is false.
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(8, check.height() / 2));
    EXPECT_EQ(writes, std::vector<bool>{false});
    EXPECT_FALSE(m.clean().longDigits);
    EXPECT_FALSE(check.isChecked());
    EXPECT_FALSE(m.clean().trim) << "only the bound field is written";
    // click() is a second user action, and the record grows to false then true.
    check.click();
    EXPECT_EQ(writes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(m.clean().longDigits);
    saveScreenshot(check, "controls-check");
}

// Each hostile title must reach the accessible name unchanged and be shown as mnemonicFree renders
// it. It must also bind no keyboard shortcut, so an ampersand in outside text cannot create one.
TEST_F(CheckTest, TitlesShowAsWritten) {
    AppModel& m = make();
    int shot = 0;
    for (const auto& name : hostileNames()) {
        const QString title = qText(name);
        Check check(title, bindSetting(m, &FindSettings::regex), "find.regex");
        EXPECT_EQ(check.accessibleName(), title);
        EXPECT_EQ(check.text(), mnemonicFree(title));
        EXPECT_EQ(check.shortcut(), QKeySequence()) << name;
        // shot numbers the screenshots so each title gets its own file.
        saveScreenshot(check, QString("controls-check-title-%1").arg(shot++));
    }
}

class NumberFieldTest : public ViewFixture {
protected:
    // Holds every headerRows value sent through the recording binding. Tests clear it whenever
    // they build a new field.
    std::vector<std::int64_t> writes;
    // Owned here so a test can drop and rebuild the field between cases, and so TearDown can
    // destroy it.
    std::unique_ptr<NumberField> field;

    // The field is destroyed first, while everything the base fixture set up still exists, and
    // only then does ViewFixture tear down.
    void TearDown() override {
        field.reset();
        ViewFixture::TearDown();
    }

    // Replaces any earlier field with a new one over the range 0 to 100 for
    // SplitSettings::headerRows. It then waits until Qt reports the widget visible, so every test
    // starts with the field in view.
    NumberField& shown(AppModel& m) {
        field = std::make_unique<NumberField>("Header rows to repeat",
                                              recording(bindSetting(m, &SplitSettings::headerRows), writes),
                                              NumberRange{0, 100}, "split.headerRows");
        field->show();
        pumpUntil([&] { return field->isVisible(); });
        return *field;
    }

    // Select-all before typing makes the typed text replace the whole content rather than insert
    // into it. Return then commits it as the user's entry.
    void type(const QString& text) {
        QLineEdit* edit = field->field();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

// Both the line edit and the stepper take the opt.-prefixed key as their name, and the stepper
// adds ".stepper" to its object name and " stepper" to its accessible name. The field has a single
// label, shown as plain text.
TEST_F(NumberFieldTest, IdentifiersLabelsAndLook) {
    AppModel& m = make();
    NumberField& f = shown(m);
    EXPECT_EQ(f.field()->objectName(), "opt.split.headerRows");
    EXPECT_EQ(f.field()->accessibleName(), "Header rows to repeat");
    EXPECT_EQ(f.stepper()->objectName(), "opt.split.headerRows.stepper");
    EXPECT_EQ(f.stepper()->accessibleName(), "Header rows to repeat stepper");
    EXPECT_EQ(f.field()->width(), 90);
    EXPECT_TRUE(f.field()->alignment() & Qt::AlignRight);
    const auto labels = f.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), "Header rows to repeat");
    EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
    // A model fresh from make() holds 1 rows, and the field shows that value unformatted.
    EXPECT_EQ(f.field()->text(), "1");
    saveScreenshot(f, "controls-number-field");
}

// Out-of-range text is written as typed and then corrected by a second write of the nearer bound.
// For example, "250" records 250 then 100, and "-3" records -3 then 0. Letters, a decimal, empty
// text and a twenty-digit number beyond int64 write nothing, and the field shows the model's 1
// again.
TEST_F(NumberFieldTest, ChangesOutsideTheRangeAreCorrectedByASecondWrite) {
    struct Case {
        QString typed;
        std::vector<std::int64_t> writes;
        std::int64_t final;
    };
    const std::vector<Case> cases = {
        {"250", {250, 100}, 100},
        {"-3", {-3, 0}, 0},
        {"42", {42}, 42},
        {"abc", {}, 1},
        {"4.5", {}, 1},
        {"", {}, 1},
        {"99999999999999999999", {}, 1},
    };
    // Every case starts clean. The old field is dropped before make() supplies a new model, writes
    // is emptied, and a new field is shown over that model.
    for (const auto& c : cases) {
        field.reset();
        AppModel& m = make();
        writes.clear();
        shown(m);
        type(c.typed);
        EXPECT_EQ(writes, c.writes) << c.typed.toStdString();
        EXPECT_EQ(m.split().headerRows, c.final) << c.typed.toStdString();
        EXPECT_EQ(field->field()->text(), QString::number(c.final)) << c.typed.toStdString();
    }

    // Set by anybody else through the same property.
    field.reset();
    AppModel& m = make();
    writes.clear();
    shown(m);
    // This change does not come from the user, but the visible field still answers 250 with a
    // single correcting write of 100.
    m.updateSplit([](SplitSettings& s) { s.headerRows = 250; });
    EXPECT_EQ(writes, std::vector<std::int64_t>{100});
    EXPECT_EQ(m.split().headerRows, 100);
    // 42 lies inside 0 to 100, so it is only displayed.
    m.updateSplit([](SplitSettings& s) { s.headerRows = 42; });
    EXPECT_EQ(writes, std::vector<std::int64_t>{100}) << "a value in range is not written again";
    EXPECT_EQ(field->field()->text(), "42");
}

// The value the field finds when it appears is never corrected, even when it is out of range like
// 150. The same holds for 300, found after a hide and show. Only a change made while the field is
// visible is compared against the range.
TEST_F(NumberFieldTest, TheValueFoundOnComingIntoViewIsLeftAlone) {
    AppModel& m = make();
    m.updateSplit([](SplitSettings& s) { s.headerRows = 150; });
    shown(m);
    // The condition is never true, so pumpUntil runs until its limit. This gives any queued
    // correction time to arrive before writes is checked.
    pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(m.split().headerRows, 150);
    EXPECT_EQ(field->field()->text(), "150");
    // While hidden the check is off; shown again, the value it finds is again left alone.
    field->hide();
    // This change happens while the field is hidden, so no range check applies to it.
    m.updateSplit([](SplitSettings& s) { s.headerRows = 300; });
    field->show();
    pumpUntil([] { return false; }, 20);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(m.split().headerRows, 300);
    // The next change is compared.
    m.updateSplit([](SplitSettings& s) { s.headerRows = 200; });
    // 200 arrives while the field is visible and lies above 100, so the field writes the upper
    // bound back.
    EXPECT_EQ(m.split().headerRows, 100);
}

// Starting from the default 1, one step up gives 2 and two steps down give 1 then 0. At 0 the down
// button is disabled, and clicking it changes nothing.
TEST_F(NumberFieldTest, TheStepperStaysInsideTheRange) {
    AppModel& m = make();
    NumberField& f = shown(m);
    f.stepUp()->click();
    EXPECT_EQ(m.split().headerRows, 2);
    f.stepDown()->click();
    f.stepDown()->click();
    EXPECT_EQ(m.split().headerRows, 0);
    EXPECT_FALSE(f.stepDown()->isEnabled());
    f.stepDown()->click();
    EXPECT_EQ(m.split().headerRows, 0);
    // Setting the model to 100 disables stepUp instead. This is not a user write, so the record
    // stays 2, 1, 0.
    m.updateSplit([](SplitSettings& s) { s.headerRows = 100; });
    EXPECT_FALSE(f.stepUp()->isEnabled());
    EXPECT_TRUE(f.stepDown()->isEnabled());
    f.stepUp()->click();
    EXPECT_EQ(m.split().headerRows, 100);
    EXPECT_EQ(writes, (std::vector<std::int64_t>{2, 1, 0}));

    // From outside the range a step lands on the nearer bound in one write.
    field.reset();
    writes.clear();
    // The value is set before the new field appears, so it is found on coming into view and left
    // at 150.
    m.updateSplit([](SplitSettings& s) { s.headerRows = 150; });
    NumberField& g = shown(m);
    // From 150 a single step down goes straight to the bound 100. It does not write 149 and then
    // correct it.
    g.stepDown()->click();
    EXPECT_EQ(writes, std::vector<std::int64_t>{100});
}

// A typed but uncommitted 7 must not reach the model when the field is destroyed, so headerRows
// stays at 1.
TEST_F(NumberFieldTest, TextLeftInTheFieldWhenItIsDestroyedWritesNothing) {
    AppModel& m = make();
    NumberField& f = shown(m);
    f.activateWindow();
    f.field()->setFocus();
    // The window is activated and focus awaited so the typed key goes into a focused edit, as it
    // would for a user.
    ASSERT_TRUE(pumpUntil([&] { return f.field()->hasFocus(); }));
    QTest::keyClicks(f.field(), "7");
    ASSERT_TRUE(f.field()->isModified());
    field.reset();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(m.split().headerRows, 1);
}

// This field is never shown. Each locale change re-renders one million in that locale's digits
// with the group separator stripped, and NumberField::read must turn the text back into 1000000.
TEST_F(NumberFieldTest, ShowsNoDigitGroupingInAnyRegion) {
    AppModel& m = make();
    m.updateSplit([](SplitSettings& s) { s.rowsPerFile = 1000000; });
    std::vector<std::int64_t> rows;
    NumberField f("Rows per file", recording(bindSetting(m, &SplitSettings::rowsPerFile), rows),
                  NumberRange{1, 1'000'000'000}, "split.rowsPerFile");
    for (const char* region : {"en_US", "de_DE", "fr_FR", "hi_IN", "ar_EG"}) {
        const QLocale locale(region);
        f.setLocale(locale);
        EXPECT_EQ(f.field()->text(), locale.toString(qlonglong(1000000)).remove(locale.groupSeparator())) << region;
        // read takes the locale so that digits from other scripts, such as those of ar_EG, parse
        // back to the same number.
        EXPECT_EQ(NumberField::read(f.field()->text(), locale), 1000000) << region;
        EXPECT_FALSE(f.field()->text().contains(locale.groupSeparator())) << region;
    }
    f.setLocale(QLocale("en_US"));
    EXPECT_EQ(f.field()->text(), "1000000");
    // Changing the locale only redraws the text, so rowsPerFile is never written.
    EXPECT_TRUE(rows.empty());
}

} // namespace
} // namespace Corvalen::Testing
