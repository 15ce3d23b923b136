#include "model/AppModel.h"

namespace Corvalen {

void AppModel::addURLs(std::vector<std::filesystem::path> urls, std::optional<FolderFilter> filter) {
    (void)urls;
    (void)filter;
}

void AppModel::applyScan(CollectResult result) { (void)result; }
void AppModel::removeFile(const std::filesystem::path& url) { (void)url; }
void AppModel::clearFiles() {}
void AppModel::swapCompareFiles() {}

void AppModel::chooseFiles() {
    if (!services_.chooseFiles) return;
    if (auto chosen = services_.chooseFiles()) addURLs(std::move(*chosen));
}

void AppModel::chooseFolders() {
    if (!services_.chooseFolders) return;
    if (auto chosen = services_.chooseFolders()) setPendingFolders(std::move(*chosen));
}

void AppModel::stopFileTasks() {
    scanFlag_->set();
    inspectionsFlag_->set();
    if (cloudTask_) cloudTask_->cancel();
}

void AppModel::startInspections(const std::vector<std::filesystem::path>& urls) { (void)urls; }
void AppModel::storeInspection(const std::filesystem::path& url, WorkbookInspection inspection) {
    (void)url;
    (void)inspection;
}
void AppModel::inputsFollowUp() {}
void AppModel::downloadCloudFiles() {}
void AppModel::skipCloudFiles() {}
void AppModel::finishCloudDownload(const std::vector<std::filesystem::path>& arrived,
                                   const std::vector<std::filesystem::path>& requested) {
    (void)arrived;
    (void)requested;
}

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
std::string AppModel::unusableHereNotice(std::int64_t count, const std::string& explanation) {
    return Corvalen::unusableHereNotice(count, explanation);
}

} // namespace Corvalen
