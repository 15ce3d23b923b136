#include "model/AppModel.h"

#include "model/FolderWalk.h"
#include "model/MainThread.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

namespace Corvalen {
namespace {

bool isInspected(const std::filesystem::path& url) {
    const std::string extension = lowerExtension(url);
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

void AppModel::startInspections(const std::vector<std::filesystem::path>& urls) {
    std::vector<std::filesystem::path> kept;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(kept), isInspected);
    if (kept.empty()) return;
    if (!inspectionPool_) {
        // One thread: batches run one after another in the order they were started.
        inspectionPool_ = std::make_unique<QThreadPool>();
        inspectionPool_->setMaxThreadCount(1);
    }
    QPointer<AppModel> weak(this);
    inspectionPool_->start([weak, kept = std::move(kept), stop = inspectionsFlag_, inspect = services_.inspect] {
        // Results go to the main thread in small bundles: thousands of quick inspections posted one
        // by one would be handled there in one pass and hold up the window.
        using Bundle = std::vector<std::pair<std::filesystem::path, WorkbookInspection>>;
        auto bundle = std::make_shared<Bundle>();
        auto since = std::chrono::steady_clock::now();
        const auto send = [&] {
            if (bundle->empty()) return;
            onMainThread([weak, bundle] {
                if (AppModel* model = weak.data()) model->storeInspections(std::move(*bundle));
            });
            bundle = std::make_shared<Bundle>();
            since = std::chrono::steady_clock::now();
        };
        for (const auto& url : kept) {
            if (stop->isSet()) return;
            bundle->emplace_back(url, inspectSafely(inspect, url));
            if (bundle->size() >= 32 || std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(20)) send();
        }
        send();
        onMainThread([weak] {
            if (AppModel* model = weak.data()) {
                model->refreshColumns();
                model->schedulePreview();
            }
        });
    });
}

void AppModel::storeInspections(std::vector<std::pair<std::filesystem::path, WorkbookInspection>> bundle) {
    bool stored = false;
    for (auto& [url, inspection] : bundle) {
        // The file may have left the list while it was being read.
        // Inspections arrive in list order, thousands in a burst: the search starts where the last
        // one was found, so the burst costs no more than one pass over the list.
        const std::size_t count = files_.size();
        bool listed = false;
        for (std::size_t step = 0; step < count && !listed; ++step) {
            const std::size_t at = (inspectionHint_ + step) % count;
            if (files_[at].native() == url.native()) {
                listed = true;
                inspectionHint_ = at + 1;
            }
        }
        if (!listed) continue;
        inspections_.insert_or_assign(url, std::move(inspection));
        stored = true;
    }
    if (stored) Q_EMIT changed(Field::inspections);
}

} // namespace Corvalen
