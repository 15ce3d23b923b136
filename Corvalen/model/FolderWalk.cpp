/*
 * Turns dropped or chosen paths into the files to take. A Walker goes through each request's paths
 * in turn and walks folders depth-first with an explicit stack of listings. Each item goes to the
 * taken files, to the ignored or legacy counts, or to the cloud-only list, and taken workbooks may
 * also go to the open-in-Excel list. One Walker keeps the seen sets, the entry count and the
 * stopped state across all requests, so duplicates and limits span them. The cancel flag is read
 * before each path and at every 256th entry, and the files are sorted by file-name order only at
 * the end.
 */
#include "model/FolderWalk.h"

#include "model/FileIdentity.h"
#include "model/FileNameOrder.h"
#include "model/UsableFiles.h"
#include "platform/UnicodeText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <unordered_set>

namespace Corvalen {
namespace {

// unread means the kind could not be learned even by a stat; the walk passes such entries over.
enum class EntryKind : std::uint8_t { unread, folder, plainFile, link, other };

struct Entry {
    std::string name;
    EntryKind kind = EntryKind::unread;
};

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISREG(mode)) return EntryKind::plainFile;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

// Uses the kind the listing gives. Only DT_UNKNOWN, which some file systems return, costs an
// fstatat, which does not follow links so that a link stays a link.
EntryKind kindOfEntry(int folderFd, const dirent& entry) {
    switch (entry.d_type) {
    case DT_DIR: return EntryKind::folder;
    case DT_REG: return EntryKind::plainFile;
    case DT_LNK: return EntryKind::link;
    case DT_UNKNOWN: break;
    default: return EntryKind::other;
    }
    struct stat st {};
    if (::fstatat(folderFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::unread;
    return kindOfMode(st.st_mode);
}

// The folder's entries, at most `limit` of them; empty when it cannot be listed. A folder that was
// swapped for another item after it was looked at is not listed either.
std::vector<Entry> listFolder(const std::filesystem::path& folder, const FilePlatform& platform, std::size_t limit,
                              const struct stat* expected) {
    std::vector<Entry> entries;
    // The folder is opened first and then checked, so the checks apply to the folder actually
    // listed and not to whatever the path leads to afterwards.
    const int fd = platform.openFolder(folder);
    if (fd < 0) return entries;
    struct stat st {};
    // expected is the lstat taken when the entry was met. A different device or inode means the
    // folder was replaced in between, for instance by a link to another folder, and nothing is
    // listed.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) ||
        (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino))) {
        ::close(fd);
        return entries;
    }
    // When fdopendir succeeds it owns fd and closedir releases it; when it fails, the descriptor
    // must still be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    // The limit is one more than the entries the walk may still count, so an over-full folder is
    // read just far enough to trip the truncation in walkFolder.
    while (entries.size() < limit) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(Entry{std::string(name), kindOfEntry(::dirfd(dir), *entry)});
    }
    ::closedir(dir);
    return entries;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isPlaceholderName(std::string_view name) {
    // Nine characters is the shortest such name: a dot, one character and ".icloud", as in
    // ".a.icloud".
    return name.size() >= 9 && name.front() == '.' && name.substr(name.size() - 7) == ".icloud";
}

// Only spaces and tabs are trimmed. An all-blank filter becomes empty, which means no name filter.
std::string trimmedLowerFilter(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return UnicodeText::lowercased(std::string_view(text).substr(first, last - first + 1));
}

bool fileExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A lock file of a spreadsheet program lies beside the file: "~$" + name, or "~$" + the name
// without its first two characters.
bool isOpenInExcel(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::filesystem::path folder = file.parent_path();
    if (fileExists(folder / ("~$" + name))) return true;
    // For "Book.xlsx" this checks "~$Book.xlsx" and then "~$ok.xlsx". A name shorter than two
    // characters leaves just "~$".
    return fileExists(folder / ("~$" + name.substr(std::min<std::size_t>(2, name.size()))));
}

// finish moves result_ out, so each Walker serves a single walk call.
class Walker {
public:
    Walker(const CancelFlag& flag, const FilePlatform& platform) : flag_(flag), platform_(platform) {}

    CollectResult walk(const std::vector<ScanRequest>& requests) {
        for (const auto& request : requests) {
            // filter_ points into the caller's request; it stays valid because the whole walk
            // happens inside this call.
            filter_ = &request.filter;
            nameFilter_ = trimmedLowerFilter(request.filter.nameContains);
            for (const auto& url : request.urls) {
                if (flag_.isSet()) {
                    result_.cancelled = true;
                    return finish();
                }
                walkURL(url);
                if (stopped_) return finish();
            }
        }
        return finish();
    }

private:
    CollectResult finish() {
        sortByFileNameOrder(result_.files);
        return std::move(result_);
    }

    void walkURL(const std::filesystem::path& given) {
        // Standardizing first means that seen_ compares each path in a single spelling.
        const std::filesystem::path url = standardized(given);
        // What the path leads to: a dropped link to a folder is walked, one to a file is a file.
        struct stat st {};
        const bool readable = ::stat(url.c_str(), &st) == 0;
        if (readable && S_ISDIR(st.st_mode)) {
            walkFolder(url);
            return;
        }
        // Anything that is not a folder, including a path that does not exist, is judged by its
        // extension first, so a missing ".pdf" counts as ignored under its extension.
        const std::string name = url.filename().string();
        const std::string extension = lowerExtension(url);
        if (!isScanExtension(extension)) {
            countIgnored(extension);
            return;
        }
        // Only regular files are taken: a pipe, socket or device would block whoever reads it.
        if (startsWith(name, "~$") || !readable || !S_ISREG(st.st_mode)) {
            ++result_.ignored;
            return;
        }
        admitFile(url);
    }

    struct Frame {
        std::filesystem::path folder;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };

    // Entries still allowed, plus one: with 99,990 already counted, the next listing reads at most
    // 11 entries.
    std::size_t listingLimit() const { return static_cast<std::size_t>(maxWalkEntries - entries_ + 1); }

    void walkFolder(const std::filesystem::path& root) {
        std::vector<Frame> stack;
        // The root has no expected identity: walkURL's stat followed links, and a dropped link to
        // a folder is meant to be walked.
        stack.push_back(Frame{root, listFolder(root, platform_, listingLimit(), nullptr)});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.entries.size()) {
                stack.pop_back();
                continue;
            }
            const Entry& entry = frame.entries[frame.next++];
            // Entries are counted before any filter, so hidden and skipped entries use up the
            // budget too. The 100,001st entry sets truncated and stops the whole walk, later
            // requests included.
            if (++entries_ > maxWalkEntries) {
                result_.truncated = true;
                stopped_ = true;
                return;
            }
            // The flag is read at counts of 256, 512 and so on. Cancelling here also stops every
            // later request.
            if (entries_ % 256 == 0 && flag_.isSet()) {
                result_.cancelled = true;
                stopped_ = true;
                return;
            }
            // A placeholder name starts with a dot but is not skipped as hidden.
            const bool placeholder = platform_.placeholders && isPlaceholderName(entry.name);
            if (filter_->skipHidden && entry.name.front() == '.' && !placeholder) continue;
            // A link found inside a folder is neither a folder nor a plain file, so it is never
            // followed and is passed over.
            if (entry.kind == EntryKind::folder) {
                if (!filter_->recursive) continue;
                std::filesystem::path sub = frame.folder / entry.name;
                struct stat expected {};
                // lstat records the identity of the path itself, so listFolder refuses it if it
                // turns into another folder or a link before the open.
                if (::lstat(sub.c_str(), &expected) != 0) continue;
                auto listing = listFolder(sub, platform_, listingLimit(), &expected);
                stack.push_back(Frame{std::move(sub), std::move(listing)}); // `frame` is stale from here
                continue;
            }
            if (entry.kind != EntryKind::plainFile) continue;
            // Subfolders were pushed ahead of this frame, so the items of a subfolder are met
            // before the remaining items of its parent.
            considerFolderItem(frame.folder, entry.name, placeholder);
        }
    }

    bool allowed(const std::string& extension) const {
        return (filter_->xlsx && isWorkbookExtension(extension)) ||
               (filter_->delimited && isDelimitedExtension(extension));
    }

    // Both sides are lowercased, so the filter "Q1" matches "report-q1.csv".
    bool passesNameFilter(std::string_view name) const {
        return nameFilter_.empty() || UnicodeText::lowercased(name).find(nameFilter_) != std::string::npos;
    }

    void considerFolderItem(const std::filesystem::path& folder, const std::string& name, bool placeholder) {
        if (placeholder) {
            considerPlaceholder(folder, name);
            return;
        }
        const std::filesystem::path path = folder / name;
        const std::string extension = lowerExtension(path);
        if (startsWith(name, "~$") || name == ".DS_Store") {
            ++result_.ignored;
        } else if (isLegacyExtension(extension)) {
            ++result_.legacyInFolders;
        } else if (allowed(extension)) {
            if (passesNameFilter(name))
                admitFile(path);
            else
                ++result_.ignored;
        } else {
            countIgnored(extension);
        }
    }

    void considerPlaceholder(const std::filesystem::path& folder, const std::string& name) {
        // Drops the leading dot and the ".icloud" ending: ".Q1.xlsx.icloud" has 15 characters, so
        // substr(1, 7) gives "Q1.xlsx".
        const std::string target = name.substr(1, name.size() - 8);
        const std::filesystem::path path = folder / target;
        const std::string extension = lowerExtension(path);
        // A placeholder must pass the name filter even to be counted as legacy. Cloud placeholders
        // skip the "~$" check, the seen sets and the file limit.
        if (!isScanExtension(extension) || !passesNameFilter(target) ||
            (!allowed(extension) && !isLegacyExtension(extension)))
            ++result_.ignored;
        else if (isLegacyExtension(extension))
            ++result_.legacyInFolders;
        else
            result_.cloudOnly.push_back(path);
    }

    void countIgnored(const std::string& extension) {
        ++result_.ignored;
        // Files with the extension "numbers" are also counted on their own.
        if (extension == "numbers") ++result_.ignoredNumbers;
    }

    void admitFile(const std::filesystem::path& url) {
        // A path with the same spelling stops here, before any stat.
        if (!seen_.insert(url.native()).second) return;
        // Another path to a file already met (a linked folder, a hard link) is that file again.
        if (const auto id = fileIdentity(url); id && !seenFiles_.insert(*id).second) return;
        // isDataless may be an empty function, so it is tested before the call. Dataless files go
        // to cloudOnly and do not count toward maxFiles.
        if (platform_.isDataless && platform_.isDataless(url)) {
            result_.cloudOnly.push_back(url);
            return;
        }
        // Once maxFiles files are taken, each further file sets truncated but the walk goes on, so
        // the ignored and legacy counts stay complete.
        if (static_cast<std::int64_t>(result_.files.size()) >= filter_->maxFiles) {
            result_.truncated = true;
            return;
        }
        result_.files.push_back(url);
        // Only taken workbooks are checked for a lock file beside them.
        if (isWorkbookExtension(lowerExtension(url)) && isOpenInExcel(url)) result_.openInExcel.push_back(url);
    }

    const CancelFlag& flag_;
    const FilePlatform& platform_;
    const FolderFilter* filter_ = nullptr;
    std::string nameFilter_;
    CollectResult result_;
    std::unordered_set<std::string> seen_;
    std::unordered_set<FileIdentity, FileIdentityHash> seenFiles_;
    std::int64_t entries_ = 0;
    bool stopped_ = false;
};

} // namespace

bool isLegacyExtension(const std::string& extension) { return extension == "xls"; }

bool isScanExtension(const std::string& extension) {
    return isWorkbookExtension(extension) || isDelimitedExtension(extension) || isLegacyExtension(extension);
}

std::filesystem::path standardized(const std::filesystem::path& url) {
    std::error_code error;
    // A relative path is made absolute against the current folder. If that fails, the path is used
    // as given.
    std::filesystem::path path = url.is_absolute() ? url : std::filesystem::absolute(url, error);
    if (error) path = url;
    path = path.lexically_normal();
    // lexically_normal leaves "/a/b/" with an empty file name, and dropping it gives "/a/b". "/"
    // has no relative path and stays as it is.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

CollectResult collectFiles(const std::vector<std::filesystem::path>& urls, const FolderFilter& filter,
                           const CancelFlag& flag, const FilePlatform& platform) {
    // A single list is walked as one request with a single filter.
    return collectFiles(std::vector<ScanRequest>{ScanRequest{urls, filter}}, flag, platform);
}

CollectResult collectFiles(const std::vector<ScanRequest>& requests, const CancelFlag& flag,
                           const FilePlatform& platform) {
    return Walker(flag, platform).walk(requests);
}

} // namespace Corvalen
