// Hint, Panel and Stack: plain dimmed help text that wraps, a titled box whose views stand at the
// leading edge 8 points apart, and stacks that place rows alike whether built lazily or not.
#include "ViewTestSupport.h"

#include "interface/PlainText.h"
#include "interface/Style.h"
#include "interface/controls/Hint.h"
#include "interface/controls/Panel.h"
#include "interface/controls/Stack.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

// The hint's text must come out as given, in plain format with word wrap, marked secondary and at
// the callout size, and grow taller as it narrows.
TEST(Hint, ShowsItsTextPlainDimmedAndWrapsInsteadOfCutting) {
    const QString sentence = "Rows above the header row are copied as they are. ";
    Hint hint(sentence.repeated(8));
    EXPECT_EQ(hint.textFormat(), Qt::PlainText);
    EXPECT_TRUE(hint.wordWrap());
    EXPECT_EQ(hint.text(), sentence.repeated(8));
    EXPECT_EQ(hint.property("tone").toString(), "secondary");
    EXPECT_EQ(hint.font().pixelSize(), textFont(TextStyle::callout).pixelSize());
    // Narrower means taller: every line is shown.
    ASSERT_TRUE(hint.hasHeightForWidth());
    const int oneLine = QFontMetrics(hint.font()).height();
    EXPECT_GT(hint.heightForWidth(200), hint.heightForWidth(600));
    // Eight sentences at 200 wide need at least five lines of the hint's font.
    EXPECT_GE(hint.heightForWidth(200), 5 * oneLine);

    // Each hostile name, passed through qText, must show unchanged and still as plain text, so
    // markup in it is not rendered.
    for (const auto& name : hostileNames()) {
        Hint shown(qText(name));
        EXPECT_EQ(shown.text(), qText(name));
        EXPECT_EQ(shown.textFormat(), Qt::PlainText);
    }

    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    column->addWidget(new Hint(sentence.repeated(8)));
    column->addWidget(new Hint("<b>x</b> & y"));
    // A fixed width of 260 forces wrapping; the first hint must again take at least five lines.
    holder.setFixedWidth(260);
    holder.show();
    saveScreenshot(holder, "controls-hint", 260);
    EXPECT_GE(holder.findChildren<Hint*>().front()->height(), 5 * oneLine);
}

TEST(Panel, TitleOnceAsHeadingAndViewsAtTheLeadingEdgeEightApart) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The second argument goes to no widget: the panel's own objectName stays empty.
        Panel panel("Options", "ignored");
        panel.setLayoutDirection(direction);
        auto* check = new QCheckBox("Include hidden sheets");
        auto* field = new QLineEdit;
        field->setFixedWidth(90);
        panel.add(check);
        panel.add(field);
        panel.resize(420, panel.sizeHint().height());
        panel.show();
        pumpUntil([&] { return panel.isVisible(); });

        const auto labels = panel.findChildren<QLabel*>();
        // One label only: the title appears once, as a bold heading that accessibility reports
        // with the Heading role and the title as its name.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), "Options");
        EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(labels.front()->property("heading").toBool());
        QAccessibleInterface* reported = QAccessible::queryAccessibleInterface(labels.front());
        ASSERT_NE(reported, nullptr);
        EXPECT_EQ(reported->role(), QAccessible::Heading);
        EXPECT_EQ(reported->text(QAccessible::Name), "Options");
        EXPECT_TRUE(labels.front()->font().bold());
        EXPECT_TRUE(panel.objectName().isEmpty()) << "the panel's id is attached to nothing";
        // The heading sits wholly above the box.
        EXPECT_LT(labels.front()->geometry().bottom(), panel.box()->geometry().top());

        const QRect a = check->geometry();
        const QRect b = field->geometry();
        // geometry().bottom() is the last row inside the widget, so top less bottom less 1 is the
        // gap in pixels between the views, here 8.
        EXPECT_EQ(b.top() - a.bottom() - 1, 8);
        const QRect inside = panel.box()->contentsRect();
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(a.left(), b.left());
        } else {
            // Right to left, the field's right edge stands in from the box's inner right by the
            // content layout's left margin, the leading edge then being on the right.
            EXPECT_EQ(b.right(), inside.right() - panel.contentLayout()->contentsMargins().left());
        }
        // A field fixed at 90 wide stays under half the box's width instead of stretching across
        // it.
        EXPECT_LT(b.width(), inside.width() / 2) << "a narrow view keeps its width";
        saveScreenshot(panel, direction == Qt::LeftToRight ? "controls-panel" : "controls-panel-rtl", 420);
    }
}

// Rows of two heights, so that placement is not a single multiplication.
QWidget* sampleRow(int i) {
    auto* label = plainLabel(QString("Row %1").arg(i));
    if (i % 3 == 0) label->setContentsMargins(0, 4, 0, 0);
    return label;
}

TEST(Stack, LazyAndEagerPlaceTheSameRowsAtTheSamePlaces) {
    // Both stacks take 2 as the gap between rows, which the check at the end measures.
    Stack eager(false, 2);
    Stack lazy(true, 2);
    eager.setRows(12, sampleRow);
    // The lazy stack also gets each row's height, measured on a throwaway row that unique_ptr
    // deletes once its size hint is read.
    lazy.setRows(12, sampleRow, [](int i) {
        std::unique_ptr<QWidget> row(sampleRow(i));
        return row->sizeHint().height();
    });
    for (Stack* s : {&eager, &lazy}) {
        s->resize(200, s->sizeHint().height());
        s->show();
    }
    // The lazy stack makes its rows over later events; the wait ends once all 12 exist or after
    // two seconds.
    pumpUntil([&] { return lazy.madeRowCount() == 12; }, 2000);
    ASSERT_EQ(lazy.madeRowCount(), 12);
    // Equal size hints show the given heights add up as the real rows do.
    EXPECT_EQ(lazy.sizeHint().height(), eager.sizeHint().height());
    for (int i = 0; i < 12; ++i) {
        auto* a = static_cast<QLabel*>(eager.row(i));
        auto* b = static_cast<QLabel*>(lazy.row(i));
        EXPECT_EQ(a->text(), b->text());
        EXPECT_EQ(a->geometry().top(), b->geometry().top()) << i;
        EXPECT_EQ(a->geometry().left(), 0);
        EXPECT_EQ(b->geometry().left(), 0);
    }
    // Between rows 0 and 1 lie exactly 2 pixels, the spacing both stacks were built with.
    EXPECT_EQ(eager.row(1)->geometry().top() - eager.row(0)->geometry().bottom() - 1, 2);
    saveScreenshot(lazy, "controls-stack-lazy", 200);
}

// Twenty thousand rows in a 130-high scroll area: only rows near the view may be made, at the top
// and again after scrolling to the end.
TEST(Stack, ALazyListOfManyRowsMakesOnlyWhatComesIntoView) {
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* stack = new Stack(true, 2);
    int made = 0;
    // Counts each call of the row maker, to bound how many rows were built.
    stack->setRows(20000, [&](int i) {
        ++made;
        return plainLabel(QString("Sheet %1").arg(i));
    });
    area.setWidget(stack);
    area.resize(240, 130);
    area.show();
    pumpUntil([&] { return stack->row(3) != nullptr; }, 2000);
    ASSERT_NE(stack->row(3), nullptr);
    // Fewer than 100 are made while only a few rows are in view, and the last row not at all.
    EXPECT_LT(made, 100) << "rows far below the view are not made";
    EXPECT_EQ(stack->row(19999), nullptr);

    // Scrolling to the maximum brings the last row into view, which the stack must then make.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    pumpUntil([&] { return stack->row(19999) != nullptr; }, 2000);
    ASSERT_NE(stack->row(19999), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(stack->row(19999))->text(), "Sheet 19999");
    // The total stays under 200, so the rows scrolled past were not all made.
    EXPECT_LT(made, 200);
    saveScreenshot(area, "controls-stack-scrolled", 240);
}

} // namespace
} // namespace Corvalen::Testing
