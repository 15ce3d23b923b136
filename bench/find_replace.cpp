// Find and Replace of a word in every text cell, end to end (open, both passes, rewrite, commit),
// on workbooks libxlsxwriter wrote of ROWS and 4 x ROWS rows of 10 columns (shared strings,
// numbers, styled numbers, formulas): the growth for 4x the rows and cells per CPU second, beside
// bare ISA-L inflate plus deflate of the same sheet bytes and beside openpyxl on the ROWS workbook,
// written as an expert streams large workbooks (read-only in, write-only out, the word replaced in
// every text cell, formulas and styles carried over).
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peer's alike; the peer's whole process (its start-up
// and imports) is shown beside its figure.
//
// bench-find_replace [ROWS]   (default 100,000, or CORVALEN_BENCH_ROWS; CORVALEN_BENCH_NO_PEER
// leaves openpyxl out)

#include "support/CommonWriter.h"
#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "platform/RawDeflate.h"
#include "platform/RawInflate.h"
#include "tools/find/FindOptions.h"
#include "workbook/OPCPackage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Corvalen;
namespace fs = std::filesystem;
using BenchSupport::grouped;
using BenchSupport::Measure;
using BenchSupport::printMeasure;

constexpr std::int64_t columns = 10;
constexpr int uniqueStrings = 1000;

// A, D, F and H texts of 1,000 ("Acme item N"), B and I numbers, C and G styled numbers, E and J
// formulas.
fs::path findInput(std::int64_t rows) {
    return BenchSupport::commonWriterInput("find-replace-" + std::to_string(rows), [rows](lxw_workbook* workbook) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
        lxw_format* money = BenchSupport::numberFormat(workbook, "#,##0.00");
        lxw_format* date = BenchSupport::numberFormat(workbook, "yyyy-mm-dd");
        char text[64];
        auto item = [&](lxw_col_t col, std::int64_t r, int offset) {
            std::snprintf(text, sizeof text, "Acme item %lld", static_cast<long long>((r + offset) % uniqueStrings));
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r - 1), col, text, nullptr);
        };
        for (std::int64_t r = 1; r <= rows; ++r) {
            const auto row = static_cast<lxw_row_t>(r - 1);
            const auto n = static_cast<double>(r);
            item(0, r, 0);
            worksheet_write_number(sheet, row, 1, n, nullptr);
            worksheet_write_number(sheet, row, 2, n + 0.25, money);
            item(3, r, 7);
            std::snprintf(text, sizeof text, "=B%lld*2+C%lld", static_cast<long long>(r), static_cast<long long>(r));
            worksheet_write_formula_num(sheet, row, 4, text, nullptr, 3 * n + 0.25);
            item(5, r, 13);
            worksheet_write_number(sheet, row, 6, 40'000.0 + static_cast<double>(r % 3'000), date);
            item(7, r, 29);
            worksheet_write_number(sheet, row, 8, -n - 0.5, nullptr);
            std::snprintf(text, sizeof text, "=SUM(B%lld:C%lld)", static_cast<long long>(r), static_cast<long long>(r));
            worksheet_write_formula_num(sheet, row, 9, text, nullptr, 2 * n + 0.25);
        }
    });
}

void inflateDeflate(const std::string& compressed) {
    RawInflate inflate;
    RawDeflate deflate;
    std::vector<std::uint8_t> plain(256 * 1024), packed(256 * 1024);
    const auto* in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t inCount = compressed.size();
    for (;;) {
        std::uint8_t* out = plain.data();
        std::size_t outCount = plain.size();
        const auto status = inflate.process(in, inCount, out, outCount, true);
        const std::size_t produced = plain.size() - outCount;
        const bool last = status == RawInflate::Status::end;
        std::size_t done = 0;
        for (;;) {
            const auto step = deflate.process(plain.data() + done, produced - done, packed.data(), packed.size(), last);
            done += step.consumed;
            if (step.status == RawDeflate::Status::error) std::exit(2);
            if (done >= produced && (!last || step.status == RawDeflate::Status::end)) break;
        }
        if (last) return;
        if (status == RawInflate::Status::error) std::exit(2);
    }
}

std::string deflated(const std::string& plain) {
    RawDeflate deflate;
    std::string out(plain.size() / 2 + 65536, '\0');
    std::size_t done = 0, written = 0;
    for (;;) {
        if (written + 65536 > out.size()) out.resize(out.size() * 2);
        const auto step = deflate.process(reinterpret_cast<const std::uint8_t*>(plain.data()) + done, plain.size() - done,
                                          reinterpret_cast<std::uint8_t*>(out.data()) + written, out.size() - written, true);
        done += step.consumed;
        written += step.produced;
        if (step.status == RawDeflate::Status::end) break;
    }
    out.resize(written);
    return out;
}

Measure runFind(const fs::path& book, const fs::path& out) {
    return BenchSupport::measuredInFolders(
        out,
        [&](const fs::path& folder) {
            FindOptions options;
            options.find = "Acme";
            options.replace = "Apex";
            const auto report = findReplace({book}, folder, options, RunControl{});
            if (report.outputs.size() != 1) throw std::runtime_error("no output");
        },
        BenchSupport::rounds());
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t rows = 100'000;
    if (const char* env = std::getenv("CORVALEN_BENCH_ROWS")) rows = std::atoll(env);
    if (argc > 1) rows = std::atoll(argv[1]);
    rows = std::max<std::int64_t>(rows, 1000);
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-find-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path book = findInput(rows), big = findInput(4 * rows);
    const double cells = static_cast<double>(rows * columns);

    const Measure ours = runFind(book, dir / "out");
    const Measure large = runFind(big, dir / "out");
    BenchSupport::printGrowth("ours, find and replace", grouped(rows) + " rows", grouped(4 * rows) + " rows", ours, large);
    std::string sheet;
    {
        const OPCPackage package(book);
        sheet = package.partData("xl/worksheets/sheet1.xml", std::uint64_t{1} << 32);
    }
    std::printf("find_replace: %s rows x %lld columns, sheet %.1f MB, libxlsxwriter book %.1f MB; %s, each "
                "a process of its own\n",
                grouped(rows).c_str(), static_cast<long long>(columns), static_cast<double>(sheet.size()) / 1e6,
                static_cast<double>(fs::file_size(book)) / 1e6, BenchSupport::bestOfRuns().c_str());
    printMeasure("ours   findReplace, " + grouped(rows) + " rows", ours, cells / 1e6);
    printMeasure("ours   findReplace, " + grouped(4 * rows) + " rows", large, 4 * cells / 1e6);
    const std::string compressed = deflated(sheet);
    sheet.clear();
    sheet.shrink_to_fit();
    const Measure bare = BenchSupport::measured([&] { inflateDeflate(compressed); }, BenchSupport::rounds());
    printMeasure("floor  ISA-L inflate + deflate of the sheet, " + grouped(rows) + " rows", bare, cells / 1e6);

    if (!std::getenv("CORVALEN_BENCH_NO_PEER")) {
        const fs::path log = dir / "peer.log";
        const Measure peer = BenchSupport::measuredCommand(
            {"/usr/bin/python3", std::string(CORVALEN_BENCH_PEERS_DIR) + "/openpyxl_find_replace.py", book.string(),
             (dir / "peer.xlsx").string(), "Acme", "Apex"},
            log, BenchSupport::rounds());
        printMeasure("peer   openpyxl read-only to write-only, " + grouped(rows) + " rows", peer, cells / 1e6);
        if (peer.ok && ours.ok)
            std::printf("  ours is %.1fx openpyxl by CPU (%.1fx by wall time)\n", peer.cpu / ours.cpu,
                        peer.seconds / ours.seconds);
        else if (!peer.ok)
            std::printf("  openpyxl failed; see %s\n", log.c_str());
    }
    fs::remove_all(dir);
    return ours.ok && large.ok ? 0 : 1;
}
