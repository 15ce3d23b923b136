#pragma once
// The outcome of the last run on the tool screen: the failure, the cancellation, or the report with
// its headline, written files, skipped inputs and notes, and its three actions.
#include "model/AppModel.h"

#include <QtWidgets/QGroupBox>

#include <filesystem>

class QVBoxLayout;

namespace Corvalen {

class ResultView final : public QGroupBox {
    Q_OBJECT

public:
    explicit ResultView(AppModel& model, QWidget* parent = nullptr);

    // Whether the model holds anything to show: a report, an error text or a cancellation.
    static bool hasResult(const AppModel& model);

    // What the view shows; an error hides a cancellation and a report, a cancellation a report.
    enum class Shown { nothing, error, cancelled, done };
    static Shown shownCase(bool hasError, bool wasCancelled, bool hasReport);

    // The file manager's window on the folder that holds the file.
    static void revealFile(const std::filesystem::path& file);
    // The folder in the file manager.
    static void openOutputFolder(const std::filesystem::path& folder);
    // The report's plain text on the clipboard, in place of what was there.
    static void copyReport(const OperationReport& report);

private:
    void rebuild();
    void addError(const std::string& text);
    void addCancelled();
    void addDone(const OperationReport& report);

    AppModel& model_;
    QVBoxLayout* content_ = nullptr;
};

} // namespace Corvalen
