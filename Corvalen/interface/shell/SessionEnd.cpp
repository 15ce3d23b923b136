/*
 * Turns SIGTERM, SIGHUP and the session manager's commit-data request into one callback on the
 * main thread. The signal handler only writes a byte to a non-blocking pipe. A socket notifier on
 * the read end wakes the event loop, where drain empties the pipe. The destructor restores the
 * default actions.
 */
#include "interface/shell/SessionEnd.h"

#include "interface/shell/QuitCoordinator.h"

#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>
#include <QtGui/QSessionManager>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Corvalen {

namespace {

// Shared by the whole process and created only by the first watcher; both ends stay -1 when
// creation fails.
int pipeEnds[2] = {-1, -1};

extern "C" void onSessionSignal(int) {
    // write may change errno, so errno is saved and restored for the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEndWatcher::SessionEndWatcher(std::function<void()> ended, QObject* parent)
    : QObject(parent), ended_(std::move(ended)) {
    if (!ended_) ended_ = [] { requestQuit(true, 0); };
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSessionSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGHUP, &action, nullptr) != 0) return;
    // Set up only after both handlers are installed, so isWatching stays false if either fails.
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::drain);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { ended_(); });
    }
}

SessionEndWatcher::~SessionEndWatcher() {
    // The default action again: a signal after this ends the process.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void SessionEndWatcher::drain() {
    char bytes[64];
    bool any = false;
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) any = true;
    if (any) ended_();
}

} // namespace Corvalen
