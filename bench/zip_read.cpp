// Reading every entry of a large generated package through ZipArchive, beside bare ISA-L inflate
// of the same compressed bytes in memory (no file reads, no CRC) in the same run. The first line is
// ours over a package of 2 entries and one of 8, best of 3.
#include "support/Measure.h"
#include "package/CRC32.h"
#include "package/ZipArchive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <isa-l.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 8 entries of 25 MiB each (26,214,400 bytes), and every bestSeconds call takes the minimum over 5
// rounds.
constexpr int entryCount = 8;
constexpr std::size_t entryBytes = 25u << 20; // 200 MiB of sheet XML in all
constexpr int rounds = 5;

std::string sheetXML(std::size_t bytes, unsigned seed) {
    std::string xml = "<worksheet><sheetData>";
    xml.reserve(bytes + 256);
    // The seed gives each entry its own sequence. Unsigned arithmetic wraps modulo 2^32, and the
    // state advances once per cell.
    unsigned x = seed * 2654435761u + 1;
    for (unsigned row = 1; xml.size() < bytes; ++row) {
        xml += "<row r=\"" + std::to_string(row) + "\">";
        for (char col = 'A'; col <= 'H'; ++col) {
            x = x * 1103515245u + 12345u;
            xml += std::string("<c r=\"") + col + std::to_string(row) + "\"";
            // Column B gets an index below 5000, and the other columns get a decimal number from
            // the same state.
            if (col == 'B') xml += " t=\"s\"><v>" + std::to_string(x % 5000) + "</v></c>";
            else xml += " s=\"3\"><v>" + std::to_string((x >> 8) % 1000000) + "." + std::to_string(x % 97) + "</v></c>";
        }
        xml += "</row>";
    }
    // Cuts the text to exactly bytes, which usually lands inside the last row. Nothing here parses
    // the XML.
    xml.resize(bytes);
    return xml;
}

// Compresses the whole input in one go, as raw deflate with no header. The output area is input +
// 64 KiB, so one pass normally fits. isal_deflate is called until the stream reaches ZSTATE_END,
// and total_out gives the final length.
std::string deflateLevel1(const std::string& in) {
    std::string out(in.size() + 65536, '\0');
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream s;
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = levelBuffer.data();
    s.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    s.gzip_flag = IGZIP_DEFLATE;
    s.end_of_stream = 1;
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<std::uint32_t>(in.size());
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = static_cast<std::uint32_t>(out.size());
    while (s.internal_state.state != ZSTATE_END) {
        if (isal_deflate(&s) != COMP_OK) { std::fprintf(stderr, "deflate failed\n"); std::exit(1); }
    }
    out.resize(s.total_out);
    return out;
}

// Appends v in little-endian order, low byte first: put(o, 0x0201, 2) appends 0x01 then 0x02.
void put(std::string& o, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Member {
    std::string name;
    std::string compressed;
    std::uint64_t size;
    std::uint32_t crc;
};

// For each member, writes a 30-byte local header, the name and the data, and collects the 46-byte
// central record plus name in memory. The central directory and end record follow all the data.
// Sizes and offsets are 4-byte fields, so each must stay below 4 GiB.
void writePackage(const std::filesystem::path& path, const std::vector<Member>& members) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string central;
    std::uint64_t offset = 0;
    for (const Member& m : members) {
        std::string h;
        // Signature, version 20, flags 0, method 8 (deflate), a zero 4-byte time and date, then
        // CRC, compressed size, uncompressed size, name length and extra length 0.
        put(h, 0x04034b50, 4); put(h, 20, 2); put(h, 0, 2); put(h, 8, 2); put(h, 0, 4);
        put(h, m.crc, 4); put(h, m.compressed.size(), 4); put(h, m.size, 4);
        put(h, m.name.size(), 2); put(h, 0, 2);
        h += m.name;
        out << h << m.compressed;
        put(central, 0x02014b50, 4); put(central, 20, 2); put(central, 20, 2); put(central, 0, 2);
        put(central, 8, 2); put(central, 0, 4); put(central, m.crc, 4); put(central, m.compressed.size(), 4);
        put(central, m.size, 4); put(central, m.name.size(), 2); put(central, 0, 2); put(central, 0, 2);
        put(central, 0, 2); put(central, 0, 2); put(central, 0, 4); put(central, offset, 4);
        central += m.name;
        // The next member starts after this one's header and data. With a 24-byte name, the first
        // member's header is 54 bytes, so the second starts at 54 + compressed size.
        offset += h.size() + m.compressed.size();
    }
    std::string end;
    // End record: a zero 4-byte field covers both disk numbers, then the entry count twice, the
    // central directory size, and its offset, which is where the last member ended.
    put(end, 0x06054b50, 4); put(end, 0, 4); put(end, members.size(), 2); put(end, members.size(), 2);
    put(end, central.size(), 4); put(end, offset, 4); put(end, 0, 2);
    out << central << end;
}

// Returns the fastest of rounds runs with no warm-up run, so the first round takes any cold-start
// cost.
template <class F>
double bestSeconds(F&& work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    // The process id in the name keeps runs side by side from sharing a file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("corvalen-bench-zip-read-" + std::to_string(::getpid()) + ".xlsx");
    std::vector<Member> members;
    std::uint64_t total = 0, compressedTotal = 0;
    std::string firstXML;
    for (int i = 0; i < entryCount; ++i) {
        const std::string xml = sheetXML(entryBytes, static_cast<unsigned>(i));
        // A copy of the first entry is kept for timing the CRC on its own.
        if (i == 0) firstXML = xml;
        members.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", deflateLevel1(xml), xml.size(),
                           Corvalen::CRC32::update(0, xml.data(), xml.size())});
        total += xml.size();
        compressedTotal += members.back().compressed.size();
    }
    writePackage(path, members);
    std::uint64_t sink = 0;
    {
        // The growth: a package of a quarter of the entries beside the whole one.
        const std::filesystem::path quarterPath = path.string() + "-quarter.xlsx";
        // entryCount / 4 is 2, so this package holds the first two members.
        writePackage(quarterPath, {members.begin(), members.begin() + entryCount / 4});
        const Corvalen::ZipArchive quarter(quarterPath), whole(path);
        // Returns a closure that reads every entry. Adding each chunk's last byte to sink makes
        // the reads affect the exit code, so they are not dropped.
        auto readAll = [&sink](const Corvalen::ZipArchive& zip) {
            return [&sink, &zip] {
                for (const auto& e : zip.entries())
                    zip.read(e, std::uint64_t{2} << 30, [&](Corvalen::ZipArchive::Chunk c) { sink += c.back(); });
            };
        };
        BenchSupport::printGrowth("ours, ZipArchive::read of every entry", std::to_string(entryCount / 4) + " entries",
                                  std::to_string(entryCount) + " entries", BenchSupport::timedHere(readAll(quarter), 3),
                                  BenchSupport::timedHere(readAll(whole), 3));
        // The quarter package is deleted once its timing is done.
        std::filesystem::remove(quarterPath);
    }
    std::printf("package: %d entries, %.1f MB uncompressed, %.1f MB compressed (ISA-L level 1)\n", entryCount,
                total / 1e6, compressedTotal / 1e6);

    const Corvalen::ZipArchive archive(path);
    const double ours = bestSeconds([&] {
        for (const auto& e : archive.entries())
            archive.read(e, std::uint64_t{2} << 30, [&](Corvalen::ZipArchive::Chunk c) { sink += c.back(); });
    });

    // One 256 KiB output area is reused for every call, so inflated bytes are overwritten and only
    // out[0] reaches sink.
    std::vector<std::uint8_t> out(262'144);
    auto inflateAll = [&](std::uint32_t crcFlag) {
        return bestSeconds([&] {
            inflate_state s;
            for (const Member& m : members) {
                // The state is reset for each member. With ISAL_GZIP_NO_HDR, ISA-L also computes a
                // CRC-32 in s.crc, which is checked against the member's CRC; with ISAL_DEFLATE no
                // CRC is computed.
                isal_inflate_init(&s);
                s.crc_flag = crcFlag;
                s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(m.compressed.data()));
                s.avail_in = static_cast<std::uint32_t>(m.compressed.size());
                // The output area is reset before each call until the final block ends. A negative
                // return ends the program.
                while (s.block_state != ISAL_BLOCK_FINISH) {
                    s.next_out = out.data();
                    s.avail_out = static_cast<std::uint32_t>(out.size());
                    if (isal_inflate(&s) < 0) { std::fprintf(stderr, "inflate failed\n"); std::exit(1); }
                    sink += out[0];
                }
                if (crcFlag == ISAL_GZIP_NO_HDR && s.crc != m.crc) { std::fprintf(stderr, "crc differs\n"); std::exit(1); }
            }
        });
    };
    const double bare = inflateAll(ISAL_DEFLATE);
    const double bareWithCRC = inflateAll(ISAL_GZIP_NO_HDR);

    std::uint32_t crc = 0;
    // Times the CRC of one 25 MiB entry, so its rate divides that entry's size, not the total.
    const double crcAlone = bestSeconds([&] { crc = Corvalen::CRC32::update(0, firstXML.data(), firstXML.size()); });
    sink += crc;

    const double mb = total / 1e6;
    std::printf("ZipArchive::read (file reads, inflate, size and CRC checks): %8.0f MB/s\n", mb / ours);
    std::printf("bare ISA-L isal_inflate, in memory, no CRC:                 %8.0f MB/s\n", mb / bare);
    std::printf("bare ISA-L isal_inflate, in memory, with ISA-L's CRC-32:    %8.0f MB/s\n", mb / bareWithCRC);
    std::printf("our CRC32::update alone:                                    %8.0f MB/s\n", firstXML.size() / 1e6 / crcAlone);
    // Percent of bare speed: bare 0.5 s against ours 0.625 s prints 80%.
    std::printf("ours / bare inflate: %.0f%% (target 85%%); ours / bare with CRC: %.0f%%\n", 100 * bare / ours,
                100 * bareWithCRC / ours);
    std::filesystem::remove(path);
    // Ties the exit code to sink so the measured work has an effect. It is 1 only if sink happens
    // to equal 42.
    return sink == 42 ? 1 : 0;
}
