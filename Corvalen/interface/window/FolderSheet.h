#pragma once
// The Add Folder sheet: names the chosen folders, lets the user set the folder options for this one
// addition and counts, 0.2 seconds after each change, how many files they would give. Add hands the
// folders and the options to the model; Cancel adds nothing.
#include "model/CancelFlag.h"
#include "model/FolderFilter.h"
#include "model/FolderWalk.h"

#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Corvalen {

class AppModel;

class FolderSheet final : public QDialog {
    Q_OBJECT

public:
    // The count's folder walk; runs off the main thread.
    using Walk = std::function<CollectResult(const std::vector<std::filesystem::path>&, const FolderFilter&,
                                             const CancelFlag&)>;
    static Walk defaultWalk();

    FolderSheet(AppModel& model, std::vector<std::filesystem::path> folders, QWidget* parent = nullptr,
                Walk walk = defaultWalk(), std::chrono::milliseconds pause = std::chrono::milliseconds(200));
    ~FolderSheet() override;

    const FolderFilter& filter() const { return filter_; }
    const std::optional<CollectResult>& found() const { return found_; }
    bool scanning() const { return scanning_; }

    // "Looking…", "12 files found, 3 old .xls skipped", "5000 files found (stopped at the limit)".
    static QString summaryText(const std::optional<CollectResult>& found);
    // "Add 1 File", "Add 37 Files".
    static QString addTitle(const std::optional<CollectResult>& found);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void rescan();
    void startWalk(std::uint64_t serial);
    void finishWalk(std::uint64_t serial, CollectResult result);
    void stopWalk();
    void refresh();

    AppModel& model_;
    std::vector<std::filesystem::path> folders_;
    Walk walk_;
    FolderFilter filter_;
    std::optional<CollectResult> found_;
    bool scanning_ = false;
    std::uint64_t serial_ = 0; // the current scan; results of older ones are dropped
    SharedCancelFlag flag_ = freshCancelFlag();
    QTimer pause_;

    QCheckBox* recursive_ = nullptr;
    QCheckBox* workbooks_ = nullptr;
    QCheckBox* delimited_ = nullptr;
    QCheckBox* hidden_ = nullptr;
    QLineEdit* name_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* add_ = nullptr;
};

} // namespace Corvalen
