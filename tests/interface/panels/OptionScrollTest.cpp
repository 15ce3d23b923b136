// Ticking an option on a scrolled tool screen keeps the screen where it was and the keyboard focus
// on the option, while the preview is made again and when it arrives.
#include "PanelTestSupport.h"

#include "interface/screen/ToolView.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <chrono>

namespace Corvalen::Testing {
namespace {

// Builds a comparison result on "Sales" with count changed values, long enough to lengthen the
// preview. For example, count 12 gives cells B2 to B13, whose old values run from "0" to "11" and
// new values from "1" to "12".
CompareResult differences(int count) {
    CompareResult result;
    SheetComparison pair{"Sales", "Sales"};
    pair.valueChanged = count;
    result.sheets = {pair};
    for (int i = 0; i < count; ++i)
        result.differences.push_back({"Sales", "B" + std::to_string(i + 2), CellDifference::Kind::valueChanged,
                                      std::to_string(i), std::to_string(i + 1), "", "", ""});
    return result;
}

// Builds a clean preview of count trim changes on a.xlsx's "North" sheet, cells A1 onward. The
// totals and the per-sheet counts both equal count.
CleanPreview changes(int count) {
    CleanPreview preview;
    for (int i = 0; i < count; ++i)
        preview.changes.push_back({"a.xlsx", "North", "A" + std::to_string(i + 1), "trim", "  a ", "a"});
    preview.counts = {{"trim", count}};
    preview.perSheet = {{"a.xlsx", "North", preview.counts}};
    return preview;
}

class OptionScrollTest : public PanelFixture {
protected:
    // The preview waits for the test: the state it shows is the one the test publishes.
    AppModel& makeWaitingPreviews() {
        // Starts from the fixture's services and replaces only the preview column lookups and the
        // pause.
        ModelServices s = services();
        // The lambda copies the header pointer, not the columns, so a later setHeader call is seen
        // by previews made afterwards.
        s.previews.headerColumns = [header = header](auto&&...) { return header->get(); };
        s.previews.compareColumns = [](auto&&...) { return std::optional<std::int64_t>(); };
        // An hour-long pause lets the test find the preview still loading after a click; only
        // setPreview publishes a result.
        s.previewPause = std::chrono::hours(1);
        model = std::make_unique<AppModel>(std::move(s));
        return *model;
    }
};

// prepare puts the model in the state where the option is shown, and preview builds the data for
// both publications in a case.
struct ScrollCase {
    Tool tool;
    const char* option;
    std::function<void(AppModel&)> prepare;
    std::function<PreviewData()> preview;
};

TEST_F(OptionScrollTest, TickingAnOptionKeepsTheScrollPositionAndTheFocus) {
    const std::vector<ScrollCase> cases = {
        {Tool::compare, "opt.compare.keys.A", [](AppModel&) {}, [] { return PreviewData(differences(12)); }},
        {Tool::clean, "opt.clean.emptyColumns", [](AppModel&) {}, [] { return PreviewData(changes(6)); }},
        {Tool::clean, "opt.clean.numbers",
         [](AppModel& m) { m.updateClean([](CleanSettings& s) { s.textNumbers = false; }); },
         [] { return PreviewData(changes(6)); }},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.option);
        AppModel& m = makeWaitingPreviews();
        addWorkbooks(m, scratch.path(), {{"a.xlsx", {"North", "Sales"}}, {"b.xlsx", {"Sales"}}});
        setHeader(m, {{1, "ID"}, {2, "Region"}, {3, "Amount"}});
        m.setSelection(c.tool);
        c.prepare(m);
        ToolView view(m, c.tool, ToolScreenParts::standard());
        // The window is 900 by 900 on the 1920 by 1200 screen from the test setup; the ready
        // preview below makes the content taller than that, and the position check confirms that
        // it scrolls.
        view.resize(900, 900);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        // A full preview is published before scrolling, so the scroll range already has its loaded
        // length.
        m.setPreview(PreviewState::ready(c.preview()));
        pump(30);

        auto* option = child<QAbstractButton>(view, c.option);
        ASSERT_TRUE(option && option->isVisible());
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        // Scrolled down, the option in sight.
        const int top = option->mapTo(view.scrollArea()->widget(), QPoint()).y();
        // Scrolls to 40 px above the option, but no further than 40 px short of the end. For
        // example, with the option at 700 and a maximum of 900, the result is min(860, 660) = 660.
        bar->setValue(std::min(bar->maximum() - 40, top - 40));
        QCoreApplication::processEvents();
        const int position = bar->value();
        ASSERT_GT(position, 50) << "the screen is not scrolled";
        const int seenAt = option->mapTo(view.scrollArea()->viewport(), QPoint()).y();
        ASSERT_TRUE(seenAt >= 0 && seenAt + option->height() <= view.scrollArea()->viewport()->height())
            << "the option is out of sight at " << seenAt;
        // The prior state is kept to prove that the click actually toggled the option.
        const bool wasChecked = option->isChecked();

        // The click lands 8 px from the left edge at mid-height, which is inside the button
        // whatever its width.
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(8, option->height() / 2));
        pump(30);
        ASSERT_NE(option->isChecked(), wasChecked) << "the click did not tick the option";
        // The click starts a new preview, so the screen holds the loading state while the position
        // is checked.
        EXPECT_EQ(m.preview().kind, PreviewState::Kind::loading);
        EXPECT_EQ(bar->value(), position) << "while the preview is made again";
        EXPECT_EQ(QApplication::focusWidget(), option);
        saveScreenshot(view, QStringLiteral("option-tick-keeps-scroll-") + QString::fromLatin1(c.option));

        // The new preview arrives.
        m.setPreview(PreviewState::ready(c.preview()));
        pump(30);
        EXPECT_EQ(bar->value(), position) << "once the preview arrived";
        EXPECT_EQ(QApplication::focusWidget(), option);
    }
}

} // namespace
} // namespace Corvalen::Testing
