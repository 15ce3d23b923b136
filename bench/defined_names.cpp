// Merging the defined names of two workbooks into one new workbook, as Merge does: each source is
// bound, its names planned, its one (empty) sheet copied and its names added; then the output is
// finished. Both sources hold N workbook-level names over the same spellings in another letter
// case; half of the second source's names mean something else and are renamed. A few names are
// local to the sheet. Beside it in the same run, the floor: the same two sources opened and bound,
// their names read, and an output finished without them.
// Each measurement is the best of CORVALEN_BENCH_ROUNDS runs (2), each run a process of its own;
// the first line is the growth from a quarter of the largest N to the largest.
//
// bench-defined_names [N...]   (default 10000 40000 250000; a quarter of the largest is added)

#include "support/Measure.h"

#include "output/OutputFiles.h"
#include "output/SheetCopy.h"
#include "package/ZipFileWriter.h"
#include "workbook/SourceWorkbook.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Corvalen;
using BenchSupport::measured;

namespace {

const std::string M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string P = "http://schemas.openxmlformats.org/package/2006/relationships";

// Every 100th name is local to the sheet and points at a cell; the others are numbers. `second`
// spells the names in lower case and gives every odd one another number.
void writeSource(const fs::path& path, std::int64_t names, bool second) {
    std::string book = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + M + "\" xmlns:r=\"" + R +
                       "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>";
    book.reserve(static_cast<std::size_t>(names) * 64 + 512);
    for (std::int64_t i = 0; i < names; ++i) {
        const std::string n = std::to_string(i);
        book += "<definedName name=\"";
        book += second ? "rate" : "Rate";
        book += n;
        book += i % 100 == 0 ? "\" localSheetId=\"0\">" : "\">";
        if (i % 100 == 0) book += "Data!$A$" + std::to_string(i % 1'000'000 + 1);
        else book += std::to_string(second && i % 2 == 1 ? i + 1 : i);
        book += "</definedName>";
    }
    book += "</definedNames></workbook>";
    ZipFileWriter zip(path);
    zip.addData("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    zip.addData("_rels/.rels", "<Relationships xmlns=\"" + P + "\"><Relationship Id=\"rId1\" Type=\"" + R +
                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.addData("xl/workbook.xml", book);
    zip.addData("xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + P + "\"><Relationship Id=\"rId1\" Type=\"" +
                                                  R + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    zip.addData("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + M + "\"><sheetData/></worksheet>");
    zip.finish();
}

// Ours: bind, plan, copy the sheet, add the names; then finish.
void mergePass(const std::vector<fs::path>& sources, const fs::path& folder) {
    std::vector<std::shared_ptr<SourceWorkbook>> opened;
    for (const fs::path& path : sources) opened.push_back(SourceWorkbook::open(path));
    const fs::path temp = OutputFiles::temporaryURL(folder);
    auto output = OutputWorkbook::init(temp, *opened.front()->styles(), false, std::nullopt);
    for (const auto& src : opened) {
        const auto binding = output->bind(src);
        const SheetRef sheet = src->sheets().front();
        const std::string name = output->uniqueSheetName(sheet.name);
        if (name != sheet.name) binding->formulaCtx.renames["data"] = name;
        auto isCopied = [](std::int64_t index) { return index == 0; };
        output->copyDefinedNames(*binding, isCopied);
        const SheetCopyJob job = output->copySheet(*binding, sheet, name, {});
        SheetTransformStats stats;
        output->zip().addEntry(job.part, [&](ZipSink& sink) {
            streamTransformedSheet(sink, job.cfg, src->package(), job.sheet, *output, stats);
        });
        output->finishSheet(job, stats);
        output->renameConflictingNames(*binding, {{0, static_cast<std::int64_t>(output->sheets().size()) - 1}});
    }
    output->finish();
    fs::remove(temp);
}

// Floor: the same sources opened and bound and their names read; the output finished without them.
void floorPass(const std::vector<fs::path>& sources, const fs::path& folder) {
    std::vector<std::shared_ptr<SourceWorkbook>> opened;
    for (const fs::path& path : sources) opened.push_back(SourceWorkbook::open(path));
    const fs::path temp = OutputFiles::temporaryURL(folder);
    auto output = OutputWorkbook::init(temp, *opened.front()->styles(), false, std::nullopt);
    std::size_t bytes = 0;
    for (const auto& src : opened) {
        output->bind(src);
        for (const DefinedName& d : src->definedNames()) bytes += d.name.size() + d.formula.size();
    }
    output->finish();
    fs::remove(temp);
    if (bytes == 0) std::fprintf(stderr, "no names read\n");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::int64_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::max(4LL, std::atoll(argv[i])));
    if (counts.empty()) counts = {10'000, 40'000, 250'000};
    // The growth line wants the largest N and a quarter of it.
    std::sort(counts.begin(), counts.end());
    const std::int64_t largest = counts.back();
    if (std::find(counts.begin(), counts.end(), largest / 4) == counts.end()) counts.push_back(largest / 4);
    std::sort(counts.begin(), counts.end());
    const fs::path folder = fs::temp_directory_path() / ("corvalen-bench-names-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Row {
        std::int64_t n;
        BenchSupport::Measure floor, ours;
    };
    std::vector<Row> rows;
    for (const std::int64_t n : counts) {
        const std::vector<fs::path> sources = {folder / "first.xlsx", folder / "second.xlsx"};
        writeSource(sources[0], n, false);
        writeSource(sources[1], n, true);
        const int rounds = BenchSupport::rounds();
        rows.push_back({n, measured([&] { floorPass(sources, folder); }, rounds),
                        measured([&] { mergePass(sources, folder); }, rounds)});
        for (const fs::path& p : sources) fs::remove(p);
    }
    const Row& quarter = rows[static_cast<std::size_t>(
        std::find(counts.begin(), counts.end(), largest / 4) - counts.begin())];
    BenchSupport::printGrowth("ours, the names of two workbooks merged", BenchSupport::grouped(largest / 4) + " names each",
                              BenchSupport::grouped(largest) + " names each", quarter.ours, rows.back().ours);
    std::printf("two workbooks of N defined names each merged into one (half of the second's renamed); %s, each a "
                "process of its own\n",
                BenchSupport::bestOfRuns().c_str());
    std::printf("%10s  %-34s %10s %10s %12s\n", "N", "", "CPU s", "wall s", "peak RSS");
    for (const Row& row : rows) {
        std::printf("%10lld  %-34s %10.3f %10.3f %9ld KiB\n", static_cast<long long>(row.n),
                    "peer: sources opened, names read", row.floor.cpu, row.floor.seconds, row.floor.peakKiB);
        std::printf("%10lld  %-34s %10.3f %10.3f %9ld KiB\n", static_cast<long long>(row.n),
                    "ours: planned, copied, renamed", row.ours.cpu, row.ours.seconds, row.ours.peakKiB);
        std::printf("%10s  ours / peer CPU: %.2f\n", "", row.ours.cpu / row.floor.cpu);
    }
    fs::remove(folder);
    return 0;
}
