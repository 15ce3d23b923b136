#include "interface/shell/AppIcon.h"

// The resource lives in a static library; it must be registered by hand (outside the namespace).
static void loadAppIconResource() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(AppIcon);
        return true;
    }();
    (void)loaded;
}

namespace Corvalen {

QIcon applicationIcon() {
    loadAppIconResource();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/appicon/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace Corvalen
