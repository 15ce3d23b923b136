#pragma once
// The software-update component of this build: it keeps its automatic-check setting across
// launches, and a check tells the user that updates are not available in this build. It never
// goes online and never claims that the application is up to date.
#include "model/UserDefaults.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QWidget;

namespace Corvalen {

// The updater: its one setting, kept in the user defaults under its own key.
class Updater {
public:
    static inline const QString automaticKey = QStringLiteral("updates.automaticallyChecks");

    explicit Updater(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}
    // Off until the user turns it on.
    bool automaticallyChecks() const { return defaults_->boolValue(automaticKey); }
    void setAutomaticallyChecks(bool value) { defaults_->setBool(automaticKey, value); }

private:
    std::shared_ptr<UserDefaults> defaults_;
};

// The controller the application makes once at launch.
class UpdaterController {
public:
    // What a check tells the user; by default a message box over the active window.
    using Inform = std::function<void(const QString& title, const QString& text)>;

    static inline const QString checkTitle = QStringLiteral("Check for Updates");
    static inline const QString unavailableText =
        QStringLiteral("Updates are not available in this build of Corvalen.");

    // No defaults: no updater.
    explicit UpdaterController(std::shared_ptr<UserDefaults> defaults, Inform inform = {});
    Updater* updater() const { return updater_.get(); }
    // The user asked for a check now.
    void checkForUpdates() const;

private:
    std::unique_ptr<Updater> updater_;
    Inform inform_;
};

// Mirrors the updater's automatic-check setting for the settings window's toggle.
class UpdateSettings final : public QObject {
    Q_OBJECT

public:
    // Starts from the updater's setting, or off without one; writes nothing.
    explicit UpdateSettings(Updater* updater, QObject* parent = nullptr);
    bool automaticallyChecks() const { return automaticallyChecks_; }
    // Stores and publishes the value, then hands it to the updater when there is one.
    void setAutomaticallyChecks(bool value);

Q_SIGNALS:
    void automaticallyChecksChanged(bool value);

private:
    Updater* updater_;
    bool automaticallyChecks_;
};

} // namespace Corvalen
