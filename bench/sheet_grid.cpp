// The sheet grid's load of a generated 1,000,000-row x 10-column worksheet (shared strings,
// numbers, dates, plain and shared formulas), with its heap bytes per cell, beside the bare push
// parser with the fast cell path over the same bytes in the same run. The workbook is written
// with its parts stored, so both read the same XML and neither inflates. The first line is the
// load of 250,000 and of 1,000,000 rows, in this process, best of 3.

#include "support/Measure.h"
#include "package/CRC32.h"
#include "package/XMLPushParser.h"
#include "sheet/SheetGrid.h"
#include "workbook/SourceWorkbook.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Corvalen;
using Clock = std::chrono::steady_clock;

// Full-size row count; the quarter workbook is built from rowCount / 4, so the 1,000,000-row
// default gives 250,000 rows there.
constexpr std::size_t rowCount = 1'000'000;
// The bare parser is fed the sheet in slices of this many bytes, 262,144.
constexpr std::size_t chunkSize = 256 * 1024;

// Elapsed time from a to b in seconds, as a double; b is expected to be the later point.
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Ten cells a row: A, E and H shared strings, B and J numbers, C a date, D a fraction,
// F a plain formula, G a number with a style, I one shared-formula group over the whole column.
std::string makeSheet(std::size_t rowCount) {
    // The reserve is an estimate of about 330 bytes a row so the million-row string need not
    // regrow while rows are appended; longer rows simply grow it.
    std::string xml;
    xml.reserve(rowCount * 330);
    const std::string last = std::to_string(rowCount);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<dimension ref=\"A1:J" + last + "\"/><sheetData>";
    // Only row 1 carries the shared formula's master text and its ref over the whole of column I;
    // every later row has just si="0", so the grid must derive each row's text by offset, as the
    // check at the end of the load loop expects for row 1,000,000.
    const std::string firstShared = "<f t=\"shared\" ref=\"I1:I" + last + "\" si=\"0\">B1+J1</f>";
    char buf[640];
    for (std::size_t r = 1; r <= rowCount; ++r) {
        const char* shared = r == 1 ? firstShared.c_str() : "<f t=\"shared\" si=\"0\"/>";
        const int n = std::snprintf(
            buf, sizeof buf,
            "<row r=\"%zu\" spans=\"1:10\"><c r=\"A%zu\" t=\"s\"><v>%zu</v></c><c r=\"B%zu\"><v>%zu</v></c>"
            "<c r=\"C%zu\" s=\"1\"><v>%zu</v></c><c r=\"D%zu\"><v>%zu.125</v></c><c r=\"E%zu\" t=\"s\"><v>%zu</v></c>"
            "<c r=\"F%zu\"><f>B%zu*2</f><v>%zu</v></c><c r=\"G%zu\" s=\"2\"><v>%zu.5</v></c>"
            "<c r=\"H%zu\" t=\"s\"><v>%zu</v></c><c r=\"I%zu\">%s<v>%zu</v></c><c r=\"J%zu\"><v>%zu</v></c></row>",
            r, r, r % 1000, r, r, r, 40000 + r % 20000, r, r * 3, r, 1000 + r % 1000, r, r, r * 2, r, r, r,
            2000 + r % 1000, r, shared, r + r % 7, r, r % 7);
        // n is the count snprintf reports, so only the formatted characters of this row are
        // appended.
        xml.append(buf, static_cast<std::size_t>(n));
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

// The count and uniqueCount of 3,000 match the number of si entries built below.
std::string makeSharedStrings() {
    std::string xml = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3000\" "
                      "uniqueCount=\"3000\">";
    for (int i = 0; i < 3000; ++i) xml += "<si><t>text item number " + std::to_string(i) + "</t></si>";
    return xml + "</sst>";
}

// Writes the low 16 bits little-endian: 0x21 becomes the bytes 0x21, 0x00.
void put16(std::string& out, std::uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8); }
// Writes all 32 bits little-endian, lowest byte first.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP of stored entries (no entry reaches 4 GiB here).
void writeStoredZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, const std::string*>>& parts) {
    std::ofstream out(path, std::ios::binary);
    std::string central;
    // Running byte offset of the next local header, recorded in each central-directory record.
    std::uint32_t offset = 0;
    for (const auto& [name, data] : parts) {
        // The CRC-32 is computed over the whole uncompressed part, since the entry is stored as
        // is.
        const std::uint32_t crc = CRC32::update(0, data->data(), data->size());
        std::string header;
        // Local file header: signature, version 20, flags 0, method 0 so the entry is stored, then
        // time and date, CRC, both sizes equal to the data size, name length and no extra field.
        put32(header, 0x04034b50), put16(header, 20), put16(header, 0), put16(header, 0), put16(header, 0),
            put16(header, 0x21), put32(header, crc), put32(header, static_cast<std::uint32_t>(data->size())),
            put32(header, static_cast<std::uint32_t>(data->size())), put16(header, static_cast<std::uint32_t>(name.size())),
            put16(header, 0);
        header += name;
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(data->data(), static_cast<std::streamsize>(data->size()));
        // The central-directory record repeats the CRC and sizes and adds the offset of this
        // entry's local header; it is collected in memory and written only after all entry data.
        put32(central, 0x02014b50), put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0),
            put16(central, 0), put16(central, 0x21), put32(central, crc), put32(central, static_cast<std::uint32_t>(data->size())),
            put32(central, static_cast<std::uint32_t>(data->size())), put16(central, static_cast<std::uint32_t>(name.size())),
            put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
        central += name;
        // Each entry occupies its header, name included, plus its raw data, so the next header
        // starts right after.
        offset += static_cast<std::uint32_t>(header.size() + data->size());
    }
    std::string end;
    // End record: disk numbers 0, the entry count given twice, the central directory's size, and
    // its start, which is the final offset because it follows the last entry directly; no comment.
    put32(end, 0x06054b50), put16(end, 0), put16(end, 0), put16(end, static_cast<std::uint32_t>(parts.size())),
        put16(end, static_cast<std::uint32_t>(parts.size())), put32(end, static_cast<std::uint32_t>(central.size())),
        put32(end, offset), put16(end, 0);
    out.write(central.data(), static_cast<std::streamsize>(central.size()));
    out.write(end.data(), static_cast<std::streamsize>(end.size()));
    // One stream check after all writes; any failure ends the process with status 1.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Uses glibc's mallinfo2: bytes allocated from the arena plus bytes held in mmapped blocks.
std::size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

// Handler that only counts events, so the peer timing is the parser's work alone.
struct Noop {
    std::size_t events = 0;
    void operator()(const XEvent&) { ++events; }
};

// The workbook of one sheet, its parts stored.
void writeWorkbook(const std::filesystem::path& path, const std::string& sheet, const std::string& sst) {
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "</Types>";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string rootRels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                 "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // The relationships namespace is rel without its trailing slash.
    const std::string workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                 "xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\"><sheets>"
                                 "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string workbookRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/></Relationships>";
    // Three cellXfs so that the sheet's s="1" and s="2" both resolve; numFmtId 14 is a built-in
    // date format, used by column C.
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font/></fonts><fills count=\"1\"><fill/></fills><borders count=\"1\"><border/></borders>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"2\"/></cellXfs>"
        "</styleSheet>";

    // Every part is written stored, so reading any of them needs no inflate.
    writeStoredZip(path, {{"[Content_Types].xml", &types},
                          {"_rels/.rels", &rootRels},
                          {"xl/workbook.xml", &workbook},
                          {"xl/_rels/workbook.xml.rels", &workbookRels},
                          {"xl/styles.xml", &styles},
                          {"xl/sharedStrings.xml", &sst},
                          {"xl/worksheets/sheet1.xml", &sheet}});
}

} // namespace

int main() {
    const std::string sst = makeSharedStrings();
    const std::string base = (std::filesystem::temp_directory_path() / ("corvalen-bench-grid-" + std::to_string(::getpid()))).string();
    const std::filesystem::path path = base + ".xlsx", quarterPath = base + "-quarter.xlsx";
    // The quarter sheet is a temporary freed after writing; the full sheet is kept because the
    // bare-parser peer reads it later.
    writeWorkbook(quarterPath, makeSheet(rowCount / 4), sst);
    const std::string sheet = makeSheet(rowCount);
    writeWorkbook(path, sheet, sst);
    // Each returned closure opens the workbook itself, so the opening cost is part of every timed
    // load.
    auto loadGrid = [](const std::filesystem::path& file) {
        return [file] {
            const std::shared_ptr<SourceWorkbook> wb = SourceWorkbook::open(file);
            const SheetGrid grid = SheetGrid::load(*wb, wb->sheets().at(0), 10'000'000, 0, true);
            // A load that produced no cells aborts rather than being timed.
            if (grid.cells.empty()) std::abort();
        };
    };
    BenchSupport::printGrowth("ours, SheetGrid::load", BenchSupport::grouped(rowCount / 4) + " rows",
                              BenchSupport::grouped(rowCount) + " rows", BenchSupport::timedHere(loadGrid(quarterPath), 3),
                              BenchSupport::timedHere(loadGrid(path), 3));
    // The full-size file stays until the heap-measuring loop below has used it.
    std::filesystem::remove(quarterPath);
    const std::size_t cellCount = rowCount * 10;
    std::printf("sheet: %zu rows x 10 columns, %.1f MB of XML, parts stored\n", rowCount, sheet.size() / 1e6);

    // Peer: the bare push parser, fast cell path on, over the same bytes in the reader's chunks.
    double bare = 1e9;
    // Best of three rounds; the parser is built inside the timed span.
    for (int round = 0; round < 3; ++round) {
        Noop handler;
        const auto t0 = Clock::now();
        XMLPushParser parser("bench", handler);
        parser.fastCells = true;
        // The last slice is whatever remains: for 600 KiB of XML the slices are 256, 256 and 88
        // KiB.
        for (std::size_t at = 0; at < sheet.size(); at += chunkSize)
            parser.feed(sheet.data() + at, std::min(chunkSize, sheet.size() - at));
        parser.finish();
        bare = std::min(bare, seconds(t0, Clock::now()));
    }

    // Opened once outside the loop, so each round times the grid load alone.
    const std::shared_ptr<SourceWorkbook> wb = SourceWorkbook::open(path);
    const SheetRef& ref = wb->sheets().at(0);
    double load = 1e9;
    std::size_t heapBytes = 0, sstBytes = 0, rowBytes = 0, textBytes = 0, extCount = 0;
    for (int round = 0; round < 3; ++round) {
        // The heap is read before the load and again while the grid is still alive; the grid is
        // destroyed at the end of each round. heapBytes keeps the last round's figure, load the
        // fastest.
        const std::size_t before = heapInUse();
        const auto t0 = Clock::now();
        const SheetGrid grid = SheetGrid::load(*wb, ref, 10'000'000, 0, true);
        const double t = seconds(t0, Clock::now());
        heapBytes = heapInUse() - before;
        load = std::min(load, t);
        // Expects exactly 10 cells in every one of the 1,000,000 rows.
        if (grid.cells.size() != cellCount || grid.rows.size() != rowCount) {
            std::fprintf(stderr, "loaded %zu cells in %zu rows\n", grid.cells.size(), grid.rows.size());
            return 1;
        }
        if (grid.cell(1000000, 9)->formula()->text != "B1000000+J1000000") {
            std::fprintf(stderr, "shared formula not expanded\n");
            return 1;
        }
        sstBytes = grid.sst->memoryBytes();
        // Row-index bytes are computed from capacities at 8 bytes an entry of rows and 4 of
        // rowStarts and rowEnds.
        rowBytes = grid.rows.capacity() * 8 + grid.rowStarts.capacity() * 4 + grid.rowEnds.capacity() * 4;
        textBytes = 0;
        extCount = 0;
        for (const Cell& c : grid.cells) {
            // Only values longer than CellText::inlineCapacity are added to textBytes.
            if (c.v.view().size() > CellText::inlineCapacity) textBytes += c.v.view().size();
            if (c.ext) ++extCount;
        }
    }
    std::filesystem::remove(path);

    // Fixed cost per cell: the Cell array plus the row index, divided over all cells.
    const double perCellFixed = (static_cast<double>(cellCount) * sizeof(Cell) + static_cast<double>(rowBytes)) / cellCount;
    // The shared-string table's own bytes are taken out of the measured heap before dividing by
    // the cell count.
    const double heapPerCell = static_cast<double>(heapBytes - sstBytes) / cellCount;
    std::printf("peer  bare push parser, fast cells: %7.3f s  %6.1f M cells/s  %7.1f MB/s\n", bare, cellCount / bare / 1e6,
                sheet.size() / bare / 1e6);
    std::printf("ours  SheetGrid::load:              %7.3f s  %6.1f M cells/s  (%.2fx the bare parser's time; "
                "includes the ZIP read, shared strings and shared-formula expansion)\n",
                load, cellCount / load / 1e6, load / bare);
    std::printf("grid  cell array and row index: %.1f bytes per cell (sizeof(Cell) = %zu)\n", perCellFixed, sizeof(Cell));
    std::printf("grid  whole heap of the load without shared strings: %.1f bytes per cell "
                "(%zu of %zu cells carry a formula extension; %zu bytes of long value texts)\n",
                heapPerCell, extCount, cellCount, textBytes);
    return 0;
}
