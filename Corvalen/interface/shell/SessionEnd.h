#pragma once
// The end of the session reaches the application as SIGTERM or SIGHUP, or as the session
// manager's request; each becomes a quit for the end of the session, which stops a run without
// asking. The signals are carried to the main thread through a pipe.
#include <QtCore/QObject>

#include <functional>

class QSocketNotifier;

namespace Corvalen {

class SessionEndWatcher final : public QObject {
    Q_OBJECT

public:
    // `ended` runs on the main thread for each signal; by default a session-end quit request.
    explicit SessionEndWatcher(std::function<void()> ended = {}, QObject* parent = nullptr);
    ~SessionEndWatcher() override;
    // False when the pipe or the handlers could not be set up.
    bool isWatching() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void()> ended_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace Corvalen
