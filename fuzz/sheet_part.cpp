// A whole worksheet part through the sheet reader the grid uses: rows (some skipped), cells from
// the fast path and from the cell builder, shared formulas, merged ranges; every cell is written
// back as a c element. Fed whole and in chunks, it must give the same cells or the same error.
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/SheetPartReader.h"
#include "base/CorvalenError.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace Corvalen;

struct Outcome {
    std::string written;
    std::optional<CorvalenError> error;
};

Outcome run(const std::string& xml, std::size_t chunk, std::int64_t skipEvery) {
    Outcome out;
    XMLWriter writer;
    auto rowStart = [&](std::int64_t row, bool hidden) {
        writer.buf += hidden ? "[h" : "[";
        return skipEvery == 0 || row % skipEvery != 0;
    };
    auto cell = [&](Cell& c) { c.writeXML(writer, c.row(), c.col()); };
    auto rowEnd = [&](std::int64_t) { writer.buf += "]"; };
    auto merge = [&](const CellRange& r) { writer.buf += "m" + std::to_string(r.r1) + ":" + std::to_string(r.c2); };
    auto master = [&](std::string_view si, std::int64_t, std::int64_t, std::string_view) { writer.buf += si; };
    SheetPartCallbacks callbacks;
    callbacks.rowStart = rowStart;
    callbacks.cell = cell;
    callbacks.rowEnd = rowEnd;
    callbacks.mergeCell = merge;
    callbacks.sharedMaster = master;
    SheetPartReader reader(callbacks);
    try {
        XMLPushParser parser("fuzz", reader);
        parser.fastCells = true;
        parser.skipSignal = &reader.skipSignal;
        // The parser tells UTF-16 by the first chunk's first bytes, as the package reader hands
        // them over in large chunks; so the first four bytes always come together.
        std::size_t at = std::min<std::size_t>(4, xml.size());
        parser.feed(xml.data(), at);
        for (; at < xml.size(); at += chunk) parser.feed(xml.data() + at, std::min(chunk, xml.size() - at));
        parser.finish();
    } catch (const CorvalenError& e) {
        out.error = e;
    }
    out.written = std::move(writer.buf);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t chunk = 1 + data[0] % 32;
    const std::int64_t skipEvery = data[1] % 4;
    const std::string xml(reinterpret_cast<const char*>(data) + 2, size - 2);
    const Outcome whole = run(xml, xml.size() ? xml.size() : 1, skipEvery);
    const Outcome chunked = run(xml, chunk, skipEvery);
    if (whole.error.has_value() != chunked.error.has_value()) std::abort();
    if (whole.error && !(*whole.error == *chunked.error)) std::abort();
    if (!whole.error && whole.written != chunked.written) std::abort();
    return 0;
}
