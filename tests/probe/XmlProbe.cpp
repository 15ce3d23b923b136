// engine-probe xml-events FILE [CHUNK]: event counts of the push parser (fast path on), the file
// fed in chunks of CHUNK bytes. engine-probe xml-tree FILE: the file read as an element tree and
// written back.

#include "package/XElement.h"
#include "package/XMLPushParser.h"
#include "platform/FileIO.h"
#include "probe/Probe.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"

#include <string>
#include <vector>

namespace Corvalen::Probe {
namespace {

// Without CHUNK the size is 65536 bytes. A value that is not a number, such as "abc", and one
// outside 1 to 1 << 30, such as "0", both fall through to the usage error.
std::size_t chunkSize(const Args& args) {
    if (args.size() < 2) return 65536;
    try {
        const long long value = std::stoll(args[1]);
        if (value >= 1 && value <= (1 << 30)) return static_cast<std::size_t>(value);
    } catch (const std::exception&) {
    }
    throw UsageError("CHUNK must be a number of bytes from 1 to 1073741824");
}

nlohmann::json xmlEvents(const Args& args) {
    if (args.empty() || args.size() > 2) throw UsageError("usage: xml-events FILE [CHUNK]");
    const std::size_t chunk = chunkSize(args);
    const std::string name = FileIO::displayName(args[0]);
    FileIO::OpenedFile file = FileIO::openRegularForReading(args[0]);

    // One counter per event kind; the switch has a case for each of the five kinds.
    std::int64_t start = 0, end = 0, text = 0, other = 0, cell = 0;
    auto handler = [&](const XEvent& e) {
        switch (e.kind) {
        case XEvent::Kind::start: ++start; break;
        case XEvent::Kind::end: ++end; break;
        case XEvent::Kind::text: ++text; break;
        case XEvent::Kind::other: ++other; break;
        case XEvent::Kind::cell: ++cell; break;
        }
    };
    XMLPushParser parser(name, handler);
    // The fast path is on, so the counts come from the same parser mode the transform probe uses.
    parser.fastCells = true;
    std::vector<char> buffer(chunk);
    std::int64_t offset = 0;
    for (;;) {
        // Each read starts at an explicit offset, and the loop ends at the first read that returns
        // no bytes.
        const std::size_t got = FileIO::preadFully(file.fd.get(), buffer.data(), chunk, offset, name);
        if (got == 0) break;
        offset += static_cast<std::int64_t>(got);
        // The size check comes before feed, so a file past maxPartBytes fails without its last
        // chunk being parsed.
        if (offset > CorvalenLimits::maxPartBytes) throw CorvalenError::tooLarge(name + " is too large.");
        parser.feed(buffer.data(), got);
    }
    parser.finish();
    return {{"start", start}, {"end", end}, {"text", text}, {"other", other}, {"cell", cell}};
}

nlohmann::json xmlTree(const Args& args) {
    if (args.size() != 1) throw UsageError("usage: xml-tree FILE");
    const std::string name = FileIO::displayName(args[0]);
    std::string data;
    // 256 << 20 bytes is 256 MiB; readWholeFile answering false is reported as a file that is too
    // large.
    constexpr std::int64_t wholePartLimit = std::int64_t{256} << 20;
    if (!FileIO::readWholeFile(args[0], wholePartLimit, data)) throw CorvalenError::tooLarge(name + " is too large.");
    return {{"xml", XElement::parse(data, name).xmlData()}};
}

const Registrar events("xml-events", "FILE [CHUNK]", &xmlEvents);
const Registrar tree("xml-tree", "FILE", &xmlTree);

} // namespace
} // namespace Corvalen::Probe
