#pragma once
// The options of Convert: the direction and the settings of the direction shown.
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

namespace Corvalen::Panels {

class Picker;
class RadioGroup;
class TextField;

class ConvertPanel final : public QWidget {
    Q_OBJECT

public:
    explicit ConvertPanel(AppModel& model, QWidget* parent = nullptr);

private:
    void render();

    AppModel& model_;
    RadioGroup* mode_;
    QWidget* toWorkbooks_;
    QWidget* toCSV_;
    Picker* inEncoding_;
    Picker* inDelimiter_;
    QWidget* inferRows_;
    QWidget* textHint_;
    Picker* decimal_;
    TextField* workbookName_;
    Picker* outDelimiter_;
    Picker* outEncoding_;
    Picker* outDecimal_;
    Picker* formulaGuard_;
};

} // namespace Corvalen::Panels
