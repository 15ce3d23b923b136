/*
 * Holds the model's services and published fields, and chains each change to its follow-up
 * reactions. Each setter here stores its value through publish, which emits changed for one field
 * after the value is stored, so observers read the new value. The output-folder setter and the
 * settings-record setters compare against the old value first, then clear stale results, re-read
 * columns or schedule a preview. The constructor fills in default services, reads whether
 * onboarding was done, runs the launch recheck and hooks application activation.
 */
#include "model/AppModel.h"

#include "model/ActivationObserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace Corvalen {

std::filesystem::path defaultJournalDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Falls back to the temporary folder when the standard data location is unknown; the path is
    // built from the UTF-8 form of the folder.
    if (base.isEmpty()) base = QDir::tempPath();
    return std::filesystem::path(base.toStdString()) / "Corvalen" / "runs";
}

AppModel::AppModel(ModelServices services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    // The defaults are filled in first because the onboarding flag and a new output store both
    // read them below.
    if (!services_.defaults) services_.defaults = UserDefaults::standard();
    if (!services_.terminationResponder)
        services_.terminationResponder = [](bool terminate) {
            // The default responder quits only on true; false leaves the application running.
            if (terminate) QCoreApplication::quit();
        };
    showOnboarding_ = !services_.defaults->boolValue(onboardedKey);
    // A supplied store is used as it is; otherwise a new one is made on the same defaults.
    outputStore_ = services_.outputStore ? services_.outputStore : std::make_shared<OutputFolderStore>(services_.defaults);
    recheckOutput(true);
    // The result is ignored: under a core-only application there is no state signal, and the model
    // then simply gets no activations.
    observeActivation(QCoreApplication::instance(), this);
}

// Runs in the destructor body, before any member is destroyed, so the file tasks stop while their
// shared state still exists.
AppModel::~AppModel() { stopFileTasks(); }

// These setters publish without comparing, so setting the same value still emits changed.
void AppModel::setSelection(std::optional<Tool> value) { publish(selection_, value, Field::selection); }
void AppModel::setHelpTool(std::optional<Tool> value) { publish(helpTool_, value, Field::helpTool); }
void AppModel::setShowOnboarding(bool value) { publish(showOnboarding_, value, Field::showOnboarding); }
void AppModel::setPendingFolders(std::optional<std::vector<std::filesystem::path>> value) {
    publish(pendingFolders_, std::move(value), Field::pendingFolders);
}
void AppModel::setFiles(std::vector<std::filesystem::path> value) { publish(files_, std::move(value), Field::files); }
void AppModel::setInspections(Inspections value) { publish(inspections_, std::move(value), Field::inspections); }
void AppModel::setAddNotice(std::optional<std::string> value) { publish(addNotice_, std::move(value), Field::addNotice); }
void AppModel::setPreview(PreviewState value) { publish(preview_, std::move(value), Field::preview); }
void AppModel::setUnavailableOutput(std::optional<std::filesystem::path> value) {
    publish(unavailableOutput_, std::move(value), Field::unavailableOutput);
}
void AppModel::setInterruptedRunNotice(std::optional<std::string> value) {
    publish(interruptedRunNotice_, std::move(value), Field::interruptedRunNotice);
}
void AppModel::setColumns(std::vector<ColumnInfo> value) { publish(columns_, std::move(value), Field::columns); }

void AppModel::setOutputFolder(std::optional<std::filesystem::path> value) {
    // The old value is kept before publish moves the new one in. outputFolderChanged returns early
    // when the two are equal, so setting the same folder emits only outputFolder.
    std::optional<std::filesystem::path> old = outputFolder_;
    publish(outputFolder_, std::move(value), Field::outputFolder);
    outputFolderChanged(old);
}

void AppModel::outputFolderChanged(const std::optional<std::filesystem::path>& old) {
    if (old == outputFolder_) return;
    // A report or error from the old folder no longer applies, so both are cleared before the
    // names and verdict are refreshed and the folder is stored.
    publish(report_, std::optional<OperationReport>(), Field::report);
    publish(errorText_, std::optional<std::string>(), Field::errorText);
    refreshOutputNames();
    refreshOutputVerdict(false);
    storeOutputFolder();
}

void AppModel::storeOutputFolder() {
    // A folder the launch task has just restored is the stored one already.
    if (restoringOutput_) return;
    // Clearing the unavailable notice and saving the new folder, or clearing the store when there
    // is none, keeps the stored folder in line with the chosen one.
    publish(unavailableOutput_, std::optional<std::filesystem::path>(), Field::unavailableOutput);
    if (outputFolder_)
        outputStore_->save(*outputFolder_);
    else
        outputStore_->clear();
}

void AppModel::setMerge(MergeSettings value) {
    // Equal settings return before anything is emitted, so a panel writing back an unchanged value
    // starts no preview.
    if (value == merge_) return;
    publish(merge_, std::move(value), Field::merge);
    schedulePreview();
}

void AppModel::setFind(FindSettings value) {
    if (value == find_) return;
    publish(find_, std::move(value), Field::find);
    schedulePreview();
}

void AppModel::setSplit(SplitSettings value) {
    if (value == split_) return;
    const SplitSettings old = split_;
    publish(split_, std::move(value), Field::split);
    // Columns are re-read only when the sheet, the header rows or the mode changed; any other
    // split edit only schedules a preview.
    if (old.sheet != split_.sheet || old.headerRows != split_.headerRows || old.mode != split_.mode) refreshColumns();
    schedulePreview();
}

void AppModel::setCompare(CompareSettings value) {
    if (value == compare_) return;
    const CompareSettings old = compare_;
    publish(compare_, std::move(value), Field::compare);
    // Sheet B alone does not decide the columns offered.
    if (old.sheetA != compare_.sheetA || old.headerRows != compare_.headerRows || old.sameNames != compare_.sameNames)
        refreshColumns();
    schedulePreview();
}

void AppModel::setClean(CleanSettings value) {
    if (value == clean_) return;
    const CleanSettings old = clean_;
    publish(clean_, std::move(value), Field::clean);
    // Only the header row count changes the columns for Clean.
    if (old.headerRows != clean_.headerRows) refreshColumns();
    schedulePreview();
}

void AppModel::setConvert(ConvertSettings value) {
    if (value == convert_) return;
    const ConvertSettings old = convert_;
    publish(convert_, std::move(value), Field::convert);
    // A change of direction clears the report and error and reruns the output verdict without
    // forcing it; a change to any other convert field only schedules a preview.
    if (old.mode != convert_.mode) {
        // The direction decides which files are usable.
        publish(report_, std::optional<OperationReport>(), Field::report);
        publish(errorText_, std::optional<std::string>(), Field::errorText);
        refreshOutputVerdict(false);
    }
    schedulePreview();
}

// True while help, onboarding or the pending folders are set; each optional converts to true when
// it holds a value.
bool AppModel::isPresentingSheet() const { return helpTool_ || showOnboarding_ || pendingFolders_; }

void AppModel::dismissSheets() {
    // Each setter emits even when its field is already clear, so this always sends three changed
    // signals.
    setHelpTool(std::nullopt);
    setShowOnboarding(false);
    setPendingFolders(std::nullopt);
}

FileListView AppModel::fileListView() const { return FileListView{files_, inspections_, selection_, convert_.mode}; }

std::vector<std::filesystem::path> AppModel::usableFiles() const { return Corvalen::usableFiles(fileListView()); }

// Qualified with the namespace so that it calls the free function and not this member of the same
// name, which would otherwise hide it.
std::vector<std::string> AppModel::allSheetNames() const { return Corvalen::allSheetNames(usableFiles(), inspections_); }

} // namespace Corvalen
