/*
 * Builds the settings window as two tabs. General holds the automatic-update checkbox, which
 * mirrors UpdateSettings in both directions, a Check Now button that runs the given action, a
 * button that turns the introduction flag back on in the model, and the privacy note. Folders
 * holds four checkboxes, each bound to one user-defaults key, and a hint beneath them. Every
 * control writes on its click. The window is sized once, at construction, to an 80-character text
 * column.
 */
#include "interface/shell/SettingsView.h"

#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/ScreenFit.h"
#include "interface/Style.h"
#include "interface/window/WindowLooks.h"
#include "model/AppModel.h"
#include "model/ToolPresentation.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen {

namespace {

// Installs a vertical layout in the box, so callers add widgets through box->layout().
QGroupBox* section(const QString& heading, QWidget* parent) {
    auto* box = new QGroupBox(heading, parent);
    new QVBoxLayout(box);
    return box;
}

} // namespace

SettingsView::SettingsView(AppModel& model, Updater* updater, std::function<void()> checkForUpdates,
                           QWidget* parent)
    : QTabWidget(parent), model_(model), updates_(new UpdateSettings(updater, this)) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Corvalen Settings"));

    auto* general = new QWidget(this);
    general->setObjectName(QStringLiteral("settings.general"));
    auto* generalColumn = new QVBoxLayout(general);
    QGroupBox* updates = section(QStringLiteral("Updates"), general);
    auto* automatic = new QCheckBox(QStringLiteral("Check for updates automatically"), updates);
    automatic->setObjectName(QStringLiteral("settings.updates"));
    // The initial state is read once; later changes arrive through the signal below.
    automatic->setChecked(updates_->automaticallyChecks());
    // Written only when the user clicks; the mirror's changes only redraw.
    connect(automatic, &QCheckBox::clicked, updates_, &UpdateSettings::setAutomaticallyChecks);
    connect(updates_, &UpdateSettings::automaticallyChecksChanged, automatic, [automatic](bool value) {
        // Compared first so an equal value leaves the box alone; setChecked emits toggled, not
        // clicked, so the mirror never writes back to UpdateSettings.
        if (automatic->isChecked() != value) automatic->setChecked(value);
    });
    updates->layout()->addWidget(automatic);
    auto* checkNow = new QPushButton(QStringLiteral("Check Now"), updates);
    // Not an auto-default button, so pressing Enter does not trigger a check.
    checkNow->setAutoDefault(false);
    // The action is moved into the handler; an empty one makes Check Now do nothing.
    connect(checkNow, &QPushButton::clicked, this, [checkForUpdates = std::move(checkForUpdates)] {
        if (checkForUpdates) checkForUpdates();
    });
    updates->layout()->addWidget(checkNow);
    updates->layout()->setAlignment(checkNow, Qt::AlignLeft);
    generalColumn->addWidget(updates);

    QGroupBox* welcome = section(QStringLiteral("Welcome"), general);
    auto* replay = new QPushButton(QStringLiteral("Show the Introduction Again"), welcome);
    replay->setObjectName(QStringLiteral("settings.replayIntro"));
    replay->setAutoDefault(false);
    connect(replay, &QPushButton::clicked, this, [this] {
        // Only turns the flag on; a click while it is already on writes nothing.
        if (!model_.showOnboarding()) model_.setShowOnboarding(true);
    });
    welcome->layout()->addWidget(replay);
    welcome->layout()->setAlignment(replay, Qt::AlignLeft);
    generalColumn->addWidget(welcome);

    QLabel* privacy = styledLabel(qText(privacyNote()),
                                  TextStyle::caption, Tone::secondary, general);
    privacy->setObjectName(QStringLiteral("settings.privacy"));
    privacy->setWordWrap(true);
    generalColumn->addWidget(privacy);
    generalColumn->addStretch(1);
    // The tab icons come from symbolIcon by symbol name, as in the onboarding rows.
    addTab(general, symbolIcon(QStringLiteral("gear")), QStringLiteral("General"));

    auto* folders = new QWidget(this);
    folders->setObjectName(QStringLiteral("settings.folders"));
    auto* foldersColumn = new QVBoxLayout(folders);
    QGroupBox* walk = section(QStringLiteral("When you add or drop a folder"), folders);
    // Each switch owns one FolderFilter key and is read and written by folderSwitch.
    walk->layout()->addWidget(folderSwitch(QStringLiteral("Include subfolders"), QStringLiteral("settings.recursive"),
                                           FolderFilter::recursiveKey, walk));
    walk->layout()->addWidget(folderSwitch(QStringLiteral("Pick up workbooks (.xlsx, .xlsm)"),
                                           QStringLiteral("settings.workbooks"), FolderFilter::workbooksKey, walk));
    walk->layout()->addWidget(folderSwitch(QStringLiteral("Pick up CSV, TSV and text files"),
                                           QStringLiteral("settings.delimited"), FolderFilter::delimitedKey, walk));
    walk->layout()->addWidget(folderSwitch(QStringLiteral("Skip hidden files and folders"),
                                           QStringLiteral("settings.hidden"), FolderFilter::skipHiddenKey, walk));
    QLabel* hint = styledLabel(QStringLiteral("The Add Folder button lets you change these for one folder and shows "
                                              "how many files match first."),
                               TextStyle::caption, Tone::secondary, walk);
    hint->setObjectName(QStringLiteral("settings.foldersHint"));
    hint->setWordWrap(true);
    walk->layout()->addWidget(hint);
    foldersColumn->addWidget(walk);
    foldersColumn->addStretch(1);
    addTab(folders, symbolIcon(QStringLiteral("folder")), QStringLiteral("Folders"));
    // Notes of about 80 characters a line; as high as the taller tab needs.
    fixSizeToContent(*this, textColumnWidth(80));
}

QCheckBox* SettingsView::folderSwitch(const QString& title, const QString& identifier, const QString& key,
                                      QWidget* parent) {
    // The title passes through mnemonicFree before it becomes the checkbox label.
    auto* box = new QCheckBox(mnemonicFree(title), parent);
    box->setObjectName(identifier);
    UserDefaults& defaults = model_.defaults();
    // An absent key reads as on, the same as the folder walk reads it.
    box->setChecked(!defaults.contains(key) || defaults.boolValue(key));
    // The key is captured by value because the parameter reference would be gone by the time of
    // the click; each click writes the new state at once.
    connect(box, &QCheckBox::clicked, this, [this, key](bool on) { model_.defaults().setBool(key, on); });
    return box;
}

} // namespace Corvalen
