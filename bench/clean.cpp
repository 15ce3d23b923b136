// Clean with every option on, end to end (load, analysis, rewrite), on messy sheets libxlsxwriter
// wrote, at CELLS / 4 and CELLS cells: cells per CPU second, the ratio to the pandas script on the
// CELLS sheet (strip, to_numeric, to_datetime, ffill, dropna, drop_duplicates, written with the
// xlsxwriter engine), peak memory per loaded cell, and the preview of 20,000 rows beside the run
// it previews (on the CELLS sheet, and on a sheet of 20,000 rows that the preview reads whole).
// The messy sheet has ten columns: padded names, amounts with thousands separators, currency
// amounts, percentages, day-first date text, IDs with leading zeros, a column with gaps to fill
// down, plain numbers, a column that is always empty, and a region; every 50th row repeats the one
// before and every 100th row is blank.
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peer's alike; the peer's whole process (its start-up
// and imports) is shown beside its figure.
//
// bench-clean [CELLS]   (default 1,000,000)

#include "support/CommonWriter.h"
#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "tools/clean/CleanOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::grouped;
using BenchSupport::Measure;
using BenchSupport::printMeasure;

namespace {

constexpr int columns = 10;
constexpr std::int64_t previewRows = 20'000;
const char* const regions[] = {"North", "South", "East", "West", "Mid"};

// Calls `cell(row, column, text)` for every text cell and `number(row, column, value)` for every
// number cell of the messy sheet of `rows` rows (the header row included), in row order.
template <class Text, class Number>
void messyCells(std::int64_t rows, Text cell, Number number) {
    const char* headers[columns] = {"Name", "Amount", "Price", "Share", "When", "ID", "Team", "Qty", "Empty", "Region"};
    for (int c = 0; c < columns; ++c) cell(0, c, std::string(headers[c]));
    for (std::int64_t r = 1; r < rows; ++r) {
        if (r % 100 == 0) continue; // a blank row
        const std::int64_t k = r % 50 == 0 ? r - 1 : r; // every 50th row repeats the one before
        cell(r, 0, "  person\u00a0" + std::to_string(k) + "  ");
        cell(r, 1, std::to_string(1000 + k % 9000) + "," + std::to_string(100 + k % 900) + ".50");
        cell(r, 2, "$" + std::to_string(k % 500) + ".25");
        cell(r, 3, std::to_string(k % 100) + "%");
        cell(r, 4, std::to_string(1 + k % 28) + "/" + std::to_string(1 + k % 12) + "/20" + std::to_string(10 + k % 20));
        cell(r, 5, "00" + std::to_string(k % 100000));
        if (k % 5 == 0) cell(r, 6, "team " + std::to_string(k % 7));
        number(r, 7, static_cast<double>(k % 1000));
        cell(r, 9, std::string(regions[k % 5]));
    }
}

fs::path messyInput(std::int64_t rows) {
    return BenchSupport::commonWriterInput("clean-messy-" + std::to_string(rows), [rows](lxw_workbook* workbook) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
        messyCells(
            rows,
            [&](std::int64_t r, int c, const std::string& text) {
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), text.c_str(), nullptr);
            },
            [&](std::int64_t r, int c, double value) {
                worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), value, nullptr);
            });
    });
}

std::int64_t loadedCells(std::int64_t rows) {
    std::int64_t n = 0;
    messyCells(rows, [&](std::int64_t, int, const std::string&) { ++n; }, [&](std::int64_t, int, double) { ++n; });
    return n;
}

CleanOptions everything() {
    CleanOptions o;
    o.textNumbersToNumbers = true;
    o.standardiseDates = true;
    o.dateOrder = CleanOptions::DateOrder::dayFirst;
    o.unmergeAndFill = true;
    o.fillDownColumns = {7};
    o.removeDuplicates = true;
    o.removeEmptyRows = true;
    o.removeEmptyColumns = true;
    return o;
}

// Each run writes into a folder of its own.
Measure clean(const fs::path& input, const fs::path& out) {
    return BenchSupport::measuredInFolders(
        out / "ours", [&](const fs::path& folder) { cleanWorkbooks({input}, folder, everything(), RunControl{}); },
        BenchSupport::rounds());
}

Measure preview(const fs::path& input) {
    return BenchSupport::measured([&] { previewClean({input}, everything(), previewRows, RunControl{}); },
                                  BenchSupport::rounds());
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

} // namespace

int main(int argc, char** argv) {
    const std::int64_t cells4 = argc > 1 ? std::max(40'000LL, std::atoll(argv[1])) : 1'000'000;
    const std::int64_t rows4 = cells4 / columns, rows1 = rows4 / 4;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-clean-" + std::to_string(::getpid()));
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string peerLog = (dir / "peers.log").string();
    const fs::path small = messyInput(rows1), messy = messyInput(rows4), previewSized = messyInput(previewRows);
    const double cells1 = static_cast<double>(rows1 * columns);

    const Measure one = clean(small, out);
    const Measure four = clean(messy, out);
    BenchSupport::printGrowth("ours, clean every option on", grouped(rows1 * columns) + " cells",
                              grouped(cells4) + " cells", one, four);
    std::printf("Clean, every option on: %s cells (%s rows x %d columns, %.1f MB libxlsxwriter input); %s, each a "
                "process of its own\n",
                grouped(cells4).c_str(), grouped(rows4).c_str(), columns,
                static_cast<double>(fs::file_size(messy)) / 1e6, BenchSupport::bestOfRuns().c_str());
    printMeasure("ours   cleanWorkbooks, " + grouped(rows1 * columns) + " cells", one, cells1 / 1e6);
    printMeasure("ours   cleanWorkbooks, " + grouped(cells4) + " cells", four, static_cast<double>(cells4) / 1e6);
    // The size of a child that only starts, so the peaks show what the work adds.
    const Measure idle = BenchSupport::measured([] {});
    const std::int64_t loaded = loadedCells(rows4);
    const Measure previewMessy = preview(messy);
    const Measure previewWhole = preview(previewSized);
    const Measure runWhole = clean(previewSized, out);
    printMeasure("ours   previewClean, " + grouped(previewRows) + " rows of the " + grouped(cells4) + " cells",
                 previewMessy, static_cast<double>(previewRows * columns) / 1e6);
    printMeasure("ours   previewClean of a sheet of " + grouped(previewRows) + " rows", previewWhole,
                 static_cast<double>(previewRows * columns) / 1e6);
    printMeasure("ours   cleanWorkbooks of that sheet", runWhole, static_cast<double>(previewRows * columns) / 1e6);

    const Measure pandas = BenchSupport::measuredCommand(
        {"/usr/bin/python3", std::string(CORVALEN_BENCH_PEERS_DIR) + "/pandas_clean.py", messy.string(),
         (out / "pandas.xlsx").string(), "7"},
        peerLog, BenchSupport::rounds());
    printMeasure("pandas read_excel, clean, to_excel, " + grouped(cells4) + " cells", pandas,
                 static_cast<double>(cells4) / 1e6);
    if (!pandas.ok) std::printf("  pandas failed; see %s\n", peerLog.c_str());

    if (four.ok) {
        const double rate = static_cast<double>(cells4) / four.cpu;
        std::printf("  goal: at least 1 M cells per CPU second: %.2f M, %s\n", rate / 1e6, verdict(rate >= 1e6));
        if (pandas.ok)
            std::printf("  goal: 20x the pandas script: %.1fx by CPU (%.1fx by wall time), %s\n", pandas.cpu / four.cpu,
                        pandas.seconds / four.seconds, verdict(pandas.cpu / four.cpu >= 20));
        const double perCell = static_cast<double>(four.peakKiB - idle.peakKiB) * 1024.0 / static_cast<double>(loaded);
        const double marginal = static_cast<double>(four.peakKiB - one.peakKiB) * 1024.0 /
                                static_cast<double>(loaded - loadedCells(rows1));
        std::printf("  goal: at most 64 bytes per loaded cell: %.1f (peak %.1f MB above a bare child's %.1f MB, over %s "
                    "loaded cells; %.1f from %s to %s cells), %s\n",
                    perCell, four.peakMB() - idle.peakMB(), idle.peakMB(), grouped(loaded).c_str(), marginal,
                    grouped(rows1 * columns).c_str(), grouped(cells4).c_str(), verdict(perCell <= 64));
    }
    if (four.ok && previewMessy.ok && previewWhole.ok && runWhole.ok)
        std::printf("  goal: a preview never slower than the run it previews: %.2f s CPU against %.2f s (%s cells), "
                    "%.2f s against %.2f s (%s rows read whole), %s\n",
                    previewMessy.cpu, four.cpu, grouped(cells4).c_str(), previewWhole.cpu, runWhole.cpu,
                    grouped(previewRows).c_str(), verdict(previewMessy.cpu <= four.cpu && previewWhole.cpu <= runWhole.cpu));
    fs::remove_all(dir);
    return one.ok && four.ok ? 0 : 1;
}
