/*
 * A list view with extended selection plus one real tool button, a child of the viewport, kept
 * over the painted remove symbol of the current row. placeRemoveButton re-places, renames or hides
 * that button after each change that can move or replace the current row: reset, currentChanged,
 * updateGeometries and scrolling. Delete or Backspace on the list and a click on the button both
 * emit removeRows; the owner removes the files and then calls takeRowAfterRemoval so the keyboard
 * goes on from the row that took their place.
 */
#include "interface/window/FileRowsView.h"

#include "interface/Icons.h"
#include "interface/Style.h"
#include "interface/window/FileListModel.h"
#include "interface/window/FileRowDelegate.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace Corvalen {

namespace {

// Room around the 16-point symbol for the button's focus frame.
constexpr int removeButtonSide = 22;

// The keypad modifier is ignored so the keypad's Delete counts; any other modifier, such as
// Shift+Delete, leaves the key to the list's usual handling.
bool isRemoveKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

FileRowsView::FileRowsView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // As a viewport child the button shares visualRect's coordinates and is clipped and moved with
    // the rows.
    remove_ = new QToolButton(viewport());
    remove_->setAutoRaise(true);
    // Reached by Tab only, so clicking it does not pull focus away from the list.
    remove_->setFocusPolicy(Qt::TabFocus);
    remove_->setFixedSize(removeButtonSide, removeButtonSide);
    remove_->setIconSize(QSize(16, 16));
    setSymbol(remove_, QStringLiteral("xmark.circle.fill"), toneColor(Tone::secondary));
    remove_->hide();
    remove_->installEventFilter(this);
    connect(remove_, &QToolButton::clicked, this, [this] {
        // The button removes only the current row, whatever else is selected.
        if (currentIndex().isValid()) Q_EMIT removeRows({currentIndex().row()});
    });
}

void FileRowsView::takeRowAfterRemoval(int row) {
    const int count = model() ? model()->rowCount() : 0;
    if (count == 0) return;
    // The row index is clamped to what is left: removing rows 3 and 4 of 5 leaves 3 rows, so row 3
    // becomes the last row, 2. With no rows left nothing is selected.
    const QModelIndex index = model()->index(std::clamp(row, 0, count - 1), 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void FileRowsView::reset() {
    QListView::reset();
    // A reset drops the current index, so the button is placed again or hidden.
    placeRemoveButton();
}

void FileRowsView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Coming in by the keyboard with nothing selected, the row the list marks is the one Delete
    // takes, as it looks.
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Only when nothing is selected, so an existing selection is never replaced.
    if (byKeyboard && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void FileRowsView::keyPressEvent(QKeyEvent* event) {
    if (!isRemoveKey(*event)) {
        QListView::keyPressEvent(event);
        return;
    }
    QList<int> rows;
    // selectedRows gives one index per selected row; sorting makes the signal's rows ascending.
    // With no selection nothing is emitted, but the key is still accepted so it goes no further.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    if (!rows.isEmpty()) Q_EMIT removeRows(rows);
    event->accept();
}

void FileRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    placeRemoveButton();
}

void FileRowsView::updateGeometries() {
    QListView::updateGeometries();
    placeRemoveButton();
}

void FileRowsView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeRemoveButton();
}

bool FileRowsView::eventFilter(QObject* watched, QEvent* event) {
    // Tab may come to the button of a row scrolled out of sight.
    if (watched == remove_ && event->type() == QEvent::FocusIn && currentIndex().isValid()) scrollTo(currentIndex());
    return QListView::eventFilter(watched, event);
}

void FileRowsView::placeRemoveButton() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // The focus stays where it is until a row takes the place of the one that went.
        if (!remove_->hasFocus()) remove_->hide();
        return;
    }
    const QString name = current.data(Qt::DisplayRole).toString();
    // Its object name and accessible name follow the current row.
    remove_->setObjectName(current.data(FileListModel::removeIdentifierRole).toString());
    remove_->setAccessibleName(QStringLiteral("Remove ") + name);
    QRect area(0, 0, removeButtonSide, removeButtonSide);
    // The 22-pixel button is centred on the 16-pixel painted square, leaving 3 pixels round it for
    // the focus frame.
    area.moveCenter(FileRowDelegate::removeButtonRect(visualRect(current)).center());
    remove_->setGeometry(area);
    remove_->show();
    // Raised above the viewport's other children so it stays on top of the rows.
    remove_->raise();
}

} // namespace Corvalen
