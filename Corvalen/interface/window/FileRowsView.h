#pragma once
// The file list's view, kept by the keyboard as in a file manager: rows are selected with the
// arrows, Shift and Ctrl, and Delete or Backspace removes the selected files. The current row's
// remove button is a real button over the painted one, so Tab goes from the list to it and it
// answers Space, Return and assistive technology; the next Tab leaves the list.
#include <QtWidgets/QListView>

class QToolButton;

namespace Corvalen {

class FileRowsView final : public QListView {
    Q_OBJECT

public:
    explicit FileRowsView(QWidget* parent = nullptr);

    // The current row's remove button; hidden while no row is current.
    QToolButton* removeButton() const { return remove_; }
    // Makes the row now at `row` (or the last) current and selected: where the keyboard goes on
    // once the rows it was on are gone.
    void takeRowAfterRemoval(int row);

Q_SIGNALS:
    // Rows to remove, ascending: the selected ones (Delete, Backspace) or one row (its button).
    void removeRows(const QList<int>& rows);

public Q_SLOTS:
    void reset() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeRemoveButton();

    QToolButton* remove_ = nullptr;
};

} // namespace Corvalen
