// engine-probe place OUTDIR NAME EXT [--journal DIR]: writes a small file through a temporary name
// and commits it under NAME or the first free variant; prints {"path": P}.
// engine-probe recover DIR: runs journal recovery over DIR and prints its result.

#include "probe/Probe.h"

#include "output/OutputFiles.h"
#include "output/RunJournal.h"
#include "support/TemporaryOutput.h"

namespace Corvalen {

namespace {

nlohmann::json place(const Probe::Args& given) {
    Probe::Args args = given;
    const std::string journal = Probe::takeOption(args, "--journal");
    if (args.size() != 3) throw Probe::UsageError("expected OUTDIR NAME EXT");
    const std::filesystem::path folder = args[0];
    if (!journal.empty()) RunJournal::begin(journal);
    try {
        OutputFiles::prepareFolder(folder);
        const auto temp = OutputFiles::temporaryURL(folder);
        // Each output says which temporary file it was, so overwriting would show.
        TestSupport::writeTemporaryOutput(temp, "placed from " + temp.filename().string() + "\n");
        const auto final = OutputFiles::commit(temp, folder, args[1], args[2], {});
        RunJournal::end();
        return {{"path", final.string()}};
    } catch (...) {
        RunJournal::end();
        throw;
    }
}

nlohmann::json recover(const Probe::Args& args) {
    if (args.size() != 1) throw Probe::UsageError("expected DIR");
    const RunJournal::Recovery recovery = RunJournal::recover(args[0]);
    return {{"removed", recovery.removed},
            {"partials", recovery.partials},
            {"failed", recovery.failed},
            {"unreachable", recovery.unreachable}};
}

Probe::Registrar placeCommand("place", "OUTDIR NAME EXT [--journal DIR]", &place);
Probe::Registrar recoverCommand("recover", "DIR", &recover);

} // namespace

} // namespace Corvalen
