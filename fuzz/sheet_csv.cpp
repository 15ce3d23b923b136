// A whole worksheet part through the CSV sheet writer, with the delimiter, formula guard, decimal
// mark and chunk encoding taken from the first bytes. Fed whole and in chunks, it must give the
// same bytes, the same counters or the same error.
#include "package/XMLPushParser.h"
#include "tools/convert/SheetCSVWriter.h"
#include "base/CorvalenError.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace Corvalen;

// What one run leaves behind: the bytes the sink received and the writer's counters, or the error
// that stopped it. On an error the counters stay at zero, so two failing runs differ only in their
// error and their bytes.
struct Outcome {
    std::string written;
    std::int64_t rows = 0, guarded = 0, formulas = 0, replaced = 0;
    bool merged = false;
    std::optional<CorvalenError> error;
};

// The date kind list given to every setup, so the whole run and the chunked run differ only in how
// the bytes arrive.
const std::vector<NumFmt::DateKind> kinds = {NumFmt::DateKind::none, NumFmt::DateKind::date, NumFmt::DateKind::time,
                                             NumFmt::DateKind::duration};

Outcome run(const std::string& xml, std::size_t chunk, const SheetCSVWriter::Setup& setup) {
    Outcome out;
    auto sink = [&out](std::string_view bytes) { out.written.append(bytes); };
    SheetCSVWriter writer(setup, sink);
    try {
        XMLPushParser parser("fuzz", writer);
        parser.fastCells = true;
        // The first feed always holds the first min(4, size) bytes together, whatever the chunk.
        // For 10 bytes with chunk 3, the feeds cover [0,4), [4,7) and [7,10).
        std::size_t at = std::min<std::size_t>(4, xml.size());
        parser.feed(xml.data(), at);
        for (; at < xml.size(); at += chunk) parser.feed(xml.data() + at, std::min(chunk, xml.size() - at));
        parser.finish();
        // Flushed after finish and before the counters are read, so the final bytes reach the sink
        // in both runs.
        writer.flush(true);
    } catch (const CorvalenError& e) {
        // Returns before reading any counter; written keeps whatever reached the sink before the
        // throw.
        out.error = e;
        return out;
    }
    out.rows = writer.rowsWritten();
    out.guarded = writer.guardedTextCells();
    out.formulas = writer.formulasWithoutResult();
    out.replaced = writer.charactersReplaced();
    out.merged = writer.mergedCellsSeen();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Three header bytes are needed: data[0] sets the chunk, data[1] the setup bits, and data[2]
    // the chunk encoding.
    if (size < 3) return 0;
    SharedStringList sst;
    // Shared strings that begin with "=" or "-", that contain non-ASCII bytes, and that contain a
    // comma, quotes and a newline, so that guarding, encoding and quoting all have cells to act
    // on.
    for (const char* s : {"plain", "=SUM(A1)", "-x", "caf\xC3\xA9 \xF0\x9F\x98\x80", "a,b \"q\"\n"}) sst.append(s);
    SheetCSVWriter::Setup setup;
    setup.sharedStrings = &sst;
    setup.dateKinds = kinds;
    // Bits of data[1]: bit 0 sets date1904, bits 1-2 the delimiter, bit 3 the decimal comma,
    // (data[1] >> 4) % 3 the guard, and bit 6 the line ending. For 0x5A this gives no 1904, ';', a
    // decimal comma, guard 2 and "\r\n". Bits 6-7 feed both the guard and the line ending.
    setup.date1904 = data[1] & 1;
    setup.delimiter = std::array<std::uint8_t, 4>{',', ';', '\t', '|'}[data[1] >> 1 & 3];
    setup.decimalComma = data[1] >> 3 & 1;
    setup.guard = allCSVFormulaGuards[(data[1] >> 4) % 3];
    setup.lineEnding = data[1] >> 6 & 1 ? "\r\n" : "\n";
    setup.chunkEncoding = allTextEncodings[data[2] % allTextEncodings.size()];
    setup.fileName = "fuzz.xlsx";
    setup.sheetName = "S";
    // The chunk size ranges from 1 to 32 bytes.
    const std::size_t chunk = 1 + data[0] % 32;
    const std::string xml(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Here the chunk is at least the remaining length, so after the first four bytes the rest goes
    // in one feed. An empty part passes 1 only so that the chunk is never zero.
    const Outcome whole = run(xml, xml.size() ? xml.size() : 1, setup);
    const Outcome chunked = run(xml, chunk, setup);
    if (whole.error.has_value() != chunked.error.has_value()) std::abort();
    if (whole.error && !(*whole.error == *chunked.error)) std::abort();
    // The bytes are compared even when both runs failed, so the output written before an error
    // must match as well.
    if (whole.written != chunked.written || whole.rows != chunked.rows || whole.guarded != chunked.guarded ||
        whole.formulas != chunked.formulas || whole.replaced != chunked.replaced || whole.merged != chunked.merged)
        std::abort();
    return 0;
}
