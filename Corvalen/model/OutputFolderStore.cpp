/*
 * Saves the output folder as bookmark bytes under one defaults key and restores it at the next
 * launch, keeping at most one folder access open. Each save and clear raises an epoch counter
 * under the mutex. A restore running on another thread uses it to notice that a newer choice came
 * meanwhile, and then leaves the key and the access as they are. The destructor ends whatever
 * access is still open.
 */
#include "model/OutputFolderStore.h"

#include "model/FolderBookmark.h"

#include <system_error>

namespace Corvalen {

OutputFolderStore::OutputFolderStore(std::shared_ptr<UserDefaults> defaults, Resolver resolver, FolderAccess access)
    : defaults_(std::move(defaults)), resolver_(std::move(resolver)), access_(std::move(access)) {}

OutputFolderStore::~OutputFolderStore() {
    // Ends the one access a restore may have opened; if none was opened, nothing is ended.
    if (accessing_) access_.end(*accessing_);
}

OutputFolderStore::Resolution OutputFolderStore::defaultResolver(const QByteArray& bytes) {
    // The default resolver never reports staleness, so restore rewrites the bookmark only when a
    // resolver that does is given.
    return Resolution{FolderBookmark::decode(bytes), false};
}

std::optional<std::filesystem::path> OutputFolderStore::bookmarkPath(const QByteArray& bytes) {
    return FolderBookmark::decode(bytes);
}

std::optional<std::filesystem::path> OutputFolderStore::accessing() const {
    std::lock_guard guard(lock_);
    return accessing_;
}

std::uint64_t OutputFolderStore::epoch() const {
    std::lock_guard guard(lock_);
    return epoch_;
}

void OutputFolderStore::storeBookmark(const std::filesystem::path& folder) {
    // A folder that cannot be recorded leaves whatever the key held.
    if (const auto bytes = FolderBookmark::encode(folder)) defaults_->setBytes(bookmarkKey, *bytes);
}

void OutputFolderStore::save(const std::filesystem::path& folder) {
    {
        std::lock_guard guard(lock_);
        // Raised before the write, so a restore that started earlier sees a different epoch and
        // drops its result.
        ++epoch_;
    }
    storeBookmark(folder);
}

void OutputFolderStore::clear() {
    {
        std::lock_guard guard(lock_);
        ++epoch_;
    }
    defaults_->remove(bookmarkKey);
}

OutputFolderStore::Restored OutputFolderStore::restore() {
    std::uint64_t started;
    {
        std::lock_guard guard(lock_);
        // The epoch is read before the bytes, so any later save or clear makes it differ from
        // started.
        started = epoch_;
    }
    const auto bytes = defaults_->bytes(bookmarkKey);
    if (!bytes) return Restored::none();
    const Resolution resolved = resolver_(*bytes);
    if (!resolved.url) {
        // When the resolver finds nothing but the bytes still decode to a path, the folder is
        // reported unavailable and the key is kept for a later launch.
        if (auto recorded = bookmarkPath(*bytes)) return Restored::unavailable(std::move(*recorded));
        // Useless bytes go, unless a newer choice replaced them meanwhile.
        std::lock_guard guard(lock_);
        if (epoch_ == started) defaults_->remove(bookmarkKey);
        return Restored::none();
    }
    std::error_code error;
    // A folder that is gone is reported unavailable without touching the access or the key.
    if (!std::filesystem::is_directory(*resolved.url, error)) return Restored::unavailable(*resolved.url);

    std::lock_guard guard(lock_);
    // A newer save or clear wins: this result is dropped and no access begins.
    if (epoch_ != started) return Restored::none();
    if (accessing_) {
        access_.end(*accessing_);
        // Ended, so no later restore or the store's end ends it again.
        accessing_.reset();
    }
    // If begin refuses, accessing_ stays empty, yet the folder is still returned.
    if (access_.begin(*resolved.url)) accessing_ = *resolved.url;
    // Stale bytes are written again from the resolved path, so the next launch resolves fresh
    // ones.
    if (resolved.stale) storeBookmark(*resolved.url);
    return Restored::folder(*resolved.url);
}

} // namespace Corvalen
