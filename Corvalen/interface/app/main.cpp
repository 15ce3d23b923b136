// Corvalen: the main window over the application model and the engine. Paths on the command line
// are files handed over by the system (the desktop entry's %F) and are added like a drop.
#include "AppServices.h"

#include "interface/screen/AppLinks.h"
#include "interface/screen/CorvalenApp.h"
#include "interface/window/MainWindow.h"
#include "model/AppModel.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>

#include <memory>

using namespace Corvalen;

namespace {

// Test-only: with CORVALEN_FILE_LIST_OUT set, the file list is written there as JSON whenever it
// changes and on exit, so an outside check can see what the window holds.
void writeFileList(const AppModel& model) {
    const QByteArray target = qgetenv("CORVALEN_FILE_LIST_OUT");
    if (target.isEmpty()) return;
    QJsonArray files;
    for (const auto& file : model.files()) files.append(QFile::decodeName(file.c_str()));
    QSaveFile out(QFile::decodeName(target));
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson());
    out.commit();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalen"));
    QApplication::setOrganizationName(QStringLiteral("Corvalen"));
    QApplication::setDesktopFileName(QStringLiteral("corvalen"));

    QWidget* window = nullptr;
    CorvalenApp corvalen([&window] { return std::make_unique<AppModel>(applicationServices(&window)); },
                         CorvalenApp::Parts{});
    AppModel* model = &corvalen.model();
    MainWindow* main = &corvalen.mainWindow();
    window = main;

    // Ctrl+Q and closing the window quit; the menus come with the rest of the application.
    auto* quit = new QAction(QStringLiteral("Quit Corvalen"), main);
    quit->setObjectName(QStringLiteral("app.quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, main, &QWidget::close);
    main->addAction(quit);

    if (qEnvironmentVariableIsSet("CORVALEN_FILE_LIST_OUT"))
        QObject::connect(model.get(), &AppModel::changed, model.get(), [&model](AppModel::Field field) {
            if (field == AppModel::Field::files) writeFileList(*model);
        });

    model->recheckOutput(true);
    QObject::connect(&app, &QApplication::applicationStateChanged, model, [model](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) model->applicationDidBecomeActive();
    });

    // Files handed over by the system wait until the window's content is shown.
    std::vector<std::filesystem::path> handed;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        const QByteArray bytes = QFile::encodeName(argument);
        handed.emplace_back(std::string(bytes.constData(), std::size_t(bytes.size())));
    }
    if (!handed.empty()) AppLinks::deliverOpenedURLs(std::move(handed));

    main->show();
    const int status = app.exec();
    writeFileList(*model);
    return status;
}
