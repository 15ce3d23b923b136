/*
 * Wraps one INI-format QSettings behind a mutex. Each method holds the lock for its single
 * QSettings call, so the threads that share the shared_ptr never use the settings object at the
 * same time. The two factories either pick the application's file or take a given path.
 */
#include "model/UserDefaults.h"

#include <QtCore/QVariant>

namespace Corvalen {

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // Organisation and application name, both "Corvalen", choose the file within the user scope.
    return std::make_shared<UserDefaults>(
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Corvalen", "Corvalen"));
}

std::shared_ptr<UserDefaults> UserDefaults::inFile(const QString& path) {
    return std::make_shared<UserDefaults>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard guard(lock_);
    return settings_->contains(key);
}

std::optional<QByteArray> UserDefaults::bytes(const QString& key) const {
    std::lock_guard guard(lock_);
    if (!settings_->contains(key)) return std::nullopt;
    const QVariant value = settings_->value(key);
    // Whatever else sits under the key is read as its bytes; the reader then refuses them.
    return value.toByteArray();
}

void UserDefaults::setBytes(const QString& key, const QByteArray& value) {
    std::lock_guard guard(lock_);
    settings_->setValue(key, value);
}

bool UserDefaults::boolValue(const QString& key) const {
    std::lock_guard guard(lock_);
    const QVariant value = settings_->value(key);
    // An absent key gives an invalid QVariant and so reads false.
    if (!value.isValid()) return false;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // INI files give every value back as text.
    const QString text = value.toString();
    // The comparison is case-sensitive: "TRUE" or "yes" reads as false.
    return text == "true" || text == "1";
}

void UserDefaults::setBool(const QString& key, bool value) {
    std::lock_guard guard(lock_);
    settings_->setValue(key, value);
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard guard(lock_);
    settings_->remove(key);
}

void UserDefaults::sync() {
    std::lock_guard guard(lock_);
    settings_->sync();
}

} // namespace Corvalen
