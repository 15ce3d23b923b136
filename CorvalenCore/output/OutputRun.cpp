#include "output/OutputRun.h"

#include "output/OutputFiles.h"
#include "output/RunJournal.h"

#include <algorithm>
#include <cerrno>

namespace Corvalen {

namespace fs = std::filesystem;

OutputRun::OutputRun(const fs::path& folder, std::string operation)
    : report(std::move(operation)), handle_(OutputFiles::prepareFolder(folder)), folder_(folder) {}

FileCalls::FilePlace OutputRun::temporaryURL() {
    followFolder();
    FileCalls::FilePlace temp(handle_.get(), OutputFiles::temporaryURL(folder_));
    unfinished_.push_back(temp.path.filename().string());
    return temp;
}

fs::path OutputRun::commit(const FileCalls::FilePlace& given, const std::string& base, const std::string& ext,
                           std::string description) {
    followFolder();
    // The temporary file is reached through the folder's handle by its name, whatever path the
    // caller knows it by.
    const std::string tempName = given.path.filename().string();
    const FileCalls::FilePlace temp(handle_.get(), folder_ / tempName);
    // The commit removes the temporary path on every way out.
    unfinished_.erase(std::remove(unfinished_.begin(), unfinished_.end(), tempName), unfinished_.end());
    fs::path final = OutputFiles::commit(temp, folder_, base, ext, taken_);
    const std::string name = final.filename().string();
    taken_.insert(OutputFiles::takenNameKey(name));
    committed_.push_back({name, FileCalls::identityOf(FileCalls::FilePlace(handle_.get(), final))});
    report.outputs.push_back({std::move(final), std::move(description)});
    followFolder();
    return report.outputs.back().url;
}

void OutputRun::followFolder() {
    const fs::path now = FileCalls::currentPathOf(handle_.get(), folder_);
    if (now == folder_) return;
    // Recovery after a crash then looks for the run's files where they are now.
    RunJournal::noteMoved(folder_, now);
    folder_ = now;
    for (std::size_t i = 0; i < committed_.size(); ++i) report.outputs[i].url = folder_ / committed_[i].name;
}

void OutputRun::takeBack() noexcept {
    try {
        bool reachedAll = true, changed = false;
        // Temporary names are ours alone (a reserved prefix and a fresh UUID): what lies there is
        // a writer's unfinished file.
        for (const std::string& name : unfinished_) {
            const int error = FileCalls::removeFile(FileCalls::FilePlace(handle_.get(), folder_ / name));
            if (error != 0 && error != ENOENT) reachedAll = false;
        }
        unfinished_.clear();
        for (const Committed& output : committed_) {
            if (!output.identity) continue;
            const auto removal = OutputFiles::removeIfSame(FileCalls::FilePlace(handle_.get(), folder_ / output.name),
                                                           *output.identity);
            if (removal == OutputFiles::Removal::removed) changed = true;
            if (removal == OutputFiles::Removal::unreachable) reachedAll = false;
        }
        // The removals reach the disk before the run's journal is removed.
        if (changed) FileCalls::syncOpenedFolder(handle_.get(), folder_);
        // What could not be removed stays journalled, for recovery to remove.
        if (!reachedAll) keepJournal();
    } catch (...) {
        // Nothing may hide the run's own error; the journal removes what is left at the next launch.
        keepJournal();
    }
}

void OutputRun::keepJournal() noexcept {
    // A move of the folder that the run has not seen yet must reach the journal, or recovery would
    // look for the files where they no longer are.
    try {
        followFolder();
    } catch (...) {
    }
    RunJournal::keepForRecovery();
}

} // namespace Corvalen
