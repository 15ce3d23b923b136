#include "interface/shell/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvalen {

namespace {

// A folder of ours: a directory, not a link, owned by us, closed to everybody else.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return runtime;
    return QDir::tempPath();
}

std::optional<QString> instanceFolder(const QString& runtimeFolder) {
    // In a shared folder the name carries the user, so users do not meet.
    const QString name = runtimeFolder == QDir::tempPath()
                             ? QStringLiteral("corvalen-%1").arg(::geteuid())
                             : QStringLiteral("corvalen");
    const QString folder = QDir(runtimeFolder).filePath(name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isPrivateFolder(path)) return std::nullopt;
    return folder;
}

bool forwardToRunningInstance(const QString& socketPath, const std::vector<std::filesystem::path>& paths,
                              int timeoutMilliseconds) {
    const QByteArray message = encodeForward(paths);
    if (message.size() > maxForwardBytes) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    // The length first, so the receiver knows when the message is whole.
    const quint32 size = quint32(message.size());
    const char length[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    socket.write(length, 4);
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
    // The running instance answers once it has taken the paths.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMilliseconds)) return false;
    return socket.read(1) == "1";
}

InstanceServer::InstanceServer(Handler received, QObject* parent)
    : QObject(parent), received_(std::move(received)), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& socketPath) {
    // Never over a live instance's socket; one left by an instance that ended without removing it
    // (nobody answers on it) is replaced. The folder alone keeps other users out.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guarded(socket);
        // A connection that does not deliver in time is dropped.
        QTimer::singleShot(deadline_, socket, [guarded] {
            if (guarded) guarded->abort();
        });
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, done] {
            if (*done) {
                socket->readAll();
                return;
            }
            buffer->append(socket->readAll());
            if (buffer->size() > maxForwardBytes + 4) {
                *done = true;
                socket->abort();
                return;
            }
            if (buffer->size() < 4) return;
            const auto* b = reinterpret_cast<const unsigned char*>(buffer->constData());
            const quint32 size = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
            if (size > quint32(maxForwardBytes)) {
                *done = true;
                socket->abort();
                return;
            }
            if (buffer->size() < qsizetype(size) + 4) return;
            *done = true;
            // One message per connection: anything after it is ignored with the message refused.
            if (buffer->size() != qsizetype(size) + 4) {
                socket->abort();
                return;
            }
            auto paths = decodeForward(buffer->mid(4));
            if (!paths) {
                socket->abort();
                return;
            }
            socket->write("1");
            socket->flush();
            socket->disconnectFromServer();
            if (!paths->empty()) received_(std::move(*paths));
        });
    }
}

} // namespace Corvalen
