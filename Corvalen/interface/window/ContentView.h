#pragma once
// The whole content of the main window: the sidebar column and the detail column (the notice about
// an interrupted run above the home screen or the selected tool's screen), and the window's three
// sheets, each shown exactly while its field of the model says so. Return on a focused button of the
// window presses it.
#include "model/Tool.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QSplitter;
class QVBoxLayout;

namespace Corvalen {

class AppModel;
class Sidebar;

// The screens and sheets other parts of the interface build; each has a plain stand-in here.
struct ContentParts {
    // The screen of one tool; a new one for every selection of another tool.
    std::function<QWidget*(AppModel&, Tool, QWidget* parent)> toolView;
    // The help of one tool; its Done closes it.
    std::function<QDialog*(Tool, QWidget* parent)> helpSheet;
    // The first-run introduction; its Get Started calls `finish`, which closes it.
    std::function<QDialog*(std::function<void()> finish, QWidget* parent)> onboarding;
    // The Add Folder sheet for the chosen folders.
    std::function<QDialog*(AppModel&, std::vector<std::filesystem::path>, QWidget* parent)> folderSheet;

    static ContentParts standIns();
};

class ContentView final : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(AppModel& model, ContentParts parts = ContentParts::standIns(), QWidget* parent = nullptr);
    ~ContentView() override;

    QSplitter* splitter() const { return splitter_; }
    // The screen the detail column shows: the home screen or a tool's screen.
    QWidget* screen() const { return screen_; }
    QDialog* helpSheet() const { return help_; }
    QDialog* onboardingSheet() const { return onboarding_; }
    QDialog* folderSheet() const { return folders_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showScreen();
    void presentSheets();
    void closeSheet(QPointer<QDialog>& sheet);

    AppModel& model_;
    ContentParts parts_;
    QSplitter* splitter_ = nullptr;
    QVBoxLayout* detail_ = nullptr;
    QWidget* screen_ = nullptr;
    std::optional<std::optional<Tool>> shown_; // what `screen_` was built for
    QPointer<QDialog> help_;
    std::optional<Tool> helpShown_;
    QPointer<QDialog> onboarding_;
    QPointer<QDialog> folders_;
};

} // namespace Corvalen
