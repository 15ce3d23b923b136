#include "model/AppModel.h"

#include "model/MainThread.h"
#include "model/PreviewWork.h"

#include <QtCore/QPointer>

namespace Corvalen {

PreviewWork& AppModel::previewWork() {
    if (!previewWork_) {
        previewWork_ = std::make_shared<PreviewWork>();
        QObject::connect(&previewWork_->pause, &QTimer::timeout, this, [this] { launchPreview(); });
    }
    return *previewWork_;
}

void AppModel::inputsChanged() {
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    publish(wasCancelled_, false, Field::wasCancelled);
    inputsFollowUp();
}

void AppModel::schedulePreview() {
    if (services_.schedulePreview) services_.schedulePreview();
    PreviewWork& work = previewWork();

    // The preview waiting for its pause is dropped, and the engine work of the last one stops at
    // its next poll.
    work.pause.stop();
    work.pending.reset();
    previewFlag_->set();
    previewFlag_ = freshCancelFlag();
    const std::uint64_t generation = ++generation_;

    if (!selection_) {
        setPreview(PreviewState::idle());
        return;
    }
    if (auto blocker = previewBlocker(*selection_)) {
        setPreview(PreviewState::idle(std::move(*blocker)));
        return;
    }
    setPreview(PreviewState::loading());

    auto snapshot = std::make_shared<PreviewSnapshot>();
    snapshot->tool = *selection_;
    snapshot->files = usableFiles();
    snapshot->merge = merge_;
    snapshot->split = split_;
    snapshot->compare = compare_;
    snapshot->clean = clean_;
    snapshot->find = find_;
    snapshot->convert = convert_;
    // Copied only for the previews that read them: with thousands of files listed, the copies
    // would hold up the window after every burst of inspections.
    if (previewReadsSheetNames(*snapshot)) {
        const auto names = Corvalen::allSheetNames(snapshot->files, inspections_);
        snapshot->allSheetNames = std::set<std::string>(names.begin(), names.end());
    }
    if (previewReadsInspections(*snapshot))
        for (const auto& file : snapshot->files)
            if (auto found = inspections_.find(file); found != inspections_.end()) snapshot->inspections.insert(*found);
    snapshot->control.isCancelled = [flag = previewFlag_] { return flag->isSet(); };

    work.pending = std::move(snapshot);
    work.pendingGeneration = generation;
    work.pendingFlag = previewFlag_;
    work.pause.start(services_.previewPause);
}

void AppModel::launchPreview() {
    PreviewWork& work = previewWork();
    auto snapshot = std::move(work.pending);
    work.pending.reset();
    const SharedCancelFlag flag = work.pendingFlag;
    // A run that started meanwhile cancelled it.
    if (!snapshot || !flag || flag->isSet()) return;
    work.lastFlag = flag;

    QPointer<AppModel> weak(this);
    const std::uint64_t generation = work.pendingGeneration;
    work.jobs.start([snapshot = std::move(snapshot), engine = services_.previews, flag, generation, weak] {
        // Cancelled while the previous job still ran.
        if (flag->isSet()) return;
        PreviewState result = makePreview(*snapshot, engine);
        onMainThread([weak, generation, flag, result = std::move(result)]() mutable {
            if (AppModel* model = weak.data()) model->applyPreview(generation, flag, std::move(result));
        });
    });
}

void AppModel::applyPreview(std::uint64_t generation, const SharedCancelFlag& flag, PreviewState result) {
    // A newer preview or a run was asked for meanwhile: this one's result, even "Cancelled.", is
    // never shown.
    if (generation != generation_ || flag->isSet()) return;
    setPreview(std::move(result));
}

std::vector<SheetGroup> AppModel::sheetGroups() const { return Corvalen::sheetGroups(usableFiles(), inspections_); }

std::vector<std::string> AppModel::sheetNames(const std::optional<std::filesystem::path>& url) const {
    return Corvalen::sheetNames(url, inspections_);
}

std::optional<ComparePair> AppModel::comparePair() const { return Corvalen::comparePair(usableFiles()); }

} // namespace Corvalen
