#pragma once
// The file list of a tool screen: the toolbar (Add Files, Add Folder, Swap for Compare, the count
// and Clear), the list or its drop zone, and what the model has to say about the files, in a panel
// whose title is its heading.
#include "model/Tool.h"

#include "interface/controls/Panel.h"
#include "interface/window/LaterRefresh.h"

#include <QtCore/QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Corvalen {

class AppModel;
class DashedOutline;
class FileListModel;
class FileRowsView;

class FilesPanel final : public Panel {
    Q_OBJECT

public:
    FilesPanel(AppModel& model, Tool tool, QWidget* parent = nullptr);

    FileRowsView* list() const { return list_; }
    FileListModel* rows() const { return rows_; }

    // The drop zone's invitation for the panel's tool and Convert's direction.
    static QString dropText(Tool tool, ConvertMode mode);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Sizes the list to whole rows: all of them while they take at most half of what the screen
    // shows, else as many as fit there, so a taller window shows more.
    void fitList();
    // Removes the files of these rows; the keyboard goes on from the row that takes their place.
    void removeRows(const QList<int>& rows);

    AppModel& model_;
    Tool tool_;
    FileListModel* rows_ = nullptr;
    FileRowsView* list_ = nullptr;
    QPushButton* add_ = nullptr;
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
    QPointer<QWidget> screenArea_; // the scrolling column's visible part, when the panel is in one
    LaterRefresh later_{this, [this] { refresh(); }};
};

} // namespace Corvalen
