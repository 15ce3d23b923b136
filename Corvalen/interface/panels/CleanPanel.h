#pragma once
// The options of Clean: the cleaning steps with the settings of each, the header rows to leave
// alone and the sheets to clean.
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

#include <string>
#include <vector>

namespace Corvalen::Panels {

class Picker;

class CleanPanel final : public QWidget {
    Q_OBJECT

public:
    CleanPanel(AppModel& model, std::vector<std::string> dateFormats, QWidget* parent = nullptr);

private:
    void render();

    AppModel& model_;
    std::vector<std::string> dateFormats_;
    QWidget* numberRows_;
    QWidget* dateRows_;
    QWidget* duplicateRows_;
    Picker* decimal_;
    Picker* dateFormat_;
    Picker* dateOrder_;
};

} // namespace Corvalen::Panels
