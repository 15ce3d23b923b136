/*
 * Builds the main window's menu bar over the AppModel. File holds adding files or a folder,
 * showing the output folder and Quit. Edit appears only when a settings action is given, Tools has
 * Home and one entry per tool, and Help comes last. Each command is also added to the window so
 * its shortcut works wherever the focus is. An application-wide event filter lets the Quit
 * shortcut through while a window-modal sheet covers the window. Afterwards the output folder
 * entry and the help entry's title follow the model's changed signal.
 */
#include "interface/shell/MenuCommands.h"

#include "interface/PlainText.h"
#include "interface/shell/HelpLinks.h"
#include "interface/shell/QuitCoordinator.h"
#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace Corvalen {

namespace {

QString helpTitle(const AppModel& model) {
    // With no tool selected the entry names the whole application. Otherwise it reads "Help for "
    // plus the tool's title.
    if (!model.selection()) return QStringLiteral("Corvalen Help");
    return QStringLiteral("Help for ") + toolTitleText(*model.selection());
}

QAction* item(QMenu* menu, const QString& title, const QString& identifier, const QKeySequence& keys,
              std::function<void()> action) {
    QAction* added = menu->addAction(mnemonicFree(title));
    added->setObjectName(identifier);
    if (!keys.isEmpty()) added->setShortcut(keys);
    // The connection's context is the menu, so it ends when the menu is deleted. An empty
    // std::function is skipped, so a callback left unset, such as checkForUpdates, gives an entry
    // that does nothing.
    QObject::connect(added, &QAction::triggered, menu, [action = std::move(action)] {
        if (action) action();
    });
    return added;
}

// Qt blocks every shortcut of a window while a window-modal sheet stands over it; the Quit
// shortcut still reaches the quit, which closes the sheet first.
class QuitOverSheets final : public QObject {
public:
    // Parented to the Quit action, so the filter is deleted along with it.
    QuitOverSheets(QWidget* window, QAction* quit) : QObject(quit), window_(window), quit_(quit) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses on widgets are examined. Every other event passes on untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Compares the pressed combination with Quit's current shortcut, Ctrl+Q as set below.
        if (QKeySequence(key->keyCombination()) != quit_->shortcut()) return false;
        QWidget* sheet = static_cast<QWidget*>(watched)->window();
        // Acts only for a window-modal dialog whose parent lies within the main window. Key
        // presses in the main window itself are left to the normal shortcut handling.
        if (sheet == window_ || sheet->windowModality() != Qt::WindowModal || !sheet->parentWidget() ||
            sheet->parentWidget()->window() != window_)
            return false;
        quit_->trigger();
        // Returning true swallows the key press, so the sheet does not also handle it.
        return true;
    }

private:
    QWidget* window_;
    QAction* quit_;
};

// Quit, Settings and Help work in every window of the application, not only in the main window
// (a sheet over the main window still holds them, as it holds the windows that belong to it).
void markApplicationWide(QAction* action) { action->setShortcutContext(Qt::ApplicationShortcut); }

QString toolIdentifier(Tool tool) {
    // Indexed by the tool's enum value, so the order must match Tool's enumerators. For example,
    // value 4 gives "menu.tool.findReplace".
    static const char* const names[] = {"merge", "split", "compare", "clean", "findReplace", "convert"};
    return QStringLiteral("menu.tool.") + QLatin1String(names[static_cast<int>(tool)]);
}

} // namespace

void showOutputFolder(const AppModel& model) {
    // Does nothing when no output folder is set. The menu entry is disabled then as well.
    if (!model.outputFolder()) return;
    const std::string& path = model.outputFolder()->native();
    // The native path bytes are decoded with the local file-name encoding into a file URL, which
    // the desktop handler opens.
    HelpLinks::open(QUrl::fromLocalFile(QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())))));
}

void helpForSelection(AppModel& model) {
    if (!model.selection()) {
        HelpLinks::open(HelpLinks::helpURL());
        return;
    }
    // With a tool selected, help is shown by setting the model's help tool. Only with no selection
    // does the online help open.
    model.setHelpTool(model.selection());
}

void contactSupport() { HelpLinks::open(HelpLinks::supportMailURL(HelpLinks::currentFacts())); }

void installCommands(QMainWindow& window, AppModel& model, CommandActions actions) {
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menu.bar"));
    // Every lambda below captures this raw pointer, so the model must outlive the menu bar.
    AppModel* m = &model;

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menu.file"));
    item(file, QStringLiteral("Add Files…"), QStringLiteral("menu.addFiles"), QKeySequence(Qt::CTRL | Qt::Key_O),
         [m] { m->chooseFiles(); });
    item(file, QStringLiteral("Add Folder…"), QStringLiteral("menu.addFolder"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [m] { m->chooseFolders(); });
    file->addSeparator();
    QAction* output = item(file, QStringLiteral("Show Output Folder"), QStringLiteral("menu.showOutputFolder"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [m] { showOutputFolder(*m); });
    file->addSeparator();
    QAction* quit = item(file, QStringLiteral("Quit Corvalen"), QStringLiteral("menu.quit"),
                         QKeySequence(Qt::CTRL | Qt::Key_Q), actions.quit ? actions.quit : quitCommand);
    quit->setMenuRole(QAction::QuitRole);
    markApplicationWide(quit);
    // Installed on the application so it sees key presses in every window, including sheets.
    qApp->installEventFilter(new QuitOverSheets(&window, quit));

    if (actions.showSettings) {
        QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
        edit->setObjectName(QStringLiteral("menu.edit"));
        QAction* settings = item(edit, QStringLiteral("Settings…"), QStringLiteral("menu.settings"),
                                 QKeySequence(Qt::CTRL | Qt::Key_Comma), actions.showSettings);
        settings->setMenuRole(QAction::PreferencesRole);
        markApplicationWide(settings);
    }

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("menu.tools"));
    item(tools, QStringLiteral("Home"), QStringLiteral("menu.home"), QKeySequence(Qt::CTRL | Qt::Key_0),
         [m] { m->setSelection(std::nullopt); });
    tools->addSeparator();
    for (Tool tool : allTools)
        item(tools, toolTitleText(tool), toolIdentifier(tool),
             QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + static_cast<int>(tool))),
             [m, tool] { m->setSelection(tool); });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menu.helpMenu"));
    QAction* first = item(help, helpTitle(model), QStringLiteral("menu.help"), QKeySequence(Qt::Key_F1),
                          [m] { helpForSelection(*m); });
    // Replaces the single F1 shortcut set by item with F1 and Ctrl+? together.
    first->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)});
    markApplicationWide(first);
    item(help, QStringLiteral("Corvalen Help Online"), QStringLiteral("menu.helpOnline"), {},
         [] { HelpLinks::open(HelpLinks::helpURL()); });
    item(help, QStringLiteral("Guides"), QStringLiteral("menu.guides"), {},
         [] { HelpLinks::open(HelpLinks::guidesURL()); });
    help->addSeparator();
    item(help, QStringLiteral("Privacy"), QStringLiteral("menu.privacy"), {},
         [] { HelpLinks::open(HelpLinks::privacyURL()); });
    item(help, QStringLiteral("Contact Support"), QStringLiteral("menu.support"), {}, contactSupport);
    help->addSeparator();
    item(help, QStringLiteral("Check for Updates…"), QStringLiteral("menu.checkForUpdates"), {},
         actions.checkForUpdates);
    help->addSeparator();
    item(help, QStringLiteral("About Corvalen"), QStringLiteral("menu.about"), {}, actions.showAbout)
        ->setMenuRole(QAction::AboutRole);

    // The shortcuts work wherever the focus is in the window, also with the menu bar hidden.
    for (QAction* action : bar->findChildren<QAction*>())
        if (!action->isSeparator() && !action->menu()) window.addAction(action);

    const auto follow = [m, output, first] {
        output->setEnabled(m->outputFolder().has_value());
        first->setText(helpTitle(*m));
    };
    // Runs once now, so the entries are correct before the first change signal arrives.
    follow();
    QObject::connect(&model, &AppModel::changed, output, [follow](AppModel::Field field) {
        // Other fields are ignored, since neither entry depends on them.
        if (field == AppModel::Field::outputFolder || field == AppModel::Field::selection) follow();
    });
}

} // namespace Corvalen
