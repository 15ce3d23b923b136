// Merge into one workbook and Split per sheet, end to end, on workbooks libxlsxwriter wrote
// (numbers, shared strings, formulas, a few styles), beside openpyxl in the same run:
//  - merging INPUTS / 4 and INPUTS workbooks of ROWS x 10 cells: the CPU growth for 4x the inputs,
//    cells per CPU second and the peak memory, which must not grow beyond what the output's
//    shared-string and style tables hold;
//  - the openpyxl peer, written as an expert streams large workbooks: each workbook read-only,
//    its rows appended with their values, formulas and styles to one write-only workbook, on the
//    INPUTS / 4 workbooks;
//  - the floor: bare inflate of every input's sheet part with the push parser counting events;
//  - splitting one workbook of 20 such sheets into 20 workbooks.
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peer's alike; the peer's whole process (its start-up
// and imports) is shown beside its figure.
//
// bench-merge [INPUTS] [ROWS]   (defaults 20 and 10,000)

#include "support/CommonWriter.h"
#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "package/XEvent.h"
#include "tools/merge/MergeOptions.h"
#include "workbook/OPCPackage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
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

// The cached workbook of `sheets` sheets of `rows` rows, its cells varied by `seed`.
fs::path mergeInput(int sheets, std::int64_t rows, int seed) {
    const std::string name = "merge-" + std::to_string(sheets) + "x" + std::to_string(rows) + "-" + std::to_string(seed);
    return BenchSupport::commonWriterInput(name, [&](lxw_workbook* workbook) {
        lxw_format* date = BenchSupport::numberFormat(workbook, "yyyy-mm-dd");
        lxw_format* money = BenchSupport::numberFormat(workbook, "#,##0.00");
        format_set_font_color(money, LXW_COLOR_BLUE);
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        format_set_bg_color(bold, LXW_COLOR_YELLOW);
        for (int s = 0; s < sheets; ++s) {
            const std::string sheet = sheets == 1 ? "Data" : "Sheet " + std::to_string(s + 1);
            writeSheet(workbook, sheet.c_str(), rows, seed * 100 + s, date, money, bold);
        }
    });
}

Measure runs(const fs::path& out, const std::function<void(const fs::path&)>& work) {
    return BenchSupport::measuredInFolders(out, work, BenchSupport::rounds());
}

// Copies of `inputs` in `folder`, for the peer, which merges every workbook of a folder.
void copyInto(const fs::path& folder, const std::vector<fs::path>& inputs) {
    fs::create_directories(folder);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        fs::copy_file(inputs[i], folder / ("book" + std::to_string(100 + i) + ".xlsx"), fs::copy_options::overwrite_existing);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(4, std::atoi(argv[1])) : 20;
    const std::int64_t rows = argc > 2 ? std::max(100LL, std::atoll(argv[2])) : 10'000;
    const int quarter = count / 4;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-merge-" + std::to_string(::getpid()));
    const fs::path out = dir / "out", peerIn = dir / "peer-in";
    const std::string peerLog = (dir / "peers.log").string();
    std::vector<fs::path> inputs;
    for (int i = 0; i < count; ++i) inputs.push_back(mergeInput(1, rows, i));
    const fs::path twenty = mergeInput(20, rows, 7);
    const std::vector<fs::path> firstQuarter(inputs.begin(), inputs.begin() + quarter);
    copyInto(peerIn, firstQuarter);
    std::uintmax_t bytes = 0;
    for (const fs::path& p : inputs) bytes += fs::file_size(p);
    const double cellsPerBook = static_cast<double>(rows) * columns;
    const double cells = cellsPerBook * count, cells1 = cellsPerBook * quarter;

    const Measure one = runs(out, [&](const fs::path& folder) {
        mergeWorkbooks(firstQuarter, folder, MergeWorkbookOptions{}, RunControl{});
    });
    const Measure four = runs(out, [&](const fs::path& folder) {
        mergeWorkbooks(inputs, folder, MergeWorkbookOptions{}, RunControl{});
    });
    BenchSupport::printGrowth("ours, merge into one workbook", std::to_string(quarter) + " workbooks",
                              std::to_string(count) + " workbooks", one, four);
    std::printf("merge: %d libxlsxwriter workbooks of %s rows x %d cells (%.1f MB in all); %s, each a process "
                "of its own\n",
                count, grouped(rows).c_str(), columns, static_cast<double>(bytes) / 1e6, BenchSupport::bestOfRuns().c_str());
    const Measure floor = BenchSupport::measured(
        [&] {
            std::uint64_t events = 0;
            auto countEvents = [&](const XEvent&) { ++events; };
            for (const fs::path& input : inputs) {
                const OPCPackage package(input);
                package.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, countEvents);
            }
            if (events == 0) throw std::runtime_error("no events");
        },
        BenchSupport::rounds());
    printMeasure("ours   mergeWorkbooks, " + std::to_string(quarter) + " inputs", one, cells1 / 1e6);
    printMeasure("ours   mergeWorkbooks, " + std::to_string(count) + " inputs", four, cells / 1e6);
    printMeasure("floor  inflate + push parser counting events, all inputs", floor, cells / 1e6);

    fs::create_directories(out);
    const Measure peer = BenchSupport::measuredCommand(
        BenchSupport::pythonPeer("openpyxl_merge.py", peerIn.string(), (out / "peer.xlsx").string()), peerLog,
        BenchSupport::rounds());
    printMeasure("peer   openpyxl read-only to write-only, " + std::to_string(quarter) + " inputs", peer,
                 cells1 / 1e6);
    if (peer.ok && one.ok)
        std::printf("  ours is %.1fx openpyxl by CPU (%.1fx by wall time) with %d inputs\n", peer.cpu / one.cpu,
                    peer.seconds / one.seconds, quarter);
    else if (!peer.ok)
        std::printf("  openpyxl failed; see %s\n", peerLog.c_str());

    std::printf("split per sheet: one workbook of 20 sheets of %s rows x %d cells (%.1f MB)\n", grouped(rows).c_str(),
                columns, static_cast<double>(fs::file_size(twenty)) / 1e6);
    const Measure split = runs(out, [&](const fs::path& folder) { splitSheets({twenty}, folder, RunControl{}); });
    printMeasure("ours   splitSheets", split, cellsPerBook * 20 / 1e6);
    if (peer.ok) fs::remove_all(dir);
    return one.ok && four.ok && split.ok ? 0 : 1;
}
