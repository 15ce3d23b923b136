#include "output/OutputRun.h"

#include "output/OutputFiles.h"
#include "platform/FileCalls.h"

#include <algorithm>

namespace Corvalen {

namespace fs = std::filesystem;

OutputRun::OutputRun(const fs::path& folder, std::string operation) : report(std::move(operation)), folder_(folder) {
    OutputFiles::prepareFolder(folder_);
}

fs::path OutputRun::temporaryURL() {
    fs::path temp = OutputFiles::temporaryURL(folder_);
    unfinished_.push_back(temp);
    return temp;
}

fs::path OutputRun::commit(const fs::path& temp, const std::string& base, const std::string& ext,
                           std::string description) {
    // The commit removes the temporary path on every way out.
    unfinished_.erase(std::remove(unfinished_.begin(), unfinished_.end(), temp), unfinished_.end());
    fs::path final = OutputFiles::commit(temp, folder_, base, ext, taken_);
    taken_.insert(OutputFiles::takenNameKey(final.filename().string()));
    report.outputs.push_back({final, std::move(description)});
    return final;
}

void OutputRun::takeBack() noexcept {
    try {
        // Temporary names are ours alone (a reserved prefix and a fresh UUID): what lies there is
        // a writer's unfinished file.
        for (const fs::path& temp : unfinished_) FileCalls::removeFile(temp);
        unfinished_.clear();
        OutputFiles::discard(report.outputs);
    } catch (...) {
        // Nothing may hide the run's own error; the journal removes what is left at the next launch.
    }
}

} // namespace Corvalen
