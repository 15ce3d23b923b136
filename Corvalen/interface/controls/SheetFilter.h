#pragma once
// Switches individual sheets of the input workbooks off and on. The bound set holds the keys of
// the sheets switched off: file name, U+0001 and sheet name when sheets are chosen per file,
// else the sheet name alone. A count line ("3 of 4 sheets included"), "All" and "None", and a
// scrolling list at most `maxHeight` high with one check box per sheet (laid out lazily from 51
// sheets). Identifiers are fixed: "opt.sheets.count|all|none|list" and "opt.sheet." + the key
// with a dot in place of U+0001.
#include "interface/controls/Bound.h"

#include <QtWidgets/QWidget>

#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace Corvalen {

class Stack;

// One file's sheets as the filter lists them (the model's `SheetGroup` also carries the file's URL).
struct FilterGroup {
    std::string file;
    std::vector<std::string> sheets;
    friend bool operator==(const FilterGroup&, const FilterGroup&) = default;
};

// The key of a sheet, and the key list of the groups (repeats kept).
std::string sheetKey(const std::string& file, const std::string& sheet, bool perFile);
std::vector<std::string> sheetKeys(const std::vector<FilterGroup>& groups, bool perFile);
// "N of M sheets included": keys not excluded (each repeat counted) of all keys.
QString sheetCountText(const std::vector<std::string>& keys, const std::set<std::string>& excluded);

class SheetFilter : public QWidget {
    Q_OBJECT

public:
    static constexpr int lazyFrom = 51;

    SheetFilter(Feed<std::vector<FilterGroup>> groups, Bound<std::set<std::string>> excluded, bool perFile,
                int maxHeight, QWidget* parent = nullptr);
    void refresh();

    QLabel* countLabel() const { return count_; }
    QScrollArea* list() const { return list_; }
    Stack* stack() const { return stack_; }

private:
    struct Row {
        int group;
        int sheet; // -1: the file's heading
    };
    void rebuild();
    QWidget* makeRow(int i);
    void renderRow(int i, QWidget* row);

    Feed<std::vector<FilterGroup>> groupsFeed_;
    Bound<std::set<std::string>> excluded_;
    bool perFile_;
    int maxHeight_;
    QLabel* count_;
    QPushButton* all_;
    QPushButton* none_;
    QScrollArea* list_;
    Stack* stack_ = nullptr;
    std::vector<FilterGroup> groups_;
    std::vector<std::string> keys_;
    std::vector<Row> rows_;
    std::set<std::string> shownExcluded_;
    bool built_ = false;
};

} // namespace Corvalen
