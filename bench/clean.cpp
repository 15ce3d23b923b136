// Clean with every option on, one core, end to end (load, analysis, rewrite), beside the pandas
// peer doing the same value work (strip, to_numeric, to_datetime, ffill, dropna, drop_duplicates)
// and writing with the xlsxwriter engine. The messy sheet has ten columns: padded names, amounts
// with thousands separators, currency amounts, percentages, day-first date text, IDs with leading
// zeros, a column with gaps to fill down, plain numbers, a column that is always empty, and a
// region; every 50th row repeats the one before and every 100th row is blank.
// Peak memory is printed for a sheet of 100,000 cells and for the full size, as bytes per cell
// above the process's size before loading.
//
// bench-clean [CELLS]   (default 1,000,000)

#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "tools/clean/CleanOptions.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::Measure;
using BenchSupport::measured;
using BenchSupport::measuredCommand;

namespace {

constexpr int columns = 10;
const char* const regions[] = {"North", "South", "East", "West", "Mid"};

void generateMessy(const fs::path& folder, const std::string& name, std::int64_t rows) {
    const auto base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    const fs::path temp = OutputFiles::temporaryURL(folder);
    auto workbook = OutputWorkbook::init(temp, *base, false, std::nullopt);
    std::vector<std::string> texts(columns);
    std::vector<GenCell> cells(columns);
    const char* headers[columns] = {"Name", "Amount", "Price", "Share", "When", "ID", "Team", "Qty", "Empty", "Region"};
    auto producer = [&](OutputWorkbook::RowCallback emit) {
        for (int c = 0; c < columns; ++c) cells[c] = GenCell::ofText(headers[c]);
        emit(cells);
        for (std::int64_t r = 1; r < rows; ++r) {
            if (r % 100 == 0) {
                for (int c = 0; c < columns; ++c) cells[c] = GenCell::blank();
                emit(cells);
                continue;
            }
            const std::int64_t k = r % 50 == 0 ? r - 1 : r; // every 50th row repeats the one before
            texts[0] = "  person\u00a0" + std::to_string(k) + "  ";
            texts[1] = std::to_string(1000 + k % 9000) + "," + std::to_string(100 + k % 900) + ".50";
            texts[2] = "$" + std::to_string(k % 500) + ".25";
            texts[3] = std::to_string(k % 100) + "%";
            texts[4] = std::to_string(1 + k % 28) + "/" + std::to_string(1 + k % 12) + "/20" +
                       std::to_string(10 + k % 20);
            texts[5] = "00" + std::to_string(k % 100000);
            texts[6] = k % 5 == 0 ? "team " + std::to_string(k % 7) : "";
            texts[9] = regions[k % 5];
            for (int c = 0; c < columns; ++c) {
                if (c == 7) cells[c] = GenCell::ofNumber(static_cast<double>(k % 1000));
                else if (c == 8 || texts[c].empty()) cells[c] = GenCell::blank();
                else cells[c] = GenCell::ofText(texts[c]);
            }
            emit(cells);
        }
    };
    const std::vector<double> widths(columns, 12);
    workbook->addGeneratedSheet("Data", widths, 0, 0, producer);
    workbook->finish();
    OutputFiles::commit(temp, folder, name, "xlsx", {});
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

void emptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
}

std::string peerLog;

void print(const char* label, const Measure& m, double cells, long baseKiB) {
    if (!m.ok) {
        std::printf("  %-44s failed (see %s)\n", label, peerLog.c_str());
        return;
    }
    std::printf("  %-44s %7.2f s  %10.0f cells/s  peak RSS %7.1f MB  (%5.1f bytes/cell above start)\n", label,
                m.seconds, cells / m.seconds, static_cast<double>(m.peakKiB) / 1024.0,
                static_cast<double>(m.peakKiB - baseKiB) * 1024.0 / cells);
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t cells = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-clean-" + std::to_string(::getpid()));
    const fs::path inputs = dir / "in", out = dir / "out";
    fs::create_directories(inputs);
    fs::create_directories(out);
    peerLog = (dir / "peers.log").string();

    const std::int64_t smallCells = 100'000;
    measured([&] { generateMessy(inputs, "Small", smallCells / columns); });
    measured([&] { generateMessy(inputs, "Messy", cells / columns); });
    const fs::path small = inputs / "Small.xlsx", messy = inputs / "Messy.xlsx";
    const CleanOptions options = everything();
    // The size of a child that only starts, so the peaks below show what the work adds.
    const Measure idle = measured([] {});

    std::printf("Clean, every option on, one core: %lld cells (%.1f MB input)\n", static_cast<long long>(cells),
                static_cast<double>(fs::file_size(messy)) / 1e6);
    const Measure ours = measured(
        [&] {
            emptyFolder(out);
            cleanWorkbooks({messy}, out, options, RunControl{});
        },
        2);
    print("Corvalen cleanWorkbooks", ours, static_cast<double>(cells), idle.peakKiB);
    const Measure oursSmall = measured(
        [&] {
            emptyFolder(out);
            cleanWorkbooks({small}, out, options, RunControl{});
        },
        2);
    print("Corvalen cleanWorkbooks, 100,000 cells", oursSmall, static_cast<double>(smallCells), idle.peakKiB);
    const Measure preview = measured([&] { previewClean({messy}, options, 20'000, RunControl{}); }, 2);
    print("Corvalen previewClean, 20,000 rows", preview, std::min(20'000.0 * columns, static_cast<double>(cells)),
          idle.peakKiB);

    emptyFolder(out);
    const Measure peer = measuredCommand(
        {"/usr/bin/python3", std::string(CORVALEN_BENCH_PEERS_DIR) + "/pandas_clean.py", messy.string(),
         (out / "pandas.xlsx").string()},
        peerLog);
    print("pandas (read_excel, clean, xlsxwriter)", peer, static_cast<double>(cells), idle.peakKiB);
    if (ours.ok && peer.ok) std::printf("  ours is %.1fx pandas\n", peer.seconds / ours.seconds);

    fs::remove_all(dir);
    return 0;
}
