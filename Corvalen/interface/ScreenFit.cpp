#include "interface/ScreenFit.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace Corvalen {

namespace {

void placeNow(QWidget& window, const QWidget& owner) {
    // A window not shown yet takes its layout's size only now.
    window.ensurePolished();
    if (window.layout()) window.layout()->activate();
    // The frame's size is known once the window manager has framed the window; before that, the
    // owner's frame is the best guess, as the same manager frames both.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize ownerFrame = owner.frameGeometry().size() - owner.size();
    const QSize extra = !frame.isEmpty() ? frame : !ownerFrame.isEmpty() ? ownerFrame : frameAllowance;
    const QRect target = placedOver(window.size() + extra, owner.frameGeometry(), availableArea(owner));
    const QSize size = target.size() - extra;
    if (size != window.size()) window.resize(size);
    // A window's position is that of its frame.
    window.move(target.topLeft());
}

// Places the window once its owner's window has been shown on the screen (exposed): a window
// manager places a window when it maps it, after the window asked to be shown.
class PlaceWhenOwnerShown final : public QObject {
public:
    PlaceWhenOwnerShown(QWidget& window, QWindow& owner) : QObject(&window), window_(&window) {
        owner.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !static_cast<QWindow*>(watched)->isExposed()) return false;
        watched->removeEventFilter(this);
        if (window_ && window_->parentWidget() && window_->isVisible())
            placeNow(*window_, *window_->parentWidget()->window());
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

QRect availableArea(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize fittedSize(QSize wanted, QRect available) {
    if (!available.isValid()) return wanted;
    const QSize room = (available.size() - frameAllowance).expandedTo(QSize(1, 1));
    return wanted.boundedTo(room);
}

QRect placedOver(QSize frame, QRect owner, QRect available) {
    QRect placed(QPoint(0, 0), available.isValid() ? frame.boundedTo(available.size()) : frame);
    placed.moveCenter(owner.center());
    if (!available.isValid()) return placed;
    placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() - placed.height() + 1));
    return placed;
}

void fixSizeToContent(QWidget& window, int width) {
    window.ensurePolished();
    QLayout* layout = window.layout();
    if (layout) layout->activate();
    const QRect available = availableArea(window);
    const QSize least = window.minimumSizeHint().expandedTo(layout ? layout->totalMinimumSize() : QSize());
    // The width the screen leaves first: narrowed to it, the window wraps its texts into more lines,
    // so their height is taken at that width, not at the wanted one.
    const int fittedWidth = fittedSize(QSize(std::max(width, least.width()), 0), available).width();
    QSize size(fittedWidth, window.sizeHint().height());
    // Wrapped texts: as high as their lines at that width.
    if (layout && layout->hasHeightForWidth()) size.setHeight(layout->totalHeightForWidth(size.width()));
    else if (window.hasHeightForWidth()) size.setHeight(window.heightForWidth(size.width()));
    size.setHeight(std::max(size.height(), least.height()));
    window.setFixedSize(fittedSize(size, available));
}

void placeOverOwner(QWidget& window) {
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (!owner) return;
    placeNow(window, *owner);
    QWindow* handle = owner->windowHandle();
    if (handle && !handle->isExposed()) new PlaceWhenOwnerShown(window, *handle);
}

} // namespace Corvalen
