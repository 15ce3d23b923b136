/*
 * Passes the application's state changes on to the model, but only the change to active. The
 * signal is looked up by name through the meta-object, and the relay is parented to the model.
 */
#include "model/ActivationObserver.h"

#include "model/AppModel.h"

#include <QtCore/QMetaMethod>

namespace Corvalen {

ActivationRelay::ActivationRelay(AppModel* model) : QObject(model), model_(model) {}

void ActivationRelay::stateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    // The QPointer turns null once the model is destroyed, so a late signal then does nothing.
    if (AppModel* model = model_.data()) model->applicationDidBecomeActive();
}

bool observeActivation(QObject* application, AppModel* model) {
    if (!application || !model) return false;
    const QMetaObject* meta = application->metaObject();
    // The signature is normalized because indexOfSignal matches only the normalized form.
    const int signal = meta->indexOfSignal(QMetaObject::normalizedSignature("applicationStateChanged(Qt::ApplicationState)"));
    if (signal < 0) return false;
    auto* relay = new ActivationRelay(model);
    const int slot = relay->metaObject()->indexOfSlot("stateChanged(Qt::ApplicationState)");
    if (!QObject::connect(application, meta->method(signal), relay, relay->metaObject()->method(slot))) {
        // On a failed connection the relay is deleted, so no unconnected child stays on the model.
        delete relay;
        return false;
    }
    return true;
}

} // namespace Corvalen
