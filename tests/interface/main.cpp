// The interface's tests run inside a QApplication on the offscreen platform, on a screen the size
// of a desktop's (the platform's own is 800 by 800), and never reach the desktop's session bus,
// where Show in Folder would open a real file manager. The wheel is guarded as in the program.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "interface/WheelGuard.h"

#include <cstdlib>

namespace {

// A run in shards (the sanitizer build's) takes its shard before the first test; the tests that
// start this program again for one test of their own must not pass the sharding on to it.
class ShardsStayHere : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

} // namespace

int main(int argc, char** argv) {
    // The tests need no display; a caller may still choose another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = QDir::temp().filePath(QStringLiteral("corvalen-interface-tests-screen.json"));
        // Written whole under its name, as tests run side by side.
        QSaveFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200}]})");
            file.commit();
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvalen-tests-bus");
    QApplication app(argc, argv);
    Corvalen::guardWheelEverywhere();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ShardsStayHere);
    return RUN_ALL_TESTS();
}
