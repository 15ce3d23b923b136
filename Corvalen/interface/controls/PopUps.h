#pragma once
// Pop-up pickers of one header column and of one sheet name. Each is the visible label ("Column",
// "Sheet") and a combo box ("opt." + id, accessible name "Column" or "Sheet") whose first entry
// stands for no choice: "Choose a column" for 0, `firstLabel` for none. Choosing an entry writes
// its value; a bound value that matches no entry shows an empty picker.
#include "interface/controls/Bound.h"
#include "tools/copying/HeaderColumns.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace Corvalen {

class ColumnPopUp : public QWidget {
public:
    ColumnPopUp(Feed<std::vector<ColumnInfo>> columns, Bound<std::int64_t> selection, const QString& id,
                QWidget* parent = nullptr);
    void refresh();
    QComboBox* picker() const { return picker_; }

private:
    Feed<std::vector<ColumnInfo>> columnsFeed_;
    Bound<std::int64_t> selection_;
    QComboBox* picker_;
    std::vector<ColumnInfo> shown_;
    bool built_ = false;
};

class SheetPopUp : public QWidget {
public:
    SheetPopUp(Feed<std::vector<std::string>> names, Bound<std::optional<std::string>> selection,
               const QString& firstLabel, const QString& id, QWidget* parent = nullptr);
    void refresh();
    QComboBox* picker() const { return picker_; }

private:
    Feed<std::vector<std::string>> namesFeed_;
    Bound<std::optional<std::string>> selection_;
    QString firstLabel_;
    QComboBox* picker_;
    std::vector<std::string> shown_;
    bool built_ = false;
};

} // namespace Corvalen
