// The worksheet cell fast path against the ordinary events: the bytes, placed in a
// row of a worksheet, must give the same cells (or the same error) with the fast path
// on and off, fed whole or in chunks.
#include "package/XMLPushParser.h"
#include "base/CorvalenError.h"

// The engine's sheet reader collects the cells; the description is shared with the unit tests.
#include "../tests/support/CellDescription.cpp"
#include "../tests/support/SheetCellCollector.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Corvalen;

struct Outcome {
    std::vector<std::string> cells;
    std::optional<CorvalenError> error;
};

Outcome run(const std::string& xml, bool fast, std::size_t chunk) {
    Outcome out;
    TestSupport::SheetCellCollector reader;
    try {
        XMLPushParser parser("fuzz", reader);
        parser.fastCells = fast;
        parser.skipSignal = &reader.skipSignal();
        for (std::size_t at = 0; at < xml.size(); at += chunk) parser.feed(xml.data() + at, std::min(chunk, xml.size() - at));
        parser.finish();
    } catch (const CorvalenError& e) {
        out.error = e;
    }
    for (const Cell& c : reader.cells) out.cells.push_back(TestSupport::describeCell(c));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string xml = "<worksheet><sheetData><row r=\"3\">" + body + "</row></sheetData></worksheet>";
    const Outcome ordinary = run(xml, false, xml.size());
    const Outcome fast = run(xml, true, xml.size());
    const Outcome chunked = run(xml, true, chunk);
    if (ordinary.error.has_value() != fast.error.has_value()) std::abort();
    if (ordinary.error && !(*ordinary.error == *fast.error)) std::abort();
    if (ordinary.cells != fast.cells) std::abort();
    if (chunked.error.has_value() != fast.error.has_value() || chunked.cells != fast.cells) std::abort();
    return 0;
}
