#pragma once
// The settings window's content: General (automatic update checks, Check Now, the introduction
// again, a privacy note) and Folders (how an added or dropped folder is searched). The folder
// switches read and write the user defaults at once; there is no apply step.
#include "interface/shell/SoftwareUpdate.h"

#include <QtWidgets/QTabWidget>

#include <functional>

class QCheckBox;

namespace Corvalen {

class AppModel;

class SettingsView final : public QTabWidget {
    Q_OBJECT

public:
    // `updater` may be none; `checkForUpdates` is what Check Now does.
    SettingsView(AppModel& model, Updater* updater, std::function<void()> checkForUpdates, QWidget* parent = nullptr);

    UpdateSettings& updates() const { return *updates_; }

private:
    QCheckBox* folderSwitch(const QString& title, const QString& identifier, const QString& key, QWidget* parent);

    AppModel& model_;
    UpdateSettings* updates_;
};

} // namespace Corvalen
