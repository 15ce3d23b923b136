// Show in Folder asks the file manager over D-Bus to show the file selected, and opens the folder
// only when no file manager answers. Each case runs on a session bus of its own (dbus-daemon), with
// a file manager of the test's making on it or none.
#include "ViewTestSupport.h"

#include "interface/DesktopOpen.h"
#include "interface/RevealFile.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusError>

namespace Corvalen::Testing {

// The file manager's side of org.freedesktop.FileManager1: records ShowItems, or refuses it.
class FakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    bool refuses = false;
    std::vector<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        (void)startupId;
        shown.push_back(uris);
        if (refuses) sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
    }
};

namespace {

// A session bus of the test's own, ended with the test. It starts no services of the machine's (a
// file manager installed there would otherwise be started for the call).
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        const auto config = folder / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << folder.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        process_.start(daemon, {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(5000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        process_.kill();
        process_.waitForFinished(5000);
    }
    QString address() const { return address_; }
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess process_;
    QString address_;
    QStringList names_;
};

class RevealFileTest : public ViewFixture {
protected:
    std::vector<QUrl> opened;
    DesktopOpener saved;
    std::filesystem::path file;

    void SetUp() override {
        ViewFixture::SetUp();
        saved = desktopOpener();
        desktopOpener() = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        // A name with a space, markup and bytes that are not UTF-8, as the disk may hold it.
        file = out / "Converted <b>x\xFF.xlsx";
        std::ofstream(file) << "x";
    }
    void TearDown() override {
        desktopOpener() = saved;
        // The scratch folder's own clean-up goes by names as text, which this one is not.
        std::filesystem::remove(file);
        ViewFixture::TearDown();
    }
    QUrl folder() const { return QUrl::fromLocalFile(QString::fromStdString(out.string())); }
};

TEST_F(RevealFileTest, TheFileManagerShowsTheFileAndTheFolderOpensOnlyWhenNoneAnswers) {
    PrivateBus bus(scratch.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon is needed (Debian package dbus-daemon)";
    const QString fileURI = QStringLiteral("file://") + QString::fromStdString(out.string()) +
                            QStringLiteral("/Converted%20%3Cb%3Ex%FF.xlsx");

    struct Case {
        const char* name;
        bool fileManager;
        bool refuses;
        bool folderOpens;
    };
    for (const Case& c : {Case{"a file manager answers", true, false, false},
                          Case{"no file manager on the bus", false, false, true},
                          Case{"the file manager refuses", true, true, true}}) {
        SCOPED_TRACE(c.name);
        opened.clear();
        FakeFileManager manager;
        manager.refuses = c.refuses;
        QDBusConnection service = bus.connect(QStringLiteral("fileManager.") + QLatin1String(c.name));
        if (c.fileManager) {
            ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                               QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        QDBusConnection caller = bus.connect(QStringLiteral("caller.") + QLatin1String(c.name));
        ASSERT_TRUE(caller.isConnected());

        revealFile(file, caller);
        if (c.folderOpens) {
            ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
            EXPECT_EQ(opened, std::vector<QUrl>{folder()});
        } else {
            ASSERT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
            // The answer arrives, and nothing else opens.
            pump(300);
            EXPECT_TRUE(opened.empty());
        }
        if (c.fileManager) {
            ASSERT_EQ(manager.shown.size(), 1u);
            EXPECT_EQ(manager.shown[0].join(u'|').toStdString(), fileURI.toStdString());
            service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
    }
}

TEST_F(RevealFileTest, WithoutASessionBusTheFolderOpensAtOnce) {
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                         QStringLiteral("reveal.noBus"));
    ASSERT_FALSE(none.isConnected());
    revealFile(file, none);
    EXPECT_EQ(opened, std::vector<QUrl>{folder()});
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal.noBus"));
}

} // namespace
} // namespace Corvalen::Testing

#include "RevealFileTest.moc"
