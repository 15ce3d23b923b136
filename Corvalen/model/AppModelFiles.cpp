/*
 * Keeps the list of input files: adding paths through a background folder walk, merging what the
 * walk found, removing and clearing. addURLs queues each request in pendingScans_ and starts one
 * walk covering every pending request, cancelling the walk before it. applyWalk caches the
 * name-order keys and drops the requests its walk covered; mergeScan adds the new files, sorts the
 * list and starts their inspections. Adding, removing and clearing all end in inputsFollowUp.
 * orderKeys_ and identities_ are caches keyed by path text, pruned on removal and clearing.
 */
#include "model/AppModel.h"

#include "model/AddNotice.h"
#include "model/FileNameOrder.h"
#include "model/MainThread.h"

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace Corvalen {

void AppModel::addURLs(std::vector<std::filesystem::path> urls, std::optional<FolderFilter> filter) {
    if (urls.empty()) return;
    // Without an explicit filter the saved defaults choose what a folder walk takes.
    const FolderFilter chosen = filter ? *filter : FolderFilter::saved(*services_.defaults);
    // Setting the old flag cancels the walk in flight; its requests stay pending, so the new walk
    // does them again along with this one.
    scanFlag_->set();
    scanFlag_ = freshCancelFlag();
    // The serial lets applyWalk remove exactly the requests a walk covered, leaving ones queued
    // after it started.
    pendingScans_.push_back(PendingScan{++scanSerial_, ScanRequest{std::move(urls), chosen}});
    publish(isScanning_, true, Field::isScanning);

    std::vector<ScanRequest> requests;
    std::vector<std::uint64_t> covered;
    for (const auto& pending : pendingScans_) {
        requests.push_back(pending.request);
        covered.push_back(pending.id);
    }
    const SharedCancelFlag flag = scanFlag_;
    const auto platform = filePlatform();
    QPointer<AppModel> weak(this);
    QThreadPool::globalInstance()->start([weak, requests = std::move(requests), covered = std::move(covered), flag,
                                          platform, listed = files_] {
        auto result = std::make_shared<CollectResult>();
        auto keys = std::make_shared<std::vector<std::string>>();
        auto identities = std::make_shared<FileIdentities>();
        try {
            *result = collectFiles(requests, *flag, *platform);
            // A cancelled walk skips the keys and identities; applyWalk then keeps its requests
            // pending.
            if (!result->cancelled) {
                for (const auto& file : result->files) keys->push_back(fileNameOrderKey(file));
                // The listed files are read again: a listed path may lead to another file by now.
                for (const auto& file : listed) identities->try_emplace(file.native(), fileIdentity(file));
                // try_emplace reads a path that is both listed and found only once.
                for (const auto& file : result->files) identities->try_emplace(file.native(), fileIdentity(file));
            }
        } catch (const std::exception&) {
            // Out of memory: the walk takes nothing, and the indicator still goes off.
            *result = CollectResult();
            keys->clear();
            identities->clear();
        }
        onMainThread([weak, covered, result, keys, identities] {
            if (AppModel* model = weak.data())
                model->applyWalk(covered, std::move(*result), std::move(*keys), *identities);
        });
    });
}

void AppModel::applyWalk(const std::vector<std::uint64_t>& covered, CollectResult result,
                         std::vector<std::string> keys, const FileIdentities& identities) {
    // Keys line up with the files only when the sizes match, and both are empty after a failure; a
    // key already cached stays.
    if (keys.size() == result.files.size())
        for (std::size_t i = 0; i < keys.size(); ++i)
            orderKeys_.try_emplace(result.files[i].native(), std::move(keys[i]));
    // After a cancelled walk the requests stay for the walk that replaced it.
    if (!result.cancelled)
        std::erase_if(pendingScans_, [&](const PendingScan& pending) {
            return std::find(covered.begin(), covered.end(), pending.id) != covered.end();
        });
    mergeScan(std::move(result), identities);
}

// Merges a result with no fresh identities, so duplicates are judged by path text and identities
// already cached.
void AppModel::applyScan(CollectResult result) { mergeScan(std::move(result), {}); }

std::vector<std::filesystem::path> AppModel::newFiles(std::vector<std::filesystem::path> found,
                                                     const FileIdentities& identities, ListedAs& listedAs) {
    // A file is new unless its path is listed or a listed path leads to the same file on disk; the
    // listed path stays. A listed file the walk did not read keeps what an earlier walk read.
    std::unordered_set<std::string_view> present;
    present.reserve(files_.size() + found.size());
    std::unordered_map<FileIdentity, const std::filesystem::path*, FileIdentityHash> onDisk;
    for (const auto& file : files_) {
        present.insert(file.native());
        // A fresh read replaces the cached identity; an empty read forgets it.
        if (const auto read = identities.find(file.native()); read != identities.end()) {
            if (read->second)
                identities_.insert_or_assign(file.native(), *read->second);
            else
                identities_.erase(file.native());
        }
        // onDisk maps each known identity to the first listed path that has it.
        if (const auto known = identities_.find(file.native()); known != identities_.end())
            onDisk.try_emplace(known->second, &file);
    }
    std::vector<std::filesystem::path> added;
    added.reserve(found.size());
    for (auto& file : found) {
        // A path already listed, or repeated earlier in found, is skipped.
        if (!present.insert(file.native()).second) continue;
        if (const auto read = identities.find(file.native()); read != identities.end() && read->second) {
            // Found files enter onDisk too, so a second found path to the same file is also
            // recorded under the first one's path.
            const auto [at, fresh] = onDisk.try_emplace(*read->second, &file);
            if (!fresh) {
                listedAs.emplace(file.native(), *at->second);
                continue;
            }
            // A found file with no identity read is still added, but nothing is cached for it.
            identities_.insert_or_assign(file.native(), *read->second);
        }
        added.push_back(std::move(file));
    }
    return added;
}

void AppModel::mergeScan(CollectResult result, const FileIdentities& identities) {
    publish(isScanning_, false, Field::isScanning);
    if (result.cancelled) return;

    ListedAs listedAs;
    std::vector<std::filesystem::path> added = newFiles(std::move(result.files), identities, listedAs);
    const auto addedCount = static_cast<std::int64_t>(added.size());

    std::vector<std::filesystem::path> list;
    list.reserve(files_.size() + added.size());
    list.assign(files_.begin(), files_.end());
    std::vector<std::string> toInspect;
    toInspect.reserve(added.size());
    // The paths to inspect are taken before added is moved into the list.
    for (const auto& file : added) toInspect.push_back(file.native());
    list.insert(list.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    std::vector<std::string_view> keys;
    keys.reserve(list.size());
    for (const auto& file : list) {
        auto found = orderKeys_.find(file.native());
        // A file with no cached key, for example one merged by applyScan, gets its key computed
        // here.
        if (found == orderKeys_.end()) found = orderKeys_.emplace(file.native(), fileNameOrderKey(file)).first;
        keys.push_back(found->second); // the map's nodes stay where they are
    }
    // list and keys share indexes, so the list is ordered by name-order key.
    sortByKeys(list, keys);
    publish(files_, std::move(list), Field::files);

    publish(addNotice_, std::optional<std::string>(composeAddNotice(result, addedCount)),
            Field::addNotice);

    auto cloud = cloudFiles_;
    // Cloud-only files are appended once each.
    for (const auto& file : result.cloudOnly)
        if (std::find(cloud.begin(), cloud.end(), file) == cloud.end()) cloud.push_back(file);
    publish(cloudFiles_, std::move(cloud), Field::cloudFiles);

    auto open = openInExcel_;
    for (const auto& file : result.openInExcel) {
        const auto listed = listedAs.find(file.native());
        // A file that turned out to be a listed one is marked under the listed path, so the mark
        // matches an entry in files_.
        open.insert(listed == listedAs.end() ? file : listed->second);
    }
    publish(openInExcel_, std::move(open), Field::openInExcel);

    // The earlier report and error no longer fit the changed inputs.
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    // Only newly added files are inspected.
    startInspections(std::move(toInspect));
    inputsFollowUp();
}

// Refreshes, in turn, the output verdict, the column pickers and the preview after the inputs
// change.
void AppModel::inputsFollowUp() {
    refreshOutputVerdict(false);
    refreshColumns();
    schedulePreview();
}

void AppModel::removeFile(const std::filesystem::path& url) { removeFiles({url}); }

void AppModel::removeFiles(const std::vector<std::filesystem::path>& urls) {
    // One edit for the lot: a list of thousands loses a selection of thousands at once.
    const std::set<std::filesystem::path> gone(urls.begin(), urls.end());
    auto list = files_;
    std::erase_if(list, [&gone](const std::filesystem::path& file) { return gone.count(file) > 0; });
    // The caches lose the removed paths, so a path added again later is keyed and identified
    // afresh.
    for (const auto& url : gone) {
        orderKeys_.erase(url.native());
        identities_.erase(url.native());
    }
    publish(files_, std::move(list), Field::files);
    auto inspections = inspections_;
    for (const auto& url : gone) inspections.erase(url);
    publish(inspections_, std::move(inspections), Field::inspections);
    auto open = openInExcel_;
    for (const auto& url : gone) open.erase(url);
    publish(openInExcel_, std::move(open), Field::openInExcel);
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    inputsFollowUp();
}

// Unlike removeFiles, this also empties the cloud files and the add notice.
void AppModel::clearFiles() {
    orderKeys_.clear();
    identities_.clear();
    publish(files_, std::vector<std::filesystem::path>(), Field::files);
    publish(inspections_, Inspections(), Field::inspections);
    publish(openInExcel_, std::set<std::filesystem::path>(), Field::openInExcel);
    publish(cloudFiles_, std::vector<std::filesystem::path>(), Field::cloudFiles);
    publish(addNotice_, std::optional<std::string>(), Field::addNotice);
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    inputsFollowUp();
}

// Swaps the places in files_ of the first two usable files, which Compare takes as its two sides,
// and clears both sheet choices.
void AppModel::swapCompareFiles() {
    const auto usable = usableFiles();
    if (selection_ != Tool::compare || usable.size() < 2) return;
    // Positions are looked up in files_ because usable is a filtered copy.
    const auto first = std::find(files_.begin(), files_.end(), usable[0]);
    const auto second = std::find(files_.begin(), files_.end(), usable[1]);
    if (first == files_.end() || second == files_.end()) return;
    auto list = files_;
    std::iter_swap(list.begin() + (first - files_.begin()), list.begin() + (second - files_.begin()));
    publish(files_, std::move(list), Field::files);
    // Two assignments, so that the reaction to each sheet runs.
    CompareSettings withoutA = compare_;
    withoutA.sheetA = std::nullopt;
    setCompare(withoutA);
    CompareSettings withoutB = compare_;
    withoutB.sheetB = std::nullopt;
    setCompare(withoutB);
    refreshColumns();
    schedulePreview();
}

void AppModel::chooseFiles() {
    if (!services_.chooseFiles) return;
    if (auto chosen = services_.chooseFiles()) addURLs(std::move(*chosen));
}

void AppModel::chooseFolders() {
    if (!services_.chooseFolders) return;
    // Chosen folders go to setPendingFolders rather than straight to addURLs.
    if (auto chosen = services_.chooseFolders()) setPendingFolders(std::move(*chosen));
}

// Sets the flags without replacing them, so any task started later with these flags stops at once.
void AppModel::stopFileTasks() {
    scanFlag_->set();
    inspectionsFlag_->set();
    if (cloudTask_) cloudTask_->cancel();
}

// These members pass this model's files, inspections and Convert direction to the shared free
// functions.
bool AppModel::acceptsExtension(const std::filesystem::path& url, Tool tool) const {
    return Corvalen::acceptsExtension(url, tool, convert_.mode);
}
bool AppModel::inspectionFailed(const std::filesystem::path& url) const {
    return Corvalen::inspectionFailed(url, inspections_);
}
std::int64_t AppModel::readyFileCount() const { return Corvalen::readyFileCount(files_, inspections_); }
std::vector<std::filesystem::path> AppModel::unusableFiles() const { return Corvalen::unusableFiles(fileListView()); }
std::vector<std::pair<std::filesystem::path, std::string>> AppModel::failedFiles() const {
    return Corvalen::failedFiles(fileListView());
}
std::optional<std::string> AppModel::unusableNotice() const { return Corvalen::unusableNotice(fileListView()); }
std::string AppModel::unusableHereNotice(std::int64_t count, const Sentences::Reason& explanation) {
    return Corvalen::unusableHereNotice(count, explanation);
}

} // namespace Corvalen
