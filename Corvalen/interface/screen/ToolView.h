#pragma once
// The screen of one tool: a header with its name and Help, a scrolling column with the file list,
// the options, the preview, the result of the last run and a privacy note, and the run bar.
#include "model/AppModel.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QScrollArea;

namespace Corvalen {

class ResultView;
class RunBar;

// What the screen takes from its neighbours: the views other parts of the interface build and the
// model operations the screen calls on appearing and on a drop. A part left empty is not placed
// (or not called).
struct ToolScreenParts {
    std::function<QWidget*(AppModel&, Tool)> filesPanel;
    std::function<QWidget*(AppModel&, Tool)> optionsPanel;
    std::function<QWidget*(AppModel&, Tool)> previewPanel;
    // Clears the last result and brings the output folder, the columns and the preview up to date.
    std::function<void(AppModel&)> appeared;
    // Adds dropped files and folders, folders walked with the saved folder settings.
    std::function<void(AppModel&, std::vector<std::filesystem::path>)> dropped;

    // The file list, the preview panel, the appear action and the drop; the options panels are
    // added where the application is put together.
    static ToolScreenParts standard();
};
// The parts every screen made without its own gets: `standard()` until the application adds to it.
ToolScreenParts& toolScreenParts();

class ToolView final : public QWidget {
    Q_OBJECT

public:
    ToolView(AppModel& model, Tool tool, QWidget* parent = nullptr);
    ToolView(AppModel& model, Tool tool, const ToolScreenParts& parts, QWidget* parent = nullptr);

    Tool tool() const { return tool_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* resultArea() const { return resultArea_; }

    // Scrolls the column so the result's bottom edge is at the bottom of the visible area.
    void scrollToResult(bool animated = true);

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Return that no control took presses Run, the screen's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void renderResult();

    AppModel& model_;
    Tool tool_;
    ToolScreenParts parts_;
    QScrollArea* scroll_ = nullptr;
    QWidget* resultArea_ = nullptr;
    RunBar* runBar_ = nullptr;
    bool appeared_ = false;
    std::int64_t seenSerial_ = 0;
    // A new result stays in sight while the screen above it settles (the preview made again after
    // a run changes its height), until the user scrolls or two seconds have passed.
    bool followingResult_ = false;
    QElapsedTimer followClock_;
    QPointer<QPropertyAnimation> scrolling_;
};

} // namespace Corvalen
