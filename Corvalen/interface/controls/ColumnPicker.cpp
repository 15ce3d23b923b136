/*
 * A panel for choosing columns: a summary line and a "None" button, and below them either a hint
 * (when there are no columns) or a scrolling list with one check box per header column. `refresh`
 * reads both the feed and the selection. It rebuilds the rows only when the column list itself has
 * changed, and otherwise just updates the summary and the ticks. Clicks write a new set through
 * the binding; when the binding has no observer, the picker refreshes itself.
 */
#include "interface/controls/ColumnPicker.h"

#include "interface/Binding.h"
#include "interface/PlainText.h"
#include "interface/controls/ColumnLetters.h"
#include "interface/controls/ElidedCheckBox.h"
#include "interface/controls/Hint.h"
#include "interface/controls/ListParts.h"
#include "interface/controls/Stack.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

ColumnPicker::ColumnPicker(Feed<std::vector<ColumnInfo>> columns, Bound<std::set<std::int64_t>> selection,
                           const QString& id, int maxHeight, QWidget* parent)
    : QWidget(parent), columnsFeed_(std::move(columns)), selection_(std::move(selection)), id_(id),
      maxHeight_(maxHeight) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    const QString stem = QStringLiteral("opt.") + id;
    summary_ = secondaryLabel(stem + QStringLiteral(".summary"), this);
    none_ = listButton(QCoreApplication::translate("ColumnPicker", "None"), stem + QStringLiteral(".none"), this);
    header->addWidget(summary_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(none_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    hint_ = new Hint(emptyHint, this);
    column->addWidget(hint_);
    list_ = cappedList(stem + QStringLiteral(".list"), this);
    column->addWidget(list_);

    connect(none_, &QPushButton::clicked, this, [this] {
        selection_.set({});
        if (!selection_.observe) refresh();
    });

    if (columnsFeed_.observe) columnsFeed_.observe(this, [this] { refresh(); });
    if (selection_.observe) selection_.observe(this, [this] { refresh(); });
    refresh();
}

void ColumnPicker::refresh() {
    auto columns = columnsFeed_.get();
    // `shownSelection_` is stored before any rebuild, so rows made by `makeRow` start with the
    // right tick.
    shownSelection_ = selection_.get();
    // A rebuild happens only on the first call or when the column list changes, so a change of
    // selection alone keeps the existing rows.
    if (!built_ || columns != columns_) {
        columns_ = std::move(columns);
        rebuild();
    }
    summary_->setText(shownSelection_.empty()
                          ? QStringLiteral("None chosen")
                          : qText(columnSummary({shownSelection_.begin(), shownSelection_.end()})));
    // A lazy stack may not have built every row yet. A null row is skipped here and gets its tick
    // from `shownSelection_` when `makeRow` builds it.
    for (int i = 0; i < stack_->rowCount(); ++i)
        if (auto* row = static_cast<QCheckBox*>(stack_->row(i)))
            showChecked(row, shownSelection_.count(columns_[i].index) != 0);
}

void ColumnPicker::rebuild() {
    built_ = true;
    hint_->setVisible(columns_.empty());
    list_->setVisible(!columns_.empty());
    // Because `lazyFrom` is 151, a list of 151 or more columns gets a lazy stack, while one of 150
    // columns does not.
    stack_ = new Stack(static_cast<int>(columns_.size()) >= lazyFrom, 2);
    stack_->setRows(static_cast<int>(columns_.size()), [this](int i) { return makeRow(i); });
    fitList(list_, stack_, maxHeight_);
}

QWidget* ColumnPicker::makeRow(int i) {
    const ColumnInfo& info = columns_[i];
    const QString label = qText(info.label());
    auto* toggle = new ElidedCheckBox(label);
    toggle->setObjectName(QStringLiteral("opt.") + id_ + QLatin1Char('.') + qText(info.letters()));
    toggle->setAccessibleName(QStringLiteral("Column ") + label);
    const std::int64_t index = info.index;
    connect(toggle, &QCheckBox::clicked, this, [this, index](bool on) {
        // The edit starts from the binding's current value, not from `shownSelection_`, so a
        // change made elsewhere is kept.
        auto selection = selection_.get();
        if (on)
            selection.insert(index);
        else
            selection.erase(index);
        selection_.set(std::move(selection));
        if (!selection_.observe) refresh();
    });
    showChecked(toggle, shownSelection_.count(index) != 0);
    return toggle;
}

} // namespace Corvalen
