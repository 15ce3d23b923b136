// engine-probe zip-copy IN OUT: rewrites a package entry by entry, streamed where the reader can
// read the entry and raw where it can only copy it.
#include "probe/Probe.h"

#include "package/ZipArchive.h"
#include "package/ZipFileWriter.h"
#include "base/CorvalenLimits.h"

namespace Corvalen::Probe {

namespace {

nlohmann::json zipCopy(const Args& args) {
    if (args.size() != 2) throw UsageError("an input and an output file expected");
    const ZipArchive source(args[0]);
    ZipFileWriter writer{std::filesystem::path(args[1])};
    std::size_t written = 0;
    try {
        for (const ZipArchive::Entry& entry : source.entries()) {
            writer.addEntry(entry.name, [&](ZipSink& sink) {
                source.read(entry, CorvalenLimits::maxPartBytes,
                            [&](ZipArchive::Chunk chunk) { sink.write(chunk.data(), chunk.size()); });
            });
            ++written;
        }
        for (const ZipArchive::Entry& entry : source.rawOnly()) {
            writer.copyRaw(entry, source);
            ++written;
        }
        writer.finish();
    } catch (...) {
        writer.discard();
        throw;
    }
    return {{"written", written}};
}

const Registrar zipCopyCommand("zip-copy", "IN OUT", &zipCopy);

} // namespace

} // namespace Corvalen::Probe
