#include "WindowSystemEvents.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

// QCoreApplication names this function its friend for sending events as the window system does;
// Qt itself does not define it.
bool qt_sendSpontaneousEvent(QObject* receiver, QEvent* event) {
    return QCoreApplication::sendSpontaneousEvent(receiver, event);
}

namespace Corvalen::Testing {

void turnWheel(QWidget* over, int notches, QPoint at) {
    ASSERT_TRUE(over);
    if (at == QPoint(-1, -1)) at = over->rect().center();
    QWidget* window = over->window();
    ASSERT_TRUE(window->windowHandle()) << "the widget's window is not shown";
    const QPointF inWindow(over->mapTo(window, at));
    const QPointF global(over->mapToGlobal(at));
    QWheelEvent wheel(inWindow, global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    qt_sendSpontaneousEvent(window->windowHandle(), &wheel);
}

} // namespace Corvalen::Testing
