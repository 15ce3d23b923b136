#pragma once
// A leading-aligned vertical stack of rows with a fixed gap. Eager: every row is made at once and
// laid out by a box layout. Lazy: rows are made only as they come near the visible area (inside a
// scroll area, or the window), so a list of thousands of rows stays quick to show and to scroll;
// a made row is kept. Rows in both modes sit at the same places.
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace Corvalen {

class Stack : public QWidget {
public:
    Stack(bool lazy, int spacing, QWidget* parent = nullptr);

    bool isLazy() const { return lazy_; }
    int spacing() const { return spacing_; }

    // Replaces the rows: `make(i)` builds row i (the stack owns it). Lazy stacks make row 0 at
    // once to learn the height of rows that `height` does not give; without `height` every row
    // is as high as row 0.
    void setRows(int count, std::function<QWidget*(int)> make, std::function<int(int)> height = {});
    // Adds one made row at the end (eager stacks only; a lazy stack takes it as made).
    void addRow(QWidget* row);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // Row i when it has been made, else null.
    QWidget* row(int i) const;
    int madeRowCount() const;
    // Makes the rows that intersect the given rectangle (in the stack's coordinates) and a
    // screenful around it; a lazy stack does this by itself as it is painted.
    void makeRowsIn(const QRect& area);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int top(int i) const;
    void place(int i);
    void layOut();

    bool lazy_;
    int spacing_;
    QVBoxLayout* eager_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<int> tops_; // lazy: the top of each row, and the total height at the end
    std::function<QWidget*(int)> make_;
    std::function<int(int)> height_;
    int rowHeight_ = 0;
    int widest_ = 0;
    bool pending_ = false;
};

} // namespace Corvalen
