#include "model/AppModel.h"

#include <QtCore/QTimer>

#include <chrono>

namespace Corvalen {

AppModel::TerminationReply AppModel::shouldTerminate(bool sessionEnd) {
    if (!isRunning_) return TerminationReply::now;
    // An earlier quit already waits for this run: no second question, no second grace period.
    if (quitAfterRun_) return TerminationReply::later;
    if (!sessionEnd) {
        const bool stop = services_.confirmStopAndQuit && services_.confirmStopAndQuit();
        if (!stop) return TerminationReply::cancel;
    }
    // The run may have ended while the question was open.
    if (!isRunning_) return TerminationReply::now;
    quitAfterRun_ = true;
    cancelFlag_->set();
    const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(terminationGraceSeconds_));
    // The timer belongs to the model: gone with it.
    QTimer::singleShot(grace, Qt::PreciseTimer, this, [this] { terminationGraceExpired(); });
    return TerminationReply::later;
}

void AppModel::terminationGraceExpired() {
    if (!quitAfterRun_) return;
    quitAfterRun_ = false;
    services_.terminationResponder(true);
}

} // namespace Corvalen
