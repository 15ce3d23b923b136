// Compare end to end on one core: two workbooks of N cells (N/10 rows of ten columns: a unique key
// text, a text of 20, a date and seven numbers), the second with 1% of its non-key cells changed,
// opened, compared and written as a difference workbook, by position and by key column 1 (the
// second's rows in another order). Beside it, in the same run, openpyxl loading both read-only
// and comparing values cell by cell. Memory: the peak resident size of the whole run and the bytes
// per loaded cell of the compact grid, at 100,000 and at 1,000,000 cells. Rates are cells of one
// workbook per second, by wall time and by the run's CPU time.

#include "support/Measure.h"
#include "support/PeerCommand.h"

#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "tools/compare/CompareGrid.h"
#include "tools/compare/CompareOptions.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"

#include "tools/compare/CompareDriver.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::Measure;
using BenchSupport::measured;
using BenchSupport::measuredCommand;

namespace {

constexpr int columns = 10;
const char* const words[] = {"north", "south", "east", "west", "alpha", "beta", "gamma", "delta", "red", "blue",
                             "green", "amber", "open", "closed", "pending", "done", "low", "high", "mid", "n/a"};

// Row r of the data (0-based), with every 100th non-key cell changed in the second workbook.
// `order` maps output rows to data rows, so the second workbook can hold its rows shuffled.
fs::path generate(const fs::path& folder, const std::string& name, std::int64_t rows, bool changed, bool shuffled) {
    const auto base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    const fs::path temp = OutputFiles::temporaryURL(folder);
    auto workbook = OutputWorkbook::init(temp, *base, false, std::nullopt);
    const auto dateStyle =
        static_cast<std::int32_t>(workbook->styles().derivedXf(0, "yyyy-mm-dd", std::nullopt, false, false));
    char key[32];
    std::vector<GenCell> cells(columns);
    auto producer = [&](OutputWorkbook::RowCallback emit) {
        const GenCell header[] = {GenCell::ofText("Key"), GenCell::ofText("Word"), GenCell::ofText("Date"),
                                  GenCell::ofText("N3"),  GenCell::ofText("N4"),   GenCell::ofText("N5"),
                                  GenCell::ofText("N6"),  GenCell::ofText("N7"),   GenCell::ofText("N8"),
                                  GenCell::ofText("N9")};
        emit(header);
        for (std::int64_t k = 0; k < rows - 1; ++k) {
            // A fixed stride through the rows visits each once when it is prime to their count.
            const std::int64_t r = shuffled ? (k * 7919) % (rows - 1) : k;
            const int n = std::snprintf(key, sizeof key, "K%09lld", static_cast<long long>(r));
            cells[0] = GenCell::ofText(std::string_view(key, static_cast<std::size_t>(n)));
            cells[1] = GenCell::ofText(words[r % 20]);
            cells[2] = GenCell::ofNumber(40'000.0 + static_cast<double>(r % 9'000), dateStyle);
            for (int c = 3; c < columns; ++c)
                cells[c] = GenCell::ofNumber(c % 2 == 0 ? static_cast<double>(r * c) : static_cast<double>(r) / 8.0 + c);
            if (changed) {
                // Every 100th of the non-key cells changes.
                for (int c = 1; c < columns; ++c) {
                    if ((r * (columns - 1) + c - 1) % 100 != 0) continue;
                    if (c == 1) cells[c] = GenCell::ofText("changed");
                    else cells[c] = GenCell::ofNumber(cells[c].number + 1, cells[c].style);
                }
            }
            emit(cells);
        }
    };
    const std::vector<double> widths(columns, 12);
    workbook->addGeneratedSheet("Data", widths, 1, 0, producer);
    workbook->finish();
    return OutputFiles::commit(temp, folder, name, "xlsx", {});
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best CPU time of the rounds, written by the measured child into memory both processes share
// (wall time suffers when other work shares the machine; CPU time of one thread much less).
double* sharedCPU() {
    static double* slot = static_cast<double*>(
        ::mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    return slot;
}

void print(const char* label, const Measure& m, double cells, double cpu = 0) {
    if (!m.ok) {
        std::printf("  %-50s failed\n", label);
        return;
    }
    std::printf("  %-50s %7.3f s wall %6.2f M cells/s", label, m.seconds, cells / m.seconds / 1e6);
    if (cpu > 0) std::printf(" | %7.3f s CPU %6.2f M cells/s", cpu, cells / cpu / 1e6);
    std::printf("  peak %5ld MiB\n", m.peakKiB / 1024);
}

// Where one run's time goes: loading both grids, the rest of the comparison, and the difference
// workbook (everything else of the run).
void phases(const fs::path& first, const fs::path& second, const fs::path& out, const CompareOptions& options) {
    double load = 1e9, driver = 1e9, run = 1e9;
    for (int round = 0; round < 3; ++round) {
        double t = cpuSeconds();
        {
            const auto a = SourceWorkbook::open(first);
            const auto b = SourceWorkbook::open(second);
            const CompareGrid ga = CompareGrid::load(*a, a->worksheets().at(0), 10'000'000, std::nullopt);
            const CompareGrid gb = CompareGrid::load(*b, b->worksheets().at(0), 10'000'000, std::nullopt);
        }
        load = std::min(load, cpuSeconds() - t);
        t = cpuSeconds();
        {
            const auto a = SourceWorkbook::open(first);
            const auto b = SourceWorkbook::open(second);
            CompareDriver::compareWorkbooks(*a, *b, options, RunControl(), std::nullopt);
        }
        driver = std::min(driver, cpuSeconds() - t);
        t = cpuSeconds();
        compare(first, second, out / std::to_string(round), options, RunControl());
        run = std::min(run, cpuSeconds() - t);
    }
    std::printf("    CPU by phase (best of 3 each): open and load both grids %.3f s, pair and compare %.3f s, "
                "difference workbook %.3f s\n",
                load, driver - load, run - driver);
}

// Heap bytes of the compact grid per loaded cell, shared strings left out.
double gridBytesPerCell(const fs::path& file) {
    const auto workbook = SourceWorkbook::open(file);
    const CompareGrid grid = CompareGrid::load(*workbook, workbook->worksheets().at(0), 10'000'000, std::nullopt);
    const double bytes = static_cast<double>(grid.cells.capacity() * sizeof(CompareCell) +
                                             grid.rows.capacity() * sizeof(std::int32_t) +
                                             grid.rowStarts.capacity() * sizeof(std::uint32_t) +
                                             grid.textBytes.capacity() + grid.texts.capacity() * sizeof(CompareGrid::Span) +
                                             grid.formulas.capacity() * sizeof(CompareGrid::Span));
    return bytes / static_cast<double>(grid.cells.size());
}

} // namespace

int main(int argc, char** argv) {
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-compare-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string peerLog = (dir / "peers.log").string();
    const bool withPeer = !(argc > 1 && std::string(argv[1]) == "--no-peer");
    std::printf("Compare, one core: open both, pair, compare, write the difference workbook\n");
    for (const std::int64_t cells : {std::int64_t{100'000}, std::int64_t{1'000'000}}) {
        const std::int64_t rows = cells / columns;
        const fs::path first = generate(dir, "first-" + std::to_string(cells), rows, false, false);
        const fs::path second = generate(dir, "second-" + std::to_string(cells), rows, true, false);
        const fs::path shuffled = generate(dir, "shuffled-" + std::to_string(cells), rows, true, true);
        std::printf("%lld cells per workbook (%lld rows x %d columns), 1%% of the second's non-key cells changed\n",
                    static_cast<long long>(cells), static_cast<long long>(rows), columns);
        std::printf("  compact grid: %.1f bytes per loaded cell (shared strings apart)\n", gridBytesPerCell(second));

        int round = 0;
        auto ours = [&](const fs::path& b, const CompareOptions& options) {
            const fs::path out = dir / ("out-" + std::to_string(round++));
            *sharedCPU() = -1;
            const Measure m = measured([&] {
                const double before = cpuSeconds();
                const auto [report, result] = compare(first, b, out, options, RunControl());
                if (result.differenceCount() == 0) throw std::runtime_error("no differences found");
                const double spent = cpuSeconds() - before;
                if (*sharedCPU() < 0 || spent < *sharedCPU()) *sharedCPU() = spent;
            }, 3);
            return std::pair{m, *sharedCPU()};
        };
        CompareOptions byPosition;
        const auto [position, positionCPU] = ours(second, byPosition);
        print("ours   by position", position, static_cast<double>(cells), positionCPU);
        phases(first, second, dir / "phases-position", byPosition);
        CompareOptions byKey;
        byKey.keyColumns = {1};
        const auto [key, keyCPU] = ours(shuffled, byKey);
        print("ours   by key column 1, rows reordered", key, static_cast<double>(cells), keyCPU);
        phases(first, shuffled, dir / "phases-key", byKey);
        if (withPeer) {
            const Measure peer = measuredCommand(BenchSupport::pythonPeer("openpyxl_compare.py", first.string(),
                                                                          second.string()),
                                                 peerLog);
            print("peer   openpyxl read-only, value by value by position", peer, static_cast<double>(cells));
        }
    }
    fs::remove_all(dir);
    return 0;
}
