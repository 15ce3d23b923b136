/*
 * Builds one block per note group from NoteGroup::groups and stacks the blocks vertically.
 * setNotes skips the rebuild when the notes and the shown widgets already agree, and rebuild hides
 * the view when there are no notes. Each block holds a bold severity label, a secondary-toned
 * explanation, at most noteRowCap rows, and a closing line when rows were left out.
 */
#include "interface/screen/NotesView.h"

#include "interface/PlainText.h"
#include "interface/screen/ScreenParts.h"
#include "model/NoteGroups.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

namespace {

QWidget* groupBlock(const NoteGroup& group) {
    const SeverityLook& look = severityLook(group.severity);
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto* header = new QWidget(block);
    QLabel* label = symbolLabel(header, qText(look.symbol), qText(noteGroupLabel(group)), toneNamed(look.tone));
    QFont font = textFont(TextStyle::subheadline);
    font.setBold(true);
    label->setFont(font);
    // The object name ends in the severity's raw value, so each group's label can be found by
    // severity.
    label->setObjectName(QStringLiteral("result.notes.") + qText(rawValue(group.severity)));
    layout->addWidget(header);

    QLabel* explanation = plainLabel(qText(group.explanation), block);
    explanation->setWordWrap(true);
    applyTextStyle(explanation, TextStyle::caption);
    applyTone(explanation, Tone::secondary);
    layout->addWidget(explanation);

    const std::size_t count = group.notes.size();
    QStringList rows;
    // Only the first noteRowCap notes become rows, while the full count still decides laziness and
    // the closing line.
    for (std::size_t i = 0; i < count && i < noteRowCap; ++i) rows << qText(NoteGroup::lineText(group.notes[i]));
    // Laid out lazily when the full count, not the capped list, is above eagerRowLimit.
    QWidget* stack = rowStack(rows, count > eagerRowLimit, 3, TextStyle::callout, true);
    stack->setObjectName(QStringLiteral("notes.rows"));
    layout->addWidget(stack);

    // moreRowsLine gives an empty string when nothing was left out, so no closing line is added.
    const std::string more = moreRowsLine(count, noteRowCap);
    if (!more.empty()) {
        QLabel* closing = plainLabel(qText(more), block);
        applyTextStyle(closing, TextStyle::caption);
        applyTone(closing, Tone::secondary);
        layout->addWidget(closing);
    }
    return block;
}

} // namespace

NotesView::NotesView(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    setVisible(false);
}

NotesView::NotesView(std::vector<ReportNote> notes, QWidget* parent) : NotesView(parent) {
    setNotes(std::move(notes));
}

void NotesView::setNotes(std::vector<ReportNote> notes) {
    // Skipped only when the notes are equal and widgets exist exactly when notes do; example:
    // equal notes with an empty layout but a non-empty notes_ still rebuild.
    if (notes == notes_ && (layout_->count() > 0) == !notes_.empty()) return;
    notes_ = std::move(notes);
    rebuild();
}

void NotesView::rebuild() {
    clearLayout(layout_);
    for (const NoteGroup& group : NoteGroup::groups(notes_)) layout_->addWidget(groupBlock(group));
    // A view not yet placed stays as it is: its parent's layout shows it when it is added.
    if (notes_.empty() || parentWidget()) setVisible(!notes_.empty());
}

} // namespace Corvalen
