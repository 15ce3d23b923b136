/*
 * Checks how the preview panel shows its states that hold no results: the idle sentence for each
 * tool, an idle message that replaces it, the loading row, a failure, and a switch between states
 * the model publishes. Each test shows a state through the fixture, then reads named children such
 * as preview.summary and preview.loading by object name.
 */
#include "PreviewTestSupport.h"

#include "interface/previews/SelectableText.h"

#include <QtWidgets/QProgressBar>

namespace Corvalen::Testing {
namespace {

using PreviewPanelTest = PreviewFixture;

TEST_F(PreviewPanelTest, AnEmptyIdleStateEndsTheDefaultSentenceWithTheRunTitle) {
    // Each tool is paired with the title its run button carries, so findReplace ends the sentence
    // with Replace.
    const std::vector<std::pair<Tool, QString>> cases = {
        {Tool::merge, "Merge"}, {Tool::split, "Split"},         {Tool::compare, "Compare"},
        {Tool::clean, "Clean"}, {Tool::findReplace, "Replace"}, {Tool::convert, "Convert"},
    };
    for (const auto& [tool, title] : cases) {
        show(tool, PreviewState::idle());
        EXPECT_EQ(text("preview.summary"),
                  "The preview appears here. Nothing is written until you press " + title + ".");
        EXPECT_EQ(tone("preview.summary"), "secondary");
    }
    EXPECT_EQ(panel->titleLabel()->text(), "Preview");
    // The panel title stays "Preview" and is marked as a heading through a dynamic property.
    EXPECT_TRUE(panel->titleLabel()->property("heading").toBool());
    screenshot("idle");
}

TEST_F(PreviewPanelTest, AnIdleMessageTakesThePlaceOfTheDefaultSentence) {
    show(Tool::merge, PreviewState::idle("Add workbooks (drop them here or press Add Files) to see a preview."));
    EXPECT_EQ(text("preview.summary"), "Add workbooks (drop them here or press Add Files) to see a preview.");
    // The message takes the place of the default sentence, so the panel holds a single label.
    EXPECT_EQ(labels().size(), 1);
}

TEST_F(PreviewPanelTest, TheLoadingRowIsOneElementWithItsText) {
    show(Tool::clean, PreviewState::loading());
    QWidget* row = find("preview.loading");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Preparing the preview\u2026"));
    EXPECT_TRUE(row->findChild<QProgressBar*>());
    EXPECT_EQ(row->findChild<QProgressBar*>()->maximum(), 0); // indeterminate
    // While loading, the progress row takes the place of the summary.
    EXPECT_FALSE(find("preview.summary"));
    screenshot("loading");
}

TEST_F(PreviewPanelTest, AFailureWrapsInFullInRedAndCanBeSelected) {
    std::string message = "The preview could not be made: <b>book</b> & sheet";
    // Repeating the clause thirty times makes the message long enough to wrap onto many lines.
    for (int i = 0; i < 30; ++i) message += " and this sentence goes on";
    show(Tool::compare, PreviewState::failed(message));
    auto* label = find<SelectableText>("preview.summary");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromStdString(message)); // markup stays text
    // The failure is selectable with the mouse, so the message can be copied.
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(tone("preview.summary"), "red");
    // Several lines, none cut off: the text is as tall as its wrapped lines need.
    EXPECT_GT(label->height(), 3 * label->fontMetrics().height());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    screenshot("failed");
}

TEST_F(PreviewPanelTest, FollowsEveryStateTheModelPublishes) {
    show(Tool::split, PreviewState::loading());
    model->setPreview(PreviewState::ready(SheetFilesPreview{{{"a.xlsx", "S"}}, {}}));
    // Pending events are processed after the switch from loading before the panel is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("preview.loading"));
    EXPECT_EQ(text("preview.summary"), "1 file will be written");
    model->setPreview(PreviewState::failed("Broken."));
    EXPECT_EQ(text("preview.summary"), "Broken.");
    // A failure leaves no list behind from the earlier ready state.
    EXPECT_FALSE(list());
    model->setPreview(PreviewState::idle());
    QCoreApplication::processEvents();
    EXPECT_EQ(text("preview.summary"), "The preview appears here. Nothing is written until you press Split.");
    // Back at idle, only the default summary label is left.
    EXPECT_EQ(labels().size(), 1);
}

} // namespace
} // namespace Corvalen::Testing
