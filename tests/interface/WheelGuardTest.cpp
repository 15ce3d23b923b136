// The wheel over a control that changes with it scrolls the page instead, unless the control has
// the keyboard focus; the wheel gives no control the focus.
#include "ViewTestSupport.h"
#include "WindowSystemEvents.h"

#include "interface/WheelGuard.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace Corvalen::Testing {
namespace {

// make builds a fresh control without a parent for each page, and value reads the number the wheel
// would change, an index or a value, so a case can compare it before and after.
struct WheelCase {
    const char* name;
    std::function<QWidget*()> make;
    std::function<int(QWidget*)> value;
};

// Built once; each call of make still makes a new control, which the page's column then owns.
const std::vector<WheelCase>& wheelCases() {
    static const std::vector<WheelCase> cases = {
        {"pop-up",
         [] {
             auto* box = new QComboBox;
             box->addItems({"Detect", "Dot (1,234.50)", "Comma (1.234,50)"});
             // Starting in the middle of three items, as the spin box and slider start at 50 of 0
             // to 100, leaves room to move either way, so a wheel that reached the control would
             // show.
             box->setCurrentIndex(1);
             return box;
         },
         [](QWidget* w) { return static_cast<QComboBox*>(w)->currentIndex(); }},
        {"spin box",
         [] {
             auto* spin = new QSpinBox;
             spin->setRange(0, 100);
             spin->setValue(50);
             return spin;
         },
         [](QWidget* w) { return static_cast<QSpinBox*>(w)->value(); }},
        {"slider",
         [] {
             auto* slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 100);
             slider->setValue(50);
             return slider;
         },
         [](QWidget* w) { return static_cast<QSlider*>(w)->value(); }},
        {"tab bar",
         [] {
             auto* tabs = new QTabBar;
             for (const char* title : {"One", "Two", "Three"}) tabs->addTab(title);
             tabs->setCurrentIndex(1);
             return tabs;
         },
         [](QWidget* w) { return static_cast<QTabBar*>(w)->currentIndex(); }},
    };
    return cases;
}

// A page taller than its window, the control in the middle of it, scrolled so the control is in
// sight with room to scroll either way.
struct Page {
    QScrollArea scroll;
    QWidget* control = nullptr;
    QLineEdit* elsewhere = nullptr;

    explicit Page(const WheelCase& c) {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        // Holds the focus, as the window gives it to its first control.
        elsewhere = new QLineEdit(column);
        rows->addWidget(elsewhere);
        auto* above = new QWidget(column);
        // Blocks of 500 above and below make the page far taller than the 240-high window, so it
        // can scroll both ways around the control.
        above->setFixedHeight(500);
        rows->addWidget(above);
        control = c.make();
        // setParent hands the control to the column, which deletes it with the page.
        control->setParent(column);
        rows->addWidget(control);
        auto* below = new QWidget(column);
        below->setFixedHeight(500);
        rows->addWidget(below);
        scroll.setWidget(column);
        scroll.setWidgetResizable(true);
        scroll.resize(400, 240);
        scroll.show();
        scroll.activateWindow();
        // The window must be active before setFocus on the line edit can take.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&scroll));
        elsewhere->setFocus();
        // Scrolling to 400 leaves room both up and down; the tests compare the bar with this
        // value.
        scroll.verticalScrollBar()->setValue(400);
        QCoreApplication::processEvents();
    }
};

TEST(WheelGuard, TheWheelOverAnUnfocusedControlScrollsThePageAndLeavesTheControlAlone) {
    for (const WheelCase& c : wheelCases()) {
        SCOPED_TRACE(c.name);
        Page page(c);
        // Every case is a control the guard counts as taking the wheel, so each one reaches the
        // guard's rule.
        ASSERT_TRUE(takesWheelAsInput(*page.control));
        QScrollBar* bar = page.scroll.verticalScrollBar();
        const int before = c.value(page.control);
        ASSERT_FALSE(page.control->hasFocus());

        // Towards the user: the page moves down under the pointer.
        turnWheel(page.control, -1);
        EXPECT_EQ(c.value(page.control), before);
        EXPECT_GT(bar->value(), 400);
        EXPECT_FALSE(page.control->hasFocus()) << "the wheel gave the control the focus";
        const int scrolled = bar->value();
        // Two notches away from the user take the page back above where the first turn left it,
        // again without changing the control.
        turnWheel(page.control, +2);
        EXPECT_EQ(c.value(page.control), before);
        EXPECT_LT(bar->value(), scrolled);
        if (c.name == std::string("pop-up")) saveScreenshot(page.scroll, "wheel-over-unfocused-pop-up-scrolls-page");
    }
}

// Once Tab has given the control the focus, the wheel goes to it: its value moves and the bar
// keeps its place.
TEST(WheelGuard, AControlWithTheFocusTakesTheWheelAndThePageStays) {
    for (const WheelCase& c : wheelCases()) {
        SCOPED_TRACE(c.name);
        Page page(c);
        QScrollBar* bar = page.scroll.verticalScrollBar();
        // Tab still gives the focus.
        EXPECT_TRUE(page.control->focusPolicy() & Qt::TabFocus);
        page.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(page.control->hasFocus());
        const int before = c.value(page.control);
        const int position = bar->value();
        turnWheel(page.control, -1);
        // Only that the value changes is checked, not by how much or which way.
        EXPECT_NE(c.value(page.control), before);
        EXPECT_EQ(bar->value(), position);
    }
}

// takesWheelAsInput separates a scroll bar, which only scrolls, from a slider, which changes a
// value; a scrolling area nested in the page still scrolls itself without the focus.
TEST(WheelGuard, ScrollBarsAndListsStillScrollUnderTheWheel) {
    QScrollBar bar(Qt::Vertical);
    QSlider slider;
    EXPECT_FALSE(takesWheelAsInput(bar));
    EXPECT_TRUE(takesWheelAsInput(slider));

    // A nested list scrolls itself without the focus, as any scrolling area does.
    QScrollArea outer;
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    auto* inner = new QScrollArea(column);
    auto* tall = new QWidget;
    tall->setFixedHeight(1000);
    inner->setWidget(tall);
    inner->setFixedHeight(150);
    rows->addWidget(inner);
    outer.setWidget(column);
    outer.setWidgetResizable(true);
    outer.resize(300, 300);
    outer.show();
    QCoreApplication::processEvents();
    // The wheel is turned over the inner area's viewport, so the inner bar, starting at 0, must
    // move.
    turnWheel(inner->viewport(), -1);
    EXPECT_GT(inner->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace Corvalen::Testing
