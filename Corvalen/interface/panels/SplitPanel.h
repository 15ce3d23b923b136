#pragma once
// The options of Split: the mode and, for the row-based modes, the sheet, the column or the rows
// per file, the header rows and the most files to create.
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

namespace Corvalen::Panels {

class RadioGroup;

class SplitPanel final : public QWidget {
    Q_OBJECT

public:
    explicit SplitPanel(AppModel& model, QWidget* parent = nullptr);

private:
    void render();

    AppModel& model_;
    RadioGroup* mode_;
    QWidget* perSheetHint_;
    QWidget* sheet_;
    QWidget* column_;
    QWidget* rows_;
    QWidget* headerRows_;
    QWidget* maxGroups_;
    QWidget* valueHint_;
    QWidget* closingHint_;
};

} // namespace Corvalen::Panels
