#pragma once
// Ticks any number of header columns. A summary line ("None chosen" or "A-C, F"; "opt." + id +
// ".summary"), a "None" button ("opt." + id + ".none") and a scrolling list at most `maxHeight`
// high ("opt." + id + ".list") with one check box per column ("opt." + id + "." + letters),
// laid out lazily from 151 columns; with no columns a hint stands in place of the list.
#include "interface/controls/Bound.h"
#include "tools/copying/HeaderColumns.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <set>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Corvalen {

class Hint;
class Stack;

class ColumnPicker : public QWidget {
public:
    static constexpr int lazyFrom = 151;
    static inline const QString emptyHint = QStringLiteral("Add a workbook to pick columns from its header row.");

    ColumnPicker(Feed<std::vector<ColumnInfo>> columns, Bound<std::set<std::int64_t>> selection, const QString& id,
                 int maxHeight, QWidget* parent = nullptr);
    void refresh();

    QLabel* summaryLabel() const { return summary_; }
    QScrollArea* list() const { return list_; }
    Hint* hint() const { return hint_; }
    Stack* stack() const { return stack_; }

private:
    void rebuild();
    QWidget* makeRow(int i);

    Feed<std::vector<ColumnInfo>> columnsFeed_;
    Bound<std::set<std::int64_t>> selection_;
    QString id_;
    int maxHeight_;
    QLabel* summary_;
    QPushButton* none_;
    QScrollArea* list_;
    Hint* hint_;
    Stack* stack_ = nullptr;
    std::vector<ColumnInfo> columns_;
    std::set<std::int64_t> shownSelection_;
    bool built_ = false;
};

} // namespace Corvalen
