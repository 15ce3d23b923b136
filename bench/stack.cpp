// Stack, end to end, on five workbooks libxlsxwriter wrote, of ROWS / 4 and of ROWS rows x 10
// cells under a row of headings (a unique text, a text of 20, a date and seven numbers), stacked
// into one sheet with the source-file and source-sheet columns: the CPU growth for 4x the rows,
// Stack's CPU beside Merge's on the same inputs, and the largest file in the output folder while
// Stack runs (its temporary files and the output's own) beside the output. Beside it in the same
// run: the floor (inflate and the push parser over every input, nothing written) and pandas
// (read_excel of each, concat, to_excel with the xlsxwriter engine).
// Every figure is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own that
// times its work from inside, ours and the peer's alike; the peer's whole process (its start-up
// and imports) is shown beside its figure.
//
// bench-stack [ROWS] [FILES]   (defaults 50,000 and 5)

#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "support/TenColumnWorkbook.h"
#include "package/XEvent.h"
#include "tools/merge/MergeOptions.h"
#include "tools/stack/StackOptions.h"
#include "workbook/OPCPackage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::grouped;
using BenchSupport::Measure;
using BenchSupport::printMeasure;

namespace {

constexpr int columns = 10;

// FILES copies of the cached workbook of `rows` rows, named w01.xlsx, w02.xlsx ...
std::vector<fs::path> makeInputs(const fs::path& folder, int files, std::int64_t rows) {
    const fs::path source = BenchSupport::tenColumnWorkbook(rows, true);
    fs::create_directories(folder);
    std::vector<fs::path> inputs;
    for (int i = 1; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "w%02d.xlsx", i);
        fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
        inputs.push_back(folder / name);
    }
    return inputs;
}

// The largest file and the most bytes at once in any one run's folder under `out`, sampled while
// the runs go on; the last sample, taken when a run has ended, sees the runs' outputs alone.
struct FolderWatch {
    fs::path folder;
    std::uintmax_t largestFile = 0;
    std::uintmax_t mostBytes = 0;
    std::uintmax_t lastLargest = 0;
    void sample() {
        std::error_code ec;
        lastLargest = 0;
        for (fs::directory_iterator run(folder, ec), end; !ec && run != end; run.increment(ec)) {
            std::uintmax_t total = 0;
            std::error_code inner;
            for (fs::recursive_directory_iterator it(run->path(), inner), last; !inner && it != last; it.increment(inner)) {
                std::error_code sizeError;
                const std::uintmax_t size = it->is_regular_file(sizeError) ? fs::file_size(it->path(), sizeError) : 0;
                if (sizeError) continue;
                lastLargest = std::max(lastLargest, size);
                total += size;
            }
            mostBytes = std::max(mostBytes, total);
        }
        largestFile = std::max(largestFile, lastLargest);
    }
};

// Each run writes into a folder of its own under `out`, its temporary files too; `out` is watched
// meanwhile.
Measure watchedRuns(const fs::path& out, FolderWatch& watch, const std::function<void(const fs::path&)>& work) {
    watch.folder = out;
    return BenchSupport::measuredInFolders(out, work, BenchSupport::rounds(), [&] { watch.sample(); });
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t rows4 = argc > 1 ? std::max(4'000LL, std::atoll(argv[1])) : 50'000;
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::int64_t rows1 = rows4 / 4;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-stack-" + std::to_string(::getpid()));
    const fs::path out = dir / "out";
    const std::vector<fs::path> inputs1 = makeInputs(dir / "in-1x", files, rows1);
    const std::vector<fs::path> inputs = makeInputs(dir / "in", files, rows4);
    const double cells1 = static_cast<double>(files) * static_cast<double>(rows1) * columns;
    const double cells = 4 * cells1;
    auto stackInto = [](const std::vector<fs::path>& in) {
        return [&in](const fs::path& folder) { stack(in, folder, StackOptions{}, RunControl{}); };
    };

    FolderWatch watch1, watch, mergeWatch;
    const Measure one = watchedRuns(out, watch1, stackInto(inputs1));
    const Measure four = watchedRuns(out, watch, stackInto(inputs));
    BenchSupport::printGrowth("ours, stack of " + std::to_string(files) + " workbooks", grouped(rows1) + " rows each",
                              grouped(rows4) + " rows each", one, four);
    std::printf("Stack: %d libxlsxwriter workbooks of %s rows x %d cells (%.1f MB each), both source columns; %s, each a "
                "process of its own\n",
                files, grouped(rows4).c_str(), columns, static_cast<double>(fs::file_size(inputs.front())) / 1e6,
                BenchSupport::bestOfRuns().c_str());
    const Measure merge = watchedRuns(out, mergeWatch, [&](const fs::path& folder) {
        mergeWorkbooks(inputs, folder, MergeWorkbookOptions{}, RunControl{});
    });
    const Measure floor = BenchSupport::measured(
        [&] {
            std::uint64_t events = 0;
            auto count = [&](const XEvent&) { ++events; };
            for (const fs::path& input : inputs) {
                const OPCPackage package(input);
                package.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, count);
            }
            if (events == 0) throw std::runtime_error("no events");
        },
        BenchSupport::rounds());
    printMeasure("ours   stack, " + grouped(rows1) + " rows each", one, cells1 / 1e6);
    printMeasure("ours   stack, " + grouped(rows4) + " rows each", four, cells / 1e6);
    printMeasure("ours   merge into one workbook, the same inputs", merge, cells / 1e6);
    printMeasure("floor  inflate + push parser over every input", floor, cells / 1e6);
    if (four.ok && merge.ok)
        std::printf("  goal: Stack's CPU at most 1.3x Merge's on the same inputs: %.2fx (%.2f s against %.2f s), %s\n",
                    four.cpu / merge.cpu, four.cpu, merge.cpu, four.cpu <= 1.3 * merge.cpu ? "met" : "NOT met");
    std::printf("  goal: no temporary file larger than the output: largest file in the output folder during the run "
                "%.1f MB (temporaries and the output's own), output %.1f MB, %s; at most %.1f MB in a run's folder at once "
                "(Merge: largest %.1f MB, output %.1f MB)\n",
                static_cast<double>(watch.largestFile) / 1e6, static_cast<double>(watch.lastLargest) / 1e6,
                watch.largestFile <= watch.lastLargest ? "met" : "NOT met", static_cast<double>(watch.mostBytes) / 1e6,
                static_cast<double>(mergeWatch.largestFile) / 1e6, static_cast<double>(mergeWatch.lastLargest) / 1e6);

    const std::string peerLog = (dir / "peers.log").string();
    fs::create_directories(out);
    const Measure pandas = BenchSupport::measuredCommand(
        BenchSupport::pythonPeer("pandas_stack.py", (dir / "in").string(), (out / "pandas.xlsx").string()), peerLog,
        BenchSupport::rounds());
    printMeasure("pandas read_excel + concat + to_excel (xlsxwriter)", pandas, cells / 1e6);
    if (pandas.ok && four.ok)
        std::printf("  ours is %.1fx pandas by CPU (%.1fx by wall time)\n", pandas.cpu / four.cpu,
                    pandas.seconds / four.seconds);
    if (!pandas.ok) std::printf("  pandas failed; see %s\n", peerLog.c_str());
    else fs::remove_all(dir);
    return one.ok && four.ok ? 0 : 1;
}
