// Merge into one workbook and Split per sheet, one core, beside openpyxl in the same run:
//  - merging INPUTS workbooks of 10,000 rows x 10 cells (numbers, shared strings, formulas, a few
//    styles): cells/s, and the peak memory of merges of 5 and of all inputs, which must not grow
//    beyond what the output's shared-string and style tables hold;
//  - the openpyxl peer loads each workbook and copies values and styles cell by cell into one new
//    workbook;
//  - splitting one workbook of 20 such sheets into 20 workbooks: cells/s;
//  - the floor: bare inflate of every input's sheet part with the push parser counting events.
// Every measurement runs in a child process of its own, so its peak RSS is its own.
//
// bench-merge [INPUTS] [ROWS]   (defaults 20 and 10,000)

#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "package/XEvent.h"
#include "tools/merge/MergeOptions.h"
#include "workbook/OPCPackage.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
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
std::string peerLog;
const char* const words[] = {"north", "south", "east", "west", "alpha", "beta", "gamma", "delta", "red", "blue"};

// Per sheet: a text unique to its workbook, a repeated word, a styled date, five numbers, two formulas.
void writeSheet(lxw_workbook* workbook, const char* name, std::int64_t rows, int seed, lxw_format* date,
                lxw_format* money, lxw_format* bold) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
    char text[64];
    for (std::int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        std::snprintf(text, sizeof text, "item %d-%lld", seed, static_cast<long long>(r));
        worksheet_write_string(sheet, row, 0, text, r == 0 ? bold : nullptr);
        worksheet_write_string(sheet, row, 1, words[(r + seed) % 10], nullptr);
        worksheet_write_number(sheet, row, 2, 40'000.0 + static_cast<double>(r % 9'000), date);
        for (lxw_col_t c = 3; c < 8; ++c)
            worksheet_write_number(sheet, row, c, static_cast<double>(r * c + seed) / 8.0, c == 4 ? money : nullptr);
        std::snprintf(text, sizeof text, "=D%lld*2+E%lld", static_cast<long long>(r + 1), static_cast<long long>(r + 1));
        worksheet_write_formula_num(sheet, row, 8, text, nullptr, static_cast<double>(r));
        std::snprintf(text, sizeof text, "=SUM(D%lld:H%lld)", static_cast<long long>(r + 1), static_cast<long long>(r + 1));
        worksheet_write_formula_num(sheet, row, 9, text, money, static_cast<double>(r));
    }
}

void writeWorkbook(const fs::path& path, int sheets, std::int64_t rows, int seed) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr) throw std::runtime_error("libxlsxwriter could not create " + path.string());
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "#,##0.00");
    format_set_font_color(money, LXW_COLOR_BLUE);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    format_set_bg_color(bold, LXW_COLOR_YELLOW);
    for (int s = 0; s < sheets; ++s) {
        const std::string name = sheets == 1 ? "Data" : "Sheet " + std::to_string(s + 1);
        writeSheet(workbook, name.c_str(), rows, seed * 100 + s, date, money, bold);
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter could not finish");
}

// The CPU time of this process, so that a loaded machine shows what one core of it gives.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// `work`, printing from inside the measuring child the CPU seconds it took.
template <class Work>
std::function<void()> withCPUTime(const char* label, double cells, Work work) {
    return [label, cells, work] {
        const double start = cpuSeconds();
        work();
        const double used = cpuSeconds() - start;
        std::printf("  %-60s %7.2f s  %7.2f M cells/CPU s\n", label, used, cells / 1e6 / used);
        std::fflush(stdout);
    };
}

void emptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
}

void print(const char* label, const Measure& m, double cells) {
    if (!m.ok) {
        std::printf("  %-60s failed (see %s)\n", label, peerLog.c_str());
        return;
    }
    std::printf("  %-60s %7.2f s  %7.2f M cells/s  peak RSS %7.1f MB\n", label, m.seconds, cells / 1e6 / m.seconds,
                static_cast<double>(m.peakKiB) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // nothing pending when a measuring child forks
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::int64_t rows = argc > 2 ? std::atoll(argv[2]) : 10'000;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-merge-" + std::to_string(::getpid()));
    const fs::path all = dir / "all", five = dir / "five", splitIn = dir / "split", out = dir / "out";
    for (const fs::path& p : {all, five, splitIn, out}) fs::create_directories(p);
    peerLog = (dir / "peers.log").string();

    std::vector<fs::path> inputs;
    measured([&] {
        for (int i = 0; i < count; ++i) writeWorkbook(all / ("book" + std::to_string(100 + i) + ".xlsx"), 1, rows, i);
        writeWorkbook(splitIn / "Twenty.xlsx", 20, rows, 7);
    });
    for (int i = 0; i < count; ++i) inputs.push_back(all / ("book" + std::to_string(100 + i) + ".xlsx"));
    for (int i = 0; i < std::min(count, 5); ++i) fs::copy_file(inputs[i], five / inputs[i].filename());
    const std::vector<fs::path> firstFive(inputs.begin(), inputs.begin() + std::min(count, 5));
    std::uintmax_t bytes = 0;
    for (const fs::path& p : inputs) bytes += fs::file_size(p);
    const double cellsPerBook = static_cast<double>(rows) * columns;

    std::printf("merge: %d workbooks of %lld rows x %d cells (%.1f MB in all)\n", count, static_cast<long long>(rows),
                columns, static_cast<double>(bytes) / 1e6);
    double bestOurs = 0, bestOursFive = 0;
    for (int round = 0; round < 2; ++round) {
        const Measure ours = measured(withCPUTime("cpu    mergeWorkbooks, all inputs", cellsPerBook * count, [&] {
            mergeWorkbooks(inputs, out, MergeWorkbookOptions{}, RunControl{});
        }));
        emptyFolder(out);
        const Measure oursFive = measured([&] { mergeWorkbooks(firstFive, out, MergeWorkbookOptions{}, RunControl{}); });
        emptyFolder(out);
        const Measure floor = measured([&] {
            std::uint64_t events = 0;
            auto countEvents = [&](const XEvent&) { ++events; };
            for (const fs::path& input : inputs) {
                const OPCPackage package(input);
                package.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, countEvents);
            }
            if (events == 0) std::abort();
        });
        if (ours.ok && (bestOurs == 0 || ours.seconds < bestOurs)) bestOurs = ours.seconds;
        if (oursFive.ok && (bestOursFive == 0 || oursFive.seconds < bestOursFive)) bestOursFive = oursFive.seconds;
        print(("ours   mergeWorkbooks, " + std::to_string(count) + " inputs").c_str(), ours, cellsPerBook * count);
        print("ours   mergeWorkbooks, 5 inputs", oursFive, cellsPerBook * static_cast<double>(firstFive.size()));
        print("floor  bare inflate + push parser counting events, all inputs", floor, cellsPerBook * count);
    }
    {
        const Measure peer = measuredCommand(
            BenchSupport::pythonPeer("openpyxl_merge.py", all.string(), (out / "peer.xlsx").string()), peerLog);
        emptyFolder(out);
        const Measure peerFive = measuredCommand(
            BenchSupport::pythonPeer("openpyxl_merge.py", five.string(), (out / "peer.xlsx").string()), peerLog);
        emptyFolder(out);
        print(("peer   openpyxl load + copy values and styles, " + std::to_string(count) + " inputs").c_str(), peer,
              cellsPerBook * count);
        print("peer   openpyxl load + copy values and styles, 5 inputs", peerFive,
              cellsPerBook * static_cast<double>(firstFive.size()));
        if (peer.ok && bestOurs > 0)
            std::printf("  ours is %.0fx openpyxl with %d inputs, %.0fx with 5\n", peer.seconds / bestOurs, count,
                        peerFive.ok && bestOursFive > 0 ? peerFive.seconds / bestOursFive : 0.0);
    }

    std::printf("split per sheet: one workbook of 20 sheets of %lld rows x %d cells (%.1f MB)\n",
                static_cast<long long>(rows), columns, static_cast<double>(fs::file_size(splitIn / "Twenty.xlsx")) / 1e6);
    for (int round = 0; round < 2; ++round) {
        const Measure ours = measured(withCPUTime("cpu    splitSheets", cellsPerBook * 20,
                                                  [&] { splitSheets({splitIn / "Twenty.xlsx"}, out, RunControl{}); }));
        emptyFolder(out);
        print("ours   splitSheets", ours, cellsPerBook * 20);
    }
    fs::remove_all(dir);
    return 0;
}
