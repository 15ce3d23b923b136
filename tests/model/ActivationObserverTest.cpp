// The model hears of activations through the application object's state signal, which only a Gui
// application has; a stand-in object with the same signal plays that application here.
#include "ModelFixture.h"

#include "model/ActivationObserver.h"

using namespace Corvalen;
using namespace Corvalen::Testing;
using Field = AppModel::Field;

namespace {

class StandInApplication : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void applicationStateChanged(Qt::ApplicationState state);
};

} // namespace

TEST_F(ModelFixture, OnlyBecomingActiveReachesTheModelAndOnlyWhileItExists) {
    AppModel& m = make();
    ASSERT_TRUE(waitFor([&] { return !m.isRechecking(); }));
    // Without an output folder every forced check publishes `outputProblem` at once.
    int checks = 0;
    QObject::connect(&m, &AppModel::changed, [&](Field f) { checks += f == Field::outputProblem; });

    StandInApplication application;
    EXPECT_TRUE(observeActivation(&application, &m));
    for (const auto state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended})
        Q_EMIT application.applicationStateChanged(state);
    EXPECT_EQ(checks, 0);
    Q_EMIT application.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(checks, 1);

    // Once the model is gone, an activation finds nothing to call (a call would reach freed memory).
    model.reset();
    Q_EMIT application.applicationStateChanged(Qt::ApplicationActive);

    // A plain core application has no such signal.
    QObject plain;
    AppModel& other = make();
    EXPECT_FALSE(observeActivation(&plain, &other));
    EXPECT_FALSE(observeActivation(QCoreApplication::instance(), &other));
}

#include "ActivationObserverTest.moc"
