// Split by rows, end to end through Corvalen::splitRows, on workbooks libxlsxwriter wrote: ROWS
// and 4 x ROWS data rows of 10 columns under a header row (a key of 20 groups, a key of 400
// groups, a unique text, a date, numbers, a formula, a text of 500), split by the 20-group key:
// the CPU growth for 4x the rows, cells per CPU second and peak memory, and the peak memory when
// split by the 400-group key. Beside it in the same run, pandas on the ROWS workbook: read_excel,
// groupby, to_excel of each group with the xlsxwriter engine.
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peer's alike; the peer's whole process (its start-up
// and imports) is shown beside its figure.
//
// bench-split_rows [ROWS]   (default 250,000; 4 x ROWS is split too)

#include "support/CommonWriter.h"
#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "tools/splitrows/SplitRowsOptions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::grouped;
using BenchSupport::Measure;
using BenchSupport::printMeasure;

namespace {

constexpr int columns = 10;

// Column A holds the key of 20 groups, column B the key of 400.
fs::path splitInput(std::int64_t rows) {
    return BenchSupport::commonWriterInput("split-rows-" + std::to_string(rows), [rows](lxw_workbook* workbook) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
        lxw_format* date = BenchSupport::numberFormat(workbook, "yyyy-mm-dd");
        lxw_format* money = BenchSupport::numberFormat(workbook, "#,##0.00");
        const char* titles[columns] = {"Region", "Team", "Item", "Date", "Count", "Amount", "Total", "Note", "Change", "Code"};
        for (lxw_col_t c = 0; c < columns; ++c) worksheet_write_string(sheet, 0, c, titles[c], nullptr);
        char text[64];
        for (std::int64_t r = 1; r <= rows; ++r) {
            const auto row = static_cast<lxw_row_t>(r);
            const std::int64_t spread = r * 7919;
            std::snprintf(text, sizeof text, "region %lld", static_cast<long long>(spread % 20));
            worksheet_write_string(sheet, row, 0, text, nullptr);
            std::snprintf(text, sizeof text, "team %lld", static_cast<long long>(spread % 400));
            worksheet_write_string(sheet, row, 1, text, nullptr);
            std::snprintf(text, sizeof text, "item %lld", static_cast<long long>(r));
            worksheet_write_string(sheet, row, 2, text, nullptr);
            worksheet_write_number(sheet, row, 3, 40'000.0 + static_cast<double>(r % 3'000), date);
            worksheet_write_number(sheet, row, 4, static_cast<double>(r), nullptr);
            worksheet_write_number(sheet, row, 5, static_cast<double>(r) + 0.375, money);
            std::snprintf(text, sizeof text, "=E%lld*2+F%lld", static_cast<long long>(r + 1), static_cast<long long>(r + 1));
            worksheet_write_formula_num(sheet, row, 6, text, money, 3.0 * static_cast<double>(r) + 0.375);
            std::snprintf(text, sizeof text, "text item number %lld", static_cast<long long>(r % 500));
            worksheet_write_string(sheet, row, 7, text, nullptr);
            worksheet_write_number(sheet, row, 8, -static_cast<double>(r % 97) - 0.5, nullptr);
            worksheet_write_number(sheet, row, 9, static_cast<double>(2 * r), nullptr);
        }
    });
}

// Splits of `source` by `column`, each run into a folder of its own.
Measure ours(const fs::path& source, std::int64_t column, std::int64_t groups, const fs::path& work) {
    return BenchSupport::measuredInFolders(
        work / "out",
        [&](const fs::path& folder) {
            const OperationReport report =
                splitRows({source}, folder, SplitRowsOptions(SplitRowsOptions::Mode::byColumn(column)), RunControl());
            if (report.outputs.size() != static_cast<std::size_t>(groups))
                throw std::runtime_error("expected " + std::to_string(groups) + " files, got " +
                                         std::to_string(report.outputs.size()));
        },
        BenchSupport::rounds());
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

} // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 250'000;
    const std::int64_t rows4 = 4 * rows;
    const fs::path work = fs::temp_directory_path() / ("corvalen-bench-split-rows-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path small = splitInput(rows), large = splitInput(rows4);
    const double cells = static_cast<double>(rows) * columns, cells4 = 4 * cells;

    const Measure one = ours(small, 1, 20, work);
    const Measure four = ours(large, 1, 20, work);
    BenchSupport::printGrowth("ours, split by 20 groups", grouped(rows) + " rows", grouped(rows4) + " rows", one, four);
    std::printf("Split by rows: %d columns under a header, libxlsxwriter inputs of %.1f and %.1f MB; %s, each a "
                "process of its own\n",
                columns, static_cast<double>(fs::file_size(small)) / 1e6, static_cast<double>(fs::file_size(large)) / 1e6,
                BenchSupport::bestOfRuns().c_str());
    printMeasure("ours   " + grouped(rows) + " rows, 20 groups", one, cells / 1e6);
    printMeasure("ours   " + grouped(rows4) + " rows, 20 groups", four, cells4 / 1e6);
    const Measure many = ours(small, 2, 400, work);
    const Measure many4 = ours(large, 2, 400, work);
    printMeasure("ours   " + grouped(rows) + " rows, 400 groups", many, cells / 1e6);
    printMeasure("ours   " + grouped(rows4) + " rows, 400 groups", many4, cells4 / 1e6);
    if (one.ok && four.ok && many.ok && many4.ok) {
        const double growth = four.cpu / one.cpu, rate = cells4 / four.cpu;
        std::printf("  goal: CPU for 4x the rows at most 4.6x: %.2fx, %s\n", growth, verdict(growth <= 4.6));
        std::printf("  goal: at least 1.5 M cells per CPU second at %s rows: %.2f M, %s\n", grouped(rows4).c_str(),
                    rate / 1e6, verdict(rate >= 1.5e6));
        std::printf("  goal: memory bounded in groups and rows: peak %.0f -> %.0f MB for 4x the rows (20 groups), "
                    "%.0f -> %.0f MB (400 groups)\n",
                    one.peakMB(), four.peakMB(), many.peakMB(), many4.peakMB());
    }

    const fs::path peerOut = work / "pandas", log = work / "peer.log";
    fs::create_directories(peerOut);
    std::vector<std::string> peer = BenchSupport::pythonPeer("pandas_split_rows.py", small.string(), peerOut.string());
    peer.push_back("1");
    const Measure pandas = BenchSupport::measuredCommand(peer, log, BenchSupport::rounds());
    printMeasure("pandas read_excel, groupby, to_excel, " + grouped(rows) + " rows", pandas, cells / 1e6);
    if (pandas.ok && one.ok)
        std::printf("  ours is %.1fx pandas by CPU (%.1fx by wall time) at %s rows\n", pandas.cpu / one.cpu,
                    pandas.seconds / one.seconds, grouped(rows).c_str());
    else if (!pandas.ok)
        std::printf("  pandas failed; see %s\n", log.c_str());
    if (pandas.ok) fs::remove_all(work);
    return one.ok && four.ok && many.ok && many4.ok ? 0 : 1;
}
