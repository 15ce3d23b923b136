// Inspecting a generated workbook whose sheet has 1,000,000 rows, beside the cost of just opening
// its package and beside streaming the whole sheet through the parser (what the inspection must
// avoid), in the same run. Each measurement is the best of 5 runs, each a child process of its own
// so that its peak memory is its own (getrusage of the child). The first line is the inspection
// at 250,000 and at 1,000,000 rows, which should cost about the same.
#include "package/CRC32.h"
#include "package/XMLPushParser.h"
#include "workbook/OPCPackage.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/WorkbookInspection.h"

#include "support/Measure.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <isa-l.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The growth line also measures a quarter of this, 250,000 rows.
constexpr int rowCount = 1'000'000;
constexpr int rounds = 5;

// Each row holds five numeric cells, and the dimension ref A1:E<rows> comes before them. Values
// come from a fixed-start x*a+c recurrence, so every run writes the same bytes, and (x >> 8) %
// 100000 keeps them within 0 to 99,999.
std::string sheetXML(int rowCount) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<sheetPr/><dimension ref=\"A1:E" + std::to_string(rowCount) + "\"/>"
                      "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData>";
    // Reserved ahead of the row loop to cut regrowth of the string.
    xml.reserve(std::size_t{110} * rowCount);
    unsigned x = 12345;
    for (int row = 1; row <= rowCount; ++row) {
        const std::string r = std::to_string(row);
        xml += "<row r=\"" + r + "\">";
        for (char col = 'A'; col <= 'E'; ++col) {
            x = x * 1103515245u + 12345u;
            xml += std::string("<c r=\"") + col + r + "\"><v>" + std::to_string((x >> 8) % 100000) + "</v></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// Raw deflate at level 1: IGZIP_DEFLATE adds no zlib or gzip wrapper, as ZIP method 8 stores it,
// and level 1 needs its level buffer. end_of_stream is set because all input is given at once, and
// isal_deflate is called until the state reaches ZSTATE_END. The output gets 64 KiB beyond the
// input size as room for data that does not shrink, then is cut to total_out.
std::string deflateLevel1(const std::string& in) {
    std::string out(in.size() + 65536, '\0');
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream s;
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = levelBuffer.data();
    s.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    s.gzip_flag = IGZIP_DEFLATE;
    s.end_of_stream = 1;
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<std::uint32_t>(in.size());
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = static_cast<std::uint32_t>(out.size());
    while (s.internal_state.state != ZSTATE_END)
        if (isal_deflate(&s) != COMP_OK) {
            std::fprintf(stderr, "deflate failed\n");
            std::exit(1);
        }
    out.resize(s.total_out);
    return out;
}

// Appends the low `bytes` bytes of v, least significant first, as ZIP fields are stored; put(o,
// 0x0102, 2) appends 0x02 then 0x01.
void put(std::string& o, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each part gets a local header and its deflated data, while its central-directory entry collects
// in `central` with that header's offset. The directory and the end record follow the last part.
// The CRC-32 and both sizes sit in the local header itself, the flags are 0 and the time and date
// fields are zero.
void writePackage(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string central;
    std::uint64_t offset = 0;
    for (const auto& [name, content] : parts) {
        const std::string packed = deflateLevel1(content);
        const std::uint32_t crc = Corvalen::CRC32::update(0, content.data(), content.size());
        std::string h;
        put(h, 0x04034b50, 4); put(h, 20, 2); put(h, 0, 2); put(h, 8, 2); put(h, 0, 4);
        put(h, crc, 4); put(h, packed.size(), 4); put(h, content.size(), 4);
        put(h, name.size(), 2); put(h, 0, 2);
        h += name;
        out << h << packed;
        put(central, 0x02014b50, 4); put(central, 20, 2); put(central, 20, 2); put(central, 0, 2);
        put(central, 8, 2); put(central, 0, 4); put(central, crc, 4); put(central, packed.size(), 4);
        put(central, content.size(), 4); put(central, name.size(), 2); put(central, 0, 2); put(central, 0, 2);
        put(central, 0, 2); put(central, 0, 2); put(central, 0, 4); put(central, offset, 4);
        central += name;
        // After the loop, offset is where the central directory starts, which the end record
        // stores.
        offset += h.size() + packed.size();
    }
    std::string end;
    // End record: both disk numbers 0, the entry count for this disk and in total, the directory's
    // size and start, and no comment.
    put(end, 0x06054b50, 4); put(end, 0, 4); put(end, parts.size(), 2); put(end, parts.size(), 2);
    put(end, central.size(), 4); put(end, offset, 4); put(end, 0, 2);
    out << central << end;
}

using BenchSupport::Measure;

// Each measurement is the best of `rounds` runs in a child process.
Measure measured(const std::function<void()>& work) { return BenchSupport::measured(work, rounds); }

// A workbook of one sheet of `rows` rows; returns the bytes of its sheet XML.
std::size_t writeWorkbook(const std::filesystem::path& path, int rows) {
    // Only workbook.xml gets a content-type override; the .rels parts and the sheet fall to the
    // defaults.
    const std::string M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string P = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string sheet = sheetXML(rows);
    writePackage(path, {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
        {"_rels/.rels", "<Relationships xmlns=\"" + P + "\"><Relationship Id=\"rId1\" Type=\"" + R +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + M + "\" xmlns:r=\"" + R +
                                "\"><sheets><sheet name=\"Big\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + P + "\"><Relationship Id=\"rId1\" Type=\"" + R +
                                           "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
    // The uncompressed sheet size, printed as MB of sheet XML.
    return sheet.size();
}

// The inspection of a workbook of `rows` rows.
Measure inspection(const std::filesystem::path& path, int rows) {
    return measured([&] {
        // The check runs inside the measured work. approxRows must equal exactly the row count
        // sheetXML wrote, which is also the last row of its dimension ref.
        const auto result = Corvalen::WorkbookInspection::inspect(path);
        if (result.error || result.sheets.size() != 1 || result.sheets[0].approxRows != rows)
            throw std::runtime_error("unexpected inspection result");
    });
}

} // namespace

int main() {
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent runs from sharing files in the temp directory.
    const std::string base = (fs::temp_directory_path() / ("corvalen-bench-inspect-" + std::to_string(::getpid()))).string();
    const fs::path path = base + ".xlsx", quarterPath = base + "-quarter.xlsx";
    // The quarter workbook is removed once its inspection is printed, so the later measurements
    // run with only the full workbook on disk.
    writeWorkbook(quarterPath, rowCount / 4);
    const std::size_t sheetBytes = writeWorkbook(path, rowCount);
    // Measured once and used both in the growth line and in the table below.
    const Measure inspect = inspection(path, rowCount);
    BenchSupport::printGrowth("ours, inspection", BenchSupport::grouped(rowCount / 4) + " rows",
                              BenchSupport::grouped(rowCount) + " rows", inspection(quarterPath, rowCount / 4), inspect);
    fs::remove(quarterPath);
    std::printf("workbook: one sheet of %d rows, %.1f MB of sheet XML, %.1f MB on disk\n", rowCount, sheetBytes / 1e6,
                fs::file_size(path) / 1e6);

    // Three references for the cost of inspection: the package alone, then the source workbook,
    // then a pass over every event of the sheet part.
    const Measure open = measured([&] { Corvalen::OPCPackage pkg(path); });
    const Measure source = measured([&] { (void)Corvalen::SourceWorkbook::open(path); });
    const Measure whole = measured([&] {
        const Corvalen::OPCPackage pkg(path);
        long starts = 0;
        // Counting start events gives the callback work whose result is kept in a variable outside
        // it.
        auto count = [&](const Corvalen::XEvent& e) { starts += e.kind == Corvalen::XEvent::Kind::start; };
        pkg.parsePartEvents("xl/worksheets/sheet1.xml", false, nullptr, {}, count);
    });

    std::printf("%-44s %11s %11s %12s\n", "", "wall", "CPU", "peak RSS");
    // Wall and CPU seconds print in milliseconds, peak memory in KiB.
    auto line = [](const char* what, const Measure& m) {
        std::printf("%-44s %8.3f ms %8.3f ms %9ld KiB\n", what, m.seconds * 1e3, m.cpu * 1e3, m.peakKiB);
    };
    line("reference: opening the package only", open);
    line("opening the source workbook", source);
    line("ours: inspection (dimension: 1,000,000 rows)", inspect);
    line("for contrast: parsing the whole sheet", whole);
    // Ratios of wall seconds against the bare opening: 3 ms against 2 ms prints 1.50x.
    std::printf("inspection costs %.2fx the bare package opening; the whole sheet would cost %.0fx\n",
                inspect.seconds / open.seconds, whole.seconds / open.seconds);
    fs::remove(path);
    return 0;
}
