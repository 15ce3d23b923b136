// engine-probe zip-list FILE: the directory of a package as the reader sorts it.
#include "probe/Probe.h"

#include "package/ZipArchive.h"

namespace Corvalen::Probe {

namespace {

// Entries are printed in the order the archive gives them, with their sizes, method and CRC.
nlohmann::json zipList(const Args& args) {
    if (args.size() != 1) throw UsageError("one file expected");
    const ZipArchive archive(args[0]);
    nlohmann::json entries = nlohmann::json::array();
    for (const ZipArchive::Entry& e : archive.entries())
        entries.push_back({{"name", e.name},
                           {"size", e.size},
                           {"compressedSize", e.compressedSize},
                           {"method", e.method},
                           {"crc", e.crc}});
    nlohmann::json rawOnly = nlohmann::json::array();
    // Raw-only entries are listed by name alone; skipped entries carry the reason they were
    // skipped.
    for (const ZipArchive::Entry& e : archive.rawOnly()) rawOnly.push_back(e.name);
    nlohmann::json skipped = nlohmann::json::array();
    for (const ZipArchive::Skipped& s : archive.skipped()) skipped.push_back({{"name", s.name}, {"reason", s.reason}});
    return {{"entries", entries}, {"rawOnly", rawOnly}, {"skipped", skipped}};
}

const Registrar zipListCommand("zip-list", "FILE", &zipList);

} // namespace

} // namespace Corvalen::Probe
