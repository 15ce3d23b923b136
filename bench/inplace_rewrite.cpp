// The in-place rewriter on a generated workbook of one worksheet (10 columns: shared strings,
// numbers, styled numbers, formulas) beside 5 MB of an untouched stored part: an identity
// rewrite (the sheet streamed with nothing changed) and a rewrite whose hook replaces one word in
// the texts that hold it. The peer is bare ISA-L on the same sheet bytes: inflate the stored
// entry and deflate the result again at the writer's level, with nothing parsed. Each run is a
// child process of its own, best of CORVALEN_BENCH_ROUNDS (2); its peak resident size is reported
// at a quarter of ROWS and at ROWS, and the first lines give the growth.
//
// bench-inplace_rewrite [ROWS]   (default 1,000,000)

#include "support/Measure.h"
#include "package/ZipArchive.h"
#include "package/ZipFileWriter.h"
#include "platform/RawDeflate.h"
#include "platform/RawInflate.h"
#include "tools/inplace/InPlaceRewriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Corvalen;
namespace fs = std::filesystem;

// Columns per generated row, A to J; main multiplies the row count by this to report cells.
constexpr std::int64_t columns = 10;
// Number of shared-string items written. Columns A and F hold indexes taken modulo this count, so
// every index a cell holds stays below it.
constexpr int words = 1000;

// Text of shared item i. Every tenth item ends in " alpha", the word the replacement hook looks
// for, and the rest end in " beta". For example, i = 20 gives "item 20 alpha" and i = 21 gives
// "item 21 beta".
std::string textOf(int i) { return "item " + std::to_string(i) + (i % 10 == 0 ? " alpha" : " beta"); }

// Builds a whole package: content types, relationships, a workbook of one sheet, a two-style
// stylesheet, the shared-string table, the streamed sheet and a 5 MiB binary part, then finishes
// the archive.
void writeBook(const fs::path& path, std::int64_t rows) {
    // Removing first lets main rebuild the same path once for each size.
    fs::remove(path);
    ZipFileWriter zip(path);
    zip.addData("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Default "
                "Extension=\"png\" ContentType=\"image/png\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\""
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override PartName=\""
                "/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd."
                "openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/><Override PartName=\"/xl/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    zip.addData("_rels/.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.addData("xl/workbook.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
                "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.addData("xl/_rels/workbook.xml.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship "
                "Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>");
    // Style 1 applies the built-in date format 14; column C uses it.
    zip.addData("xl/styles.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/"
                "spreadsheetml/2006/main\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" "
                "applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                      "spreadsheetml/2006/main\">";
    for (int i = 0; i < words; ++i) sst += "<si><t>" + textOf(i) + "</t></si>";
    zip.addData("xl/sharedStrings.xml", sst + "</sst>");
    // The sheet is written from inside the callback, so only about 1 MiB of XML is held at a time,
    // however many rows there are.
    zip.addEntry("xl/worksheets/sheet1.xml", [rows](ZipSink& sink) {
        std::string chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\""
                            "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension ref=\"A1:J" +
                            std::to_string(rows) + "\"/><sheetData>";
        char buf[640];
        // Rows are numbered from 1, matching the dimension ref A1:J<rows> written above.
        for (std::int64_t r = 1; r <= rows; ++r) {
            const long long n = r;
            const int k = std::snprintf(
                buf, sizeof buf,
                "<row r=\"%lld\"><c r=\"A%lld\" t=\"s\"><v>%lld</v></c><c r=\"B%lld\"><v>%lld</v></c>"
                "<c r=\"C%lld\" s=\"1\"><v>%lld</v></c><c r=\"D%lld\"><v>%lld.375</v></c>"
                "<c r=\"E%lld\"><f>B%lld*2+D%lld</f><v>%lld</v></c><c r=\"F%lld\" t=\"s\"><v>%lld</v></c>"
                "<c r=\"G%lld\"><v>-%lld.5</v></c><c r=\"H%lld\"><v>%lld</v></c>"
                "<c r=\"I%lld\" t=\"b\"><v>%lld</v></c><c r=\"J%lld\"><v>%lld</v></c></row>",
                n, n, n % words, n, n, n, 40000 + n % 3000, n, n, n, n, n, 3 * n, n, (n * 7) % words, n, n, n, 3 * n,
                n, n % 2, n, 2 * n);
            chunk.append(buf, static_cast<std::size_t>(k));
            // Flushes once the chunk reaches 1 MiB, so a chunk exceeds that by at most one row.
            if (chunk.size() >= (1u << 20)) {
                sink.writeString(chunk);
                chunk.clear();
            }
        }
        // The closing tags go out with the last partial chunk, so the document is closed even when
        // no flush happened.
        sink.writeString(chunk + "</sheetData></worksheet>");
    });
    // An untouched part: incompressible bytes that the rewrite copies as stored.
    std::string picture(5u << 20, '\0');
    // Fixed seed, so every run writes the same bytes.
    std::uint64_t x = 88172645463325252ull;
    for (char& c : picture) {
        // A xorshift step; each byte takes the low byte of the state, which leaves the part
        // effectively incompressible.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    zip.addData("xl/media/image1.png", picture);
    zip.finish();
}

// Inflates the stored sheet entry and deflates what comes out, discarding the result.
void bareInflateDeflate(const fs::path& book) {
    // Locates the sheet entry, then reads its compressed bytes straight from the file at the
    // entry's data offset, bypassing the package's own decompression.
    const ZipArchive archive(book);
    const ZipArchive::Entry* entry = archive.entry("xl/worksheets/sheet1.xml");
    std::vector<std::uint8_t> stored(entry->compressedSize);
    std::FILE* f = std::fopen(book.c_str(), "rb");
    const std::uint64_t start = entry->dataOffset;
    std::fseek(f, static_cast<long>(start), SEEK_SET);
    if (std::fread(stored.data(), 1, stored.size(), f) != stored.size()) std::exit(1);
    std::fclose(f);
    RawInflate inflate;
    RawDeflate deflate;
    // Both buffers are 1 MiB; the deflated output overwrites packed on every step, because only
    // the work is timed.
    std::vector<std::uint8_t> plain(1u << 20), packed(1u << 20);
    const std::uint8_t* in = stored.data();
    std::size_t inCount = stored.size();
    for (;;) {
        std::uint8_t* out = plain.data();
        std::size_t outCount = plain.size();
        // On return outCount is the space left in plain, so produced is the number of bytes
        // inflated on this pass.
        const RawInflate::Status s = inflate.process(in, inCount, out, outCount, true);
        const std::size_t produced = plain.size() - outCount;
        // Once inflate reports end, last stays true. The inner loop then keeps calling deflate
        // with the finish flag until it reports end, and the function returns.
        const bool last = s == RawInflate::Status::end;
        std::size_t done = 0;
        while (done < produced || last) {
            const RawDeflate::Step step =
                deflate.process(plain.data() + done, produced - done, packed.data(), packed.size(), last);
            done += step.consumed;
            if (step.status == RawDeflate::Status::end) return;
            if (step.status == RawDeflate::Status::error) std::exit(1);
            // When not finishing, leaves the inner loop once this pass's output has all been
            // consumed, so the next block can be inflated.
            if (done >= produced && !last) break;
        }
        // An inflate error is acted on only after whatever that pass produced has been handed to
        // the deflater.
        if (s == RawInflate::Status::error) std::exit(1);
    }
}

// Rewrites book into out. Without replaceWord the Data sheet gets a default plan with no hook;
// that is the identity case main times.
void rewrite(const fs::path& book, const fs::path& out, bool replaceWord) {
    fs::remove(out);
    const std::shared_ptr<SourceWorkbook> source = SourceWorkbook::open(book);
    InPlaceRewriter rewriter(source, out);
    const SharedStringList& strings = source->sharedStrings();
    SheetPlan plan;
    // Declared outside the hook so one buffer is reused for every replaced text.
    std::string replaced;
    if (replaceWord) {
        plan.rewrite = true;
        // Only shared-string cells are looked at. Their value is the item index in decimal digits,
        // parsed by hand: "35" gives 3 * 10 + 5 = 35. Indexes past the table end are passed over.
        plan.hook = [&strings, &replaced](Cell& cell) {
            if (cell.tcode != Cell::typeShared) return true;
            const std::string_view v = cell.v.view();
            std::size_t index = 0;
            for (const char c : v) index = index * 10 + static_cast<std::size_t>(c - '0');
            if (index >= strings.size()) return true;
            const std::string_view text = strings[index].plain;
            // Only the first "alpha" is replaced, and items without it keep their cell unchanged.
            // For example, "item 20 alpha" becomes "item 20 omega".
            const std::size_t at = text.find("alpha");
            if (at == std::string_view::npos) return true;
            // at + 5 skips the five letters of "alpha".
            replaced.assign(text.substr(0, at)).append("omega").append(text.substr(at + 5));
            cell.setNewString(replaced);
            return true;
        };
    }
    rewriter.run({{"Data", std::move(plan)}});
}

// Rates are reported in millions of cells.
void report(const char* what, std::int64_t cells, const BenchSupport::Measure& m) {
    BenchSupport::printMeasure(what, m, static_cast<double>(cells) / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    // At least 4 rows, so the quarter size is never zero.
    const std::int64_t largest = argc > 1 ? std::max(4LL, std::atoll(argv[1])) : 1'000'000;
    const fs::path dir = fs::temp_directory_path() / ("corvalen-bench-inplace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int rounds = BenchSupport::rounds();
    // Figures for one size: its row count, the package size and the three timings.
    struct Size {
        std::int64_t rows;
        double megabytes;
        BenchSupport::Measure bare, identity, hook;
    };
    std::vector<Size> sizes;
    // Two sizes, a quarter of the rows and all of them. The same in.xlsx is rebuilt for each, and
    // the three runs read it before the next build.
    for (const std::int64_t rows : {largest / 4, largest}) {
        const fs::path book = dir / "in.xlsx";
        writeBook(book, rows);
        // Divided by 2^20, so the figure printed as MB is in MiB.
        Size size{rows, static_cast<double>(fs::file_size(book)) / (1 << 20), {}, {}, {}};
        size.bare = BenchSupport::measured([&] { bareInflateDeflate(book); }, rounds);
        size.identity = BenchSupport::measured([&] { rewrite(book, dir / "out.xlsx", false); }, rounds);
        size.hook = BenchSupport::measured([&] { rewrite(book, dir / "out.xlsx", true); }, rounds);
        sizes.push_back(size);
    }
    // Growth compares the first size with the second, in the order the loop pushed them.
    BenchSupport::printGrowth("ours, identity rewrite", BenchSupport::grouped(sizes[0].rows) + " rows",
                              BenchSupport::grouped(sizes[1].rows) + " rows", sizes[0].identity, sizes[1].identity);
    BenchSupport::printGrowth("ours, one-word replacement hook", BenchSupport::grouped(sizes[0].rows) + " rows",
                              BenchSupport::grouped(sizes[1].rows) + " rows", sizes[0].hook, sizes[1].hook);
    for (const Size& size : sizes) {
        const std::int64_t cells = size.rows * columns;
        std::printf("%s rows, %s cells, %.1f MB package; %s, each a process of its own\n",
                    BenchSupport::grouped(size.rows).c_str(), BenchSupport::grouped(cells).c_str(), size.megabytes,
                    BenchSupport::bestOfRuns().c_str());
        report("bare ISA-L inflate+deflate (peer)", cells, size.bare);
        report("identity rewrite", cells, size.identity);
        report("one-word replacement hook", cells, size.hook);
    }
    fs::remove_all(dir);
    return 0;
}
