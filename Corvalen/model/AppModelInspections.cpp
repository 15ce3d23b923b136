#include "model/AppModel.h"

#include "model/FolderWalk.h"
#include "model/MainThread.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace Corvalen {
namespace {

bool isInspected(std::string_view url) {
    const std::string extension = lowerExtensionOfText(url);
    return isWorkbookExtension(extension) || isLegacyExtension(extension);
}

// The engine's inspection never throws; a seam that does still gives the file an entry, so that
// nothing waits for it for ever.
WorkbookInspection inspectSafely(const std::function<WorkbookInspection(const std::filesystem::path&)>& inspect,
                                 const std::filesystem::path& url) {
    try {
        return inspect(url);
    } catch (const CorvalenError& error) {
        WorkbookInspection inspection;
        inspection.file = url.filename().string();
        inspection.error = error;
        return inspection;
    } catch (const std::exception&) {
        WorkbookInspection inspection;
        inspection.file = url.filename().string();
        inspection.error = CorvalenError::cannotOpen(inspection.file);
        return inspection;
    }
}

} // namespace

void AppModel::startInspections(std::vector<std::string> kept) {
    std::erase_if(kept, [](const std::string& url) { return !isInspected(url); });
    if (kept.empty()) return;
    if (!inspectionPool_) {
        // One thread: batches run one after another in the order they were started.
        inspectionPool_ = std::make_unique<QThreadPool>();
        inspectionPool_->setMaxThreadCount(1);
    }
    QPointer<AppModel> weak(this);
    inspectionPool_->start([weak, kept = std::move(kept), stop = inspectionsFlag_, inspect = services_.inspect] {
        for (const auto& text : kept) {
            if (stop->isSet()) return;
            const std::filesystem::path url(text);
            auto inspection = std::make_shared<WorkbookInspection>(inspectSafely(inspect, url));
            onMainThread([weak, url, inspection] {
                if (AppModel* model = weak.data()) model->storeInspection(url, std::move(*inspection));
            });
        }
        // A failed inspection takes its file out of the usable ones, and with it perhaps the only
        // input in the output folder: the verdict follows as well as the columns and the preview.
        onMainThread([weak] {
            if (AppModel* model = weak.data()) model->inputsFollowUp();
        });
    });
}

void AppModel::storeInspection(const std::filesystem::path& url, WorkbookInspection inspection) {
    // The file may have left the list while it was being read.
    // Inspections arrive in list order, thousands in a burst: the search starts where the last one
    // was found, so the burst costs no more than one pass over the list.
    const std::size_t count = files_.size();
    bool listed = false;
    for (std::size_t step = 0; step < count && !listed; ++step) {
        const std::size_t at = (inspectionHint_ + step) % count;
        if (files_[at].native() == url.native()) {
            listed = true;
            inspectionHint_ = at + 1;
        }
    }
    if (!listed) return;
    inspections_.insert_or_assign(url, std::move(inspection));
    Q_EMIT changed(Field::inspections);
}

} // namespace Corvalen
