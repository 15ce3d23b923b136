#pragma once
// One refresh for a burst of model changes: inspections arrive one file at a time, and drawing the
// whole file list again for each of thousands would hold up the window.
#include <QtCore/QTimer>

#include <functional>

namespace Corvalen {

class LaterRefresh {
public:
    LaterRefresh(QObject* owner, std::function<void()> refresh) : refresh_(std::move(refresh)) {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, owner, [this] { refresh_(); });
    }
    // The refresh runs once when the event loop next comes round, however often this is called.
    void request() {
        if (!timer_.isActive()) timer_.start();
    }

private:
    std::function<void()> refresh_;
    QTimer timer_;
};

} // namespace Corvalen
