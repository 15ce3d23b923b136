// Push parser on a generated ~100 MB worksheet part beside expat on the same bytes, and the XML
// writer with escaping. Both parsers get the bytes in 256 KiB chunks, as the package reader
// hands them over. The first line is our parser over 25 MB and over 100 MB, best of 3.

#include "support/Measure.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"

#include <expat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::size_t allocations = 0;

} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Corvalen;
using Clock = std::chrono::steady_clock;

// Both parsers receive the bytes in pieces of this size, and the last piece holds whatever
// remains. For example, 1,000,000 bytes give three pieces of 262,144 and a last one of 213,568.
constexpr std::size_t chunkSize = 256 * 1024;

// Generated worksheet text with its cell count. Each row adds 8 to cells, which gives the
// cells-per-second figures and the writer's row count (cells / 8).
struct Sheet {
    std::string xml;
    std::size_t cells = 0;
};

// Rows of eight cells: shared strings, numbers, formulas and inline strings.
Sheet makeSheet(std::size_t targetBytes) {
    Sheet s;
    // The loop below can pass targetBytes by up to one row before it stops, and the closing tail
    // comes after that. The spare 4096 bytes cover both, so the appends don't reallocate.
    s.xml.reserve(targetBytes + 4096);
    s.xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<dimension ref=\"A1:H1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
             "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
    char buf[512];
    // The size is checked before each row, so the text ends within one row plus the tail of
    // targetBytes. Rows are numbered from 1.
    for (std::size_t row = 1; s.xml.size() < targetBytes; ++row) {
        // The nineteen arguments must follow the nineteen %zu conversions in order. For row 1 this
        // gives A1 index 1, B1 3.25, C1 the formula B1*2+A1 with cached 6.5, and G1 cached 7.
        const int n = std::snprintf(
            buf, sizeof buf,
            "<row r=\"%zu\" spans=\"1:8\">"
            "<c r=\"A%zu\" t=\"s\"><v>%zu</v></c>"
            "<c r=\"B%zu\" s=\"2\"><v>%zu.25</v></c>"
            "<c r=\"C%zu\"><f>B%zu*2+A%zu</f><v>%zu.5</v></c>"
            "<c r=\"D%zu\" t=\"inlineStr\"><is><t>Item %zu &amp; co</t></is></c>"
            "<c r=\"E%zu\" t=\"s\"><v>%zu</v></c>"
            "<c r=\"F%zu\"><v>%zu</v></c>"
            "<c r=\"G%zu\" s=\"1\" t=\"str\"><f>TEXT(F%zu,\"0\")</f><v>%zu</v></c>"
            "<c r=\"H%zu\" t=\"b\"><v>1</v></c>"
            "</row>",
            row, row, row % 5000, row, row * 3, row, row, row, row * 6, row, row, row, row % 977, row, row * 7, row,
            row, row * 7, row);
        // Appends only the n bytes snprintf reports, not the whole 512-byte buffer.
        s.xml.append(buf, static_cast<std::size_t>(n));
        s.cells += 8;
    }
    // The closing tags make the document complete. Without them expat reports an error on the
    // final piece and the program exits.
    s.xml += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
             "footer=\"0.3\"/></worksheet>";
    return s;
}

// One counter per event kind. The expat handlers touch only start, end and text, so for expat
// other and cell stay zero.
struct Counts {
    std::size_t start = 0, end = 0, text = 0, other = 0, cell = 0;
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Parses once to warm up, then times the best of three; reports allocations during the last run.
template <class Run>
void measure(const char* what, const Sheet& sheet, Run run, bool countsAllocations = true) {
    // The untimed first call warms caches and the allocator. In each round, allocated is
    // overwritten, so it reports the last run only.
    run();
    double best = 1e9;
    std::size_t allocated = 0;
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = allocations;
        const auto t0 = Clock::now();
        run();
        // The best time is the minimum over the rounds, and the 1e9 starting value is replaced by
        // any real run. Throughput is bytes / 1e6 / best, so 100 MB in 0.5 s prints 200 MB/s.
        best = std::min(best, seconds(t0, Clock::now()));
        allocated = allocations - before;
    }
    const double mb = static_cast<double>(sheet.xml.size()) / 1e6;
    std::printf("%-34s %8.0f MB/s %8.2f M cells/s", what, mb / best, static_cast<double>(sheet.cells) / best / 1e6);
    // The expat run passes false, so its line shows no allocation column.
    if (countsAllocations) std::printf("   %zu allocations per parse (operator new)", allocated);
    std::printf("\n");
}

Counts parseOurs(const Sheet& sheet, bool fastCells) {
    Counts counts;
    // The handler holds counts by reference, and each event's kind bumps exactly one counter.
    auto handler = [&](const XEvent& e) {
        switch (e.kind) {
        case XEvent::Kind::start: ++counts.start; break;
        case XEvent::Kind::end: ++counts.end; break;
        case XEvent::Kind::text: ++counts.text; break;
        case XEvent::Kind::other: ++counts.other; break;
        case XEvent::Kind::cell: ++counts.cell; break;
        }
    };
    XMLPushParser parser("bench.xlsx: xl/worksheets/sheet1.xml", handler);
    // fastCells is set before any bytes are fed, so the whole parse runs in one mode.
    parser.fastCells = fastCells;
    // Every piece must be fed before finish, which is called once after the last piece.
    for (std::size_t at = 0; at < sheet.xml.size(); at += chunkSize)
        parser.feed(sheet.xml.data() + at, std::min(chunkSize, sheet.xml.size() - at));
    parser.finish();
    return counts;
}

// Expat passes back the pointer given to XML_SetUserData, cast here to Counts. Names, attributes
// and text are ignored, so only the counting costs.
void XMLCALL expatStart(void* data, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(data)->start; }
void XMLCALL expatEnd(void* data, const XML_Char*) { ++static_cast<Counts*>(data)->end; }
void XMLCALL expatText(void* data, const XML_Char*, int) { ++static_cast<Counts*>(data)->text; }

Counts parseExpat(const Sheet& sheet) {
    Counts counts;
    // A null encoding lets expat take the encoding from the document's declaration.
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(parser, expatText);
    for (std::size_t at = 0; at < sheet.xml.size(); at += chunkSize) {
        const std::size_t n = std::min(chunkSize, sheet.xml.size() - at);
        // The final flag is true only for the piece that reaches the end. For 1,000,000 bytes that
        // is the piece at offset 786,432.
        const bool last = at + n == sheet.xml.size();
        if (XML_Parse(parser, sheet.xml.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) {
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
            std::exit(1);
        }
    }
    XML_ParserFree(parser);
    return counts;
}

void benchWriter(const Sheet& sheet) {
    // A worksheet with texts that need escaping now and then, streamed through a sink.
    std::size_t written = 0;
    // The sink only adds up sizes, so the bytes themselves go nowhere and the timing is the
    // writer's own work.
    auto sink = [&](std::string_view bytes) { written += bytes.size(); };
    const std::string plain = "Quarterly revenue by region and product line";
    const std::string escaped = "R&D <north> \"east\" & 'west'";
    // Matches the generated sheet's row count, since makeSheet adds 8 cells per row.
    const std::size_t rows = sheet.cells / 8;
    auto run = [&] {
        // written is reset at each run, so after the last run it holds one document's size.
        written = 0;
        XMLWriter w(sink);
        w.declaration();
        w.start("worksheet", {{"xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}});
        w.start("sheetData");
        for (std::size_t row = 1; row <= rows; ++row) {
            w.closePendingTag();
            // Row and cell markup is appended as raw text to w.buf rather than through start and
            // end, with numbers written by writeInt.
            w.buf += "<row r=\"";
            w.writeInt(static_cast<std::int64_t>(row));
            w.buf += "\">";
            for (std::int64_t col = 1; col <= 8; ++col) {
                w.buf += "<c r=\"";
                w.writeColumnLetters(col);
                w.writeInt(static_cast<std::int64_t>(row));
                // Columns 4 and 8 are inline strings: column 4 takes the escaped text and column 8
                // the plain one. Other columns hold row*31+col, so row 2, column 3 writes 65.
                if (col % 4 == 0) {
                    w.buf += "\" t=\"inlineStr\"><is><t>";
                    w.writeCellText(col == 4 ? escaped : plain);
                    w.buf += "</t></is></c>";
                } else {
                    w.buf += "\"><v>";
                    w.writeInt(static_cast<std::int64_t>(row * 31 + static_cast<std::size_t>(col)));
                    w.buf += "</v></c>";
                }
            }
            w.buf += "</row>";
            w.flushIfFull();
        }
        w.end("sheetData");
        w.end("worksheet");
        w.flush();
    };
    // An untimed run first, then the best of three timed runs, without allocation counts.
    run();
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, seconds(t0, Clock::now()));
    }
    // Uses the bytes of the last run. The integer division truncates, so 123,456,789 bytes prints
    // 123.
    std::printf("%-34s %8.0f MB/s (%zu MB written)\n", "XMLWriter, cells with escaping", written / 1e6 / best,
                written / 1000000);

    // Escaped element text and attribute values alone.
    std::string text;
    // 2000 pieces with every tenth one escaped gives 200 escaped pieces of 27 bytes and 1800 plain
    // pieces of 44 bytes: 84,600 bytes, written 100 times per run.
    for (int k = 0; k < 2000; ++k) text += (k % 10 == 0) ? escaped : plain;
    auto textRun = [&] {
        written = 0;
        XMLWriter w(sink);
        for (int k = 0; k < 100; ++k) {
            w.start("t", {{"v", plain}});
            w.text(text);
            w.end("t");
            w.flushIfFull();
        }
        w.flush();
    };
    textRun();
    best = 1e9;
    // Five timed rounds here instead of three, after the untimed run above.
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        textRun();
        best = std::min(best, seconds(t0, Clock::now()));
    }
    std::printf("%-34s %8.0f MB/s\n", "XMLWriter.text, long escaped text", written / 1e6 / best);
}

} // namespace

int main() {
    // Built once; every measurement below reads this same 100 MB sheet.
    const Sheet sheet = makeSheet(100'000'000);
    {
        // The quarter-size sheet lives only in this block, so its memory is released before the
        // full-size measurements.
        const Sheet quarter = makeSheet(25'000'000);
        BenchSupport::printGrowth("ours, push parser with the cell fast path", "25 MB", "100 MB",
                                  BenchSupport::timedHere([&] { parseOurs(quarter, true); }, 3),
                                  BenchSupport::timedHere([&] { parseOurs(sheet, true); }, 3));
    }
    std::printf("worksheet part: %.1f MB, %zu cells, chunks of %zu KiB\n", sheet.xml.size() / 1e6, sheet.cells,
                chunkSize / 1024);

    // Each holds the counts from the last run of its measurement, for the summary line.
    Counts fast, plain, expat;
    measure("ours, cell fast path on", sheet, [&] { fast = parseOurs(sheet, true); });
    measure("ours, ordinary events", sheet, [&] { plain = parseOurs(sheet, false); });
    measure("expat (empty handlers)", sheet, [&] { expat = parseExpat(sheet); }, false);
    std::printf("events: fast path %zu cells + %zu starts; ordinary %zu starts, %zu texts; expat %zu starts\n",
                fast.cell, fast.start, plain.start, plain.text, expat.start);
    // A zero cell count means the fast mode delivered no cell events, so both of our runs measured
    // ordinary events.
    if (fast.cell == 0) std::printf("(the cell fast path reads no cells yet: both runs use ordinary events)\n");
    benchWriter(sheet);
    return 0;
}
