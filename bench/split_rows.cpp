// Split by rows: a generated worksheet of 10 columns (a key of 50 groups in shared strings,
// numbers, a date, a text and a formula) split by its first column, end to end through
// Corvalen::splitRows: planning pass, routed passes, one deflated workbook per group. Beside it in
// the same run, pandas on the same file: read_excel, groupby, to_excel of each group with the
// xlsxwriter engine. The peer runs on the 1,000,000-cell sheet; ours also on 1,000,000 rows to
// show how its memory grows. Time is the best of the rounds on one core; memory is the child's
// peak resident size.
//
// bench-split_rows [ROUNDS]

#include "support/Measure.h"
#include "support/OneSheetWorkbook.h"
#include "support/PeerCommand.h"
#include "package/ZipFileWriter.h"
#include "tools/splitrows/SplitRowsOptions.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::Measure;

namespace {

constexpr std::int64_t columns = 10;
constexpr std::int64_t groups = 50;

void writeSheet(ZipSink& sink, std::int64_t rows) {
    std::string chunk;
    chunk.reserve(300'000);
    chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<dimension ref=\"A1:J" + std::to_string(rows + 1) + "\"/><sheetData>"
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + std::to_string(groups) + "</v></c>";
    for (std::int64_t c = 2; c <= columns; ++c)
        chunk += "<c r=\"" + std::string(1, static_cast<char>('A' + c - 1)) + "1\" t=\"inlineStr\"><is><t>col" +
                 std::to_string(c) + "</t></is></c>";
    chunk += "</row>";
    char buf[768];
    for (std::int64_t r = 2; r <= rows + 1; ++r) {
        const long long n = r;
        const int k = std::snprintf(
            buf, sizeof buf,
            "<row r=\"%lld\"><c r=\"A%lld\" t=\"s\"><v>%lld</v></c><c r=\"B%lld\"><v>%lld</v></c>"
            "<c r=\"C%lld\" s=\"1\"><v>%lld</v></c><c r=\"D%lld\"><v>%lld.375</v></c>"
            "<c r=\"E%lld\"><f>B%lld*2+D%lld</f><v>%lld</v></c><c r=\"F%lld\" t=\"s\"><v>%lld</v></c>"
            "<c r=\"G%lld\"><v>-%lld.5</v></c><c r=\"H%lld\"><v>%lld</v></c>"
            "<c r=\"I%lld\"><v>%lld</v></c><c r=\"J%lld\"><v>%lld</v></c></row>",
            n, n, (n * 7919) % groups, n, n, n, 40000 + n % 3000, n, n, n, n, n, 3 * n, n, groups + 1 + n % 500, n, n,
            n, 5 * n, n, n % 97, n, 2 * n);
        chunk.append(buf, static_cast<std::size_t>(k));
        if (chunk.size() >= 262'144) {
            sink.writeString(chunk);
            chunk.clear();
        }
    }
    chunk += "</sheetData></worksheet>";
    sink.writeString(chunk);
}

void writeSource(const fs::path& path, std::int64_t rows) {
    ZipFileWriter zip(path);
    BenchSupport::addOneSheetWorkbookParts(zip);
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (std::int64_t i = 0; i < groups; ++i) sst += "<si><t>region " + std::to_string(i) + "</t></si>";
    sst += "<si><t>Key</t></si>";
    for (std::int64_t i = 0; i < 500; ++i) sst += "<si><t>text item number " + std::to_string(i) + "</t></si>";
    zip.addData("xl/sharedStrings.xml", sst + "</sst>");
    zip.addEntry("xl/worksheets/sheet1.xml", [rows](ZipSink& sink) { writeSheet(sink, rows); });
    zip.finish();
}

// One split of `source` into a fresh folder per round.
Measure ours(const fs::path& source, const fs::path& work, int rounds) {
    int round = 0;
    return BenchSupport::measured(
        [&] {
            const fs::path out = work / ("ours-" + std::to_string(round++));
            fs::remove_all(out);
            const OperationReport report =
                splitRows({source}, out, SplitRowsOptions(SplitRowsOptions::Mode::byColumn(1)), RunControl());
            if (report.outputs.size() != static_cast<std::size_t>(groups)) {
                std::fprintf(stderr, "expected %lld files, got %zu\n", static_cast<long long>(groups), report.outputs.size());
                std::exit(1);
            }
        },
        rounds);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path work = fs::temp_directory_path() / ("bench-split-rows-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path small = work / "Rows100k.xlsx";
    const fs::path large = work / "Rows1M.xlsx";
    writeSource(small, 100'000);
    writeSource(large, 1'000'000);

    std::printf("Split by rows: %lld columns, %lld groups by column A, best of %d, one core\n",
                static_cast<long long>(columns), static_cast<long long>(groups), rounds);
    const Measure smallRun = ours(small, work, rounds);
    const double cells = 100'000.0 * columns;
    std::printf("ours   100,000 rows (1,000,000 cells): %.3f s, %.2f M cells/s, peak %.1f MB\n", smallRun.seconds,
                cells / smallRun.seconds / 1e6, static_cast<double>(smallRun.peakKiB) / 1024);

    const fs::path peerOut = work / "pandas";
    fs::create_directories(peerOut);
    const fs::path log = work / "peer.log";
    std::vector<std::string> peer = BenchSupport::pythonPeer("pandas_split_rows.py", small.string(), peerOut.string());
    peer.push_back("1");
    const Measure pandas = BenchSupport::measuredCommand(peer, log, 1);
    if (pandas.ok) {
        std::printf("pandas 100,000 rows (1,000,000 cells): %.3f s, %.3f M cells/s, peak %.1f MB; ours is %.1fx faster\n",
                    pandas.seconds, cells / pandas.seconds / 1e6, static_cast<double>(pandas.peakKiB) / 1024,
                    pandas.seconds / smallRun.seconds);
    } else {
        std::printf("pandas failed; see %s\n", log.c_str());
    }

    const Measure largeRun = ours(large, work, 1);
    std::printf("ours 1,000,000 rows (10,000,000 cells): %.3f s, %.2f M cells/s, peak %.1f MB\n", largeRun.seconds,
                10.0 * cells / largeRun.seconds / 1e6, static_cast<double>(largeRun.peakKiB) / 1024);
    if (pandas.ok) fs::remove_all(work);
    return smallRun.ok && largeRun.ok ? 0 : 1;
}
