// Copying a generated 1,000,000-row x 10-column worksheet (shared strings, numbers, a date,
// plain and shared formulas) from a deflated source workbook into a new output workbook, end to
// end: bind, copySheet, the streamed transform into a deflated entry, finishSheet and finish.
// Beside it in the same run, two floor costs over the same source part:
//   - the bare inflate + deflate of the part (the source entry read into a new ZIP entry);
//   - the identity transform without the output ZIP layer (inflate, parse, transform, write to
//     a counting sink).
// Memory is the resident size sampled every 5 ms while a pass runs, above what it was before it;
// a pass over a quarter of the rows shows that the figure does not grow with the sheet. The first
// line gives ours at a quarter of the rows and at all of them, CPU and wall time, the better of two
// passes each.
//
// bench-sheet_copy [ROWS]

#include "support/Measure.h"
#include "support/OneSheetWorkbook.h"
#include "output/OutputFiles.h"
#include "output/SheetCopy.h"
#include "package/XMLPushParser.h"
#include "package/XMLWriter.h"
#include "package/ZipFileWriter.h"
#include "sheet/SheetTransformer.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleMap.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace Corvalen;

namespace {

constexpr std::int64_t columns = 10;
constexpr std::int64_t strings = 3000;

using BenchSupport::residentBytes;

// Samples the resident size on its own thread while alive.
class PeakSampler {
public:
    PeakSampler() : base_(residentBytes()), peak_(base_), thread_([this] {
        while (!stop_) {
            peak_ = std::max(peak_.load(), residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~PeakSampler() { stopNow(); }
    double peakMB() {
        stopNow();
        return static_cast<double>(std::max(peak_.load(), residentBytes()) - base_) / (1 << 20);
    }

private:
    void stopNow() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long base_;
    std::atomic<long> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Ten cells a row: A and F shared strings, B a number, C a date, D a fraction, E a formula,
// G a negative number, H one shared-formula group over the whole column, I a Boolean, J a formula.
void writeSheet(ZipSink& sink, std::int64_t rows) {
    std::string chunk;
    chunk.reserve(300'000);
    chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<dimension ref=\"A1:J" + std::to_string(rows) + "\"/><sheetViews><sheetView workbookViewId=\"0\"/>"
             "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
    char buf[768];
    for (std::int64_t r = 1; r <= rows; ++r) {
        const long long n = r;
        char f[96];
        if (r == 1) std::snprintf(f, sizeof f, "<f t=\"shared\" ref=\"H1:H%lld\" si=\"0\">B1*3</f>", static_cast<long long>(rows));
        else std::snprintf(f, sizeof f, "<f t=\"shared\" si=\"0\"/>");
        const int k = std::snprintf(
            buf, sizeof buf,
            "<row r=\"%lld\" spans=\"1:10\"><c r=\"A%lld\" t=\"s\"><v>%lld</v></c><c r=\"B%lld\"><v>%lld</v></c>"
            "<c r=\"C%lld\" s=\"1\"><v>%lld</v></c><c r=\"D%lld\"><v>%lld.375</v></c>"
            "<c r=\"E%lld\"><f>B%lld*2+D%lld</f><v>%lld</v></c><c r=\"F%lld\" t=\"s\"><v>%lld</v></c>"
            "<c r=\"G%lld\"><v>-%lld.5</v></c><c r=\"H%lld\">%s<v>%lld</v></c>"
            "<c r=\"I%lld\" t=\"b\"><v>%lld</v></c><c r=\"J%lld\"><f>SUM(A%lld:D%lld)</f><v>%lld</v></c></row>",
            n, n, n % 1000, n, n, n, 40000 + n % 3000, n, n, n, n, n, 3 * n, n, 1000 + n % 2000, n, n, n, f, 3 * n,
            n, n % 2, n, n, n, 2 * n);
        chunk.append(buf, static_cast<std::size_t>(k));
        if (chunk.size() >= 262'144) {
            sink.writeString(chunk);
            chunk.clear();
        }
    }
    chunk += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
             "footer=\"0.3\"/></worksheet>";
    sink.writeString(chunk);
}

void writeSource(const fs::path& path, std::int64_t rows) {
    ZipFileWriter zip(path);
    BenchSupport::addOneSheetWorkbookParts(zip);
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (std::int64_t i = 0; i < strings; ++i) sst += "<si><t>text item number " + std::to_string(i) + "</t></si>";
    zip.addData("xl/sharedStrings.xml", sst + "</sst>");
    zip.addEntry("xl/worksheets/sheet1.xml", [rows](ZipSink& sink) { writeSheet(sink, rows); });
    zip.finish();
}

struct Result {
    double seconds = 0;
    double cpu = 0;
    double peakMB = 0;
    std::int64_t cells = 0;
    std::uintmax_t outBytes = 0;
};

// Ours: the whole copy of the sheet into a new workbook.
Result copyPass(const fs::path& source, const fs::path& folder) {
    Result result;
    PeakSampler memory;
    const auto start = Clock::now();
    const double cpu = BenchSupport::processCPUSeconds();
    const auto src = SourceWorkbook::open(source);
    const fs::path temp = OutputFiles::temporaryURL(folder);
    auto output = OutputWorkbook::init(temp, *src->styles(), src->date1904(), std::nullopt);
    {
        const auto binding = output->bind(src);
        const SheetRef sheet = src->sheets().front();
        const SheetCopyJob job = output->copySheet(*binding, sheet, output->uniqueSheetName(sheet.name), {});
        SheetTransformStats stats;
        output->zip().addEntry(job.part, [&](ZipSink& sink) {
            streamTransformedSheet(sink, job.cfg, src->package(), job.sheet, *output, stats);
        });
        output->finishSheet(job, stats);
        result.cells = stats.cellsWritten;
    }
    output->finish();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu = BenchSupport::processCPUSeconds() - cpu; // the sampling thread's few wake-ups included
    result.peakMB = memory.peakMB();
    result.outBytes = fs::file_size(temp);
    fs::remove(temp);
    return result;
}

// Floor: the sheet part inflated from the source and deflated into a new package, nothing else.
Result inflateDeflatePass(const fs::path& source, const fs::path& folder) {
    Result result;
    PeakSampler memory;
    const auto start = Clock::now();
    const ZipArchive archive(source);
    const ZipArchive::Entry* entry = archive.entry("xl/worksheets/sheet1.xml");
    const fs::path temp = folder / "floor.zip";
    {
        ZipFileWriter zip(temp);
        zip.addEntry("xl/worksheets/sheet1.xml", [&](ZipSink& sink) {
            auto forward = [&sink](ZipArchive::Chunk chunk) { sink.write(chunk.data(), chunk.size()); };
            archive.read(*entry, entry->size, forward);
        });
        zip.finish();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakMB = memory.peakMB();
    result.outBytes = fs::file_size(temp);
    fs::remove(temp);
    return result;
}

// Floor: the identity transform of the part (inflate, parse, transform), its output only counted.
Result transformPass(const fs::path& source) {
    Result result;
    PeakSampler memory;
    const auto start = Clock::now();
    const auto src = SourceWorkbook::open(source);
    StyleMap styles(src->styles());
    SheetTransformConfig cfg("Data", styles);
    auto sink = [&](std::string_view bytes) { result.outBytes += bytes.size(); };
    XMLWriter writer(sink);
    writer.declaration();
    SheetTransformer transformer(std::move(cfg), writer);
    XMLPushParser::SkipSignal signal;
    transformer.skipSignal = &signal;
    XMLPushParser parser(src->package().partLabel("xl/worksheets/sheet1.xml"), transformer);
    parser.fastCells = true;
    parser.skipSignal = &signal;
    src->package().parsePart("xl/worksheets/sheet1.xml", {}, parser);
    parser.finish();
    writer.flush();
    result.cells = transformer.stats.cellsWritten;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakMB = memory.peakMB();
    return result;
}

void report(const char* name, std::int64_t rows, const Result& r) {
    const double cells = static_cast<double>(rows * columns);
    std::printf("%-44s %8lld rows  %7.3f s  %6.2f M cells/s  peak RSS +%6.1f MB  out %7.1f MB\n", name,
                static_cast<long long>(rows), r.seconds, cells / r.seconds / 1e6, r.peakMB,
                static_cast<double>(r.outBytes) / (1 << 20));
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::max(4LL, std::atoll(argv[1])) : 1'000'000;
    const std::int64_t small = rows / 4;
    const fs::path folder = fs::temp_directory_path() / ("corvalen-bench-copy-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path smallSource = folder / "small.xlsx";
    const fs::path source = folder / "source.xlsx";
    writeSource(smallSource, small);
    writeSource(source, rows);
    const Result copySmall = BenchSupport::betterOfTwo([&] { return copyPass(smallSource, folder); });
    const Result copy = BenchSupport::betterOfTwo([&] { return copyPass(source, folder); });
    BenchSupport::printGrowth("ours, copy of the sheet", BenchSupport::grouped(small) + " rows",
                              BenchSupport::grouped(rows) + " rows", BenchSupport::measureOf(copySmall),
                              BenchSupport::measureOf(copy));
    std::printf("sheet copy, %lld x %lld cells (shared strings, numbers, a date, formulas, a shared group), "
                "source %.1f MB deflated\n",
                static_cast<long long>(rows), static_cast<long long>(columns),
                static_cast<double>(fs::file_size(source)) / (1 << 20));

    const Result floorSmall = inflateDeflatePass(smallSource, folder);
    const Result transformSmall = transformPass(smallSource);
    const Result floor = inflateDeflatePass(source, folder);
    const Result transform = transformPass(source);
    report("peer: bare inflate + deflate of the part", small, floorSmall);
    report("peer: identity transform, no output ZIP", small, transformSmall);
    report("copySheet + stream + deflate + finish", small, copySmall);
    report("peer: bare inflate + deflate of the part", rows, floor);
    report("peer: identity transform, no output ZIP", rows, transform);
    report("copySheet + stream + deflate + finish", rows, copy);
    std::printf("cells written: %lld of %lld; copy / (inflate+deflate) time: %.2f; copy / transform time: %.2f\n",
                static_cast<long long>(copy.cells), static_cast<long long>(rows * columns), copy.seconds / floor.seconds,
                copy.seconds / transform.seconds);
    std::printf("peak RSS growth from %lld to %lld rows: copy %+.1f MB (flat memory: within 64 MB)\n",
                static_cast<long long>(small), static_cast<long long>(rows), copy.peakMB - copySmall.peakMB);
    std::printf("target: copy >= 2 M cells/s\n");
    std::error_code ignored;
    fs::remove(source, ignored);
    fs::remove(smallSource, ignored);
    fs::remove(folder, ignored);
    return 0;
}
