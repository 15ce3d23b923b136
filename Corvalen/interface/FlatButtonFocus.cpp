/*
 * Makes a flat push button show its frame while it has a focus that did not come from the mouse.
 * An event filter, owned by and installed on the button, unflattens it on focus-in and flattens it
 * again on focus-out.
 */
#include "interface/FlatButtonFocus.h"

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QPushButton>

namespace Corvalen {

namespace {

class FocusFrame final : public QObject {
public:
    // Parented to the button, so the filter is deleted with it.
    explicit FocusFrame(QPushButton& button) : QObject(&button), button_(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &button_) {
            if (event->type() == QEvent::FocusIn)
                button_.setFlat(static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason);
            else if (event->type() == QEvent::FocusOut)
                button_.setFlat(true);
        }
        // Always false: the button still gets its focus events and handles them itself.
        return false;
    }

private:
    QPushButton& button_;
};

} // namespace

void showKeyboardFocus(QPushButton& flatButton) {
    flatButton.installEventFilter(new FocusFrame(flatButton));
}

} // namespace Corvalen
