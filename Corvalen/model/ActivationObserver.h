#pragma once
// Tells the model each time the application becomes active. The model links Qt Core only, so the
// application's state signal (a Gui one) is found by its name on whatever application object runs.
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace Corvalen {

class AppModel;

// Lives as a child of the model, so its connection goes when the model goes.
class ActivationRelay final : public QObject {
    Q_OBJECT

public:
    explicit ActivationRelay(AppModel* model);

public Q_SLOTS:
    void stateChanged(Qt::ApplicationState state);

private:
    QPointer<AppModel> model_;
};

// Connects `application`'s applicationStateChanged signal to the model's activation; false when the
// application has no such signal (a plain core application) and nothing was connected.
bool observeActivation(QObject* application, AppModel* model);

} // namespace Corvalen
