#pragma once
// One running application per user: a second start hands its files to the first over a local
// socket in a folder only this user can enter, and exits. Every message is checked before it has
// any effect: a size limit, a header, absolute paths only, one message per connection and a
// deadline for it.
#include "interface/shell/ForwardMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QLocalServer;

namespace Corvalen {

// The socket's folder, "corvalen" in `runtimeFolder` (made with mode 0700 when missing); none when
// it is not a real folder owned by this user with no access for others.
std::optional<QString> instanceFolder(const QString& runtimeFolder);
// $XDG_RUNTIME_DIR, else a folder of this user's own in the temporary folder.
QString runtimeFolder();

// Hands the paths to a running instance; true when it took them.
bool forwardToRunningInstance(const QString& socketPath, const std::vector<std::filesystem::path>& paths,
                              int timeoutMilliseconds = 3000);

// The first instance's end: takes forwarded paths and hands them to `received`.
class InstanceServer final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(std::vector<std::filesystem::path>)>;

    InstanceServer(Handler received, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on the path, replacing a socket that no instance answers on; false when a live
    // instance holds it or listening fails.
    bool listen(const QString& socketPath);
    // How long one connection may take to deliver its message.
    void setDeadline(int milliseconds) { deadline_ = milliseconds; }

private:
    void accept();

    Handler received_;
    QLocalServer* server_ = nullptr;
    int deadline_ = 2000;
};

} // namespace Corvalen
