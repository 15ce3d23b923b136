/*
 * Lays out items from left to right, mirrored for right-to-left, and starts a further line when
 * the next item's preferred width would pass the available width. Both setGeometry and
 * heightForWidth go through arrange, which either places the items or only measures them, so the
 * height answered for a width matches the placement at that width. Empty items take neither space
 * nor spacing.
 */
#include "interface/controls/FlowRow.h"

#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace Corvalen {

FlowRow::FlowRow(int spacing, int lineSpacing) : spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow() {
    // Items still held are owned here; takeAt removes an item before handing it back, so it is not
    // deleted twice.
    for (QLayoutItem* item : items_) delete item;
}

void FlowRow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int FlowRow::count() const { return int(items_.size()); }

QLayoutItem* FlowRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

Qt::Orientations FlowRow::expandingDirections() const { return {}; }

bool FlowRow::hasHeightForWidth() const { return true; }

// This is a measuring pass with place false, so no item moves and the rect's zero height plays no
// part.
int FlowRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowRow::minimumSize() const {
    // The widest item alone on its line.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size.grownBy(margins);
}

QSize FlowRow::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += (width > 0 ? spacing_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return QSize(width, height).grownBy(contentsMargins());
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int top = area.top();
    std::size_t first = 0; // the first item of the line being filled
    // Every line takes at least one item or runs out of items, so first always advances and the
    // loop ends.
    while (first < items_.size()) {
        // Fill a line: at least one item, then as many as fit.
        std::size_t end = first;
        int width = 0;
        int height = 0;
        for (; end < items_.size(); ++end) {
            const QLayoutItem* item = items_[end];
            if (item->isEmpty()) continue;
            const int needed = (width > 0 ? spacing_ : 0) + item->sizeHint().width();
            // The first visible item is always taken. With an area 100 wide, spacing 6 and items
            // 50, 40 and 30: 50, then 46 more makes 96, then 36 more would pass 100, so the 30
            // starts the next line.
            if (width > 0 && width + needed > area.width()) break;
            width += needed;
            height = std::max(height, item->sizeHint().height());
        }
        if (place) {
            int x = area.left();
            for (std::size_t i = first; i < end; ++i) {
                QLayoutItem* item = items_[i];
                if (item->isEmpty()) continue;
                // An item wider than the area is narrowed to it, and each item is centred
                // vertically in its line.
                const QSize size = item->sizeHint().boundedTo(QSize(area.width(), height));
                const QRect cell(QPoint(x, top + (height - size.height()) / 2), size);
                // In right-to-left layouts the cell is mirrored within the area, so the first item
                // lands at the right edge.
                item->setGeometry(QStyle::visualRect(direction, area, cell));
                x += size.width() + spacing_;
            }
        }
        if (height > 0) top += height + lineSpacing_;
        first = end;
    }
    const int used = top > area.top() ? top - lineSpacing_ - area.top() : 0;
    return used + contentsMargins().top() + contentsMargins().bottom();
}

} // namespace Corvalen
