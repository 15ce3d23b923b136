// Compare end to end: two workbooks libxlsxwriter wrote, of CELLS / 4 and of CELLS cells (rows of
// ten columns under a header: a unique key text, a text of 20, a date and seven numbers), the
// second with 1% of its non-key cells changed, opened, compared and written as a difference
// workbook, by position and by key column 1 (the second's rows in another order): the growth for
// 4x the cells, and where one run's time goes, each phase timed within that one run (the run of
// least CPU among the rounds). Beside it, in the same run, openpyxl loading both read-only and
// comparing values cell by cell on the CELLS workbooks. Memory: the peak resident size of the run
// and the bytes per loaded cell of the compact grid. Rates are cells of one workbook per CPU
// second.
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peer's alike; the peer's whole process (its start-up
// and imports) is shown beside its figure.
//
// bench-compare [CELLS] [--no-peer]   (default 1,000,000)

#include "support/CommonWriter.h"
#include "support/Measure.h"
#include "support/PeerCommand.h"

#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "tools/compare/CompareDriver.h"
#include "tools/compare/CompareGrid.h"
#include "tools/compare/CompareOptions.h"
#include "tools/compare/DifferenceWorkbook.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"

#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::grouped;
using BenchSupport::Measure;
using BenchSupport::printMeasure;

namespace {

constexpr int columns = 10;
const char* const words[] = {"north", "south", "east", "west", "alpha", "beta", "gamma", "delta", "red", "blue",
                             "green", "amber", "open", "closed", "pending", "done", "low", "high", "mid", "n/a"};

// Data row r (0-based), with every 100th non-key cell changed in the second workbook; a shuffled
// workbook holds its rows in another order.
fs::path compareInput(const char* role, std::int64_t rows, bool changed, bool shuffled) {
    const std::string name = std::string("compare-") + role + "-" + std::to_string(rows);
    return BenchSupport::commonWriterInput(name, [&](lxw_workbook* workbook) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
        lxw_format* date = BenchSupport::numberFormat(workbook, "yyyy-mm-dd");
        const char* titles[columns] = {"Key", "Word", "Date", "N3", "N4", "N5", "N6", "N7", "N8", "N9"};
        for (lxw_col_t c = 0; c < columns; ++c) worksheet_write_string(sheet, 0, c, titles[c], nullptr);
        char key[32];
        for (std::int64_t k = 0; k < rows - 1; ++k) {
            // A fixed stride through the rows visits each once when it is prime to their count.
            const std::int64_t r = shuffled ? (k * 7919) % (rows - 1) : k;
            const auto row = static_cast<lxw_row_t>(k + 1);
            std::snprintf(key, sizeof key, "K%09lld", static_cast<long long>(r));
            worksheet_write_string(sheet, row, 0, key, nullptr);
            auto changes = [&](int c) { return changed && (r * (columns - 1) + c - 1) % 100 == 0; };
            worksheet_write_string(sheet, row, 1, changes(1) ? "changed" : words[r % 20], nullptr);
            worksheet_write_number(sheet, row, 2, 40'000.0 + static_cast<double>(r % 9'000) + (changes(2) ? 1 : 0), date);
            for (lxw_col_t c = 3; c < columns; ++c) {
                const double value = c % 2 == 0 ? static_cast<double>(r * c) : static_cast<double>(r) / 8.0 + c;
                worksheet_write_number(sheet, row, c, value + (changes(c) ? 1 : 0), nullptr);
            }
        }
    });
}

struct Inputs {
    fs::path first, second, shuffled;
};

Inputs inputsOf(std::int64_t cells) {
    const std::int64_t rows = cells / columns;
    return {compareInput("first", rows, false, false), compareInput("second", rows, true, false),
            compareInput("shuffled", rows, true, true)};
}

Measure ours(const fs::path& a, const fs::path& b, const CompareOptions& options, const fs::path& out) {
    return BenchSupport::measuredInFolders(
        out,
        [&](const fs::path& folder) {
            const auto [report, result] = compare(a, b, folder, options, RunControl());
            if (result.differenceCount() == 0) throw std::runtime_error("no differences found");
        },
        BenchSupport::rounds());
}

// Where one run's time went: CPU and wall seconds of its phases.
struct Phases {
    double cpu[3] = {0, 0, 0};
    double wall[3] = {0, 0, 0};
    double totalCPU() const { return cpu[0] + cpu[1] + cpu[2]; }
};

// The steps compare() takes for one pair of sheets, each timed within the one run.
Phases phases(const fs::path& fileA, const fs::path& fileB, const fs::path& folder, const CompareOptions& options) {
    using Clock = std::chrono::steady_clock;
    struct Mark {
        double cpu;
        Clock::time_point wall;
    };
    auto mark = [] { return Mark{BenchSupport::processCPUSeconds(), Clock::now()}; };
    const RunControl control;
    auto cancel = [] { return false; };
    const Mark start = mark();
    const std::shared_ptr<SourceWorkbook> a = SourceWorkbook::open(fileA);
    const std::shared_ptr<SourceWorkbook> b = SourceWorkbook::open(fileB);
    CompareOutcome outcome;
    outcome.pairs = CompareDriver::pairSheets(*a, *b, options).pairs;
    const auto& [sheetA, sheetB] = outcome.pairs.at(0);
    const CompareValues::Rules rules = CompareValues::Rules::of(options);
    const std::vector<NumFmt::DateKind> kindsA = a->styles()->dateKinds(cancel);
    const std::vector<NumFmt::DateKind> kindsB = b->styles()->dateKinds(cancel);
    const CompareGrid gridA = CompareGrid::load(*a, sheetA, CompareDriver::cellLimit, std::nullopt, cancel);
    const CompareGrid gridB = CompareGrid::load(*b, sheetB, CompareDriver::cellLimit, std::nullopt, cancel);
    const Mark loaded = mark();
    SheetComparison counts;
    const CompareDriver::RowPairing rows = CompareDriver::pairRows(gridA, gridB, options, rules, control);
    CompareHighlights highlights;
    const CompareDriver::PairSetting setting{options, rules, kindsA, kindsB, a->date1904(), b->date1904(), 0};
    CompareDriver::compareSheetPair(gridA, gridB, setting, rows.pairs, counts, outcome.result, highlights, control);
    outcome.result.sheets.push_back(counts);
    outcome.highlights.push_back(std::move(highlights));
    const Mark compared = mark();
    const fs::path temp = OutputFiles::temporaryURL(folder);
    const std::unique_ptr<OutputWorkbook> output = OutputWorkbook::init(temp, *b->styles(), b->date1904(), std::nullopt);
    DifferenceWorkbook::write(*output, b, outcome, control);
    output->finish();
    const Mark written = mark();
    Phases p;
    const Mark marks[] = {start, loaded, compared, written};
    for (int i = 0; i < 3; ++i) {
        p.cpu[i] = marks[i + 1].cpu - marks[i].cpu;
        p.wall[i] = std::chrono::duration<double>(marks[i + 1].wall - marks[i].wall).count();
    }
    return p;
}

// The phases of the run, among the rounds (each a process of its own), that took the least CPU.
void printPhases(const fs::path& fileA, const fs::path& fileB, const fs::path& out, const CompareOptions& options) {
    auto* shared = static_cast<Phases*>(
        ::mmap(nullptr, sizeof(Phases), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) return;
    std::optional<Phases> best;
    for (int round = 0; round < BenchSupport::rounds(); ++round) {
        *shared = Phases{};
        const Measure m = BenchSupport::measuredInFolders(
            out, [&](const fs::path& folder) { *shared = phases(fileA, fileB, folder, options); }, 1);
        if (m.ok && (!best || shared->totalCPU() < best->totalCPU())) best = *shared;
    }
    ::munmap(shared, sizeof(Phases));
    if (!best) return;
    std::printf("    phases of one run, CPU (wall): open both and load both grids %.3f s (%.3f), pair and compare %.3f s "
                "(%.3f), difference workbook %.3f s (%.3f); in all %.3f s\n",
                best->cpu[0], best->wall[0], best->cpu[1], best->wall[1], best->cpu[2], best->wall[2], best->totalCPU());
}

// Heap bytes of the compact grid per loaded cell, shared strings left out; printed by a child.
void printGridBytesPerCell(const fs::path& file) {
    BenchSupport::measured([&] {
        const auto workbook = SourceWorkbook::open(file);
        const CompareGrid grid = CompareGrid::load(*workbook, workbook->worksheets().at(0), 10'000'000, std::nullopt);
        const double bytes = static_cast<double>(
            grid.cells.capacity() * sizeof(CompareCell) + grid.rows.capacity() * sizeof(std::int32_t) +
            grid.rowStarts.capacity() * sizeof(std::uint32_t) + grid.textBytes.capacity() +
            grid.texts.capacity() * sizeof(CompareGrid::Span) + grid.formulas.capacity() * sizeof(CompareGrid::Span));
        std::printf("  compact grid: %.1f bytes per loaded cell (shared strings apart)\n",
                    bytes / static_cast<double>(grid.cells.size()));
    });
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t cells4 = 1'000'000;
    bool withPeer = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-peer") == 0) withPeer = false;
        else cells4 = std::max(4'000LL, std::atoll(argv[i]));
    }
    const std::int64_t cells1 = cells4 / 4;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-compare-" + std::to_string(::getpid()));
    const fs::path out = dir / "out";
    const std::string peerLog = (dir / "peers.log").string();
    fs::create_directories(dir);
    const Inputs small = inputsOf(cells1), large = inputsOf(cells4);
    CompareOptions byPosition, byKey;
    byKey.keyColumns = {1};

    const Measure position1 = ours(small.first, small.second, byPosition, out);
    const Measure position4 = ours(large.first, large.second, byPosition, out);
    const Measure key1 = ours(small.first, small.shuffled, byKey, out);
    const Measure key4 = ours(large.first, large.shuffled, byKey, out);
    BenchSupport::printGrowth("ours, compare by key column 1", grouped(cells1) + " cells", grouped(cells4) + " cells", key1,
                              key4);
    BenchSupport::printGrowth("ours, compare by position", grouped(cells1) + " cells", grouped(cells4) + " cells",
                              position1, position4);
    std::printf("Compare: open both, pair, compare, write the difference workbook; 1%% of the second's non-key cells "
                "changed; libxlsxwriter inputs; %s, each a process of its own\n",
                BenchSupport::bestOfRuns().c_str());
    for (const bool four : {false, true}) {
        const std::int64_t cells = four ? cells4 : cells1;
        const Inputs& in = four ? large : small;
        std::printf("%s cells per workbook (%s rows x %d columns)\n", grouped(cells).c_str(),
                    grouped(cells / columns).c_str(), columns);
        printGridBytesPerCell(in.second);
        printMeasure("ours   by position", four ? position4 : position1, static_cast<double>(cells) / 1e6);
        printPhases(in.first, in.second, out, byPosition);
        printMeasure("ours   by key column 1, rows reordered", four ? key4 : key1, static_cast<double>(cells) / 1e6);
        printPhases(in.first, in.shuffled, out, byKey);
    }
    if (withPeer) {
        const Measure peer = BenchSupport::measuredCommand(
            BenchSupport::pythonPeer("openpyxl_compare.py", large.first.string(), large.second.string()), peerLog,
            BenchSupport::rounds());
        printMeasure("peer   openpyxl read-only, by position, " + grouped(cells4) + " cells", peer,
                     static_cast<double>(cells4) / 1e6);
        if (peer.ok && position4.ok)
            std::printf("  ours by position is %.1fx openpyxl by CPU (%.1fx by wall time)\n", peer.cpu / position4.cpu,
                        peer.seconds / position4.seconds);
    }
    fs::remove_all(dir);
    return position4.ok && key4.ok ? 0 : 1;
}
