#pragma once
// The application's one observable model: what the user chose, what the window shows about it, and
// the runs with their progress, outcome and the quit that waits for them. Everything here lives
// on the main thread; background work gets copies and a weak reference and publishes back there.
#include "base/Sentences.h"
#include "model/CancelFlag.h"
#include "model/CleanSettings.h"
#include "model/CompareSettings.h"
#include "model/ConvertSettings.h"
#include "model/CloudDownloads.h"
#include "model/EngineCalls.h"
#include "model/FileIdentity.h"
#include "model/FilePlatform.h"
#include "model/FolderFilter.h"
#include "model/FolderWalk.h"
#include "model/FindSettings.h"
#include "model/MergeSettings.h"
#include "model/OutputFolderCheck.h"
#include "model/OutputFolderStore.h"
#include "model/PreviewCalls.h"
#include "model/PreviewState.h"
#include "model/ProgressSink.h"
#include "model/SheetLists.h"
#include "model/SplitSettings.h"
#include "model/Tool.h"
#include "model/UsableFiles.h"
#include "model/UserDefaults.h"
#include "tools/copying/HeaderColumns.h"

#include <QtCore/QObject>
#include <QtCore/QThreadPool>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvalen {

// What the model needs from the platform and the interface; each has a test fake.
struct ModelServices {
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<OutputFolderStore> outputStore; // none: a new one on `defaults`
    std::filesystem::path journalDirectory;
    EngineCalls engine = engineCalls();
    // The modal "Stop the run and quit?" question; true when the user chose to stop and quit.
    std::function<bool()> confirmStopAndQuit;
    // Says the message to assistive technology.
    std::function<void(const std::string&)> announce;
    // The folder chooser; none when the user cancelled it.
    std::function<std::optional<std::filesystem::path>()> chooseOutputFolder;
    // Gives the answer to a quit that was put off; by default the application quits on true.
    std::function<void(bool)> terminationResponder;
    SteadyClock now = [] { return std::chrono::steady_clock::now(); };
    CaseSensitivity caseSensitive = volumeIsCaseSensitive;
    // Previews, header columns and sheet lists.
    PreviewCalls previews = previewCalls();
    // The quiet time before a preview starts, so that typing starts one preview and not one per key.
    std::chrono::milliseconds previewPause{250};
    // Told of each call before the model does the work; tests record the order of the reactions.
    std::function<void()> schedulePreview;
    std::function<void()> refreshColumns;

    // Adding files: the open panels (none when the user cancelled; their messages are in
    // AddNotice.h), the platform's files, the engine's inspection and the timing of a cloud download.
    std::function<std::optional<std::vector<std::filesystem::path>>()> chooseFiles;
    std::function<std::optional<std::vector<std::filesystem::path>>()> chooseFolders;
    std::shared_ptr<const FilePlatform> filePlatform; // none: the Linux platform
    std::function<WorkbookInspection(const std::filesystem::path&)> inspect = WorkbookInspection::inspectURL;
    CloudTiming cloudTiming;
};

struct PreviewWork;

// The folder of the run journals: "Corvalen/runs" in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), or in the temporary folder when there is none.
std::filesystem::path defaultJournalDirectory();

class AppModel final : public QObject {
    Q_OBJECT

public:
    // One value per published field; `changed` names the field after its new value is stored.
    enum class Field : std::uint8_t {
        selection,
        helpTool,
        showOnboarding,
        pendingFolders,
        files,
        inspections,
        addNotice,
        cloudFiles,
        isDownloadingCloud,
        openInExcel,
        isScanning,
        outputFolder,
        outputProblem,
        outputNames,
        merge,
        split,
        compare,
        clean,
        find,
        convert,
        preview,
        isRunning,
        progress,
        progressText,
        report,
        reportTool,
        errorText,
        wasCancelled,
        resultSerial,
        unavailableOutput,
        interruptedRunNotice,
        columns,
    };
    Q_ENUM(Field)

    // The three answers to a request to quit.
    enum class TerminationReply : std::uint8_t { now, cancel, later };

    static inline const QString onboardedKey = QStringLiteral("corvalen.onboarded");

    explicit AppModel(ModelServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // Published fields.
    const std::optional<Tool>& selection() const { return selection_; }
    const std::optional<Tool>& helpTool() const { return helpTool_; }
    bool showOnboarding() const { return showOnboarding_; }
    const std::optional<std::vector<std::filesystem::path>>& pendingFolders() const { return pendingFolders_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    const Inspections& inspections() const { return inspections_; }
    const std::optional<std::string>& addNotice() const { return addNotice_; }
    const std::vector<std::filesystem::path>& cloudFiles() const { return cloudFiles_; }
    bool isDownloadingCloud() const { return isDownloadingCloud_; }
    const std::set<std::filesystem::path>& openInExcel() const { return openInExcel_; }
    bool isScanning() const { return isScanning_; }
    const std::optional<std::filesystem::path>& outputFolder() const { return outputFolder_; }
    const std::optional<std::string>& outputProblem() const { return outputProblem_; }
    const std::set<std::string>& outputNames() const { return outputNames_; }
    const MergeSettings& merge() const { return merge_; }
    const SplitSettings& split() const { return split_; }
    const CompareSettings& compare() const { return compare_; }
    const CleanSettings& clean() const { return clean_; }
    const FindSettings& find() const { return find_; }
    const ConvertSettings& convert() const { return convert_; }
    const PreviewState& preview() const { return preview_; }
    bool isRunning() const { return isRunning_; }
    double progress() const { return progress_; }
    const std::string& progressText() const { return progressText_; }
    const std::optional<OperationReport>& report() const { return report_; }
    const std::optional<Tool>& reportTool() const { return reportTool_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    bool wasCancelled() const { return wasCancelled_; }
    std::int64_t resultSerial() const { return resultSerial_; }
    const std::optional<std::filesystem::path>& unavailableOutput() const { return unavailableOutput_; }
    const std::optional<std::string>& interruptedRunNotice() const { return interruptedRunNotice_; }
    const std::vector<ColumnInfo>& columns() const { return columns_; }

    // Writers of the published fields. Those of the output folder and of the six settings records
    // run the model's reaction when the value really changed.
    void setSelection(std::optional<Tool> value);
    void setHelpTool(std::optional<Tool> value);
    void setShowOnboarding(bool value);
    void setPendingFolders(std::optional<std::vector<std::filesystem::path>> value);
    void setFiles(std::vector<std::filesystem::path> value);
    void setInspections(Inspections value);
    void setAddNotice(std::optional<std::string> value);
    void setOutputFolder(std::optional<std::filesystem::path> value);
    void setMerge(MergeSettings value);
    void setSplit(SplitSettings value);
    void setCompare(CompareSettings value);
    void setClean(CleanSettings value);
    void setFind(FindSettings value);
    void setConvert(ConvertSettings value);
    void setPreview(PreviewState value);
    void setUnavailableOutput(std::optional<std::filesystem::path> value);
    void setInterruptedRunNotice(std::optional<std::string> value);
    void setColumns(std::vector<ColumnInfo> value);

    // Edits of one settings record in place, for the bindings of the option panels.
    template <class Edit> void updateMerge(Edit&& edit) { auto v = merge_; edit(v); setMerge(std::move(v)); }
    template <class Edit> void updateSplit(Edit&& edit) { auto v = split_; edit(v); setSplit(std::move(v)); }
    template <class Edit> void updateCompare(Edit&& edit) { auto v = compare_; edit(v); setCompare(std::move(v)); }
    template <class Edit> void updateClean(Edit&& edit) { auto v = clean_; edit(v); setClean(std::move(v)); }
    template <class Edit> void updateFind(Edit&& edit) { auto v = find_; edit(v); setFind(std::move(v)); }
    template <class Edit> void updateConvert(Edit&& edit) { auto v = convert_; edit(v); setConvert(std::move(v)); }

    // Sheets.
    bool isPresentingSheet() const;
    void dismissSheets();

    // Which files the selected tool can use; computed on every call.
    FileListView fileListView() const;
    std::vector<std::filesystem::path> usableFiles() const;
    std::vector<std::string> allSheetNames() const;

    // What stands in the way of a preview or a run, in the user's words.
    std::optional<std::string> previewBlocker(Tool tool) const;
    // Why the files of the wrong kind are left out, with the advice apart.
    Sentences::Reason directionNotice(Tool tool) const;
    std::optional<std::string> runBlocker() const;
    bool showsRunBlocker() const;

    // The output folder.
    void chooseOutputFolder();
    void refreshOutputVerdict(bool force);
    void refreshOutputNames();
    // Only the launch task restores a folder; it sets this around putting it into `outputFolder`.
    void setRestoringOutput(bool restoring) { restoringOutput_ = restoring; }

    // The launch task: the remembered output folder comes back and what an earlier launch left
    // unfinished is cleaned up. It runs again on activations while the remembered folder is out
    // of reach; every activation checks the output folder afresh.
    void recheckOutput(bool atLaunch);
    void applicationDidBecomeActive();
    bool isRechecking() const { return recheckPending_; }

    // Adding files: the file list's edits, the folder walk, the inspections and cloud downloads.
    // Files and folders mixed; no filter: the folder settings saved in the user defaults.
    void addURLs(std::vector<std::filesystem::path> urls, std::optional<FolderFilter> filter = std::nullopt);
    void applyScan(CollectResult result);
    void removeFile(const std::filesystem::path& url);
    void removeFiles(const std::vector<std::filesystem::path>& urls);
    void clearFiles();
    void swapCompareFiles();
    void chooseFiles();
    void chooseFolders();
    // The paths' text: a path copy builds its list of components, and thousands arrive at once.
    void startInspections(std::vector<std::string> urls);
    void downloadCloudFiles();
    void skipCloudFiles();
    void finishCloudDownload(const std::vector<std::filesystem::path>& arrived,
                             const std::vector<std::filesystem::path>& requested);
    const SharedCancelFlag& scanFlag() const { return scanFlag_; }
    // The platform the walks use; the Add Folder sheet counts a folder's files with it too.
    std::shared_ptr<const FilePlatform> filePlatform() const {
        return services_.filePlatform ? services_.filePlatform : linuxFilePlatform();
    }
    bool acceptsExtension(const std::filesystem::path& url, Tool tool) const;
    bool inspectionFailed(const std::filesystem::path& url) const;
    std::int64_t readyFileCount() const;
    std::vector<std::filesystem::path> unusableFiles() const;
    std::vector<std::pair<std::filesystem::path, std::string>> failedFiles() const;
    std::optional<std::string> unusableNotice() const;
    static std::string unusableHereNotice(std::int64_t count, const Sentences::Reason& explanation);

    // Runs.
    void startRun();
    void dismissResult();
    // The flag of the current or last run; the run bar's Cancel and a quit set it.
    SharedCancelFlag cancelFlag() const { return cancelFlag_; }
    std::uint64_t runID() const { return runID_; }
    std::uint64_t generation() const { return generation_; }

    // Quitting while a run is going.
    TerminationReply shouldTerminate(bool sessionEnd);
    void terminationGraceExpired();
    bool quitAfterRun() const { return quitAfterRun_; }
    double terminationGraceSeconds() const { return terminationGraceSeconds_; }
    void setTerminationGraceSeconds(double seconds) { terminationGraceSeconds_ = seconds; }

    // Previews, header columns and sheet lists.
    // The interface calls this each time a tool's screen is shown.
    void inputsChanged();
    std::vector<SheetGroup> sheetGroups() const;
    std::vector<std::string> sheetNames(const std::optional<std::filesystem::path>& url) const;
    std::optional<ComparePair> comparePair() const;
    // The files, sheets and header row of the last Compare key suggestion.
    const std::string& autoKeySignature() const { return autoKeySignature_; }

    // Main window: the user-defaults store, where finishing the introduction records that it was
    // seen and from which the Add Folder sheet takes the saved folder options.
    UserDefaults& defaults() const { return *services_.defaults; }

Q_SIGNALS:
    void changed(Corvalen::AppModel::Field field);

private:
    // Stores the value, then tells the observers which field changed.
    template <class T> void publish(T& slot, T value, Field field) {
        slot = std::move(value);
        Q_EMIT changed(field);
    }

    bool excludesSheets(Tool tool) const;
    bool everyUsableWorkbookInspected() const;
    void outputFolderChanged(const std::optional<std::filesystem::path>& old);
    void storeOutputFolder();
    void schedulePreview();
    void refreshColumns();

    // Previews, header columns and sheet lists.
    PreviewWork& previewWork();
    void launchPreview();
    void applyPreview(std::uint64_t generation, const SharedCancelFlag& flag, PreviewState result);
    void applyColumns(std::vector<ColumnInfo> columns, const std::optional<std::string>& keySignature,
                      std::optional<std::int64_t> suggestedKey);

    void applyProgress(std::uint64_t run, double fraction, const std::string& text);
    void finishRun(std::optional<OperationReport> report, bool cancelled, std::optional<std::string> errorText);
    void announceResult();

    ModelServices services_;

    // Published.
    std::optional<Tool> selection_;
    std::optional<Tool> helpTool_;
    bool showOnboarding_ = true;
    std::optional<std::vector<std::filesystem::path>> pendingFolders_;
    std::vector<std::filesystem::path> files_;
    Inspections inspections_;
    std::optional<std::string> addNotice_;
    std::vector<std::filesystem::path> cloudFiles_;
    bool isDownloadingCloud_ = false;
    std::set<std::filesystem::path> openInExcel_;
    bool isScanning_ = false;
    std::optional<std::filesystem::path> outputFolder_;
    std::optional<std::string> outputProblem_;
    std::set<std::string> outputNames_;
    MergeSettings merge_;
    SplitSettings split_;
    CompareSettings compare_;
    CleanSettings clean_;
    FindSettings find_;
    ConvertSettings convert_;
    PreviewState preview_;
    bool isRunning_ = false;
    double progress_ = 0;
    std::string progressText_;
    std::optional<OperationReport> report_;
    std::optional<Tool> reportTool_;
    std::optional<std::string> errorText_;
    bool wasCancelled_ = false;
    std::int64_t resultSerial_ = 0;
    std::optional<std::filesystem::path> unavailableOutput_;
    std::optional<std::string> interruptedRunNotice_;
    std::vector<ColumnInfo> columns_;

    // Plain.
    std::string verdictKey_;
    bool quitAfterRun_ = false;
    SharedCancelFlag cancelFlag_ = freshCancelFlag();
    SharedCancelFlag previewFlag_ = freshCancelFlag();
    std::uint64_t generation_ = 0;
    std::uint64_t runID_ = 0;
    bool restoringOutput_ = false;
    bool recheckPending_ = false;
    std::shared_ptr<OutputFolderStore> outputStore_;
    double terminationGraceSeconds_ = 10.0;

    // Previews, header columns and sheet lists.
    std::string autoKeySignature_;
    std::shared_ptr<PreviewWork> previewWork_; // made at the first preview or column read

    // Adding files.
    void stopFileTasks();
    void storeInspection(const std::filesystem::path& url, WorkbookInspection inspection);
    void inputsFollowUp();
    SharedCancelFlag scanFlag_ = freshCancelFlag();
    std::uint64_t scanSerial_ = 0;
    // The additions whose files have not been merged yet; every walk takes all of them, so a
    // second addition does not lose the first.
    struct PendingScan {
        std::uint64_t id;
        ScanRequest request;
    };
    std::vector<PendingScan> pendingScans_;
    void applyWalk(const std::vector<std::uint64_t>& covered, CollectResult result, std::vector<std::string> keys,
                   const FileIdentities& identities);
    // Merges a walk's files, given what the walk read of the listed files and its own on disk.
    void mergeScan(CollectResult result, const FileIdentities& identities);
    // A found path that leads to a listed file: the listed path.
    using ListedAs = std::unordered_map<std::string, std::filesystem::path>;
    std::vector<std::filesystem::path> newFiles(std::vector<std::filesystem::path> found,
                                                const FileIdentities& identities, ListedAs& listedAs);
    // The file-name order keys of the listed files, made by the walks off the main thread.
    std::unordered_map<std::string, std::string> orderKeys_;
    // The files on disk that listed paths lead to, as the latest walk read them.
    std::unordered_map<std::string, FileIdentity> identities_;
    std::unique_ptr<QThreadPool> inspectionPool_;
    SharedCancelFlag inspectionsFlag_ = freshCancelFlag(); // set when the model goes
    std::shared_ptr<CloudTask> cloudTask_;

    // Main window: where the search of the next arriving inspection starts in `files_`.
    std::size_t inspectionHint_ = 0;
};

} // namespace Corvalen
