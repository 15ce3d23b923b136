#pragma once

#include "base/Sentences.h"
#include "output/OutputFile.h"
#include "package/FunctionRef.h"
#include "platform/FileCalls.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

// How every output reaches its folder: folder preparation and checks, temporary names, commit
// under a free name without ever replacing a file, and removal of a failed run's outputs.
namespace Corvalen::OutputFiles {

inline constexpr std::size_t maxBaseNameBytes = 120;
// 1 (separator) + 120 (base name) + 24 (" (n)", dot, extension, room for the temporary name).
inline constexpr std::size_t pathRuleExtraBytes = 1 + 120 + 24;
inline constexpr std::size_t pathRuleLimit = 1024;
inline constexpr double staleSeconds = 86'400;
inline constexpr int maxCommitAttempts = 5;
// Names lost to another process that took them first do not use up attempts, up to this bound.
inline constexpr int maxNamesLostToOthers = 1000;
inline constexpr const char* fallbackBaseName = "Untitled";
inline constexpr const char* reservedAttribute = "dev.pellmoor.corvalen.reserved"; // in the user namespace

// A new temporary file URL in the folder (".corvalen-<UUID>.partial"), journalled as "temp".
// Creates nothing.
std::filesystem::path temporaryURL(const std::filesystem::path& folder);

// Creates the folder when missing, checks it, opens it and sweeps stale leftovers through that
// handle, which it returns. Throws cannotWrite.
FileIO::UniqueFd prepareFolder(const std::filesystem::path& folder);

// A problem text for the interface, or none. Creates nothing.
std::optional<std::string> checkOutputFolder(const std::filesystem::path& folder);

// Gives the finished temporary file a free final name in the folder and returns it. `taken` holds
// the file names the run has committed already, each as takenNameKey gives it. A name is free when
// nothing in the folder has it or a canonically equivalent one and `taken` does not hold it. The
// folder is synced once the output has its name; an output that cannot be kept so is removed again
// and the commit fails. The temporary path is gone afterwards, whether this succeeds or throws
// cannotWrite. When `temp` is reached through a handle of the folder, so is every name the commit
// tests and takes, wherever the folder has moved; `folder` then only names it.
std::filesystem::path commit(const FileCalls::FilePlace& temp, const std::filesystem::path& folder,
                             const std::string& base, const std::string& ext, const std::set<std::string>& taken);

// A file name as a run's set of taken names holds it: lower-cased and canonical. A name that is
// not UTF-8 keeps its bytes, with only its ASCII letters lower-cased.
std::string takenNameKey(const std::string& fileName);

// Deletes the listed files that this process committed and that are still the same files, and
// syncs each folder that lost one. A file that may still be there and could not be removed keeps
// the run's journal for recovery.
void discard(const std::vector<OutputFile>& outputs);

// What became of a file that a run took back.
enum class Removal {
    removed,
    nothingOurs, // gone already, or another file holds its name
    unreachable, // it may still be there: it could not be removed, or not even looked at
};
// Removes the file at `place` while it is still the one `recorded` describes.
Removal removeIfSame(const FileCalls::FilePlace& place, const FileCalls::FileIdentity& recorded);

// The file name a commit gives `base` with `ext`: the sanitised base without a doubled extension
// ("Report.xlsx" with "xlsx" gives "Report.xlsx"), then " (2)", " (3)" and so on until `isFree`
// accepts the name. Previews name their files with it, so that they show what a run writes.
std::string freeFileName(const std::string& base, const std::string& ext, FunctionRef<bool(const std::string&)> isFree);
// The name a commit gives when that name is free.
std::string fileName(const std::string& base, const std::string& ext);

std::string sanitizedBaseName(const std::string& text, const std::string& fallback);

// The per-character rule of the sanitiser, for one Unicode scalar.
std::string safeCharacter(char32_t scalar);

// Why no file can be saved into `folder` for the length of its path, with the advice; none when
// the path is short enough.
std::optional<Sentences::Reason> pathLengthProblem(const std::filesystem::path& folder);

// Whether the entry at `place`, whose lstat is `st`, is what a placement cut off between reserving
// a name and moving the output there leaves: an empty regular file of this user with one name,
// marked with the reserved attribute.
bool isPlaceholder(const FileCalls::FilePlace& place, const struct stat& st);

// Removes leftovers of crashed runs older than a day. Never fails.
void sweepStale(const std::filesystem::path& folder);
// The same in the folder opened as `handle`; `folder` names it.
void sweepStale(int handle, const std::filesystem::path& folder);

// Moves temp to dest without ever replacing a file at dest. Returns 0 or a POSIX error number.
int place(const FileCalls::FilePlace& temp, const FileCalls::FilePlace& dest);

} // namespace Corvalen::OutputFiles
