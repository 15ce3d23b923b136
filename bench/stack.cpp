// Stack, one core, beside its floor cost and pandas in the same run: FILES workbooks of ROWS x 10
// cells (a unique text, a text of 20, a date and seven numbers) stacked into one sheet with the
// source-file and source-sheet columns, in cells/s; peak RSS at 10 and at FILES inputs, and at
// half the rows, to show that memory does not grow with the rows. The floor reads every input's
// sheet part through inflate and the push parser (fast path on) without writing anything. The
// peer is pandas (read_excel of each, concat, to_excel with the xlsxwriter engine), run once, its
// start-up included. Every measurement runs in a child process of its own.
//
// bench-stack [FILES] [ROWS]   (defaults 50 and 20,000)

#include "support/Measure.h"
#include "support/TenColumnWorkbook.h"
#include "support/PeerCommand.h"
#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "tools/stack/StackOptions.h"
#include "workbook/OPCPackage.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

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


// Inputs named w01.xlsx, w02.xlsx ... copied from one generated workbook.
std::vector<fs::path> makeInputs(const fs::path& folder, int files, std::int64_t rows) {
    fs::create_directories(folder);
    measured([&] { BenchSupport::generateTenColumnWorkbook(folder, "w01", rows, true); });
    std::vector<fs::path> inputs = {folder / "w01.xlsx"};
    for (int i = 2; i <= files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "w%02d.xlsx", i);
        fs::copy_file(inputs.front(), folder / name, fs::copy_options::overwrite_existing);
        inputs.push_back(folder / name);
    }
    return inputs;
}

void emptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
}

void print(const char* label, const Measure& m, double cells) {
    if (!m.ok) {
        std::printf("  %-56s failed\n", label);
        return;
    }
    std::printf("  %-56s %7.2f s  %7.2f M cells/s  peak RSS %7.1f MB\n", label, m.seconds, cells / 1e6 / m.seconds,
                static_cast<double>(m.peakKiB) / 1024.0);
}

Measure stackOnce(const std::vector<fs::path>& inputs, const fs::path& out) {
    const Measure m = measured([&] { stack(inputs, out, StackOptions{}, RunControl{}); });
    emptyFolder(out);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::int64_t rows = argc > 2 ? std::atoll(argv[2]) : 20'000;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-stack-" + std::to_string(::getpid()));
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::vector<fs::path> inputs = makeInputs(dir / "in", files, rows);
    const std::vector<fs::path> halfInputs = makeInputs(dir / "in-half", files, rows / 2);
    const std::vector<fs::path> ten(inputs.begin(), inputs.begin() + std::min<std::size_t>(10, inputs.size()));
    const double cells = static_cast<double>(files) * static_cast<double>(rows) * columns;

    std::printf("stack: %d workbooks of %lld rows x %d cells, %.1f MB each\n", files, static_cast<long long>(rows),
                columns, static_cast<double>(fs::file_size(inputs.front())) / 1e6);
    for (int round = 0; round < 2; ++round) {
        const Measure ours = stackOnce(inputs, out);
        const Measure floor = measured([&] {
            std::uint64_t events = 0;
            auto count = [&](const XEvent&) { ++events; };
            for (const fs::path& input : inputs) {
                const OPCPackage package(input);
                package.parsePartEvents("xl/worksheets/sheet1.xml", true, nullptr, {}, count);
            }
            if (events == 0) std::abort();
        });
        print("ours   stack (both source columns)", ours, cells);
        print("floor  inflate + push parser over every input", floor, cells);
    }
    const Measure tenInputs = stackOnce(ten, out);
    const Measure halfRows = stackOnce(halfInputs, out);
    print("ours   stack of 10 inputs (memory)", tenInputs, static_cast<double>(ten.size()) * static_cast<double>(rows) * columns);
    print("ours   stack with half the rows per input (memory)", halfRows, cells / 2);

    const std::string peerLog = (dir / "peers.log").string();
    const Measure pandas =
        measuredCommand(BenchSupport::pythonPeer("pandas_stack.py", (dir / "in").string(), (out / "pandas.xlsx").string()),
                        peerLog);
    print("peer   pandas read_excel + concat + to_excel (xlsxwriter)", pandas, cells);
    if (!pandas.ok) {
        std::FILE* log = std::fopen(peerLog.c_str(), "r");
        char line[512];
        while (log && std::fgets(line, sizeof line, log)) std::fputs(line, stdout);
        if (log) std::fclose(log);
    }
    fs::remove_all(dir);
    return 0;
}
