#include "output/OutputFiles.h"

#include "output/RunJournal.h"
#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "platform/UnicodeText.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace Corvalen {

namespace fs = std::filesystem;

namespace {

// The files this process committed, by path, so that a failed run deletes exactly those.
struct CommittedFiles {
    std::mutex lock; // held for registry reads and writes only, never across a file operation
    std::unordered_map<std::string, FileCalls::FileIdentity> files;
};

CommittedFiles& committedFiles() {
    static CommittedFiles registry;
    return registry;
}

std::string absolutePath(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).string();
}

fs::path withoutTrailingSlash(const fs::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string quotedName(const fs::path& path) { return "\"" + FileIO::displayName(path) + "\""; }

// The keys of the folder's names that are not in canonical form themselves (rare): such a name
// takes every canonically equivalent one. Names that are not UTF-8 take only their own bytes. The
// folder is read through `handle` when it has one.
std::set<std::string> uncomposedNamesIn(int handle, const fs::path& folder) {
    std::set<std::string> keys;
    // Read once per commit: plain directory reads, since almost every name passes the byte check
    // of isTextKey without a copy.
    DIR* listing = nullptr;
    if (handle == AT_FDCWD) {
        listing = ::opendir(folder.c_str());
    } else {
        FileIO::UniqueFd listed;
        if (FileCalls::openFolderForListing(handle, listed) == 0 && (listing = ::fdopendir(listed.get())))
            listed.release(); // closedir closes it
    }
    if (!listing) return keys;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (!UnicodeText::isTextKey(name) && UnicodeText::isValidUTF8(name)) keys.insert(UnicodeText::textKey(name));
    }
    ::closedir(listing);
    return keys;
}

// Any directory entry takes a name, a dangling link or a FIFO included, and so does an entry whose
// name is canonically equivalent.
bool nameIsFree(const FileCalls::FilePlace& candidate, const std::set<std::string>& uncomposed,
                const std::set<std::string>& taken) {
    struct stat st {};
    if (FileCalls::statEntry(candidate, st) == 0) return false;
    const std::string name = candidate.path.filename().string();
    if (UnicodeText::isValidUTF8(name)) {
        const std::string key = UnicodeText::textKey(name);
        if (key != name && FileCalls::statEntry(candidate.named(key), st) == 0) return false;
        if (uncomposed.count(key) != 0) return false;
    }
    return taken.empty() || taken.count(OutputFiles::takenNameKey(name)) == 0;
}

// Errors that say a folder cannot be synced here at all (a file system without the call, a folder
// we may write but not read), not that its entries failed to reach the disk.
bool syncUnavailable(int error) {
    return error == 0 || error == EACCES || error == EPERM || error == EINVAL || error == ENOTSUP ||
           error == EOPNOTSUPP || error == ENOSYS || error == EROFS;
}

struct RemoveOnExit {
    const FileCalls::FilePlace& temp;
    bool placed = false;
    ~RemoveOnExit() {
        // The temporary file of a failed commit that stays must stay journalled until recovery
        // removes it. A placed output's second name must not: recovery would take the output too.
        const int error = FileCalls::removeFile(temp);
        if (!placed && error != 0 && error != ENOENT) RunJournal::keepForRecovery();
    }
};

} // namespace

void RunJournal::noteFinal(const FileCalls::FilePlace& url) {
    const std::string path = absolutePath(url.path);
    const auto identity = FileCalls::identityOf(FileCalls::FilePlace(url.folder, path));
    if (!identity) return;
    {
        auto& registry = committedFiles();
        std::lock_guard guard(registry.lock);
        registry.files[path] = *identity;
    }
    record(entryOf("final", path, *identity));
}

namespace OutputFiles {

int place(const FileCalls::FilePlace& temp, const FileCalls::FilePlace& dest) {
    const int linkError = FileCalls::linkFile(temp, dest);
    if (linkError == 0) {
        FileCalls::removeFile(temp);
        return 0;
    }
    if (linkError == EEXIST) return EEXIST;
    int error = FileCalls::renameNoReplace(temp, dest);
    if (error == 0) return 0;
    if (error == EEXIST) return EEXIST;

    // Neither call works on this file system: hold the name with an empty file of our own, then
    // move the output over it. A run cut off before the output takes its place leaves that file
    // under the output's name, for the next recovery to remove: it is journalled before it exists
    // (recovery then knows it by its mark), and again with what proves it ours once it does.
    const std::string destination = absolutePath(dest.path);
    RunJournal::record(RunJournal::Entry{"placeholder", destination, std::nullopt, std::nullopt, std::nullopt});
    FileIO::UniqueFd placeholder;
    if (int e = FileCalls::createExclusive(dest, 0666, placeholder)) return e;
    FileCalls::setUserAttribute(placeholder.get(), reservedAttribute, "1");
    const auto reserved = FileCalls::identityOfOpened(placeholder.get());
    if (reserved) RunJournal::record(RunJournal::entryOf("placeholder", destination, *reserved));
    placeholder.reset();
    error = FileCalls::renameReplacing(temp, dest);
    if (error == 0) return 0;
    // Still empty and ours (the recorded size is 0): nobody else's file goes.
    if (reserved) removeIfSame(dest, *reserved);
    return error != 0 ? error : linkError;
}

fs::path commit(const FileCalls::FilePlace& temp, const fs::path& requestedFolder, const std::string& base,
                const std::string& ext, const std::set<std::string>& taken) {
    RemoveOnExit removeTemp{temp};
    const fs::path folder = absolutePath(withoutTrailingSlash(requestedFolder));
    // Every name is tested and taken where the temporary file is: through the folder's handle
    // when it has one.
    const auto inFolder = [&](const std::string& name) { return FileCalls::FilePlace(temp.folder, folder / name); };

    // The output must be on disk before any name points at it.
    if (int error = FileCalls::syncFile(temp); error != 0 && error != ENOENT && error != ENOTDIR)
        throw CorvalenError::cannotWrite(CorvalenError::reasonForErrno(error));

    // A crash between placement and the journal line below must not leave an output that recovery
    // cannot prove to be ours: the placed file keeps the temporary file's identity, so it is
    // journalled under the candidate name before it gets that name.
    const auto identity = FileCalls::identityOf(temp);

    int lostToOthers = 0;
    for (int attempt = 1;; ++attempt) {
        const std::set<std::string> uncomposed = uncomposedNamesIn(temp.folder, folder);
        auto isFree = [&](const std::string& name) { return nameIsFree(inFolder(name), uncomposed, taken); };
        const FileCalls::FilePlace candidate = inFolder(freeFileName(base, ext, isFree));
        if (identity)
            RunJournal::record(RunJournal::entryOf("final", candidate.path.string(), *identity));
        int result = place(temp, candidate);
        if (result == 0) {
            // The new name must survive a power cut as the data does.
            result = temp.folder == AT_FDCWD ? FileCalls::syncFolder(folder)
                                             : FileCalls::syncOpenedFolder(temp.folder, folder);
            if (syncUnavailable(result)) {
                removeTemp.placed = true;
                RunJournal::noteFinal(candidate);
                return candidate.path;
            }
            // The output is not safe on disk: it goes again, and the run fails.
            if (identity && removeIfSame(candidate, *identity) == Removal::unreachable) RunJournal::keepForRecovery();
        }
        if (result != EEXIST)
            throw CorvalenError::cannotWrite(quotedName(folder) + " refused the file " +
                                             candidate.path.filename().string() + " because " +
                                             CorvalenError::reasonForErrno(result));
        // Another process took the name between the test and the placement: it shows now, and the
        // next choice skips it. Only a name that still looks free uses up an attempt.
        struct stat st {};
        if (FileCalls::statEntry(candidate, st) == 0 && ++lostToOthers <= maxNamesLostToOthers) --attempt;
        if (attempt == maxCommitAttempts)
            throw CorvalenError::cannotWrite("no free name for " + base + " in " + quotedName(folder));
    }
}

Removal removeIfSame(const FileCalls::FilePlace& place, const FileCalls::FileIdentity& recorded) {
    int error = 0;
    const auto current = FileCalls::identityOf(place, &error);
    if (!current) {
        // Gone. Through a path, only while its folder is still there: a folder that moved may
        // hold the file yet.
        const bool gone = error == ENOENT && (place.folder != AT_FDCWD || fs::is_directory(place.path.parent_path()));
        return gone ? Removal::nothingOurs : Removal::unreachable;
    }
    if (!FileCalls::sameFile(recorded, *current)) return Removal::nothingOurs; // another file holds the name
    error = FileCalls::removeFile(place);
    if (error == 0) return Removal::removed;
    return error == ENOENT ? Removal::nothingOurs : Removal::unreachable;
}

void discard(const std::vector<OutputFile>& outputs) {
    // Each folder that lost a file is synced once after its removals, so that they reach the disk
    // before the run's journal is removed.
    std::vector<fs::path> changedFolders;
    bool reachedAll = true;
    for (const auto& output : outputs) {
        const std::string path = absolutePath(output.url);
        std::optional<FileCalls::FileIdentity> registered;
        {
            auto& registry = committedFiles();
            std::lock_guard guard(registry.lock);
            if (auto it = registry.files.find(path); it != registry.files.end()) {
                registered = it->second;
                registry.files.erase(it);
            }
        }
        if (!registered) continue;
        const Removal removal = removeIfSame(fs::path(path), *registered);
        if (removal == Removal::unreachable) reachedAll = false;
        if (removal != Removal::removed) continue;
        const fs::path folder = fs::path(path).parent_path();
        if (std::find(changedFolders.begin(), changedFolders.end(), folder) == changedFolders.end())
            changedFolders.push_back(folder);
    }
    for (const auto& folder : changedFolders) FileCalls::syncFolder(folder);
    // What could not be removed stays journalled, for recovery to remove.
    if (!reachedAll) RunJournal::keepForRecovery();
}

} // namespace OutputFiles

} // namespace Corvalen
