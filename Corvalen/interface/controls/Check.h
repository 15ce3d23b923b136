#pragma once
// A labelled toggle of one Boolean setting: identifier "opt." + id, accessible name the title.
// It shows the bound value and writes it only when the user switches it.
#include "interface/controls/Bound.h"

#include <QtWidgets/QCheckBox>

namespace Corvalen {

class Check : public QCheckBox {
public:
    Check(const QString& title, Bound<bool> value, const QString& id, QWidget* parent = nullptr);
    // Shows the bound value again.
    void refresh();

private:
    Bound<bool> value_;
};

} // namespace Corvalen
