#pragma once
// The help of one tool as a sheet over the main window: its title, a scrolling column with the
// introduction, the sections, "Good to know" and the general notes, and a bottom row with the
// link to the online help and Done.
#include "model/Tool.h"

#include <QtWidgets/QDialog>

namespace Corvalen {

class HelpSheet final : public QDialog {
    Q_OBJECT

public:
    HelpSheet(Tool tool, QWidget* parent = nullptr);
    Tool tool() const { return tool_; }

private:
    Tool tool_;
};

} // namespace Corvalen
