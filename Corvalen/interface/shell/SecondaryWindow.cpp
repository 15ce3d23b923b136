#include "interface/shell/SecondaryWindow.h"

#include "interface/ScreenFit.h"

#include <QtGui/QAction>
#include <QtWidgets/QWidget>

namespace Corvalen {

void belongToMainWindow(QWidget& window, QWidget& mainWindow) {
    // A dialog's window: X11 window managers learn the owner (WM_TRANSIENT_FOR), and so keep the
    // window above it, only for dialog-type windows.
    const Qt::WindowFlags flags = (window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog;
    if (window.parentWidget() != &mainWindow || window.windowFlags() != flags) window.setParent(&mainWindow, flags);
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
