#pragma once
// The sidebar column: Home, a divider, the six tools and the count of ready files. It draws the
// model's selection and writes it; it has no selection of its own. Its keyboard focus follows the
// selection: a new selection takes the focus along when a row has it, and the focus coming into
// the column from elsewhere (Tab, or a control of the screen going away) lands on the selected row.
#include "model/Tool.h"

#include "interface/window/LaterRefresh.h"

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
    ~Sidebar() override;

    // The text of the count line: "1 file ready", "12 files ready".
    static QString readyCountText(long long ready);

private:
    void refresh();
    QPushButton* addRow(std::optional<Tool> tool);
    QPushButton* rowOf(const QWidget* widget) const;
    QPushButton* selectedRow() const;
    void focusMoved(QWidget* from, QWidget* to);

    AppModel& model_;
    std::vector<std::pair<std::optional<Tool>, QPushButton*>> rows_;
    QLabel* count_ = nullptr;
    std::optional<Tool> drawnSelection_;
    LaterRefresh later_{this, [this] { refresh(); }};
};

} // namespace Corvalen
