#pragma once
// The options of Compare: which sheets are compared, the key columns, the header rows, what
// counts as a difference, the number tolerance and the output name.
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

namespace Corvalen::Panels {

class MessageLine;
class Picker;
class RadioGroup;
class TextField;

class ComparePanel final : public QWidget {
    Q_OBJECT

public:
    explicit ComparePanel(AppModel& model, QWidget* parent = nullptr);

private:
    void modelChanged(AppModel::Field field);
    void pairingChanged();
    void render();
    void renderSheetPicker(Picker* picker, const std::vector<std::string>& names,
                           const std::optional<std::string>& chosen);

    AppModel& model_;
    bool sameNames_;
    bool settingPairing_ = false;
    RadioGroup* pairing_;
    Picker* sheetA_;
    Picker* sheetB_;
    MessageLine* keyPrompt_;
    TextField* tolerance_;
    MessageLine* toleranceProblem_;
    TextField* outputName_;
    std::vector<std::string> namesA_;
    std::vector<std::string> namesB_;
};

} // namespace Corvalen::Panels
