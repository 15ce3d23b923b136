/*
 * Prepares the folder a run writes into, checks a folder without changing anything, and clears
 * what interrupted runs left behind. prepareFolder strips trailing slashes and checks the path
 * length. It then creates any missing folders and syncs their parents, checks that the folder is
 * writable, opens a handle to it, sweeps it and hands the handle back. checkOutputFolder applies
 * the same checks to the nearest folder that already exists. sweepStale lists the folder through a
 * handle and removes stale placeholders and stale temporary files once they are older than
 * staleSeconds.
 */
#include "output/OutputFiles.h"

#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "base/CorvalenError.h"
#include "base/Sentences.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Corvalen::OutputFiles {

namespace fs = std::filesystem;

namespace {

// Strips trailing slashes but keeps a lone "/", so the root stays a path; "out//" becomes "out".
fs::path withoutTrailingSlash(const fs::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string quotedName(const fs::path& path) { return "\"" + FileIO::displayName(path) + "\""; }

std::string reason(int error) { return CorvalenError::reasonForErrno(error); }

// Wall-clock time in seconds with the nanoseconds as a fraction, compared in sweepStale against
// file modification times.
double now() {
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

FileIO::UniqueFd prepareFolder(const fs::path& requested) {
    const fs::path folder = withoutTrailingSlash(requested);
    // Checked before anything is created, so a path that is too long leaves no new folders behind.
    if (auto problem = pathLengthProblem(folder)) throw CorvalenError::cannotWrite(problem->text, problem->advice);
    struct stat st {};
    // stat follows links, so a link to a folder is accepted as the folder here.
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw CorvalenError::cannotWrite(quotedName(folder) + " is not a folder");
    } else {
        // The folders about to be made, innermost first.
        std::vector<fs::path> missing;
        std::error_code ec;
        const fs::path absolute = fs::absolute(folder, ec);
        // Walks up from the folder, collecting each level that lstat cannot find, and stops at the
        // first that exists. For /a/b/c with only /a present, missing holds /a/b/c and then /a/b.
        // If the absolute path cannot be formed, the given path is walked instead.
        for (fs::path p = ec ? folder : absolute; p.has_relative_path(); p = p.parent_path()) {
            struct stat entry {};
            if (::lstat(p.c_str(), &entry) == 0) break;
            missing.push_back(p);
        }
        fs::create_directories(folder, ec);
        if (ec) {
            // Only the generic and system categories carry an errno value; a code from any other
            // category is reported as EIO.
            const int error = ec.category() == std::generic_category() || ec.category() == std::system_category()
                                  ? ec.value()
                                  : EIO;
            throw CorvalenError::cannotWrite("the folder " + quotedName(folder) + " could not be created (" +
                                             reason(error) + ")");
        }
        // A new folder whose name a power cut loses takes the committed outputs with it. Best
        // effort: the commits sync the output folder itself and fail on what they cannot keep.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) FileCalls::syncFolder(it->parent_path());
    }
    if (auto problem = pathLengthProblem(folder)) throw CorvalenError::cannotWrite(problem->text, problem->advice);
    if (int error = FileCalls::checkWritable(folder))
        throw CorvalenError::cannotWrite(quotedName(folder) + " is not writable because " + reason(error));
    // From here on the run reaches its folder through this handle, wherever the folder goes.
    FileIO::UniqueFd handle;
    // The folder is opened only after the writability check, so that failure is reported with a
    // reason first.
    if (int error = FileCalls::openFolder(folder, handle))
        throw CorvalenError::cannotWrite(quotedName(folder) + " is not writable because " + reason(error));
    // The sweep runs through the new handle, so it clears the same folder the run will write into.
    sweepStale(handle.get(), folder);
    return handle;
}

// Returns a sentence for the user, or nullopt, and creates nothing. A missing folder is judged by
// its nearest existing ancestor, since prepareFolder would create the rest.
std::optional<std::string> checkOutputFolder(const fs::path& requested) {
    const fs::path folder = withoutTrailingSlash(requested);
    if (auto problem = pathLengthProblem(folder)) return Sentences::whole(*problem);
    fs::path current = folder;
    struct stat st {};
    while (::stat(current.c_str(), &st) != 0) {
        const fs::path parent = current.parent_path();
        // Nothing on the way up exists. For a relative "a/b", the walk ends when the parent of ""
        // is "" again, and no problem is reported.
        if (parent == current) return std::nullopt;
        current = parent;
    }
    if (!S_ISDIR(st.st_mode)) return quotedName(current) + " is a file, not a folder. Choose a folder.";
    if (int error = FileCalls::checkWritable(current))
        return "Corvalen can't save into " + quotedName(folder) + " because " + reason(error) +
               ". Choose another folder.";
    return std::nullopt;
}

// Only an empty regular file with one link, owned by the current user and carrying
// reservedAttribute, counts as a placeholder; every other entry is left alone.
bool isPlaceholder(const FileCalls::FilePlace& place, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::getuid() || st.st_size != 0) return false;
    return FileCalls::hasUserAttribute(place, reservedAttribute);
}

void sweepStale(const fs::path& folder) {
    FileIO::UniqueFd handle;
    if (FileCalls::openFolder(folder, handle) == 0) sweepStale(handle.get(), folder);
}

// All names are gathered and the listing is closed before anything is removed, so removals never
// run while readdir is still walking the folder.
void sweepStale(int handle, const fs::path& folder) {
    std::vector<std::string> names;
    {
        FileIO::UniqueFd listed;
        // A separate descriptor is opened for the listing, because fdopendir takes ownership of it
        // and closedir closes it; the caller's handle stays open.
        if (FileCalls::openFolderForListing(handle, listed) != 0) return;
        DIR* listing = ::fdopendir(listed.get());
        if (!listing) return;
        listed.release(); // closedir closes it
        // errno is cleared so that a readdir failure, which returns null with errno set, can be
        // told apart from the end of the listing.
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
        }
        const bool complete = errno == 0;
        ::closedir(listing);
        // A partial listing sweeps nothing.
        if (!complete) return;
    }
    const double current = now();
    const auto at = [&](const std::string& name) { return FileCalls::FilePlace(handle, folder / name); };
    // Placeholders left by a placement cut off between reserving and renaming.
    for (const auto& name : names) {
        struct stat st {};
        if (FileCalls::statEntry(at(name), st) != 0) continue;
        // Placeholders are aged by whole seconds only; the cheap age test runs before the
        // attribute check in isPlaceholder.
        if (current - static_cast<double>(st.st_mtim.tv_sec) <= staleSeconds) continue;
        if (isPlaceholder(at(name), st)) FileCalls::removeFile(at(name));
    }
    // Temporary files of crashed runs: only regular files under our name, never a folder or a link.
    for (const auto& name : names) {
        // Only names of the form temporaryURL makes count: the ".corvalen-" prefix and the
        // ".partial" extension.
        if (name.rfind(".corvalen-", 0) != 0 || fs::path(name).extension() != ".partial") continue;
        struct stat st {};
        if (FileCalls::statEntry(at(name), st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Temporary files are aged with nanosecond precision, unlike the placeholders above.
        const double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
        if (current - modified <= staleSeconds) continue;
        FileCalls::removeFile(at(name));
    }
}

} // namespace Corvalen::OutputFiles
