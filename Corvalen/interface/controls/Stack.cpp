/*
 * Lays out rows top to bottom with a fixed gap, either all made at once in a box layout or, when
 * lazy, made on demand and placed by hand. In lazy mode tops_ holds each row's top plus the total
 * height: layOut rebuilds it, place sets a made row's geometry from it, and makeRowsIn fills the
 * null slots near a rectangle. Painting looks for unmade rows in view and queues makeRowsIn for
 * after the paint, so callers only need setRows or addRow.
 */
#include "interface/controls/Stack.h"

#include <QtCore/QMetaObject>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Corvalen {

Stack::Stack(bool lazy, int spacing, QWidget* parent) : QWidget(parent), lazy_(lazy), spacing_(spacing) {
    if (!lazy_) {
        eager_ = new QVBoxLayout(this);
        eager_->setContentsMargins(0, 0, 0, 0);
        eager_->setSpacing(spacing_);
        // The trailing stretch keeps the rows at the top; rows are inserted in front of it by
        // index.
        eager_->addStretch(1);
    }
    // A single zero entry lets sizeHint read tops_.back() before any rows exist, giving a height
    // of 0.
    tops_ = {0};
}

void Stack::setRows(int count, std::function<QWidget*(int)> make, std::function<int(int)> height) {
    // Old rows are deleted whether made or not, since deleting a null pointer does nothing; a
    // negative count gives an empty stack.
    for (QWidget* row : rows_) delete row;
    rows_.assign(static_cast<std::size_t>(std::max(count, 0)), nullptr);
    make_ = std::move(make);
    height_ = std::move(height);
    widest_ = 0;
    if (!lazy_) {
        for (int i = 0; i < count; ++i) {
            // Inserting at index i keeps every row above the stretch.
            rows_[i] = make_(i);
            eager_->insertWidget(i, rows_[i]);
        }
        return;
    }
    rowHeight_ = 0;
    // Without a height function, row 0 is made now, and layOut gives its height to every row not
    // yet made.
    if (count > 0 && !height_) {
        rows_[0] = make_(0);
        rows_[0]->setParent(this);
        rowHeight_ = rows_[0]->sizeHint().height();
        widest_ = rows_[0]->sizeHint().width();
    }
    layOut();
    if (rows_.size() > 0 && rows_[0]) {
        place(0);
        rows_[0]->show();
    }
    // Rows in view are made as soon as the stack is painted.
    update();
}

void Stack::addRow(QWidget* row) {
    rows_.push_back(row);
    if (!lazy_) {
        eager_->insertWidget(static_cast<int>(rows_.size()) - 1, row);
        return;
    }
    row->setParent(this);
    // The first row added to a lazy stack without a height function sets the height used for rows
    // not yet made.
    if (rows_.size() == 1 && !height_) rowHeight_ = row->sizeHint().height();
    widest_ = std::max(widest_, row->sizeHint().width());
    layOut();
    place(static_cast<int>(rows_.size()) - 1);
    row->show();
}

QWidget* Stack::row(int i) const {
    return i >= 0 && i < rowCount() ? rows_[static_cast<std::size_t>(i)] : nullptr;
}

int Stack::madeRowCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](QWidget* w) { return w != nullptr; }));
}

int Stack::top(int i) const {
    return tops_[static_cast<std::size_t>(i)];
}

void Stack::layOut() {
    // tops_[i] is where row i starts; the last entry is the stack's height.
    tops_.assign(rows_.size() + 1, 0);
    int y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        // A height function wins, then a made row's own hint, then row 0's height. Example: three
        // rows 20 high with spacing 4 give tops 0, 24, 48 and a total of 68.
        const int h = height_ ? height_(static_cast<int>(i)) : (rows_[i] ? rows_[i]->sizeHint().height() : rowHeight_);
        y += h + (i + 1 < rows_.size() ? spacing_ : 0);
    }
    tops_[rows_.size()] = y;
    // The minimum height makes an enclosing scroll area give the full length, so rows far below
    // can scroll into view.
    setMinimumHeight(y);
    updateGeometry();
}

void Stack::place(int i) {
    QWidget* row = rows_[static_cast<std::size_t>(i)];
    // The height is the distance to the next top less the gap, which the last row does not have;
    // the width follows the stack's current width.
    const int height = top(i + 1) - top(i) - (i + 1 < rowCount() ? spacing_ : 0);
    row->setGeometry(0, top(i), width(), height);
}

void Stack::makeRowsIn(const QRect& area) {
    if (!lazy_ || rows_.empty() || area.isEmpty()) return;
    // The margin is at least 200 pixels or one area height, above and below, so short scrolls find
    // rows already made.
    const int margin = std::max(area.height(), 200);
    const int from = area.top() - margin;
    const int to = area.bottom() + margin;
    // The first row that ends below `from`.
    auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, from);
    // upper_bound stops at the first top past from, and the row before it contains from. Example:
    // tops 0, 24, 48 and from 30 give index 2, so i is 1. The total at the end of tops_ is left
    // out of the search.
    int i = std::max(0, static_cast<int>(first - tops_.begin()) - 1);
    for (; i < rowCount() && top(i) <= to; ++i) {
        // Made rows are kept and skipped.
        if (rows_[static_cast<std::size_t>(i)]) continue;
        QWidget* row = make_(i);
        row->setParent(this);
        rows_[static_cast<std::size_t>(i)] = row;
        widest_ = std::max(widest_, row->sizeHint().width());
        place(i);
        row->show();
    }
}

QSize Stack::sizeHint() const {
    if (!lazy_) return QWidget::sizeHint();
    // The width is the widest row made so far, so it can grow as more rows are made.
    return {widest_, tops_.back()};
}

QSize Stack::minimumSizeHint() const {
    if (!lazy_) return QWidget::minimumSizeHint();
    return {0, tops_.back()};
}

bool Stack::event(QEvent* event) {
    // pending_ allows one queued call at a time, however many paints arrive before it runs.
    if (lazy_ && event->type() == QEvent::Paint && !pending_) {
        const QRect area = static_cast<QPaintEvent*>(event)->rect();
        auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, area.top());
        const int from = std::max(0, static_cast<int>(first - tops_.begin()) - 1);
        bool missing = false;
        // The scan stops at the first row in the painted band that has not been made.
        for (int i = from; i < rowCount() && top(i) <= area.bottom() && !missing; ++i)
            missing = rows_[static_cast<std::size_t>(i)] == nullptr;
        if (missing) {
            // Widgets are not made while painting; right after it.
            pending_ = true;
            // Queued with this as the context object, the call runs after painting and is dropped
            // if the stack is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending_ = false;
                    // The whole visible region is filled, not just the rectangle that was painted.
                    makeRowsIn(visibleRegion().boundingRect());
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::event(event);
}

void Stack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!lazy_) return;
    // Lazy rows are in no layout, so each made row is placed again to take the new width.
    for (int i = 0; i < rowCount(); ++i)
        if (rows_[static_cast<std::size_t>(i)]) place(i);
}

} // namespace Corvalen
