// Streamed ZIP writing: ZipFileWriter (deflate, CRC-32, descriptor, buffered file writes) beside
// bare ISA-L isal_deflate of the same bytes in the same run, at levels 1 and 3. The first line is
// ours over a quarter of the input and over all of it, best of 3.
//
//   bench-zip_write [MEGABYTES]   (default 200)
#include "support/Measure.h"
#include "package/ZipFileWriter.h"
#include "platform/RawDeflate.h"

#include <isa-l.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Worksheet XML much like a real export: numbers, shared-string indexes, dates and styles.
std::string sheetXML(std::size_t bytes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet><sheetData>";
    xml.reserve(bytes + 4096);
    // A fixed xorshift seed gives the same input every run. next updates x in place, and the comma
    // expression returns the last shift's result.
    std::uint64_t x = 88172645463325252ull;
    const auto next = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
    static const char* columns[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (std::size_t row = 1; xml.size() < bytes; ++row) {
        const std::string r = std::to_string(row);
        xml += "<row r=\"" + r + "\" spans=\"1:8\">";
        for (int c = 0; c < 8; ++c) {
            const std::uint64_t v = next();
            xml += "<c r=\"";
            xml += columns[c];
            xml += r;
            // c % 4 picks the pattern, so columns A and E, B and F, C and G, D and H share one
            // each. Case 2 gives 40000 to 48999.
            switch (c % 4) {
            case 0: xml += "\" t=\"s\"><v>" + std::to_string(v % 5000) + "</v></c>"; break;
            case 1: xml += "\" s=\"3\"><v>" + std::to_string(v % 1000000) + "." + std::to_string(v % 100) + "</v></c>"; break;
            case 2: xml += "\" s=\"7\"><v>" + std::to_string(40000 + v % 9000) + "</v></c>"; break;
            default: xml += "\"><v>" + std::to_string(v % 100) + "</v></c>"; break;
            }
        }
        xml += "</row>";
    }
    // The closing tags follow the size check, so the text slightly exceeds bytes and stays
    // well-formed.
    xml += "</sheetData></worksheet>";
    return xml;
}

struct Result {
    double seconds = 0;
    std::uint64_t compressed = 0;
};

// Level 3 gets ISA-L's level-3 buffer size; any other level gets the level-1 size.
std::uint32_t levelBufferSize(int level) { return level == 3 ? ISAL_DEF_LVL3_DEFAULT : ISAL_DEF_LVL1_DEFAULT; }

// The peer: isal_deflate streaming the whole input into a 256 KiB output area, bytes counted.
Result bareDeflate(const std::string& input, int level) {
    auto stream = std::make_unique<isal_zstream>();
    std::vector<std::uint8_t> levelBuffer(levelBufferSize(level)), out(262'144);
    // Buffers are allocated before the clock starts, so only init and compression are timed.
    const auto start = Clock::now();
    isal_deflate_init(stream.get());
    stream->gzip_flag = IGZIP_DEFLATE;
    stream->level = static_cast<std::uint32_t>(level);
    stream->level_buf = levelBuffer.data();
    stream->level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    stream->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
    stream->avail_in = static_cast<std::uint32_t>(input.size());
    stream->end_of_stream = 1;
    Result result;
    do {
        stream->next_out = out.data();
        stream->avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_deflate(stream.get()) != COMP_OK) std::abort();
        // The bytes this pass produced are the area's size minus what is left unused. The area is
        // overwritten each pass and only counted.
        result.compressed += out.size() - stream->avail_out;
    } while (stream->internal_state.state != ZSTATE_END);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// Ours: one streamed entry written in 1 MiB runs, as the XML writer hands them over, into a file.
Result ours(const std::string& input, int level, const fs::path& path) {
    // Removes any leftover file first. The timing covers construction, writing and finish, but not
    // the size query.
    fs::remove(path);
    const auto start = Clock::now();
    Corvalen::ZipFileWriter writer(path, false, std::nullopt, level);
    writer.addEntry("xl/worksheets/sheet1.xml", [&](Corvalen::ZipSink& sink) {
        // 1 MiB pieces, with a shorter last piece holding the remainder.
        for (std::size_t at = 0; at < input.size(); at += 1 << 20)
            sink.write(input.data() + at, std::min<std::size_t>(1 << 20, input.size() - at));
    });
    writer.finish();
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The whole file's size, so it includes whatever the writer adds around the deflate stream.
    result.compressed = fs::file_size(path);
    fs::remove(path);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // The argument is MiB: 200 becomes 209,715,200 bytes.
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string input = sheetXML(megabytes << 20);
    // /dev/shm is memory-backed on Linux, so the file writes skip the disk when it exists.
    const fs::path folder = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path path = folder / ("corvalen-bench-zip-write-" + std::to_string(::getpid()) + ".zip");
    const double mb = static_cast<double>(input.size()) / 1e6;
    {
        // The label uses megabytes / 4 in integer division, so 200 reads "50 MiB".
        const std::string quarter = sheetXML((megabytes << 20) / 4);
        BenchSupport::printGrowth("ours, ZipFileWriter at the writer's level", std::to_string(megabytes / 4) + " MiB",
                                  std::to_string(megabytes) + " MiB",
                                  BenchSupport::timedHere([&] { ours(quarter, Corvalen::RawDeflate::defaultLevel, path); }, 3),
                                  BenchSupport::timedHere([&] { ours(input, Corvalen::RawDeflate::defaultLevel, path); }, 3));
    }
    std::printf("input: %.1f MB of worksheet XML; output file in %s\n", mb, folder.c_str());
    std::printf("%-5s %-28s %10s %14s %8s\n", "level", "writer", "MB/s", "compressed", "ratio");
    constexpr int rounds = 5; // best of five, alternating, so both meet the same machine state
    for (const int level : {1, 3}) {
        // The 1e9-second start is replaced by the first real round.
        Result bestBare{1e9, 0}, bestOurs{1e9, 0};
        // Bare and ours alternate within each round rather than running in two blocks.
        for (int round = 0; round < rounds; ++round) {
            const Result b = bareDeflate(input, level);
            const Result o = ours(input, level, path);
            if (b.seconds < bestBare.seconds) bestBare = b;
            if (o.seconds < bestOurs.seconds) bestOurs = o;
        }
        // Ratio is input bytes over compressed bytes: 209,715,200 over 20,971,520 prints 10.00.
        for (const auto& [name, r] : {std::pair{"bare isal_deflate", bestBare}, std::pair{"ZipFileWriter", bestOurs}})
            std::printf("%-5d %-28s %10.1f %14llu %8.2f\n", level, name, mb / r.seconds,
                        static_cast<unsigned long long>(r.compressed), static_cast<double>(input.size()) / r.compressed);
        // Bare time over our time, in percent, so above 100 means ours ran faster. %%%s prints a
        // percent sign, then the suffix.
        std::printf("      ours / bare: %.1f%%%s\n", 100.0 * bestBare.seconds / bestOurs.seconds,
                    level == Corvalen::RawDeflate::defaultLevel ? "   (the writer's level)" : "");
    }
    return 0;
}
