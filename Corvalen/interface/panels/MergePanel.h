#pragma once
// The options of Merge: the mode, the options of the mode and the sheets to take.
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

class QCheckBox;

namespace Corvalen::Panels {

class RadioGroup;
class TextField;

class MergePanel final : public QWidget {
    Q_OBJECT

public:
    explicit MergePanel(AppModel& model, QWidget* parent = nullptr);

private:
    void render();

    AppModel& model_;
    RadioGroup* mode_;
    RadioGroup* naming_;
    TextField* workbookName_;
    QWidget* workbookSection_;
    QWidget* sheetSection_;
    QWidget* headerRow_;
    QCheckBox* sourceFirst_;
    TextField* stackName_;
    TextField* stackSheetName_;
};

} // namespace Corvalen::Panels
