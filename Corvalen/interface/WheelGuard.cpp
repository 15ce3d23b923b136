#include "interface/WheelGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>

namespace Corvalen {

namespace {

class WheelGuard final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Polish:
            // Qt gives the focus to a widget with this policy when the wheel turns over it, before
            // any filter sees the wheel; Tab and a click still give it.
            if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::Wheel:
            if (!takesWheelAsInput(*widget) || widget->hasFocus()) return false;
            // Unhandled and ignored: the application hands the wheel on to the parents, up to the
            // scrolling page.
            event->ignore();
            return true;
        default: return false;
        }
    }
};

} // namespace

bool takesWheelAsInput(const QWidget& widget) {
    if (qobject_cast<const QScrollBar*>(&widget)) return false;
    return qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QAbstractSlider*>(&widget) || qobject_cast<const QTabBar*>(&widget);
}

void guardWheelEverywhere() {
    // Goes with the application that owns it.
    static QPointer<WheelGuard> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installed) return;
    installed = new WheelGuard(app);
    app->installEventFilter(installed);
}

} // namespace Corvalen
