#pragma once
// The model's machinery for previews and header reads: the pause before a preview, the pool that
// runs one preview job at a time, and the pool of the column reads. Dropping it stops the work
// and waits for the jobs, which hold only their own copies.
#include "model/CancelFlag.h"
#include "model/MakePreview.h"

#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <cstdint>
#include <memory>

namespace Corvalen {

struct PreviewWork {
    PreviewWork() {
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer);
        // One thread: a job starts only after the previous one has returned.
        jobs.setMaxThreadCount(1);
    }
    ~PreviewWork() {
        if (pendingFlag) pendingFlag->set();
        if (lastFlag) lastFlag->set();
        columnsFlag->set();
        jobs.waitForDone();
        columns.waitForDone();
    }
    PreviewWork(const PreviewWork&) = delete;
    PreviewWork& operator=(const PreviewWork&) = delete;

    QTimer pause;
    // The preview waiting for the end of its pause.
    std::shared_ptr<const PreviewSnapshot> pending;
    std::uint64_t pendingGeneration = 0;
    SharedCancelFlag pendingFlag;
    SharedCancelFlag lastFlag; // of the job started last
    QThreadPool jobs;

    SharedCancelFlag columnsFlag = freshCancelFlag(); // of the column read started last
    QThreadPool columns;
};

} // namespace Corvalen
