#pragma once
// Keeps the chosen output folder between launches and restores it at the next one.
#include "model/UserDefaults.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Corvalen {

// Linux has no security-scoped access; the hooks stay so that the restore keeps at most one
// access open, and tests can watch that it does.
struct FolderAccess {
    std::function<bool(const std::filesystem::path&)> begin = [](const std::filesystem::path&) { return true; };
    std::function<void(const std::filesystem::path&)> end = [](const std::filesystem::path&) {};
};

class OutputFolderStore {
public:
    static inline const QString bookmarkKey = QStringLiteral("corvalen.outputFolderBookmark");

    struct Resolution {
        std::optional<std::filesystem::path> url;
        bool stale = false;
    };
    using Resolver = std::function<Resolution(const QByteArray&)>;

    struct Restored {
        enum class Kind : std::uint8_t { folder, unavailable, none };
        Kind kind = Kind::none;
        std::filesystem::path url; // empty for none

        static Restored none() { return {}; }
        static Restored folder(std::filesystem::path url) { return {Kind::folder, std::move(url)}; }
        static Restored unavailable(std::filesystem::path url) { return {Kind::unavailable, std::move(url)}; }
        friend bool operator==(const Restored&, const Restored&) = default;
    };

    explicit OutputFolderStore(std::shared_ptr<UserDefaults> defaults, Resolver resolver = defaultResolver,
                               FolderAccess access = FolderAccess());
    ~OutputFolderStore();
    OutputFolderStore(const OutputFolderStore&) = delete;
    OutputFolderStore& operator=(const OutputFolderStore&) = delete;

    // Any thread.
    Restored restore();
    // Main thread.
    void save(const std::filesystem::path& folder);
    void clear();

    static Resolution defaultResolver(const QByteArray& bytes);
    static std::optional<std::filesystem::path> bookmarkPath(const QByteArray& bytes);

    std::optional<std::filesystem::path> accessing() const;
    // Raised by every save and clear.
    std::uint64_t epoch() const;

private:
    void storeBookmark(const std::filesystem::path& folder);

    std::shared_ptr<UserDefaults> defaults_;
    mutable std::mutex lock_;
    std::optional<std::filesystem::path> accessing_;
    std::uint64_t epoch_ = 0;
    Resolver resolver_;
    FolderAccess access_;
};

} // namespace Corvalen
