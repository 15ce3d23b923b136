/*
 * Builds the update controller, whose checks all report through its inform callback, and the
 * settings mirror, which keeps a cached flag in step with the updater when there is one.
 */
#include "interface/shell/SoftwareUpdate.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace Corvalen {

UpdaterController::UpdaterController(std::shared_ptr<UserDefaults> defaults, Inform inform)
    : inform_(std::move(inform)) {
    if (defaults) updater_ = std::make_unique<Updater>(std::move(defaults));
    // An empty inform falls back to a modal information box; plain text keeps the message from
    // being read as rich text.
    if (!inform_)
        inform_ = [](const QString& title, const QString& text) {
            QMessageBox box(QApplication::activeWindow());
            box.setTextFormat(Qt::PlainText);
            box.setIcon(QMessageBox::Information);
            box.setWindowTitle(title);
            box.setText(text);
            box.exec();
        };
}

void UpdaterController::checkForUpdates() const { inform_(checkTitle, unavailableText); }

UpdateSettings::UpdateSettings(Updater* updater, QObject* parent)
    : QObject(parent), updater_(updater), automaticallyChecks_(updater && updater->automaticallyChecks()) {}

void UpdateSettings::setAutomaticallyChecks(bool value) {
    automaticallyChecks_ = value;
    Q_EMIT automaticallyChecksChanged(value);
    // Without an updater the value lives only in this object, so it does not reach the user
    // defaults.
    if (updater_) updater_->setAutomaticallyChecks(value);
}

} // namespace Corvalen
