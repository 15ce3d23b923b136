// Writing generated rows end to end: OutputWorkbook::addGeneratedSheet (row and cell XML, shared
// strings, ISA-L deflate through the ZIP writer), finish and commit, beside the floor cost in the
// same run: the same rows serialised by a plain loop into XML text with inline strings and
// deflated by bare isal_deflate at the same level, the output only counted; and beside the peer,
// libxlsxwriter (linked) writing the same cells into a workbook file in its constant-memory mode.
//
// All three are timed in this process, warm, best of CORVALEN_BENCH_ROUNDS (2), wall and CPU; the
// first line is ours at a quarter of the rows and at all of them.
//
// bench-generated_sheet [ROWS]   (default 1,000,000 rows of 10 cells)

#include "support/Measure.h"
#include "output/OutputFiles.h"
#include "output/OutputWorkbook.h"
#include "platform/RawDeflate.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <isa-l.h>
#include <xlsxwriter.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace Corvalen;

namespace {

constexpr int columns = 10;
const char* const words[] = {"north", "south", "east", "west", "alpha", "beta", "gamma", "delta", "red", "blue",
                             "green", "amber", "open", "closed", "pending", "done", "low", "high", "mid", "n/a"};

// One row of the benchmark: a unique text, a text of 20, eight numbers (integers and decimals).
struct RowMaker {
    char text[32];
    std::vector<GenCell> cells = std::vector<GenCell>(columns);

    const std::vector<GenCell>& make(std::int64_t r) {
        const int n = std::snprintf(text, sizeof text, "item %lld", static_cast<long long>(r));
        cells[0] = GenCell::ofText(std::string_view(text, static_cast<std::size_t>(n)));
        cells[1] = GenCell::ofText(words[r % 20]);
        for (int c = 2; c < columns; ++c)
            cells[c] = GenCell::ofNumber(c % 2 == 0 ? static_cast<double>(r * c) : static_cast<double>(r) / 8.0 + c);
        return cells;
    }
};

double ours(std::int64_t rows, const fs::path& folder, std::uint64_t& size) {
    const auto start = Clock::now();
    const auto base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    const fs::path temp = OutputFiles::temporaryURL(folder);
    auto workbook = OutputWorkbook::init(temp, *base, false, std::nullopt);
    RowMaker maker;
    auto producer = [&](OutputWorkbook::RowCallback emit) {
        for (std::int64_t r = 0; r < rows; ++r) emit(maker.make(r));
    };
    const std::vector<double> widths(columns, 12);
    workbook->addGeneratedSheet("Data", widths, 1, columns, producer);
    workbook->finish();
    const fs::path final = OutputFiles::commit(temp, folder, "Generated", "xlsx", {});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    size = fs::file_size(final);
    fs::remove(final);
    return seconds;
}

// The floor: a plain loop into a 1 MiB text buffer, deflated as it fills.
double floorCost(std::int64_t rows, std::uint64_t& compressed) {
    const auto start = Clock::now();
    auto stream = std::make_unique<isal_zstream>();
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT), out(262'144);
    isal_deflate_init(stream.get());
    stream->gzip_flag = IGZIP_DEFLATE;
    stream->level = RawDeflate::defaultLevel;
    stream->level_buf = levelBuffer.data();
    stream->level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    compressed = 0;
    std::string buf;
    buf.reserve((1 << 20) + 4096);
    auto drain = [&](bool last) {
        stream->next_in = reinterpret_cast<std::uint8_t*>(buf.data());
        stream->avail_in = static_cast<std::uint32_t>(buf.size());
        stream->end_of_stream = last ? 1 : 0;
        do {
            stream->next_out = out.data();
            stream->avail_out = static_cast<std::uint32_t>(out.size());
            if (isal_deflate(stream.get()) != COMP_OK) std::abort();
            compressed += out.size() - stream->avail_out;
        } while (stream->avail_in > 0 || (last && stream->internal_state.state != ZSTATE_END));
        buf.clear();
    };
    RowMaker maker;
    char number[32];
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::vector<GenCell>& cells = maker.make(r);
        buf += "<row r=\"";
        buf.append(number, std::to_chars(number, number + 32, r + 1).ptr);
        buf += "\">";
        for (int c = 0; c < columns; ++c) {
            const GenCell& cell = cells[c];
            buf += "<c r=\"";
            buf.push_back(static_cast<char>('A' + c));
            buf.append(number, std::to_chars(number, number + 32, r + 1).ptr);
            if (cell.kind == GenCell::Kind::text) {
                buf += "\" t=\"inlineStr\"><is><t>";
                buf += cell.text;
                buf += "</t></is></c>";
            } else {
                buf += "\"><v>";
                buf.append(number, std::to_chars(number, number + 32, cell.number).ptr);
                buf += "</v></c>";
            }
        }
        buf += "</row>";
        if (buf.size() >= (1 << 20)) drain(false);
    }
    drain(true);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peer: libxlsxwriter writes the same rows, row by row, and zips the workbook itself.
double libxlsxwriterCost(std::int64_t rows, const fs::path& folder, std::uint64_t& size) {
    const auto start = Clock::now();
    const fs::path path = folder / "libxlsxwriter.xlsx";
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (workbook == nullptr) std::abort();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    worksheet_set_column(sheet, 0, columns - 1, 12, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    if (rows > 0) worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows - 1), columns - 1);
    RowMaker maker;
    std::string text; // NUL-terminated, as the library takes texts
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::vector<GenCell>& cells = maker.make(r);
        const auto row = static_cast<lxw_row_t>(r);
        for (int c = 0; c < columns; ++c) {
            const GenCell& cell = cells[c];
            if (cell.kind == GenCell::Kind::text) {
                text.assign(cell.text);
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
            } else {
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), cell.number, nullptr);
            }
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR) std::abort();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    size = fs::file_size(path);
    fs::remove(path);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t rows = argc > 1 ? std::max(4LL, std::atoll(argv[1])) : 1'000'000;
    const fs::path folder = fs::temp_directory_path() / ("corvalen-bench-generated-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const double cells = static_cast<double>(rows) * columns;
    const int rounds = BenchSupport::rounds();
    std::uint64_t size = 0, floorBytes = 0, peerBytes = 0;
    const BenchSupport::Measure quarter = BenchSupport::timedHere([&] { ours(rows / 4, folder, size); }, rounds);
    const BenchSupport::Measure whole = BenchSupport::timedHere([&] { ours(rows, folder, size); }, rounds);
    BenchSupport::printGrowth("ours, addGeneratedSheet to a committed file", BenchSupport::grouped(rows / 4) + " rows",
                              BenchSupport::grouped(rows) + " rows", quarter, whole);
    const BenchSupport::Measure floor = BenchSupport::timedHere([&] { floorCost(rows, floorBytes); }, rounds);
    const BenchSupport::Measure peer = BenchSupport::timedHere([&] { libxlsxwriterCost(rows, folder, peerBytes); }, rounds);
    std::printf("generated sheet: %s rows x %d cells, one core, ISA-L level %d; each in this process, best of %d\n",
                BenchSupport::grouped(rows).c_str(), columns, RawDeflate::defaultLevel, rounds);
    BenchSupport::printMeasure("ours   (" + std::to_string(size / 1'000'000) + " MB file)", whole, cells / 1e6);
    BenchSupport::printMeasure("floor  plain loop + bare isal_deflate (" + std::to_string(floorBytes / 1'000'000) +
                                   " MB deflated)",
                               floor, cells / 1e6);
    BenchSupport::printMeasure(std::string("peer   libxlsxwriter ") + LXW_VERSION + ", constant memory (" +
                                   std::to_string(peerBytes / 1'000'000) + " MB file)",
                               peer, cells / 1e6);
    fs::remove_all(folder);
    return 0;
}
