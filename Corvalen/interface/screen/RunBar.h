#pragma once
// The strip at the bottom of a tool screen: the output folder, the progress and Cancel while a run
// goes, the Run button, and one status line (progress, the reason Run is not possible, or the
// reassurance that originals are never changed).
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Corvalen {

class ElidedLine;

class RunBar final : public QWidget {
    Q_OBJECT

public:
    RunBar(AppModel& model, Tool tool, QWidget* parent = nullptr);

    // Starts a run through the model, which starts it only when nothing stands in the way.
    void startRun();
    // Sets the current run's cancel flag under its lock; nothing else.
    void cancelRun();
    // The screen's default button.
    QPushButton* runButton() const { return run_; }

private:
    void render();

    AppModel& model_;
    Tool tool_;
    QPushButton* choose_ = nullptr;
    ElidedLine* path_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* run_ = nullptr;
    ElidedLine* progressText_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace Corvalen
