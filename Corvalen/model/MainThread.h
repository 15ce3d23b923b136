#pragma once
// Hands work from a background thread to the main thread's event loop. The work runs later, in
// order, and only while the application object exists; whoever needs the model checks its weak
// reference there.
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <utility>

namespace Corvalen {

template <class Work> void onMainThread(Work&& work) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<Work>(work), Qt::QueuedConnection);
}

} // namespace Corvalen
