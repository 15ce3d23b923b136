// Corvalen: the main window over the application model and the engine. Paths on the command line
// are files handed over by the system (the desktop entry's %F) and are added like a drop; when
// Corvalen already runs, they go to the running instance and this start ends.
#include "AppServices.h"

#include "interface/WheelGuard.h"
#include "interface/screen/AppLinks.h"
#include "interface/screen/CorvalenApp.h"
#include "interface/shell/AppIcon.h"
#include "interface/shell/AppVersion.h"
#include "interface/shell/OpenedFiles.h"
#include "interface/shell/QuitCoordinator.h"
#include "interface/shell/SessionEnd.h"
#include "interface/shell/ShellParts.h"
#include "interface/shell/SingleInstance.h"
#include "interface/shell/SoftwareUpdate.h"
#include "interface/shell/StopAndQuitAlert.h"
#include "interface/window/MainWindow.h"
#include "model/AppModel.h"
#include "model/CommandLineFiles.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtWidgets/QApplication>

#include <memory>
#include <string_view>

using namespace Corvalen;

namespace {

// Test-only: with CORVALEN_FILE_LIST_OUT set, the file list is written there as JSON whenever it
// or Convert's reading choices change and on exit, with the notice of an interrupted run when there
// is one, so an outside check can see what the window holds.
void writeFileList(const AppModel& model) {
    const QByteArray target = qgetenv("CORVALEN_FILE_LIST_OUT");
    if (target.isEmpty()) return;
    QJsonArray files;
    for (const auto& file : model.files()) files.append(QFile::decodeName(file.c_str()));
    QSaveFile out(QFile::decodeName(target));
    if (!out.open(QIODevice::WriteOnly)) return;
    const auto text = [](std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); };
    const ConvertSettings& convert = model.convert();
    const QJsonObject reading{{QStringLiteral("encoding"), text(convert.inEncoding.id())},
                              {QStringLiteral("delimiter"), text(rawValue(convert.inDelimiter))},
                              {QStringLiteral("decimal"), text(rawValue(convert.decimal))}};
    QJsonObject state{{QStringLiteral("files"), files}, {QStringLiteral("convertReading"), reading}};
    if (model.interruptedRunNotice())
        state.insert(QStringLiteral("interruptedRunNotice"), QString::fromStdString(*model.interruptedRunNotice()));
    out.write(QJsonDocument(state).toJson());
    out.commit();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalen"));
    QApplication::setApplicationVersion(buildVersion());
    QApplication::setOrganizationName(QStringLiteral("Corvalen"));
    QApplication::setDesktopFileName(QStringLiteral("corvalen"));
    QApplication::setWindowIcon(applicationIcon());
    guardWheelEverywhere();

    std::vector<std::filesystem::path> handed = commandLineFiles(argc, argv);
    const std::optional<QString> instanceDir = instanceFolder(runtimeFolder());
    const QString socketPath = instanceDir ? *instanceDir + QStringLiteral("/instance") : QString();
    // A live instance busy for a moment (a batch of files being read) still takes the files: only
    // when nothing listens does this start open a window of its own, and then it learns so at once.
    if (instanceDir && forwardToRunningInstance(socketPath, handed, 30000)) return 0;

    QWidget* window = nullptr;
    const AppModel* made = nullptr;
    // Later starts hand their files over here; listening at once keeps the moment in which a
    // second start finds no instance short. Files wait for the window like those of this start.
    InstanceServer instance(
        [&window](std::vector<std::filesystem::path> paths) { takeForwardedFiles(window, std::move(paths)); });
    if (instanceDir) instance.listen(socketPath);

    UpdaterController updates(UserDefaults::standard());
    CorvalenApp* corvalen = nullptr;
    CorvalenApp::Parts parts = shellParts(updates, corvalen);
    CorvalenApp application(
        [&window, &made] {
            ModelServices services = applicationServices(&window);
            services.confirmStopAndQuit = [&window, &made] { return confirmStopAndQuit(window, made); };
            services.terminationResponder = [](bool terminate) {
                if (terminate) finishTermination();
            };
            auto model = std::make_unique<AppModel>(std::move(services));
            made = model.get();
            return model;
        },
        std::move(parts));
    corvalen = &application;
    AppModel* model = &application.model();
    MainWindow* main = &application.mainWindow();
    window = main;
    SessionEndWatcher sessionEnd;

    if (qEnvironmentVariableIsSet("CORVALEN_FILE_LIST_OUT"))
        QObject::connect(model, &AppModel::changed, model, [model](AppModel::Field field) {
            if (field == AppModel::Field::files || field == AppModel::Field::interruptedRunNotice ||
                field == AppModel::Field::convert)
                writeFileList(*model);
        });

    // Files handed over by the system wait until the window's content is shown.
    if (!handed.empty()) AppLinks::deliverOpenedURLs(std::move(handed));

    main->show();
    writeFileList(*model);
    const int status = app.exec();
    writeFileList(*model);
    return status;
}
