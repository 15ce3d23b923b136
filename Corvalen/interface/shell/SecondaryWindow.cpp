#include "interface/shell/SecondaryWindow.h"

#include "interface/ScreenFit.h"

#include <QtGui/QAction>
#include <QtWidgets/QWidget>

namespace Corvalen {

void belongToMainWindow(QWidget& window, QWidget& mainWindow) {
    if (window.parentWidget() != &mainWindow) window.setParent(&mainWindow, window.windowFlags() | Qt::Window);
    if (window.findChild<QAction*>(QStringLiteral("window.close"), Qt::FindDirectChildrenOnly)) return;
    auto* close = new QAction(&window);
    close->setObjectName(QStringLiteral("window.close"));
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    window.addAction(close);
}

void bringToFront(QWidget& window) {
    if (!window.isVisible()) placeOverOwner(window);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace Corvalen
