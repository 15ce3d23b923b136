// The single running instance: the socket folder's checks, the message format, and a server that
// takes well-formed messages and refuses hostile ones without any effect.
#include "ViewTestSupport.h"

#include "interface/shell/SingleInstance.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace Corvalen::Testing {
namespace {

using Paths = std::vector<std::filesystem::path>;

QByteArray framed(const QByteArray& message) {
    const quint32 size = quint32(message.size());
    QByteArray out;
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return out + message;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    QString socket;
    std::vector<Paths> received;
    std::unique_ptr<InstanceServer> server;

    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        const auto folder = instanceFolder(runtime.path());
        ASSERT_TRUE(folder);
        socket = *folder + QStringLiteral("/instance");
        server = std::make_unique<InstanceServer>([this](Paths paths) { received.push_back(std::move(paths)); });
        server->setDeadline(300);
        ASSERT_TRUE(server->listen(socket));
    }

    // Sends raw bytes as a client would and answers what the server replied before closing.
    QByteArray sendRaw(const QByteArray& bytes, int waitMilliseconds = 600) {
        QLocalSocket client;
        client.connectToServer(socket);
        EXPECT_TRUE(client.waitForConnected(1000));
        client.write(bytes);
        client.flush();
        QByteArray reply;
        pumpUntil(
            [&] {
                reply += client.readAll();
                return !reply.isEmpty() || client.state() == QLocalSocket::UnconnectedState;
            },
            waitMilliseconds);
        return reply;
    }
};

TEST_F(SingleInstanceTest, TheSocketFolderIsPrivateAndRefusedWhenItIsNotOurs) {
    const auto folder = instanceFolder(runtime.path());
    ASSERT_TRUE(folder);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Open to others, a link in its place, or owned by another user: refused.
    QTemporaryDir other;
    const QByteArray mine = QFile::encodeName(other.path() + QStringLiteral("/corvalen"));
    ASSERT_EQ(::mkdir(mine.constData(), 0755), 0);
    ::chmod(mine.constData(), 0755);
    EXPECT_FALSE(instanceFolder(other.path()));
    ::rmdir(mine.constData());
    ASSERT_EQ(::symlink(QFile::encodeName(*folder).constData(), mine.constData()), 0);
    EXPECT_FALSE(instanceFolder(other.path()));
    ::unlink(mine.constData());
    ASSERT_EQ(::mkdir(mine.constData(), 0700), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(mine.constData(), 65534, 65534), 0);
        EXPECT_FALSE(instanceFolder(other.path()));
        // Nothing is forwarded into a folder we do not own, and nothing listens there.
    } else {
        GTEST_LOG_(INFO) << "not root: the foreign-owner case needs chown";
    }
}

TEST_F(SingleInstanceTest, MessagesCarryAbsolutePathsOnlyAndRefuseEverythingElse) {
    const Paths paths{"/home/u/a b.xlsx", "/tmp/\xFF\xFE odd.csv", "/x/line\nbreak.tsv"};
    EXPECT_EQ(decodeForward(encodeForward(paths)), paths);
    EXPECT_EQ(decodeForward(encodeForward({})), Paths{});

    const QByteArray head = QByteArrayLiteral("CORVALEN-OPEN 1\n");
    struct Case {
        const char* what;
        QByteArray message;
    };
    const std::vector<Case> refused = {
        {"relative path", head + QByteArray("a.xlsx\0", 7)},
        {"empty path", head + QByteArray("\0", 1)},
        {"no end", head + QByteArray("/a.xlsx")},
        {"no header", QByteArray("/a.xlsx\0", 8)},
        {"junk", QByteArray("\x00\x01\x02\xFF\xFE garbage", 13)},
        {"too long", head + QByteArray(maxForwardBytes, '/')},
        {"too many", head + QByteArray("/a\0", 3).repeated(qsizetype(maxForwardPaths) + 1)},
    };
    for (const Case& c : refused) EXPECT_FALSE(decodeForward(c.message)) << c.what;
}

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirst) {
    const Paths paths{"/data/one.xlsx", "/data/two.csv"};
    bool forwarded = false;
    // The client blocks; the server needs the event loop, so the client runs on another thread.
    std::thread client([&] { forwarded = forwardToRunningInstance(socket, paths, 2000); });
    pumpUntil([&] { return !received.empty(); }, 3000);
    client.join();
    EXPECT_TRUE(forwarded);
    EXPECT_EQ(received, std::vector<Paths>{paths});
}

TEST_F(SingleInstanceTest, HostileConnectionsAreRefusedWithoutEffect) {
    const QByteArray head = QByteArrayLiteral("CORVALEN-OPEN 1\n");
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"relative path", framed(head + QByteArray("a.xlsx\0", 7))},
        {"binary junk", QByteArray("\x7F\x45\x4C\x46\x02\x01\x01\x00 junk junk", 16)},
        {"length above the cap", framed(QByteArray()).replace(0, 4, QByteArray("\x7F\xFF\xFF\xFF", 4))},
        {"two messages", framed(head + QByteArray("/a\0", 3)) + framed(head + QByteArray("/b\0", 3))},
        {"short of its length", QByteArray("\x00\x00\x00\x40", 4) + head},
    };
    for (const Case& c : cases) {
        EXPECT_NE(sendRaw(c.bytes), QByteArray("1")) << c.what;
        EXPECT_TRUE(received.empty()) << c.what;
    }
    // The server still serves a good message after all that.
    EXPECT_EQ(sendRaw(framed(head + QByteArray("/ok.csv\0", 8))), QByteArray("1"));
    EXPECT_EQ(received, std::vector<Paths>{Paths{"/ok.csv"}});
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplacedAndALiveOneIsNot) {
    // A live server holds the path: a second one does not take it over.
    InstanceServer second([](Paths) {});
    EXPECT_FALSE(second.listen(socket));
    // Gone without removing its socket file: the next start takes the path.
    server.reset();
    QTemporaryDir d;
    const QString stale = d.path() + QStringLiteral("/instance");
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    InstanceServer third([](Paths) {});
    EXPECT_TRUE(third.listen(stale));
}

} // namespace
} // namespace Corvalen::Testing
