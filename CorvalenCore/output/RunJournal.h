#pragma once

#include "platform/FileCalls.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The run journal: every temporary file a run creates and every final file it commits is recorded
// durably, so that what a run cut off by a crash left behind is removed at the next launch.
namespace Corvalen::RunJournal {

// One line of a journal.
struct Entry {
    // "temp"; "final"; "placeholder" for the empty file that holds an output's name until the
    // output takes its place, where the file system offers no other way (once before it exists,
    // without an identity, and once after); or "moved" when the run's output folder moved.
    std::string kind;
    std::string path; // absolute; on a "moved" line the folder's earlier path
    std::optional<std::int64_t> dev;
    std::optional<std::uint64_t> ino;
    // Birth time in nanoseconds since 1970 ("btime"), where the file system reports one; inode
    // numbers alone are reused too soon to prove that a file is ours.
    std::optional<std::int64_t> btime;
    // On a "moved" line ("to"), the folder's new path: every file that an earlier line places in
    // the folder at `path` is now in this one.
    std::optional<std::string> to = std::nullopt;
    // The rest of the file's identity (FileCalls::FileIdentity): size ("size"), modification time in
    // nanoseconds since 1970 ("mtime"), and the inode's generation ("gen") where there is no birth
    // time. Lines written before these were kept have none.
    std::optional<std::uint64_t> size = std::nullopt;
    std::optional<std::int64_t> mtime = std::nullopt;
    std::optional<std::uint32_t> gen = std::nullopt;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// The line of kind `kind` ("final" or "placeholder") for the file at `path` with that identity.
Entry entryOf(std::string kind, std::string path, const FileCalls::FileIdentity& identity);
// The identity a line recorded; none without both device and inode.
std::optional<FileCalls::FileIdentity> identityIn(const Entry& entry);

struct Recovery {
    std::vector<std::string> removed;     // file names of committed outputs removed
    std::int64_t partials = 0;            // temporary files removed
    std::vector<std::string> failed;      // file names that could not be removed
    std::vector<std::string> unreachable; // folders (full paths) that could not be reached

    bool isEmpty() const { return removed.empty() && partials == 0 && failed.empty() && unreachable.empty(); }
    friend bool operator==(const Recovery&, const Recovery&) = default;
};

// Starts the journal of a new run in `folder` and makes it current. Never fails.
void begin(const std::filesystem::path& folder);
// Ends the current journal, if any, and deletes its file unless the run asked to keep it. Never
// fails.
void end();
// Keeps the current journal's file when it ends: the run could not remove something it wrote, and
// recovery is to remove it later.
void keepForRecovery();
// Appends the entry to the current journal and forces it to disk; nothing without a journal.
void record(const Entry& entry);
// Records a "temp" entry for the path.
void noteTemp(const std::filesystem::path& url);
// Records that the output folder at `from` is now at `to`, with what it holds.
void noteMoved(const std::filesystem::path& from, const std::filesystem::path& to);
// Registers a committed file in the process's registry of committed files and records a "final"
// entry with its identity; nothing when the file cannot be queried.
void noteFinal(const FileCalls::FilePlace& url);
// Cleans up after every journal in `folder` whose run is over. Never fails.
Recovery recover(const std::filesystem::path& folder);

// The journal file of the current run, if any.
std::optional<std::filesystem::path> currentJournal();

// The compact JSON line of an entry (without the line feed); none when the entry cannot be encoded.
// A path that is not UTF-8 is written as its repaired text under "path" and as its bytes in hex
// under "pathBytes", which a reader takes instead; "to" likewise with "toBytes".
std::optional<std::string> encode(const Entry& entry);
// The entry of one line; none when the line is not an entry.
std::optional<Entry> decode(std::string_view line);

namespace detail {
// Whether this process began the journal and has not ended it.
bool isOpenHere(const std::filesystem::path& journal);
} // namespace detail

} // namespace Corvalen::RunJournal
