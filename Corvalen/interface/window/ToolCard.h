#pragma once
// One tool's card on the home screen: its icon, title and sentence on a rounded, outlined
// background; pressing it selects the tool.
#include "model/Tool.h"

#include <QtWidgets/QAbstractButton>

namespace Corvalen {

class ToolCard final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToolCard(Tool tool, QWidget* parent = nullptr);
    Tool tool() const { return tool_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tool tool_;
};

} // namespace Corvalen
