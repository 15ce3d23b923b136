#pragma once
// The user-defaults store: a few keys in QSettings, safe to use from any thread, since the output
// folder's restore reads it off the main thread.
#include <QtCore/QByteArray>
#include <QtCore/QSettings>
#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>

namespace Corvalen {

class UserDefaults {
public:
    // The application's own store (an INI file under the user's configuration folder).
    static std::shared_ptr<UserDefaults> standard();
    // A store in the given INI file; tests and tools use one of their own.
    static std::shared_ptr<UserDefaults> inFile(const QString& path);

    explicit UserDefaults(std::unique_ptr<QSettings> settings);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const QString& key) const;
    // The stored bytes; none when the key is absent.
    std::optional<QByteArray> bytes(const QString& key) const;
    void setBytes(const QString& key, const QByteArray& value);
    // An absent key, or one that does not hold a Boolean, reads as false.
    bool boolValue(const QString& key) const;
    void setBool(const QString& key, bool value);
    void remove(const QString& key);
    // Writes pending changes to disk.
    void sync();

private:
    mutable std::mutex lock_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace Corvalen
