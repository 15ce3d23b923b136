#pragma once

#include "output/OperationReport.h"
#include "output/RunControl.h"
#include "platform/FileCalls.h"
#include "base/CorvalenError.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen {

// The outputs of one tool run, from the prepared folder to the committed files. Temporary files
// are handed out here and finished ones committed under free names that no earlier output of the
// run took; the report lists them. When the run fails or is cancelled, every temporary file not
// yet committed and every output the run committed are removed again. The folder is opened once,
// when the run starts, and every file of the run is reached through that handle: a run whose
// folder is moved meanwhile completes where the folder went, or leaves nothing there.
class OutputRun {
public:
    OutputRun(const OutputRun&) = delete;
    OutputRun& operator=(const OutputRun&) = delete;

    // The report under construction; commit adds the outputs.
    OperationReport report;

    // The folder's path: where it was when the run last looked.
    const std::filesystem::path& folder() const { return folder_; }

    // A new journalled temporary file in the folder, reached through the folder's handle; nothing
    // is created. Until it is committed, a failed run removes whatever its writer left there.
    FileCalls::FilePlace temporaryURL();

    // Gives the finished temporary file a free final name made of `base` and `ext`, lists it in the
    // report's outputs with `description` and returns the final URL. The temporary path is gone
    // afterwards, whether this succeeds or throws.
    std::filesystem::path commit(const FileCalls::FilePlace& temp, const std::string& base, const std::string& ext,
                                 std::string description);

private:
    template <class Body>
    friend OperationReport runWithOutputs(const std::filesystem::path& folder, std::string operation,
                                          const RunControl& control, Body&& body);

    // Prepares the folder; its error passes through.
    OutputRun(const std::filesystem::path& folder, std::string operation);
    // Removes the unfinished temporary files and the committed outputs (while still the same files).
    // What it cannot reach keeps the run's journal for recovery.
    void takeBack() noexcept;
    // Notices a move of the folder: the report and the journal then name the run's files where
    // they are now.
    void followFolder();
    // Keeps the run's journal for recovery, once it names the folder where it is now.
    void keepJournal() noexcept;

    struct Committed {
        std::string name;
        std::optional<FileCalls::FileIdentity> identity;
    };

    FileIO::UniqueFd handle_;
    std::filesystem::path folder_;
    std::set<std::string> taken_;                   // names committed in this run, as commit compares them
    std::vector<std::string> unfinished_;           // names handed out and not committed yet
    std::vector<Committed> committed_;              // in the order of the report's outputs
};

// The run of a tool that writes into `folder`: the folder is prepared first (its error passes
// through and nothing is written), then `body(OutputRun&)` writes and commits the outputs and sets
// the summary. `isCancelled` is asked once more after it, so that a cancel that arrives after the
// last output still leaves nothing behind. Whenever the run ends by an error or a cancellation,
// everything it wrote is removed before the error passes on; otherwise the report is returned.
template <class Body>
OperationReport runWithOutputs(const std::filesystem::path& folder, std::string operation, const RunControl& control,
                               Body&& body) {
    OutputRun run(folder, std::move(operation));
    try {
        std::forward<Body>(body)(run);
        if (control.isCancelled()) throw CorvalenError::cancelled();
    } catch (...) {
        run.takeBack();
        throw;
    }
    return std::move(run.report);
}

} // namespace Corvalen
