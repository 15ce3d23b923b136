#pragma once
// The application as a whole: the one model, made when first asked for and owned until the end,
// the main window over it, and the settings window. Showing the main window's content connects
// the model to the process-wide links.
#include "interface/window/ContentView.h"
#include "model/AppModel.h"

#include <functional>
#include <memory>

class QMainWindow;

namespace Corvalen {

class MainWindow;

class CorvalenApp {
public:
    using ModelFactory = std::function<std::unique_ptr<AppModel>()>;

    struct Parts {
        // The main window's screens and sheets; the tool screen is ours.
        ContentParts content = standardContent();
        // The settings window's content, built once for the model; none: no settings window.
        std::function<QWidget*(AppModel&)> settingsContent;
        // Adds the menu commands to the main window.
        std::function<void(QMainWindow&, AppModel&)> commands;

        static ContentParts standardContent();
    };

    CorvalenApp(ModelFactory makeModel, Parts parts);
    ~CorvalenApp();
    CorvalenApp(const CorvalenApp&) = delete;
    CorvalenApp& operator=(const CorvalenApp&) = delete;

    // Made by the factory the first time it is asked for, once.
    AppModel& model();
    bool hasModel() const { return model_ != nullptr; }
    // The main window: 1040 by 700 at first (less on a screen with less room), never smaller than
    // 820 by 540.
    MainWindow& mainWindow();
    // The settings window, made once; null without settings content.
    QWidget* settingsWindow();

private:
    ModelFactory makeModel_;
    Parts parts_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<QWidget> settings_;
};

} // namespace Corvalen
