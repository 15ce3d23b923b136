// Convert in both directions, end to end, each beside its floor cost and its peers in the same run:
//  - workbook to CSV (cells per CPU second) on libxlsxwriter workbooks of ROWS / 4 and ROWS rows x
//    10 cells: the growth for 4x the rows; at ROWS beside bare inflate of the sheet part and bare
//    inflate with the push parser counting events (fast path on); at ROWS / 4 beside openpyxl
//    (read-only workbook, csv.writer) and LibreOffice headless (--convert-to csv);
//  - CSV to workbook (MB per CPU second) on generated CSV files of CSV_MB / 4 and CSV_MB megabytes:
//    the growth; at CSV_MB beside a bare record scan of the loaded text, and the scan plus bare
//    deflate of the text; at CSV_MB / 4 beside libxlsxwriter (constant memory, linked, over our
//    record scan, numbers by strtod), openpyxl (csv.reader, write-only workbook, numbers by
//    float()) and LibreOffice headless (--convert-to xlsx). A peer, like ours, starts a new sheet
//    after 1,048,576 rows, except LibreOffice, which loads only that many.
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peers' alike; a peer's whole process (its start-up and
// imports) is shown beside its figure. LibreOffice, which cannot time itself, is timed from start
// to exit, in a profile set up beforehand.
//
// bench-convert_csv [ROWS] [CSV_MB]   (defaults 400,000 and 40)

#include "support/CSVSample.h"
#include "support/Measure.h"
#include "support/TenColumnWorkbook.h"
#include "support/PeerCommand.h"
#include "platform/RawDeflate.h"
#include "text/CSV.h"
#include "tools/convert/Convert.h"
#include "workbook/OPCPackage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <stdexcept>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::grouped;
using BenchSupport::Measure;
using BenchSupport::measured;
using BenchSupport::measuredCommand;
using BenchSupport::printMeasure;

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

Measure runs(const fs::path& out, const std::function<void(const fs::path&)>& work) {
    return BenchSupport::measuredInFolders(out, work, BenchSupport::rounds());
}

// A peer run into `out`, the size of what it wrote printed below its line.
void printPeer(const std::string& label, const Measure& m, double amount, const char* unit, const fs::path& out) {
    printMeasure(label, m, amount, unit);
    std::printf("         written: %.1f MB\n", static_cast<double>(folderBytes(out)) / 1e6);
    emptyFolder(out);
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t rows4 = argc > 1 ? std::max(4'000LL, std::atoll(argv[1])) : 400'000;
    const std::size_t csvMB4 = argc > 2 ? std::max<std::size_t>(4, std::strtoul(argv[2], nullptr, 10)) : 40;
    const std::int64_t rows1 = rows4 / 4;
    const std::size_t csvMB1 = csvMB4 / 4;
    const int rounds = BenchSupport::rounds();
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-convert-" + std::to_string(::getpid()));
    const fs::path inputs = dir / "in", out = dir / "out", ours = dir / "ours";
    fs::create_directories(inputs);
    fs::create_directories(out);
    const fs::path xlsx1 = BenchSupport::tenColumnWorkbook(rows1, false), xlsx = BenchSupport::tenColumnWorkbook(rows4, false);
    const fs::path csv1 = inputs / "bench1.csv", csv = inputs / "bench.csv";
    measured([&] { generateCSV(csv1, csvMB1 << 20); });
    measured([&] { generateCSV(csv, csvMB4 << 20); });
    const double cells1 = static_cast<double>(rows1) * columns, cells = 4 * cells1;
    const double csvBytes1 = static_cast<double>(fs::file_size(csv1)) / 1e6, csvBytes = static_cast<double>(fs::file_size(csv)) / 1e6;
    std::uint64_t partBytes = 0;
    {
        const OPCPackage package(xlsx);
        if (const auto* entry = package.zip().entry("xl/worksheets/sheet1.xml")) partBytes = entry->size;
    }

    auto toCSV = [](const fs::path& in) {
        return [in](const fs::path& folder) { convertXLSXToCSV({in}, folder, XLSXToCSVOptions{}, RunControl{}); };
    };
    auto toXLSX = [](const fs::path& in) {
        return [in](const fs::path& folder) { convertCSVToXLSX({in}, folder, CSVToXLSXOptions{}, RunControl{}); };
    };
    const Measure csvOut1 = runs(ours, toCSV(xlsx1)), csvOut4 = runs(ours, toCSV(xlsx));
    const Measure xlsxOut1 = runs(ours, toXLSX(csv1)), xlsxOut4 = runs(ours, toXLSX(csv));
    BenchSupport::printGrowth("ours, workbook to CSV", grouped(rows1) + " rows", grouped(rows4) + " rows", csvOut1, csvOut4);
    BenchSupport::printGrowth("ours, CSV to workbook", std::to_string(csvMB1) + " MiB", std::to_string(csvMB4) + " MiB",
                              xlsxOut1, xlsxOut4);

    // The peers' output, and a LibreOffice profile set up before any LibreOffice run is timed.
    peerLog = (dir / "peers.log").string();
    const fs::path profile = dir / "lo-profile", warmUp = dir / "warm-up";
    fs::create_directories(warmUp);
    std::ofstream(warmUp / "warm.csv") << "a,b\n1,2\n";
    measuredCommand(BenchSupport::libreOfficePeer(profile, "xlsx", (warmUp / "warm.csv").string(), warmUp.string()),
                    peerLog);

    std::printf("workbook to CSV: libxlsxwriter workbooks of %s and %s rows x %d cells (%.1f MB, sheet XML %.1f MB); "
                "%s, each a process of its own\n",
                grouped(rows1).c_str(), grouped(rows4).c_str(), columns, static_cast<double>(fs::file_size(xlsx)) / 1e6,
                static_cast<double>(partBytes) / 1e6, BenchSupport::bestOfRuns().c_str());
    printMeasure("ours   convertXLSXToCSV (UTF-8, comma), " + grouped(rows1) + " rows", csvOut1, cells1 / 1e6);
    printMeasure("ours   convertXLSXToCSV (UTF-8, comma), " + grouped(rows4) + " rows", csvOut4, cells / 1e6);
    const Measure semicolonLatin = runs(ours, [&](const fs::path& folder) {
        XLSXToCSVOptions options;
        options.delimiter = ';';
        options.encoding = TextEncoding::windows1252;
        convertXLSXToCSV({xlsx}, folder, options, RunControl{});
    });
    printMeasure("ours   convertXLSXToCSV (Windows-1252, semicolon) " + grouped(rows4) + " rows", semicolonLatin, cells / 1e6);
    const Measure inflate = measured(
        [&] {
            const OPCPackage package(xlsx);
            std::uint64_t n = 0;
            package.readPart("xl/worksheets/sheet1.xml", {}, [&](OPCPackage::Chunk chunk) { n += chunk.size(); });
            if (n != partBytes) throw std::runtime_error("short read");
        },
        rounds);
    const Measure parse = measured(
        [&] {
            const OPCPackage package(xlsx);
            std::uint64_t events = 0;
            auto count = [&](const XEvent&) { ++events; };
            package.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, count);
            if (events == 0) throw std::runtime_error("no events");
        },
        rounds);
    printMeasure("floor  bare inflate of the sheet part, " + grouped(rows4) + " rows", inflate, cells / 1e6);
    printMeasure("floor  bare inflate + push parser counting events", parse, cells / 1e6);
    const Measure openpyxl =
        measuredCommand(BenchSupport::pythonPeer("openpyxl_xlsx_to_csv.py", xlsx1.string(), out.string()), peerLog, rounds);
    printPeer("peer   openpyxl read-only workbook + csv.writer, " + grouped(rows1) + " rows", openpyxl, cells1 / 1e6,
              "M cells", out);
    const Measure libreOffice = measuredCommand(
        BenchSupport::libreOfficePeer(profile, "csv:Text - txt - csv (StarCalc):44,34,76,1", xlsx1.string(), out.string()),
        peerLog, rounds);
    printPeer("peer   LibreOffice headless --convert-to csv, " + grouped(rows1) + " rows", libreOffice, cells1 / 1e6,
              "M cells", out);

    std::printf("CSV to workbook: %.1f and %.1f MB of CSV\n", csvBytes1, csvBytes);
    printMeasure("ours   convertCSVToXLSX (types inferred), " + std::to_string(csvMB1) + " MiB", xlsxOut1, csvBytes1, "MB");
    printMeasure("ours   convertCSVToXLSX (types inferred), " + std::to_string(csvMB4) + " MiB", xlsxOut4, csvBytes, "MB");
    const Measure scan = measured(
        [&] {
            const CSV::LoadedFile loaded = CSV::loadFile(csv);
            std::size_t fields = 0;
            CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {},
                             [&](const CSVRecord& record) { fields += record.size(); });
            if (fields == 0) throw std::runtime_error("no fields");
        },
        rounds);
    const Measure scanDeflate = measured(
        [&] {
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
            if (fields == 0) throw std::runtime_error("no fields");
        },
        rounds);
    printMeasure("floor  load + bare record scan, " + std::to_string(csvMB4) + " MiB", scan, csvBytes, "MB");
    printMeasure("floor  load + bare record scan + bare deflate of the text", scanDeflate, csvBytes, "MB");
    const Measure libxlsxwriter = measured([&] { libxlsxwriterFromCSV(csv1, out / "libxlsxwriter.xlsx"); }, rounds);
    printPeer("peer   libxlsxwriter (constant memory) over our scan, " + std::to_string(csvMB1) + " MiB",
              libxlsxwriter, csvBytes1, "MB", out);
    const Measure openpyxlIn = measuredCommand(
        BenchSupport::pythonPeer("openpyxl_csv_to_xlsx.py", csv1.string(), (out / "openpyxl.xlsx").string()), peerLog,
        rounds);
    printPeer("peer   openpyxl write-only + csv.reader", openpyxlIn, csvBytes1, "MB", out);
    const Measure libreOfficeIn = measuredCommand(
        BenchSupport::libreOfficePeer(profile, "xlsx", csv1.string(), out.string(), "CSV:44,34,76,1"), peerLog, rounds);
    printPeer("peer   LibreOffice headless --convert-to xlsx", libreOfficeIn, csvBytes1, "MB", out);
    fs::remove_all(dir);
    return 0;
}
