#pragma once
// A ready preview: a summary of what a run would write, a bounded list of what it concerns, and
// the notes that came with it. Redrawn when the output folder's names, the Merge settings or the
// Find settings change, since its texts follow them.
#include "model/AppModel.h"
#include "model/PreviewState.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QVBoxLayout;

namespace Corvalen {

class PreviewBody final : public QWidget {
    Q_OBJECT

public:
    PreviewBody(AppModel& model, std::shared_ptr<const PreviewData> data, QWidget* parent = nullptr);

private:
    void rebuild();
    void modelChanged(AppModel::Field field);

    void addMerge(const MergePreview& preview);
    void addStack(const StackPreview& preview);
    void addSheetFiles(const SheetFilesPreview& preview);
    void addSplitRows(const SplitRowsPreview& preview);
    void addCompare(const CompareResult& result);
    void addClean(const CleanPreview& preview);
    void addFind(const FindPreview& preview);
    void addCSV(const CSVFilesPreview& preview);
    void addNotes(const std::vector<ReportNote>& notes);
    void addSummary(const std::string& text);

    QPointer<AppModel> model_;
    std::shared_ptr<const PreviewData> data_;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace Corvalen
