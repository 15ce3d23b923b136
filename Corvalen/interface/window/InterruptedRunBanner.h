#pragma once
// The notice about a run an earlier launch left unfinished, above the home or tool screen while the
// model holds one; Dismiss clears it.
#include <QtWidgets/QFrame>

class QLabel;

namespace Corvalen {

class AppModel;

class InterruptedRunBanner final : public QFrame {
    Q_OBJECT

public:
    explicit InterruptedRunBanner(AppModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    AppModel& model_;
    QLabel* text_ = nullptr;
};

} // namespace Corvalen
