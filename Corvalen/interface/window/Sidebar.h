#pragma once
// The sidebar column: Home, a divider, the six tools and the count of ready files. It draws the
// model's selection and writes it; it has no selection of its own.
#include "model/Tool.h"

#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace Corvalen {

class AppModel;

class Sidebar final : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(AppModel& model, QWidget* parent = nullptr);

    // The text of the count line: "1 file ready", "12 files ready".
    static QString readyCountText(long long ready);

private:
    void refresh();
    QPushButton* addRow(std::optional<Tool> tool);

    AppModel& model_;
    std::vector<std::pair<std::optional<Tool>, QPushButton*>> rows_;
    QLabel* count_ = nullptr;
};

} // namespace Corvalen
