#pragma once
// The home screen: a welcome, a drop zone with the ready count and Add Files / Add Folder, the six
// tool cards and the privacy footnote. Files and folders dropped anywhere on it go to the model.
#include "interface/window/LaterRefresh.h"

#include <QtWidgets/QWidget>

#include <filesystem>
#include <vector>

class QLabel;
class QMimeData;

namespace Corvalen {

class AppModel;

class HomeView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeView(AppModel& model, QWidget* parent = nullptr);

    // The headline of the drop zone for a number of ready files.
    static QString headlineText(long long ready);
    // The orange note about the files no tool can use; `unusable` is above zero.
    static QString unusableNoteText(long long unusable);
    // The local files and folders a drop carries, in the order delivered.

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();

    AppModel& model_;
    QLabel* headline_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* unusable_ = nullptr;
    LaterRefresh later_{this, [this] { refresh(); }};
};

} // namespace Corvalen
