#include "output/RunJournal.h"

#include "output/OutputFiles.h"
#include "platform/FileCalls.h"
#include "platform/FileIO.h"
#include "base/CorvalenError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvalen::RunJournal {

namespace fs = std::filesystem;

namespace {

// No entry we write comes near this (a path is at most 4,096 bytes, escaped at most sixfold); a
// longer line is ignored like any line that does not decode, and is never held in memory whole.
constexpr std::size_t maxLineBytes = 64 * 1024;
constexpr std::size_t chunkBytes = 64 * 1024;

// Reads a journal in chunks. Returns false when it cannot be read.
template <typename OnChunk>
bool readChunks(const fs::path& path, OnChunk&& onChunk) {
    try {
        FileIO::OpenedFile file = FileIO::openRegularForReading(path);
        const std::string name = FileIO::displayName(path);
        std::string chunk(chunkBytes, '\0');
        std::int64_t offset = 0;
        for (;;) {
            const std::size_t n = FileIO::preadFully(file.fd.get(), chunk.data(), chunk.size(), offset, name);
            if (n == 0) return true;
            onChunk(std::string_view(chunk.data(), n));
            offset += static_cast<std::int64_t>(n);
        }
    } catch (const CorvalenError&) {
        return false;
    }
}

struct Scan {
    bool readable = false;
    bool hasLines = false;
};

// Whether the file can be read and holds a line that is not empty. Whether a line is text is judged
// line by line, as it is decoded: a crash cuts the last line anywhere, inside a character too.
Scan scanJournal(const fs::path& path) {
    Scan scan;
    scan.readable = readChunks(path, [&](std::string_view chunk) {
        if (chunk.find_first_not_of('\n') != std::string_view::npos) scan.hasLines = true;
    });
    return scan;
}

// Hands each non-empty line to `onLine`; lines past the cap are left out.
template <typename OnLine>
bool forEachLine(const fs::path& path, OnLine&& onLine) {
    std::string line;
    bool overlong = false;
    const bool read = readChunks(path, [&](std::string_view chunk) {
        while (!chunk.empty()) {
            const std::size_t lf = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, lf);
            if (!overlong) {
                if (line.size() + piece.size() > maxLineBytes) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(piece);
                }
            }
            if (lf == std::string_view::npos) return;
            if (!overlong && !line.empty()) onLine(std::string_view(line));
            line.clear();
            overlong = false;
            chunk.remove_prefix(lf + 1);
        }
    });
    if (read && !overlong && !line.empty()) onLine(std::string_view(line));
    return read;
}

// A run is still going when its journal names another process that is alive.
bool runStillGoing(const std::string& fileName) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= fileName.size()) {
        const std::size_t dash = std::min(fileName.find('-', start), fileName.size());
        if (dash > start) pieces.push_back(fileName.substr(start, dash - start));
        start = dash + 1;
    }
    if (pieces.size() < 3) return false;
    const std::string& id = pieces[1];
    if (id.empty() || id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long pid = std::stoll(id);
    // 0 would probe our own process group; it is no process id.
    if (pid < 1 || pid > INT_MAX || pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

void addOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// A move of the run's output folder, and the line that recorded it.
struct FolderMove {
    std::size_t line = 0;
    fs::path from, to;
};

// A folder's path as the other lines name it: without a final slash.
fs::path folderPath(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Where the file that line `line` names is now: each later move of the folder that holds it
// takes it along.
fs::path movedPath(fs::path path, std::size_t line, const std::vector<FolderMove>& moves) {
    for (const FolderMove& move : moves)
        if (move.line > line && path.parent_path() == move.from) path = move.to / path.filename();
    return path;
}

// Works through one journal; returns whether every entry was dealt with. `changedFolders` gains
// each folder that a removal changed.
bool handleEntries(const fs::path& journal, Recovery& recovery, std::vector<fs::path>& changedFolders) {
    bool fullyHandled = true;
    const auto removed = [&](const fs::path& path) {
        if (std::find(changedFolders.begin(), changedFolders.end(), path.parent_path()) == changedFolders.end())
            changedFolders.push_back(path.parent_path());
    };
    std::vector<FolderMove> moves;
    std::size_t line = 0;
    forEachLine(journal, [&](std::string_view text) {
        ++line;
        if (text.find("moved") == std::string_view::npos) return; // rare: decode only the likely lines
        const auto entry = decode(text);
        if (entry && entry->kind == "moved" && entry->to)
            moves.push_back({line, folderPath(entry->path), folderPath(*entry->to)});
    });
    line = 0;
    forEachLine(journal, [&](std::string_view text) {
        ++line;
        const auto entry = decode(text);
        if (!entry || (entry->kind != "temp" && entry->kind != "final" && entry->kind != "placeholder")) return;
        const fs::path path = movedPath(entry->path, line, moves);
        const std::string name = path.filename().string();
        struct stat st {};
        const auto identity = FileCalls::identityOf(path);
        if (!identity || ::lstat(path.c_str(), &st) != 0) {
            struct stat parentStatus {};
            if (::stat(path.parent_path().c_str(), &parentStatus) == 0) return; // the file is gone
            addOnce(recovery.unreachable, path.parent_path().string());
            fullyHandled = false;
            return;
        }
        // A committed output goes into `removed`; a temporary file or placeholder is counted.
        const auto remove = [&](bool output) {
            if (FileCalls::removeFile(path) == 0) {
                removed(path);
                if (output) recovery.removed.push_back(name);
                else ++recovery.partials;
            } else {
                recovery.failed.push_back(name);
                fullyHandled = false;
            }
        };
        if (entry->kind == "temp") {
            // Only the regular files we create under this prefix, never a folder or a link.
            if (name.rfind(".corvalen-", 0) == 0 && S_ISREG(st.st_mode)) remove(false);
            return;
        }
        // Only while it is still the file the run wrote: another file may hold the name now, even
        // its inode.
        const auto recorded = identityIn(*entry);
        if (entry->kind == "final") {
            if (recorded && FileCalls::sameFile(*recorded, *identity)) remove(true);
            return;
        }
        // The empty file that held an output's name was never an output: it counts with the
        // unfinished files. The line written before it existed knows it by its mark alone.
        const bool placeholder = recorded ? FileCalls::sameFile(*recorded, *identity) && S_ISREG(st.st_mode)
                                          : OutputFiles::isPlaceholder(path, st);
        if (placeholder) remove(false);
    });
    return fullyHandled;
}

} // namespace

Recovery recover(const fs::path& folder) {
    Recovery recovery;
    std::vector<fs::path> items;
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return recovery;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            items.push_back(it->path());
        }
    }
    for (const auto& journal : items) {
        const std::string name = journal.filename().string();
        if (name.rfind("run-", 0) != 0 || journal.extension() != ".jsonl") continue;
        // Checked here, under the journal lock, so a run begun during this recovery is left alone.
        if (detail::isOpenHere(journal)) continue;
        if (runStillGoing(name)) continue;
        const Scan scan = scanJournal(journal);
        if (!scan.readable) continue;
        if (!scan.hasLines) {
            ::unlink(journal.c_str());
            continue;
        }
        std::vector<fs::path> changedFolders;
        const bool fullyHandled = handleEntries(journal, recovery, changedFolders);
        // The removals reach the disk before the journal that names them goes.
        for (const auto& changed : changedFolders) FileCalls::syncFolder(changed);
        if (fullyHandled) ::unlink(journal.c_str());
    }
    return recovery;
}

} // namespace Corvalen::RunJournal
