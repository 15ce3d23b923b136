/*
 * Builds the application's parts lazily. model() makes the model through the factory on its first
 * call, and mainWindow() and settingsWindow() each make their window once over that model. The
 * main window is fitted to the screen and given its commands. A watcher on its content then
 * connects the model to AppLinks each time that content is shown.
 */
#include "interface/screen/CorvalenApp.h"

#include "interface/ScreenFit.h"
#include "interface/screen/AppLinks.h"
#include "interface/screen/ToolView.h"
#include "interface/window/MainWindow.h"

#include <QtCore/QEvent>

namespace Corvalen {

namespace {

// Runs the action each time the watched widget is shown.
class ShowWatcher final : public QObject {
public:
    // Parented to the watched object, so it is deleted together with it.
    ShowWatcher(QObject* watched, std::function<void()> action) : QObject(watched), action_(std::move(action)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the parent's own Show event counts; returning false lets every event go on to the
        // widget.
        if (event->type() == QEvent::Show && watched == parent()) action_();
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

ContentParts CorvalenApp::Parts::standardContent() {
    ContentParts parts = ContentParts::standIns();
    parts.toolView = [](AppModel& model, Tool tool, QWidget* parent) -> QWidget* {
        return new ToolView(model, tool, parent);
    };
    return parts;
}

CorvalenApp::CorvalenApp(ModelFactory makeModel, Parts parts)
    : makeModel_(std::move(makeModel)), parts_(std::move(parts)) {}

CorvalenApp::~CorvalenApp() {
    // The windows observe the model, so they go first.
    settings_.reset();
    main_.reset();
    model_.reset();
}

AppModel& CorvalenApp::model() {
    // Only the first call runs the factory; later calls return the same model.
    if (!model_) model_ = makeModel_();
    return *model_;
}

MainWindow& CorvalenApp::mainWindow() {
    if (main_) return *main_;
    AppModel& m = model();
    main_ = std::make_unique<MainWindow>(m, parts_.content);
    main_->setWindowTitle(QStringLiteral("Corvalen"));
    main_->setMinimumSize(820, 540);
    // At first 1040 by 700, or less where the screen's free area is smaller (a large scale).
    main_->resize(fittedSize(QSize(1040, 700), availableArea(*main_)));
    if (parts_.commands) parts_.commands(*main_, m);
    // The lambda holds the model by reference; the watcher lives with the content inside main_,
    // which the destructor deletes before model_.
    new ShowWatcher(main_->content(), [&m] { AppLinks::connectModel(m); });
    return *main_;
}

QWidget* CorvalenApp::settingsWindow() {
    // Without settings content this returns null every time and never builds the model.
    if (!settings_ && parts_.settingsContent) settings_.reset(parts_.settingsContent(model()));
    return settings_.get();
}

} // namespace Corvalen
