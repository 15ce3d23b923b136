#pragma once
// The file list of a tool screen: the toolbar (Add Files, Add Folder, Swap for Compare, the count
// and Clear), the list or its drop zone, and what the model has to say about the files.
#include "model/Tool.h"

#include <QtWidgets/QGroupBox>

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;

namespace Corvalen {

class AppModel;
class DashedOutline;
class FileListModel;

class FilesPanel final : public QGroupBox {
    Q_OBJECT

public:
    FilesPanel(AppModel& model, Tool tool, QWidget* parent = nullptr);

    QListView* list() const { return list_; }
    FileListModel* rows() const { return rows_; }

    // The list's height for a number of files: 28 points a file plus 12, at most 132.
    static int listHeight(std::size_t files);
    // The drop zone's invitation for the panel's tool and Convert's direction.
    static QString dropText(Tool tool, ConvertMode mode);

private:
    void refresh();

    AppModel& model_;
    Tool tool_;
    FileListModel* rows_ = nullptr;
    QListView* list_ = nullptr;
    DashedOutline* dropZone_ = nullptr;
    QLabel* dropText_ = nullptr;
    QPushButton* swap_ = nullptr;
    QProgressBar* scanning_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* cloud_ = nullptr;
    QLabel* cloudText_ = nullptr;
    QProgressBar* downloading_ = nullptr;
    QPushButton* download_ = nullptr;
    QLabel* unusableLine_ = nullptr;
    QLabel* unusableHint_ = nullptr;
};

} // namespace Corvalen
