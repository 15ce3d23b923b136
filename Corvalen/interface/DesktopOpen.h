#pragma once
// How the application hands a link or a folder to the desktop (browser, mail program, file
// manager), or to an opener a test puts in its place.
#include <QtCore/QUrl>

#include <functional>

namespace Corvalen {

// Opens a link; false when the desktop had nothing to open it with.
using DesktopOpener = std::function<bool(const QUrl&)>;
DesktopOpener& desktopOpener();
bool openOnDesktop(const QUrl& url);

} // namespace Corvalen
