/*
 * Small Qt controls for the option panels, plus helpers that build dividers, headings and row
 * containers. RadioGroup wraps a QButtonGroup, Picker a labelled QComboBox, TextField a QLineEdit,
 * and MessageLine a label with an optional tinted icon. Each control passes on a signal only from
 * a user-driven Qt signal (idClicked, activated, textEdited). Its show and set methods either
 * block signals or skip the update when nothing differs, so a panel that renders from its model
 * does not feed its own updates back. section and indented return the container and hand its
 * layout back through the reference argument, and the caller adds rows to that layout.
 */
#include "interface/panels/PanelControls.h"

#include "interface/Binding.h"
#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/controls/Indent.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QSignalBlocker>

namespace Corvalen::Panels {

RadioGroup::RadioGroup(const QString& id, const QString& label, bool labelVisible, const QString& accessibleLabel,
                       const QStringList& choices, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    setObjectName(id);
    setAccessibleName(accessibleLabel);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    if (labelVisible) rows->addWidget(plainLabel(label, this));
    // Each button's id is its position in choices, so the third choice has id 2; that id is the
    // index chosen reports and showChoice expects.
    for (int i = 0; i < choices.size(); ++i) {
        auto* button = new QRadioButton(mnemonicFree(choices[i]), this);
        // The accessible name keeps the choice text as given, while the visible text goes through
        // mnemonicFree.
        button->setAccessibleName(choices[i]);
        group_->addButton(button, i);
        rows->addWidget(button);
    }
    // idClicked comes from clicks, not from setChecked, so showChoice never makes the group emit
    // chosen.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) { Q_EMIT chosen(index); });
}

void RadioGroup::showChoice(int index) {
    // Nothing is touched when the requested index is already the checked one.
    if (group_->checkedId() == index) return;
    const QSignalBlocker blocker(group_);
    // An index with no button, such as -1 or one past the last choice, makes button() return null
    // and falls through to clearing the check.
    if (auto* button = group_->button(index)) {
        button->setChecked(true);
    } else if (auto* checked = group_->checkedButton()) {
        // An exclusive group will not uncheck its only checked button, so exclusivity is lifted
        // just long enough to leave no choice checked.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

Picker::Picker(const QString& id, const QString& label, const QString& accessibleLabel, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = plainLabel(label, this);
    // The buddy hands keyboard focus from the label's mnemonic to the pop-up.
    title->setBuddy(combo_);
    row->addWidget(title);
    // Stretch 1 lets the pop-up take the width the label leaves.
    row->addWidget(combo_, 1);
    combo_->setObjectName(id);
    combo_->setAccessibleName(accessibleLabel);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for a user's choice, even when it repeats the current entry, and not
    // for setCurrentIndex.
    connect(combo_, &QComboBox::activated, this, [this](int index) { Q_EMIT chosen(index); });
}

// Reads the current items back; an identical list returns early and keeps the current selection,
// while any difference rebuilds the list and leaves no entry selected.
void Picker::setEntries(const QStringList& entries) {
    QStringList shown;
    for (int i = 0; i < combo_->count(); ++i)
        shown << combo_->itemText(i);
    if (shown == entries) return;
    // Blocking keeps currentIndexChanged from firing during clear and addItems, which would
    // otherwise move the index to the first new item.
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    combo_->addItems(entries);
    combo_->setCurrentIndex(-1);
}

void Picker::showIndex(int index) { showCurrentIndex(combo_, index); }

TextField::TextField(const QString& id, const QString& placeholder, const QString& accessibleLabel, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit_);
    edit_->setObjectName(id);
    edit_->setPlaceholderText(placeholder);
    edit_->setAccessibleName(accessibleLabel);
    edit_->setClearButtonEnabled(false);
    // textEdited fires only for user edits, not for programmatic setText, so showText does not
    // report back through edited.
    connect(edit_, &QLineEdit::textEdited, this, &TextField::edited);
}

void TextField::showText(const QString& text) { Corvalen::showText(edit_, text); }

void TextField::setPlaceholder(const QString& placeholder) {
    if (edit_->placeholderText() != placeholder) edit_->setPlaceholderText(placeholder);
}

MessageLine::MessageLine(const QString& id, const QString& text, Tone tone, const QString& symbol, QWidget* parent)
    : QWidget(parent), label_(plainLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The icon and the symbol property exist only for a non-empty symbol; with none the label
    // fills the row alone.
    if (!symbol.isEmpty()) {
        auto* icon = new QLabel(this);
        setSymbol(icon, symbol, 14, toneColor(tone));
        // The icon has no accessible name of its own; the message is read from label_.
        icon->setAccessibleName(QString());
        // Top alignment keeps the icon beside the first line when the label wraps onto several.
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
    }
    row->addWidget(label_, 1);
    label_->setObjectName(id);
    label_->setWordWrap(true);
    // The symbol name is stored on the label as a dynamic property, so it can be read from the
    // label itself.
    if (!symbol.isEmpty()) label_->setProperty("symbol", symbol);
    applyTextStyle(label_, TextStyle::callout);
    applyTone(label_, tone);
}

void MessageLine::setText(const QString& text) {
    if (label_->text() != text) label_->setText(text);
}

QString MessageLine::text() const { return label_->text(); }

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    QFont font = textFont(TextStyle::subheadline);
    font.setBold(true);
    label->setFont(font);
    markHeading(label);
    return label;
}

// Replaces whatever rows pointed to with the new box's layout; callers add their rows there and
// show or hide the returned box.
QWidget* section(QBoxLayout*& rows, QWidget* parent) {
    auto* box = new QWidget(parent);
    rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    return box;
}

QWidget* indented(QBoxLayout*& rows, QWidget* parent, int spacing) {
    auto* box = new Indent(parent);
    // Reuses the layout Indent creates, cast to QBoxLayout, and changes only its spacing.
    rows = qobject_cast<QBoxLayout*>(box->layout());
    rows->setSpacing(spacing);
    return box;
}

} // namespace Corvalen::Panels
