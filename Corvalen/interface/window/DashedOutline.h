#pragma once
// A container outlined by a dashed rounded rectangle drawn inside its edge: the drop zones.
#include <QtWidgets/QWidget>

namespace Corvalen {

class DashedOutline final : public QWidget {
    Q_OBJECT

public:
    // `dash` is the length of each drawn and each left-out piece, in points.
    DashedOutline(qreal radius, qreal lineWidth, qreal dash, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    qreal lineWidth_;
    qreal dash_;
};

} // namespace Corvalen
