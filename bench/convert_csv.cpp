// Convert in both directions, one core, each beside its floor cost and its peers in the same run:
//  - workbook to CSV (cells/s) on a generated workbook of ROWS x 10 cells, beside bare inflate of
//    the sheet part, and bare inflate with the push parser counting events (fast path on); peers
//    openpyxl (read-only workbook, csv.writer) and LibreOffice headless (--convert-to csv);
//  - CSV to workbook (MB/s) on a generated CSV of about CSV_MB megabytes, beside a bare record
//    scan of the loaded text, and the scan plus bare deflate of the text at the package level;
//    peers libxlsxwriter (constant memory, linked, over our record scan, numbers by strtod),
//    openpyxl (csv.reader, write-only workbook, numbers by float()) and LibreOffice headless
//    (--convert-to xlsx). A peer, like ours, starts a new sheet after 1,048,576 rows, except
//    LibreOffice, which loads only that many.
// Every measurement runs in a child process of its own, so its peak RSS is its own. Ours runs two
// rounds; the peers, which are far slower, run once each, their start-up included.
//
// bench-convert_csv [ROWS] [CSV_MB]   (defaults 1,000,000 and 100)

#include "support/CSVSample.h"
#include "support/Measure.h"
#include "support/TenColumnWorkbook.h"
#include "support/PeerCommand.h"
#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "platform/RawDeflate.h"
#include "text/CSV.h"
#include "tools/convert/Convert.h"
#include "workbook/OPCPackage.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <stdexcept>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::Measure;
using BenchSupport::measured;
using BenchSupport::measuredCommand;

namespace {

constexpr int columns = 10;
std::string peerLog; // where the peers' own output goes


// The sample records every CSV benchmark uses.
void generateCSV(const fs::path& file, std::size_t bytes) {
    const std::string out = BenchSupport::sampleCSV(bytes);
    std::ofstream(file, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The libxlsxwriter peer of CSV to workbook: our record scan, each field a number when strtod
// reads all of it, else a text; a new sheet after 1,048,576 rows.
void libxlsxwriterFromCSV(const fs::path& csv, const fs::path& target) {
    const CSV::LoadedFile loaded = CSV::loadFile(csv);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(target.c_str(), &options);
    if (workbook == nullptr) throw std::runtime_error("libxlsxwriter could not create " + target.string());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_row_t row = 0;
    std::string field; // NUL-terminated, as the library takes texts
    CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {}, [&](const CSVRecord& record) {
        if (row == LXW_ROW_MAX) {
            sheet = workbook_add_worksheet(workbook, nullptr);
            row = 0;
        }
        lxw_col_t col = 0;
        for (const std::string_view text : record) {
            if (!text.empty()) {
                field.assign(text);
                char* end = nullptr;
                const double value = std::strtod(field.c_str(), &end);
                if (end == field.c_str() + field.size()) worksheet_write_number(sheet, row, col, value, nullptr);
                else worksheet_write_string(sheet, row, col, field.c_str(), nullptr);
            }
            ++col;
        }
        ++row;
    });
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter could not finish");
}

std::uint64_t folderBytes(const fs::path& folder) {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += fs::file_size(entry.path());
    return bytes;
}

void emptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
}

void print(const char* label, const Measure& m, double work, const char* unit) {
    if (!m.ok) {
        std::printf("  %-58s failed (see %s)\n", label, peerLog.c_str());
        return;
    }
    std::printf("  %-58s %7.2f s  %8.2f %s  peak RSS %7.1f MB\n", label, m.seconds, work / m.seconds, unit,
                static_cast<double>(m.peakKiB) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const std::size_t csvMB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-convert-" + std::to_string(::getpid()));
    const fs::path inputs = dir / "in", out = dir / "out";
    fs::create_directories(inputs);
    fs::create_directories(out);

    // Inputs are made in children, so the parent stays small for the later forks.
    measured([&] { BenchSupport::generateTenColumnWorkbook(inputs, "Generated", rows, false); });
    measured([&] { generateCSV(inputs / "bench.csv", csvMB << 20); });
    const fs::path xlsx = inputs / "Generated.xlsx", csv = inputs / "bench.csv";
    const double cells = static_cast<double>(rows) * columns;
    const double xlsxMB = static_cast<double>(fs::file_size(xlsx)) / 1e6, csvBytesMB = static_cast<double>(fs::file_size(csv)) / 1e6;
    std::uint64_t partBytes = 0;
    {
        const OPCPackage package(xlsx);
        if (const auto* entry = package.zip().entry("xl/worksheets/sheet1.xml")) partBytes = entry->size;
    }

    // The peers' output, and a LibreOffice profile set up before any LibreOffice run is timed.
    peerLog = (dir / "peers.log").string();
    const fs::path profile = dir / "lo-profile", warmUp = dir / "warm-up";
    fs::create_directories(warmUp);
    std::ofstream(warmUp / "warm.csv") << "a,b\n1,2\n";
    measuredCommand(BenchSupport::libreOfficePeer(profile, "xlsx", (warmUp / "warm.csv").string(), warmUp.string()),
                    peerLog);

    std::printf("workbook to CSV: %lld rows x %d cells, %.1f MB workbook, %.1f MB sheet XML\n", static_cast<long long>(rows),
                columns, xlsxMB, static_cast<double>(partBytes) / 1e6);
    for (int round = 0; round < 2; ++round) {
        const Measure ours = measured([&] { convertXLSXToCSV({xlsx}, out, XLSXToCSVOptions{}, RunControl{}); });
        emptyFolder(out);
        const Measure semicolonLatin = measured([&] {
            XLSXToCSVOptions options;
            options.delimiter = ';';
            options.encoding = TextEncoding::windows1252;
            convertXLSXToCSV({xlsx}, out, options, RunControl{});
        });
        emptyFolder(out);
        const Measure inflate = measured([&] {
            const OPCPackage package(xlsx);
            std::uint64_t n = 0;
            package.readPart("xl/worksheets/sheet1.xml", {}, [&](OPCPackage::Chunk chunk) { n += chunk.size(); });
            if (n != partBytes) std::abort();
        });
        const Measure parse = measured([&] {
            const OPCPackage package(xlsx);
            std::uint64_t events = 0;
            auto count = [&](const XEvent&) { ++events; };
            package.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, count);
            if (events == 0) std::abort();
        });
        print("ours   convertXLSXToCSV (UTF-8, comma)", ours, cells / 1e6, "M cells/s");
        print("ours   convertXLSXToCSV (Windows-1252, semicolon, comma mark)", semicolonLatin, cells / 1e6, "M cells/s");
        print("floor  bare inflate of the sheet part", inflate, cells / 1e6, "M cells/s");
        print("floor  bare inflate + push parser counting events", parse, cells / 1e6, "M cells/s");
    }
    {
        const Measure openpyxl =
            measuredCommand(BenchSupport::pythonPeer("openpyxl_xlsx_to_csv.py", xlsx.string(), out.string()), peerLog);
        const std::uint64_t openpyxlBytes = folderBytes(out);
        emptyFolder(out);
        const Measure libreOffice = measuredCommand(
            BenchSupport::libreOfficePeer(profile, "csv:Text - txt - csv (StarCalc):44,34,76,1", xlsx.string(), out.string()),
            peerLog);
        const std::uint64_t libreOfficeBytes = folderBytes(out);
        emptyFolder(out);
        print("peer   openpyxl read-only workbook + csv.writer", openpyxl, cells / 1e6, "M cells/s");
        std::printf("         CSV written: %.1f MB\n", static_cast<double>(openpyxlBytes) / 1e6);
        print("peer   LibreOffice headless --convert-to csv", libreOffice, cells / 1e6, "M cells/s");
        std::printf("         CSV written: %.1f MB\n", static_cast<double>(libreOfficeBytes) / 1e6);
    }

    std::printf("CSV to workbook: %.1f MB CSV\n", csvBytesMB);
    for (int round = 0; round < 2; ++round) {
        const Measure ours = measured([&] { convertCSVToXLSX({csv}, out, CSVToXLSXOptions{}, RunControl{}); });
        std::uint64_t written = 0;
        for (const auto& entry : fs::directory_iterator(out)) written += fs::file_size(entry.path());
        emptyFolder(out);
        const Measure scan = measured([&] {
            const CSV::LoadedFile loaded = CSV::loadFile(csv);
            std::size_t fields = 0;
            CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {},
                             [&](const CSVRecord& record) { fields += record.size(); });
            if (fields == 0) std::abort();
        });
        const Measure scanDeflate = measured([&] {
            const CSV::LoadedFile loaded = CSV::loadFile(csv);
            std::size_t fields = 0;
            CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {},
                             [&](const CSVRecord& record) { fields += record.size(); });
            RawDeflate deflate;
            std::vector<std::uint8_t> buffer(1 << 20);
            const auto* data = reinterpret_cast<const std::uint8_t*>(loaded.text.data());
            std::size_t at = 0;
            for (;;) {
                const auto step = deflate.process(data + at, loaded.text.size() - at, buffer.data(), buffer.size(), true);
                at += step.consumed;
                if (step.status != RawDeflate::Status::ok) break;
            }
            if (fields == 0) std::abort();
        });
        print("ours   convertCSVToXLSX (types inferred)", ours, csvBytesMB, "MB/s");
        std::printf("         workbook written: %.1f MB\n", static_cast<double>(written) / 1e6);
        print("floor  load + bare record scan", scan, csvBytesMB, "MB/s");
        print("floor  load + bare record scan + bare deflate of the text", scanDeflate, csvBytesMB, "MB/s");
    }
    {
        const Measure libxlsxwriter = measured([&] { libxlsxwriterFromCSV(csv, out / "libxlsxwriter.xlsx"); });
        const std::uint64_t libxlsxwriterBytes = folderBytes(out);
        emptyFolder(out);
        const Measure openpyxl = measuredCommand(
            BenchSupport::pythonPeer("openpyxl_csv_to_xlsx.py", csv.string(), (out / "openpyxl.xlsx").string()), peerLog);
        const std::uint64_t openpyxlBytes = folderBytes(out);
        emptyFolder(out);
        const Measure libreOffice = measuredCommand(
            BenchSupport::libreOfficePeer(profile, "xlsx", csv.string(), out.string(), "CSV:44,34,76,1"), peerLog);
        const std::uint64_t libreOfficeBytes = folderBytes(out);
        emptyFolder(out);
        print("peer   libxlsxwriter (constant memory) over our record scan", libxlsxwriter, csvBytesMB, "MB/s");
        std::printf("         workbook written: %.1f MB\n", static_cast<double>(libxlsxwriterBytes) / 1e6);
        print("peer   openpyxl write-only + csv.reader", openpyxl, csvBytesMB, "MB/s");
        std::printf("         workbook written: %.1f MB\n", static_cast<double>(openpyxlBytes) / 1e6);
        print("peer   LibreOffice headless --convert-to xlsx", libreOffice, csvBytesMB, "MB/s");
        std::printf("         workbook written: %.1f MB\n", static_cast<double>(libreOfficeBytes) / 1e6);
    }
    std::printf("bound: peak RSS about three times the file (workbook %.1f MB, CSV %.1f MB)\n", xlsxMB, csvBytesMB);
    fs::remove_all(dir);
    return 0;
}
