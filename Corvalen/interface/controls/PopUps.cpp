/*
 * Each picker keeps the list it last showed in shown_ and rebuilds its combo box only when the fed
 * list differs or has never been built; it then selects the entry that matches the bound value.
 * Refresh runs at construction, on a change of the feed or of the selection through observe, and
 * after a user choice when the selection has no observer. Only activated, the user's own signal,
 * writes the selection.
 */
#include "interface/controls/PopUps.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace Corvalen {

namespace {

// The visible label and the picker, in one row.
QComboBox* pickerRow(QWidget* owner, const QString& label, const QString& id) {
    // The layout is installed on owner, so the owner holds only this row.
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* title = plainLabel(label, owner);
    auto* picker = new QComboBox(owner);
    picker->setObjectName(QStringLiteral("opt.") + id);
    picker->setAccessibleName(label);
    // Long names are elided instead of widening the panel.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The picker is sized for 16 characters, whatever the length of its entries.
    picker->setMinimumContentsLength(16);
    title->setBuddy(picker);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addWidget(picker, 1, Qt::AlignVCenter);
    return picker;
}

} // namespace

ColumnPopUp::ColumnPopUp(Feed<std::vector<ColumnInfo>> columns, Bound<std::int64_t> selection, const QString& id,
                         QWidget* parent)
    : QWidget(parent), columnsFeed_(std::move(columns)), selection_(std::move(selection)) {
    picker_ = pickerRow(this, QCoreApplication::translate("ColumnPopUp", "Column"), id);
    connect(picker_, &QComboBox::activated, this, [this](int i) {
        if (i < 0) return;
        // Each entry's data is a column index, and the placeholder carries 0, so choosing it
        // writes 0.
        selection_.set(picker_->itemData(i).toLongLong());
        if (!selection_.observe) refresh();
    });
    if (columnsFeed_.observe) columnsFeed_.observe(this, [this] { refresh(); });
    if (selection_.observe) selection_.observe(this, [this] { refresh(); });
    refresh();
}

void ColumnPopUp::refresh() {
    auto columns = columnsFeed_.get();
    // The box's signals stay blocked while it is rebuilt and reselected.
    const QSignalBlocker block(picker_);
    // built_ forces the first build even when the feed gives an empty list, which equals the empty
    // shown_.
    if (!built_ || columns != shown_) {
        built_ = true;
        shown_ = std::move(columns);
        picker_->clear();
        picker_->addItem(QCoreApplication::translate("ColumnPopUp", "Choose a column"), qlonglong(0));
        for (const auto& column : shown_) picker_->addItem(qText(column.label()), qlonglong(column.index));
    }
    // findData gives -1 when no entry carries the value, which leaves the picker showing nothing.
    const int index = picker_->findData(qlonglong(selection_.get()));
    if (picker_->currentIndex() != index) picker_->setCurrentIndex(index);
}

SheetPopUp::SheetPopUp(Feed<std::vector<std::string>> names, Bound<std::optional<std::string>> selection,
                       const QString& firstLabel, const QString& id, QWidget* parent)
    : QWidget(parent), namesFeed_(std::move(names)), selection_(std::move(selection)), firstLabel_(firstLabel) {
    picker_ = pickerRow(this, QCoreApplication::translate("SheetPopUp", "Sheet"), id);
    connect(picker_, &QComboBox::activated, this, [this](int i) {
        // The entry's position, not its text, names the sheet: the text of a name that is not
        // valid UTF-8 is not the name.
        if (i < 0 || i > static_cast<int>(shown_.size())) return;
        // Entry 0 is firstLabel, so entry i names shown_[i - 1]; with sheets a and b, entry 2
        // writes "b".
        selection_.set(i == 0 ? std::nullopt : std::optional<std::string>(shown_[i - 1]));
        if (!selection_.observe) refresh();
    });
    if (namesFeed_.observe) namesFeed_.observe(this, [this] { refresh(); });
    if (selection_.observe) selection_.observe(this, [this] { refresh(); });
    refresh();
}

void SheetPopUp::refresh() {
    auto names = namesFeed_.get();
    const QSignalBlocker block(picker_);
    if (!built_ || names != shown_) {
        built_ = true;
        shown_ = std::move(names);
        picker_->clear();
        picker_->addItem(firstLabel_);
        for (const auto& name : shown_) picker_->addItem(qText(name));
    }
    const auto selection = selection_.get();
    int index = 0;
    if (selection) {
        const auto found = std::find(shown_.begin(), shown_.end(), *selection);
        // The index is offset by one for the first entry: "b" among a and b gives 2, a name not in
        // the list gives -1, and no selection gives 0.
        index = found == shown_.end() ? -1 : static_cast<int>(found - shown_.begin()) + 1;
    }
    if (picker_->currentIndex() != index) picker_->setCurrentIndex(index);
}

} // namespace Corvalen
