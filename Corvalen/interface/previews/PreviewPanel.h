#pragma once
// The box titled "Preview" on every tool screen: what the model's current preview state is, drawn
// as a message, a progress row, a failure or the ready preview. The model alone decides the state.
#include "model/AppModel.h"
#include "model/Tool.h"

#include <QtCore/QPointer>
#include <QtWidgets/QGroupBox>

class QVBoxLayout;

namespace Corvalen {

class PreviewPanel final : public QGroupBox {
    Q_OBJECT

public:
    PreviewPanel(AppModel& model, Tool tool, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AppModel> model_;
    Tool tool_;
    PreviewState shown_;
    bool drawn_ = false;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace Corvalen
