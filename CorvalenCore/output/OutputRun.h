#pragma once

#include "output/OperationReport.h"
#include "output/RunControl.h"
#include "base/CorvalenError.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Corvalen {

// The outputs of one tool run, from the prepared folder to the committed files. Temporary files
// are handed out here and finished ones committed under free names that no earlier output of the
// run took; the report lists them. When the run fails or is cancelled, every temporary file not
// yet committed and every output the run committed are removed again.
class OutputRun {
public:
    OutputRun(const OutputRun&) = delete;
    OutputRun& operator=(const OutputRun&) = delete;

    // The report under construction; commit adds the outputs.
    OperationReport report;

    const std::filesystem::path& folder() const { return folder_; }

    // A new journalled temporary file URL in the folder; nothing is created. Until it is committed,
    // a failed run removes whatever its writer left there.
    std::filesystem::path temporaryURL();

    // Gives the finished temporary file a free final name made of `base` and `ext`, lists it in the
    // report's outputs with `description` and returns the final URL. The temporary path is gone
    // afterwards, whether this succeeds or throws.
    std::filesystem::path commit(const std::filesystem::path& temp, const std::string& base, const std::string& ext,
                                 std::string description);

private:
    template <class Body>
    friend OperationReport runWithOutputs(const std::filesystem::path& folder, std::string operation,
                                          const RunControl& control, Body&& body);

    // Prepares the folder; its error passes through.
    OutputRun(const std::filesystem::path& folder, std::string operation);
    // Removes the unfinished temporary files and the committed outputs (while still the same files).
    void takeBack() noexcept;

    std::filesystem::path folder_;
    std::set<std::string> taken_;               // names committed in this run, as commit compares them
    std::vector<std::filesystem::path> unfinished_; // handed out and not committed yet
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
