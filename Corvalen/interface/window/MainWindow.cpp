/*
 * Creates the main window titled Corvalen, with a ContentView over the model and parts as its
 * central widget.
 */
#include "interface/window/MainWindow.h"

namespace Corvalen {

MainWindow::MainWindow(AppModel& model, ContentParts parts, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("window.main"));
    setWindowTitle(QStringLiteral("Corvalen"));
    content_ = new ContentView(model, std::move(parts), this);
    setCentralWidget(content_);
    resize(1040, 700);
}

} // namespace Corvalen
