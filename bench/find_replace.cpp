// Find and Replace of a word in every text cell of a generated workbook of 10 columns (shared
// strings, numbers, styled numbers, formulas): cells per second end to end on one core (open, both
// passes, rewrite, commit), beside openpyxl (load, replace in every cell, save) and beside bare
// ISA-L inflate plus deflate of the same sheet bytes. Peak memory of the run at 100,000 and at
// 1,000,000 rows. CORVALEN_BENCH_ROWS sets the rows of the timed workbook (100,000 by default).

#include "support/Measure.h"
#include "support/PeerCommand.h"
#include "package/ZipFileWriter.h"
#include "platform/RawDeflate.h"
#include "platform/RawInflate.h"
#include "tools/find/FindOptions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Corvalen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t columns = 10;
constexpr int uniqueStrings = 1000;

std::string sheetXML(std::int64_t rows) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<dimension ref=\"A1:J" + std::to_string(rows) + "\"/><sheetData>";
    xml.reserve(static_cast<std::size_t>(rows) * 420);
    char buf[640];
    for (std::int64_t r = 1; r <= rows; ++r) {
        const long long n = r;
        const int k = std::snprintf(
            buf, sizeof buf,
            "<row r=\"%lld\" spans=\"1:10\"><c r=\"A%lld\" t=\"s\"><v>%lld</v></c><c r=\"B%lld\"><v>%lld</v></c>"
            "<c r=\"C%lld\" s=\"1\"><v>%lld.25</v></c><c r=\"D%lld\" t=\"s\"><v>%lld</v></c>"
            "<c r=\"E%lld\"><f>B%lld*2+C%lld</f><v>%lld</v></c><c r=\"F%lld\" t=\"s\"><v>%lld</v></c>"
            "<c r=\"G%lld\" s=\"2\"><v>%lld</v></c><c r=\"H%lld\" t=\"s\"><v>%lld</v></c>"
            "<c r=\"I%lld\"><v>-%lld.5</v></c><c r=\"J%lld\"><f>SUM(B%lld:C%lld)</f><v>%lld</v></c></row>",
            n, n, n % uniqueStrings, n, n, n, n, n, (n + 7) % uniqueStrings, n, n, n, 3 * n, n,
            (n + 13) % uniqueStrings, n, 40000 + n % 3000, n, (n + 29) % uniqueStrings, n, n, n, n, n, 2 * n);
        xml.append(buf, static_cast<std::size_t>(k));
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

void writeBook(const fs::path& path, const std::string& sheet) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" + main + "\">";
    for (int i = 0; i < uniqueStrings; ++i) sst += "<si><t>Acme item " + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    fs::remove(path);
    ZipFileWriter zip(path);
    zip.addData("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"http://schemas."
                "openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/"
                "xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
                "officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                "spreadsheetml.styles+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    zip.addData("_rels/.rels", "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                   "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.addData("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                       "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.addData("xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                    "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
                    "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    zip.addData("xl/styles.xml",
                "<styleSheet xmlns=\"" + main +
                    "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts><fonts count=\"1\">"
                    "<font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill "
                    "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
                    "count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"3\">"
                    "<xf/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                    "</cellXfs></styleSheet>");
    zip.addData("xl/sharedStrings.xml", sst);
    zip.addData("xl/worksheets/sheet1.xml", sheet);
    zip.finish();
}

// Inflates `compressed` and deflates what comes out, both streamed through 256 KiB buffers.
void inflateDeflate(const std::string& compressed) {
    RawInflate inflate;
    RawDeflate deflate;
    std::vector<std::uint8_t> plain(256 * 1024), packed(256 * 1024);
    const auto* in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t inCount = compressed.size();
    for (;;) {
        std::uint8_t* out = plain.data();
        std::size_t outCount = plain.size();
        const auto status = inflate.process(in, inCount, out, outCount, true);
        const std::size_t produced = plain.size() - outCount;
        const bool last = status == RawInflate::Status::end;
        std::size_t done = 0;
        for (;;) {
            const auto step = deflate.process(plain.data() + done, produced - done, packed.data(), packed.size(), last);
            done += step.consumed;
            if (step.status == RawDeflate::Status::error) std::exit(2);
            if (done >= produced && (!last || step.status == RawDeflate::Status::end)) break;
        }
        if (last) return;
        if (status == RawInflate::Status::error) std::exit(2);
    }
}

std::string deflated(const std::string& plain) {
    RawDeflate deflate;
    std::string out(plain.size() / 2 + 65536, '\0');
    std::size_t done = 0, written = 0;
    for (;;) {
        if (written + 65536 > out.size()) out.resize(out.size() * 2);
        const auto step = deflate.process(reinterpret_cast<const std::uint8_t*>(plain.data()) + done, plain.size() - done,
                                          reinterpret_cast<std::uint8_t*>(out.data()) + written, out.size() - written, true);
        done += step.consumed;
        written += step.produced;
        if (step.status == RawDeflate::Status::end) break;
    }
    out.resize(written);
    return out;
}

BenchSupport::Measure runFind(const fs::path& book, const fs::path& folder) {
    return BenchSupport::measured([&] {
        fs::remove_all(folder);
        FindOptions options;
        options.find = "Acme";
        options.replace = "Apex";
        const auto report = findReplace({book}, folder, options, RunControl{});
        if (report.outputs.size() != 1) throw std::runtime_error("no output");
    });
}

} // namespace

int main() {
    std::int64_t rows = 100'000;
    if (const char* env = std::getenv("CORVALEN_BENCH_ROWS")) rows = std::atoll(env);
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-find-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string sheet = sheetXML(rows);
    const fs::path book = dir / "book.xlsx";
    writeBook(book, sheet);
    const double cells = static_cast<double>(rows * columns);
    std::printf("find_replace: %lld rows x %lld columns, sheet %.1f MB, book %.1f MB\n", static_cast<long long>(rows),
                static_cast<long long>(columns), static_cast<double>(sheet.size()) / 1e6,
                static_cast<double>(fs::file_size(book)) / 1e6);

    const auto ours = runFind(book, dir / "out");
    std::printf("  ours (findReplace, end to end): %.3f s, %.2f M cells/s, peak %ld MiB\n", ours.seconds,
                cells / ours.seconds / 1e6, ours.peakKiB / 1024);

    const std::string compressed = deflated(sheet);
    const auto bare = BenchSupport::measured([&] { inflateDeflate(compressed); }, 3);
    std::printf("  bare ISA-L inflate + deflate of the sheet: %.3f s (ours is %.2fx)\n", bare.seconds,
                ours.seconds / bare.seconds);

    if (!std::getenv("CORVALEN_BENCH_NO_PEER")) {
        const auto peer = BenchSupport::measuredCommand(
            {"/usr/bin/python3", std::string(CORVALEN_BENCH_PEERS_DIR) + "/openpyxl_find_replace.py", book.string(),
             (dir / "peer.xlsx").string(), "Acme", "Apex"},
            dir / "peer.log");
        if (peer.ok) {
            std::printf("  openpyxl (load, replace, save): %.3f s, %.3f M cells/s, peak %ld MiB (ours is %.1fx faster)\n",
                        peer.seconds, cells / peer.seconds / 1e6, peer.peakKiB / 1024, peer.seconds / ours.seconds);
        } else {
            std::printf("  openpyxl failed; see %s\n", (dir / "peer.log").c_str());
        }
    }

    // Memory flat in rows: the same run at ten times the rows.
    if (!std::getenv("CORVALEN_BENCH_NO_BIG")) {
        const std::int64_t bigRows = rows * 10;
        {
            const std::string big = sheetXML(bigRows);
            writeBook(dir / "big.xlsx", big);
        }
        const auto large = runFind(dir / "big.xlsx", dir / "out-big");
        std::printf("  ours at %lld rows: %.3f s, %.2f M cells/s, peak %ld MiB\n", static_cast<long long>(bigRows),
                    large.seconds, static_cast<double>(bigRows * columns) / large.seconds / 1e6, large.peakKiB / 1024);
    }
    fs::remove_all(dir);
    return ours.ok ? 0 : 1;
}
