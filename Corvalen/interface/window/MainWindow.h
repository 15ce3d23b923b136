#pragma once
// The application's one main window: 1040 by 700 points at first, never smaller than 820 by 540.
#include "interface/window/ContentView.h"

#include <QtWidgets/QMainWindow>

namespace Corvalen {

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppModel& model, ContentParts parts = ContentParts::standIns(), QWidget* parent = nullptr);
    ContentView* content() const { return content_; }

private:
    ContentView* content_ = nullptr;
};

} // namespace Corvalen
