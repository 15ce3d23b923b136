#pragma once
// The maker's web pages, the support mail and how the application opens them: through the
// desktop's handler (the user's browser, mail program or file manager), or through an opener a
// test puts in its place.
#include "interface/DesktopOpen.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace Corvalen::HelpLinks {

inline const QString makerSite = QStringLiteral("https://pellmoor.dev");
inline const QString supportAddress = QStringLiteral("support@pellmoor.dev");

QUrl helpURL();
QUrl guidesURL();
QUrl privacyURL();
QUrl makerURL();

// What the support mail's body says about this copy and the system it runs on.
struct SupportFacts {
    std::optional<QString> version; // none: "?"
    std::optional<QString> build;   // none: left out
    QString system;                 // the operating system's pretty name
};
// The running application's version and build, and the system's name from /etc/os-release.
SupportFacts currentFacts();
// PRETTY_NAME of an os-release file; "Linux" when it has none.
QString osPrettyName(const QString& osReleasePath = QStringLiteral("/etc/os-release"));
QString supportBody(const SupportFacts& facts);
QUrl supportMailURL(const SupportFacts& facts);

// Opens a link through the desktop (see DesktopOpen.h).
using Opener = DesktopOpener;
inline Opener& opener() { return desktopOpener(); }
inline bool open(const QUrl& url) { return openOnDesktop(url); }

} // namespace Corvalen::HelpLinks
