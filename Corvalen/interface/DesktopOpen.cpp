#include "interface/DesktopOpen.h"

#include <QtCore/QProcess>
#include <QtGui/QDesktopServices>

namespace Corvalen {

DesktopOpener& desktopOpener() {
    static DesktopOpener current = [](const QUrl& url) {
        if (QDesktopServices::openUrl(url)) return true;
        // A platform plugin without an opener of its own (offscreen, some minimal sessions):
        // the desktop's handler directly.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(url.toEncoded())});
    };
    return current;
}

bool openOnDesktop(const QUrl& url) { return desktopOpener()(url); }

} // namespace Corvalen
