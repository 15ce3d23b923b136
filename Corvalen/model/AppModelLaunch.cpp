/*
 * Restores the remembered output folder and looks for interrupted runs off the main thread, at
 * launch and when the app becomes active while a remembered folder is unreachable. recheckOutput
 * reads the folder store and the run journals on a pool thread, then on the main thread posts any
 * interrupted-run notice and applies the restored folder unless one was chosen meanwhile.
 */
#include "model/AppModel.h"

#include "model/MainThread.h"
#include "model/ModelTexts.h"
#include "output/RunJournal.h"

#include <QtCore/QThreadPool>

namespace Corvalen {

void AppModel::recheckOutput(bool atLaunch) {
    if (outputFolder_) return;
    // After launch only a folder already found unreachable is looked at again.
    if (!atLaunch && !unavailableOutput_) return;
    // At most one recheck runs at a time; the flag clears when its answer arrives.
    if (recheckPending_) return;
    recheckPending_ = true;
    QPointer<AppModel> weak(this);
    // The store's epoch is taken now and compared when the answer arrives.
    const std::uint64_t epoch = outputStore_->epoch();
    QThreadPool::globalInstance()->start([weak, store = outputStore_, journals = services_.journalDirectory, atLaunch,
                                          epoch] {
        const OutputFolderStore::Restored restored = store->restore();
        const RunJournal::Recovery recovery = RunJournal::recover(journals);
        onMainThread([weak, store, restored, recovery, atLaunch, epoch] {
            AppModel* model = weak.data();
            if (!model) return;
            model->recheckPending_ = false;
            if (!recovery.isEmpty()) model->setInterruptedRunNotice(interruptedRunNoticeText(recovery));
            // A folder chosen while the task ran stands. So does a folder chosen and cleared again
            // after the restore had finished: the restore's own check no longer sees that.
            if (model->outputFolder_ || store->epoch() != epoch) return;
            switch (restored.kind) {
            case OutputFolderStore::Restored::Kind::folder:
                model->setUnavailableOutput(std::nullopt);
                // restoringOutput_ is true only for the length of this setOutputFolder call.
                model->restoringOutput_ = true;
                model->setOutputFolder(restored.url);
                model->restoringOutput_ = false;
                break;
            case OutputFolderStore::Restored::Kind::unavailable:
                // An unreachable folder is reported only at launch or when one was already
                // reported.
                if (atLaunch || model->unavailableOutput_) model->setUnavailableOutput(restored.url);
                break;
            case OutputFolderStore::Restored::Kind::none:
                break;
            }
        });
    });
}

void AppModel::applicationDidBecomeActive() {
    recheckOutput(false);
    // force makes the verdict be read again even though its key has not changed.
    refreshOutputVerdict(true);
}

} // namespace Corvalen
