#pragma once
// A row of controls that goes on in a further line when the width runs out, so a row of options
// never makes its panel wider than the window, whatever the desktop's font.
#include <QtWidgets/QLayout>

#include <vector>

namespace Corvalen {

class FlowRow final : public QLayout {
    Q_OBJECT

public:
    // `spacing` between items of a line, `lineSpacing` between lines.
    FlowRow(int spacing, int lineSpacing);
    ~FlowRow() override;
    FlowRow(const FlowRow&) = delete;
    FlowRow& operator=(const FlowRow&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (placing them when `place`); answers the height taken.
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

} // namespace Corvalen
