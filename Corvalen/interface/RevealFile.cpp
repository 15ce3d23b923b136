#include "interface/RevealFile.h"

#include "interface/DesktopOpen.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>

namespace Corvalen {

namespace {

QByteArray bytesOf(const std::filesystem::path& path) {
    // On POSIX, native() is the stored byte string, with no conversion.
    const std::string& bytes = path.native();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QString localFileURI(const std::filesystem::path& path) {
    // Every byte except unreserved characters and '/' is percent-encoded, so a non-UTF-8 byte such
    // as 0xE9 becomes %E9 and the URI names exactly the file on disk.
    return QString::fromLatin1("file://" + bytesOf(path).toPercentEncoding("/"));
}

void revealFile(const std::filesystem::path& file) { revealFile(file, QDBusConnection::sessionBus()); }

void revealFile(const std::filesystem::path& file, const QDBusConnection& bus) {
    // decodeName turns the parent's bytes back into the name Qt uses, so the fallback opens the
    // same folder.
    const QUrl folder = QUrl::fromLocalFile(QFile::decodeName(bytesOf(file.parent_path())));
    // Without a session bus, the folder is opened at once.
    if (!bus.isConnected()) {
        openOnDesktop(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The items, and the startup notification id, which this start has none of.
    call << QStringList{localFileURI(file)} << QString();
    // Asked without waiting: a file manager that is started for the call may take a moment.
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The watcher's parent is the application, so it outlives this call until the answer arrives;
    // it is then deleted, and any error, such as no file manager on the bus, opens the folder.
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer, [folder](QDBusPendingCallWatcher* reply) {
        if (reply->isError()) openOnDesktop(folder);
        reply->deleteLater();
    });
}

} // namespace Corvalen
