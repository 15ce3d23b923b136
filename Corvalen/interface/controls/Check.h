#pragma once
// A labelled toggle of one Boolean setting: identifier "opt." + id, accessible name the title.
// It shows the bound value and writes it only when the user switches it. A title longer than the
// width goes on in further lines instead of widening the panel.
#include "interface/controls/Bound.h"

#include <QtWidgets/QCheckBox>

namespace Corvalen {

class Check : public QCheckBox {
    Q_OBJECT

public:
    Check(const QString& title, Bound<bool> value, const QString& id, QWidget* parent = nullptr);
    // Shows the bound value again.
    void refresh();

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    // Where the title goes in a box of that width: beside the indicator, as the style places it.
    QRect titleArea(int width) const;
    int titleFlags() const;
    // The title's first line starts where a one-line check box centres it.
    int titleTop() const;

    Bound<bool> value_;
};

} // namespace Corvalen
