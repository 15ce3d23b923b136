/*
 * Downloads files that live only in cloud storage in the background and feeds the ones that arrive
 * back into the file list. downloadCloudFiles hands a snapshot of cloudFiles_ to a pool thread,
 * which waits for the downloads and posts the result to the main thread. finishCloudDownload then
 * drops the arrived files from cloudFiles_, adds them and notes how many did not come.
 */
#include "model/AppModel.h"

#include "model/AddNotice.h"
#include "model/MainThread.h"

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <algorithm>

namespace Corvalen {

void AppModel::downloadCloudFiles() {
    // A copy, so the worker waits on a fixed list while cloudFiles_ may change.
    const std::vector<std::filesystem::path> requested = cloudFiles_;
    // isDownloadingCloud_ keeps a second download from starting while one runs.
    if (requested.empty() || isDownloadingCloud_) return;
    publish(isDownloadingCloud_, true, Field::isDownloadingCloud);
    auto task = std::make_shared<CloudTask>();
    cloudTask_ = task; // the task before is left to end by itself
    const auto platform = filePlatform();
    // The posted callback finds a destroyed model through this pointer and then does nothing.
    QPointer<AppModel> weak(this);
    QThreadPool::globalInstance()->start([weak, requested, task, platform, timing = services_.cloudTiming] {
        auto arrived = std::make_shared<std::vector<std::filesystem::path>>(
            waitForDownloads(requested, *task, *platform, timing));
        onMainThread([weak, arrived, requested] {
            if (AppModel* model = weak.data()) model->finishCloudDownload(*arrived, requested);
        });
    });
}

void AppModel::finishCloudDownload(const std::vector<std::filesystem::path>& arrived,
                                   const std::vector<std::filesystem::path>& requested) {
    publish(isDownloadingCloud_, false, Field::isDownloadingCloud);
    auto remaining = cloudFiles_;
    // Files that did not arrive stay listed and can be requested again or skipped.
    std::erase_if(remaining, [&](const std::filesystem::path& url) {
        return std::find(arrived.begin(), arrived.end(), url) != arrived.end();
    });
    publish(cloudFiles_, std::move(remaining), Field::cloudFiles);
    if (!arrived.empty()) addURLs(arrived);
    // For example five requested and three arrived give a notice for two.
    if (arrived.size() < requested.size())
        setAddNotice(unfinishedDownloadsNotice(static_cast<std::int64_t>(requested.size() - arrived.size())));
}

void AppModel::skipCloudFiles() {
    if (cloudTask_) cloudTask_->cancel();
    publish(isDownloadingCloud_, false, Field::isDownloadingCloud);
    publish(cloudFiles_, std::vector<std::filesystem::path>(), Field::cloudFiles);
    // The skip sentence is appended to any existing notice, after a space.
    setAddNotice((addNotice_ ? *addNotice_ + " " : std::string()) + skippedCloudSentence);
}

} // namespace Corvalen
