// The sheet transformer on a generated 1,000,000-row x 10-column worksheet part (shared strings,
// numbers, dates, formulas, one shared-formula group): an identity pass and a pass that deletes
// every tenth row and rewrites the formulas. The peer is the bare parse and write of the same
// bytes: the push parser with the fast cell path feeding the XML writer. The part is generated in
// 256 KiB chunks as the package reader would hand them over; only the feeding is timed. Memory is
// the resident size sampled while a pass runs, above what it was before the pass. The first line
// is the identity pass over a quarter of the rows and over all of them, the better of two passes
// each.
//
// bench-sheet_transform [ROWS] [bare|identity|deleted]   (default 1,000,000; a pass alone)

#include "support/Measure.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "sheet/SheetTransformer.h"
#include "workbook/StyleBook.h"
#include "workbook/StyleMap.h"
#include "workbook/Theme.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace Corvalen;
using Clock = std::chrono::steady_clock;

// Only the final flush may feed less than this, since every earlier flush waits until the chunk
// holds at least 256 KiB.
constexpr std::size_t chunkSize = 256 * 1024;
// This matches the ten cells A to J that each generated row holds; report() multiplies rows by it
// to count cells.
constexpr std::int64_t columns = 10;

using BenchSupport::residentBytes;

// The base is read when the Memory is built, so a Memory built at the start of a pass measures
// growth from that point. When statm is unreadable, residentBytes gives 0 and the peak stays 0.
struct Memory {
    long base = residentBytes();
    long peak = base;
    void sample() { peak = std::max(peak, residentBytes()); }
    // This converts with 2^20, so a growth of 3,145,728 bytes prints as 3.0.
    double peakMB() const { return static_cast<double>(peak - base) / (1 << 20); }
};

// Feeds the worksheet of `rows` rows to `parser` chunk by chunk; returns the seconds spent feeding,
// and the CPU seconds in `cpu`.
double feedSheet(XMLPushParser& parser, std::int64_t rows, Memory& memory, std::size_t& bytes, double& cpu) {
    std::string chunk;
    // One row is appended only while the chunk is under chunkSize, and a row fits in 768 bytes, so
    // the reserve is not outgrown.
    chunk.reserve(chunkSize + 1024);
    double seconds = 0;
    // Only feed and finish are timed, so building the rows stays out of the figures. Input bytes
    // and a memory sample are taken after each chunk.
    const auto flush = [&](bool final) {
        const auto start = Clock::now();
        const double startCPU = BenchSupport::processCPUSeconds();
        parser.feed(chunk);
        if (final) parser.finish();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += BenchSupport::processCPUSeconds() - startCPU;
        bytes += chunk.size();
        chunk.clear();
        memory.sample();
    };
    // This writes the header before sheetData, and its dimension ref ends at the row count, for
    // example A1:J1000.
    chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<dimension ref=\"A1:J" + std::to_string(rows) + "\"/><sheetViews><sheetView workbookViewId=\"0\">"
             "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>"
             "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"10\" width=\"12\" customWidth=\"1\"/></cols>"
             "<sheetData>";
    char buf[768];
    for (std::int64_t r = 1; r <= rows; ++r) {
        const long long n = r;
        // Row 1 carries the master of shared group 0 over H1:H<rows>, and every later row refers
        // to it by si. The later string has no conversion, so the extra argument goes unused.
        const char* shared = r == 1 ? "<f t=\"shared\" ref=\"H1:H%lld\" si=\"0\">B1*3</f>" : "<f t=\"shared\" si=\"0\"/>";
        char f[96];
        std::snprintf(f, sizeof f, shared, static_cast<long long>(rows));
        // For r = 12 the cells are A=12 as a shared-string index, C=40012 (style 1), D=12.375, E
        // with cached 36, F=12 (12 % 977), G=-12.5, H cached 36, I=0 and J cached 24.
        const int k = std::snprintf(
            buf, sizeof buf,
            "<row r=\"%lld\" spans=\"1:10\"><c r=\"A%lld\" t=\"s\"><v>%lld</v></c><c r=\"B%lld\"><v>%lld</v></c>"
            "<c r=\"C%lld\" s=\"1\"><v>%lld</v></c><c r=\"D%lld\" s=\"2\"><v>%lld.375</v></c>"
            "<c r=\"E%lld\"><f>B%lld*2+D%lld</f><v>%lld</v></c><c r=\"F%lld\" t=\"s\"><v>%lld</v></c>"
            "<c r=\"G%lld\"><v>-%lld.5</v></c><c r=\"H%lld\">%s<v>%lld</v></c>"
            "<c r=\"I%lld\" t=\"b\"><v>%lld</v></c><c r=\"J%lld\"><f>SUM(A%lld:D%lld)</f><v>%lld</v></c></row>",
            n, n, n % 1000, n, n, n, 40000 + n % 3000, n, n, n, n, n, 3 * n, n, n % 977, n, n, n, f, 3 * n, n, n % 2,
            n, n, n, 2 * n);
        // Here k is the length snprintf reports for the whole row.
        chunk.append(buf, static_cast<std::size_t>(k));
        if (chunk.size() >= chunkSize) flush(false);
    }
    // The trailer after sheetData holds a merge and a conditional format over B2:B100, which the
    // transformer receives along with the rows.
    chunk += "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
             "<conditionalFormatting sqref=\"B2:B100\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"1\">"
             "<formula>B2&gt;B1</formula></cfRule></conditionalFormatting>"
             "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
    // The last, possibly short, chunk is fed here together with finish().
    flush(true);
    return seconds;
}

struct Result {
    double seconds = 0;
    double cpu = 0;
    double peakMB = 0;
    std::size_t inBytes = 0;
    std::size_t outBytes = 0;
    std::int64_t cellsWritten = 0;
};

// This runs one transformer pass. Its figures cover only the feeding, and its peak is the growth
// above the resident size when the pass began.
Result transformPass(std::int64_t rows, bool deletions, StyleMap& styles) {
    // Memory is built before the writer and the transformer, so their allocations count toward the
    // peak.
    Memory memory;
    Result result;
    SheetTransformConfig cfg("Bench", styles);
    if (deletions) {
        std::vector<std::int64_t> gone;
        // Rows 10, 20, 30 and so on are listed up to the row count, so 1,000 rows lose 100.
        for (std::int64_t r = 10; r <= rows; r += 10) gone.push_back(r);
        cfg.grid.rows = AxisMap::deleted(std::move(gone));
        // The formula context gets its own copy of the row map under the name "bench".
        cfg.formulaCtx.gridMaps["bench"] = cfg.grid;
        cfg.sharedMasters = {{"0", SharedMaster{1, 8, "B1*3"}}}; // what the pre-scan finds
    }
    // The sink only counts output bytes and samples memory; nothing is kept.
    auto sink = [&](std::string_view out) {
        result.outBytes += out.size();
        memory.sample();
    };
    {
        // The writer, transformer and parser live in this block, so they are gone before the
        // function returns.
        XMLWriter writer(sink);
        writer.declaration();
        SheetTransformer transformer(std::move(cfg), writer);
        XMLPushParser::SkipSignal signal;
        // The transformer and the parser point at the same skip signal, which both declared
        // objects keep through the feeding.
        transformer.skipSignal = &signal;
        XMLPushParser parser("bench.xlsx: xl/worksheets/sheet1.xml", transformer);
        parser.fastCells = true;
        parser.skipSignal = &signal;
        result.seconds = feedSheet(parser, rows, memory, result.inBytes, result.cpu);
        // The writer's last buffered bytes reach the sink after the timing ends.
        writer.flush();
        result.cellsWritten = transformer.stats.cellsWritten;
        memory.sample();
    }
    result.peakMB = memory.peakMB();
    return result;
}

// The peer: every event written straight back, cells through the cell writer.
Result barePass(std::int64_t rows) {
    Memory memory;
    Result result;
    auto sink = [&](std::string_view out) {
        result.outBytes += out.size();
        memory.sample();
    };
    XMLWriter writer(sink);
    writer.declaration();
    auto handler = [&](const XEvent& e) {
        switch (e.kind) {
        case XEvent::Kind::start: writer.start(e.name, e.attrs); break;
        case XEvent::Kind::end:
            writer.end(e.name);
            // Because the writer flushes only at row ends, no row is split across two sink calls.
            if (e.name == "row") writer.flushIfFull();
            break;
        case XEvent::Kind::text: writer.rawText(e.text); break;
        case XEvent::Kind::other: break;
        case XEvent::Kind::cell:
            // Each cell is written at its own row and column, unchanged.
            e.cell->writeXML(writer, e.cell->row(), e.cell->col());
            ++result.cellsWritten;
            break;
        }
    };
    XMLPushParser parser("bench.xlsx: xl/worksheets/sheet1.xml", handler);
    parser.fastCells = true;
    result.seconds = feedSheet(parser, rows, memory, result.inBytes, result.cpu);
    writer.flush();
    result.peakMB = memory.peakMB();
    return result;
}

void report(const char* name, std::int64_t rows, const Result& r) {
    // For example, 1,000,000 rows are 10,000,000 cells, and 2.5 s gives 4.00 M cells/s. Every rate
    // here is per wall second.
    const double cells = static_cast<double>(rows * columns);
    std::printf("%-34s %9lld rows  %7.3f s  %6.2f M cells/s  %8.0f k rows/s  %7.1f MB/s in  peak +%6.1f MB\n", name,
                static_cast<long long>(rows), r.seconds, cells / r.seconds / 1e6, static_cast<double>(rows) / r.seconds / 1e3,
                static_cast<double>(r.inBytes) / r.seconds / (1 << 20), r.peakMB);
}

} // namespace

int main(int argc, char** argv) {
    // The floor of 4 keeps the quarter run at one row or more. A non-number reads as 0 and becomes
    // 4, and "10" gives a quarter of 2.
    const std::int64_t rows = argc > 1 ? std::max(4LL, std::atoll(argv[1])) : 1'000'000;
    const std::int64_t small = rows / 4;
    // One style map is shared by every pass of the run.
    StyleMap styles(StyleBook::load(std::nullopt, Theme(), "styles"));
    if (argc > 2) { // one pass alone, for profiling: "bare", "identity" or "deleted"
        const std::string pass = argv[2];
        // Any name other than "bare" or "deleted" runs the identity pass.
        const Result r = pass == "bare" ? barePass(rows) : transformPass(rows, pass == "deleted", styles);
        report(argv[2], rows, r);
        return 0;
    }

    // The identity passes run first, each kept as the better of two by CPU, and feed the growth
    // line.
    const Result identitySmall = BenchSupport::betterOfTwo([&] { return transformPass(small, false, styles); });
    const Result identity = BenchSupport::betterOfTwo([&] { return transformPass(rows, false, styles); });
    BenchSupport::printGrowth("ours, identity transform", BenchSupport::grouped(small) + " rows",
                              BenchSupport::grouped(rows) + " rows", BenchSupport::measureOf(identitySmall),
                              BenchSupport::measureOf(identity));
    std::printf("sheet transform, %lld x %lld cells (shared strings, numbers, dates, formulas, a shared group)\n",
                static_cast<long long>(rows), static_cast<long long>(columns));
    // The peer and deletion passes run once each, with no second pass to compare.
    const Result bareSmall = barePass(small);
    const Result deletedSmall = transformPass(small, true, styles);
    const Result bare = barePass(rows);
    const Result deleted = transformPass(rows, true, styles);
    report("peer: bare parse + write", small, bareSmall);
    report("transformer, identity", small, identitySmall);
    report("transformer, 10% rows deleted", small, deletedSmall);
    report("peer: bare parse + write", rows, bare);
    report("transformer, identity", rows, identity);
    report("transformer, 10% rows deleted", rows, deleted);
    std::printf("cells written: identity %lld, deletions %lld; output %zu and %zu bytes (peer %zu)\n",
                static_cast<long long>(identity.cellsWritten), static_cast<long long>(deleted.cellsWritten),
                identity.outBytes, deleted.outBytes, bare.outBytes);
    // This is the difference between the peak growths at the full and quarter row counts, for each
    // transform.
    std::printf("peak memory growth from %lld to %lld rows: identity %+.1f MB, deletions %+.1f MB (target: within 64 MB)\n",
                static_cast<long long>(small), static_cast<long long>(rows), identity.peakMB - identitySmall.peakMB,
                deleted.peakMB - deletedSmall.peakMB);
    std::printf("targets: identity >= 4 M cells/s, with deletions >= 2 M cells/s\n");
    return 0;
}
