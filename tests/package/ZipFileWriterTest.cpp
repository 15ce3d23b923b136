/*
 * Tests ZipFileWriter by writing packages into a fresh temporary folder and reading them back
 * through three readers: Python's zipfile module and unzip, both run as child processes, and
 * readEnd, which parses the end records and the central directory by hand. Each test creates a
 * writer on a path, adds entries by data, body callback, caller-deflated runs, pre-deflated bytes
 * or raw copies out of a ZipArchive, and then calls finish or discard. Byte offsets and flag
 * values follow the ZIP layout. Some tests compare whole files against a twin package built with
 * the same stamp, to show that refused or failed entries left nothing behind. The final test
 * builds a sparse source so that the output passes 4 GiB and its end takes the Zip64 form.
 */
#include "package/ZipFileWriter.h"

#include "package/CRC32.h"
#include "platform/DeflatedRun.h"
#include "platform/RawDeflate.h"
#include "support/RawZipBuilder.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Corvalen {
namespace {

// Fixture giving each test its own temporary folder, which is removed afterwards with everything
// written into it.
class ZipFileWriterTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer in place, so the folder name is read back from
    // pattern; if creation fails, the ASSERT stops the test before dir is used.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvalen-zipwriter-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// Reads the whole file in binary mode; a path that cannot be opened yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Little-endian readers at a byte offset into a string, the byte order of all ZIP fields; u32 and
// u64 are built from u16 pairs, so at must leave room for the full width.
std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }
std::uint64_t u64(const std::string& b, std::size_t at) {
    return u32(b, at) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

// Lower-case two-digit hex per byte, the same form as Python's bytes.hex(), so entry data can be
// compared with the JSON listing.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<std::uint8_t>(c) >> 4];
        out += digits[static_cast<std::uint8_t>(c) & 15];
    }
    return out;
}

// Runs a shell command and collects its whole stdout in 64 KiB reads; status receives pclose's raw
// wait status, which is 0 only for a normal exit with code 0.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[65'536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

// Python's zipfile as an independent reader: tests every entry's CRC and lists names, sizes,
// CRCs and (for small packages) contents.
nlohmann::json pythonListing(const fs::path& zip, bool withData = true) {
    // testzip reads every entry and returns the first name whose CRC fails, or None, which arrives
    // in JSON as null; argv[2] chooses whether the data of each entry is dumped as hex.
    static const char* script =
        "import sys, zipfile, json\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "out = {'bad': bad, 'entries': []}\n"
        "for i in z.infolist():\n"
        "    e = {'name': i.filename, 'size': i.file_size, 'crc': i.CRC, 'method': i.compress_type,\n"
        "         'date_time': list(i.date_time)}\n"
        "    if sys.argv[2] == '1': e['data'] = z.read(i).hex()\n"
        "    out['entries'].append(e)\n"
        "print(json.dumps(out))\n";
    // The script is written next to the zip, inside the test's folder, so TearDown removes it.
    const fs::path scriptPath = zip.parent_path() / "listing.py";
    std::ofstream(scriptPath) << script;
    int status = 0;
    // stderr is merged into the output so that a Python traceback shows in the failure message
    // instead of being lost.
    const std::string out = run("/usr/bin/python3 '" + scriptPath.string() + "' '" + zip.string() + "' " +
                                    (withData ? "1" : "0") + " 2>&1",
                                &status);
    EXPECT_EQ(status, 0) << out;
    // On failure an empty JSON value is returned; the test has already failed, and later indexing
    // only yields null values.
    return status == 0 ? nlohmann::json::parse(out) : nlohmann::json{};
}

// unzip -t decompresses and checks every entry, and -qq suppresses its listing, so the exit status
// carries the result.
bool unzipTests(const fs::path& zip) {
    int status = 0;
    const std::string out = run("unzip -tqq '" + zip.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}

// Runs the action and returns the description of the CorvalenError it throws, or "(no error)";
// exceptions of any other type pass through to the test.
std::string description(const auto& action) {
    try {
        action();
    } catch (const CorvalenError& e) {
        return e.description();
    }
    return "(no error)";
}

// The records a finished package lists, read from its end record and central directory.
struct Listed {
    // Raw field values as the central directory stores them; offset is replaced by the Zip64 extra
    // value when one is present.
    std::string name;
    std::uint32_t versionMadeBy, versionNeeded, flags, method, time, date, crc, csize, usize, extraLength;
    std::uint64_t offset;
};

// The plain fields keep the values of the classic end record; count, directorySize and
// directoryStart are the effective ones, taken from the Zip64 end record when zip64 is set.
struct EndOfPackage {
    bool zip64 = false;
    std::uint64_t count = 0, directorySize = 0, directoryStart = 0;
    std::uint32_t plainCount = 0, plainSize = 0, plainOffset = 0;
    std::vector<Listed> entries;
};

// `b` holds the file from offset `base` to its end (the whole file when base is 0).
EndOfPackage readEnd(const std::string& whole, std::uint64_t base = 0) {
    // Translates absolute file offsets into indexes of the held tail, so the same parsing serves a
    // whole file and the last 4 KiB of a large one.
    struct View {
        const std::string& s;
        std::uint64_t base;
        std::uint32_t u16(std::uint64_t at) const { return Corvalen::u16(s, at - base); }
        std::uint32_t u32(std::uint64_t at) const { return Corvalen::u32(s, at - base); }
        std::uint64_t u64(std::uint64_t at) const { return Corvalen::u64(s, at - base); }
        std::string bytes(std::uint64_t at, std::size_t n) const { return s.substr(at - base, n); }
    } b{whole, base};
    EndOfPackage end;
    // The classic end record is 22 bytes with an empty comment, so it is assumed to end the file.
    const std::uint64_t e = base + whole.size() - 22;
    EXPECT_EQ(b.u32(e), 0x06054b50u);
    end.plainCount = b.u16(e + 10);
    end.plainSize = b.u32(e + 12);
    end.plainOffset = b.u32(e + 16);
    end.count = end.plainCount;
    end.directorySize = end.plainSize;
    end.directoryStart = end.plainOffset;
    // A Zip64 locator of 20 bytes sits directly before the classic end record; its guard keeps the
    // read inside the held bytes.
    if (e >= base + 20 && b.u32(e - 20) == 0x07064b50u) {
        end.zip64 = true;
        // The locator gives the Zip64 end record's offset, which must lie 76 bytes before the
        // classic record: 56 bytes of record plus 20 of locator.
        const std::uint64_t record = b.u64(e - 20 + 8);
        EXPECT_EQ(record, e - 76);
        EXPECT_EQ(b.u32(record), 0x06064b50u);
        // The stored record size of 44 excludes the first 12 bytes of the 56-byte record.
        EXPECT_EQ(b.u64(record + 4), 44u);
        EXPECT_EQ(b.u32(e - 20 + 16), 1u);
        // Total entry count at +32 and this disk's count at +24 must agree for a single-disk
        // package.
        end.count = b.u64(record + 32);
        EXPECT_EQ(b.u64(record + 24), end.count);
        end.directorySize = b.u64(record + 40);
        end.directoryStart = b.u64(record + 48);
    }
    std::uint64_t at = end.directoryStart;
    // Walks the central directory record by record; each one is 46 fixed bytes followed by the
    // name, the extra field and the comment.
    for (std::uint64_t i = 0; i < end.count; ++i) {
        EXPECT_EQ(b.u32(at), 0x02014b50u);
        Listed l{};
        l.versionMadeBy = b.u16(at + 4);
        l.versionNeeded = b.u16(at + 6);
        l.flags = b.u16(at + 8);
        l.method = b.u16(at + 10);
        l.time = b.u16(at + 12);
        l.date = b.u16(at + 14);
        l.crc = b.u32(at + 16);
        l.csize = b.u32(at + 20);
        l.usize = b.u32(at + 24);
        l.extraLength = b.u16(at + 30);
        // Offset of the entry's local header; for a Zip64 entry this field holds a marker and the
        // real value sits in the extra field.
        l.offset = b.u32(at + 42);
        l.name = b.bytes(at + 46, b.u16(at + 28));
        // A 12-byte extra here is expected to be exactly one Zip64 block: tag 1, length 8, holding
        // only the 8-byte header offset.
        if (l.extraLength == 12) {
            EXPECT_EQ(b.u16(at + 46 + l.name.size()), 1u);
            EXPECT_EQ(b.u16(at + 48 + l.name.size()), 8u);
            l.offset = b.u64(at + 50 + l.name.size());
        }
        // Comment length is at +32, so a record holding a 5-byte name and no extra or comment
        // advances at by 51.
        at += 46 + l.name.size() + l.extraLength + b.u16(at + 32);
        end.entries.push_back(std::move(l));
    }
    // The walk must end exactly where the directory's declared size says, which catches miscounted
    // records.
    EXPECT_EQ(at, end.directoryStart + end.directorySize);
    return end;
}

// Builds a time point from a local wall-clock time; tm_isdst of -1 lets mktime decide daylight
// saving, so the local fields read back unchanged.
std::chrono::system_clock::time_point localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST_F(ZipFileWriterTest, StreamedEntriesReadBackWithTheirBytesThroughIndependentReaders) {
    std::string big;
    // Roughly 2 MB of repetitive XML, large enough to go through many compressed runs.
    for (int r = 1; r <= 50'000; ++r) big += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
    const std::string small = "<workbook/>";
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 255, 'P', 'K', 3, 4};

    const fs::path path = dir / "out.xlsx";
    ZipFileWriter writer(path);
    writer.addData("[Content_Types].xml", small);
    writer.addEntry("xl/worksheets/sheet1.xml", [&](ZipSink& sink) {
        // Feeds the body in 1,000-byte writes so the streamed entry arrives in many small pieces.
        for (std::size_t at = 0; at < big.size(); at += 1'000) sink.writeString(std::string_view(big).substr(at, 1'000));
    });
    writer.addData("xl/worksheets/sheet2.xml", big); // the same bytes as one run (over 512 KiB)
    writer.addEntry("empty.xml", [](ZipSink&) {});
    // Zero-length writes, including one with a null pointer, must be accepted and add nothing.
    writer.addEntry("zero-runs.xml", [](ZipSink& sink) { sink.write(nullptr, 0); sink.writeString("x"); sink.write("", 0); });
    writer.addBytes("xl/media/bytes.bin", bytes);
    writer.addData("xl/名前 é.xml", "ü");
    writer.finish();

    const auto listing = pythonListing(path);
    EXPECT_TRUE(listing["bad"].is_null());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[Content_Types].xml", small},
        {"xl/worksheets/sheet1.xml", big},
        {"xl/worksheets/sheet2.xml", big},
        {"empty.xml", ""},
        {"zero-runs.xml", "x"},
        {"xl/media/bytes.bin", std::string(bytes.begin(), bytes.end())},
        {"xl/名前 é.xml", "ü"},
    };
    ASSERT_EQ(listing["entries"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = listing["entries"][i];
        EXPECT_EQ(e["name"], expected[i].first);
        // Every kind of added entry, empty ones included, is stored with method 8, DEFLATE.
        EXPECT_EQ(e["method"], 8);
        EXPECT_EQ(e["data"], hex(expected[i].second)) << expected[i].first;
    }
    // One run or many: the same CRC and size.
    EXPECT_EQ(listing["entries"][1]["crc"], listing["entries"][2]["crc"]);
    // The CRC-32 of no bytes is 0, so an empty entry lists CRC 0.
    EXPECT_EQ(listing["entries"][3]["crc"], 0);
    unzipTests(path);

    // Every streamed entry: descriptor flags, version 20, a UTF-8 name, the descriptor after its data.
    const std::string b = readFile(path);
    const EndOfPackage end = readEnd(b);
    EXPECT_FALSE(end.zip64);
    for (const Listed& l : end.entries) {
        EXPECT_EQ(l.versionMadeBy, 20u);
        EXPECT_EQ(l.versionNeeded, 20u);
        // 0x0808 sets bit 3, meaning sizes and CRC follow in a data descriptor, and bit 11,
        // meaning a UTF-8 name.
        EXPECT_EQ(l.flags, 0x0808u);
        EXPECT_EQ(l.extraLength, 0u);
        EXPECT_EQ(u32(b, l.offset), 0x04034b50u);
        EXPECT_EQ(u16(b, l.offset + 4), 20u);
        EXPECT_EQ(u16(b, l.offset + 6), 0x0808u);
        // With bit 3 set, the local header leaves CRC and both sizes at zero; the real values are
        // in the descriptor.
        EXPECT_EQ(u32(b, l.offset + 14), 0u);
        EXPECT_EQ(u32(b, l.offset + 18), 0u);
        EXPECT_EQ(u32(b, l.offset + 22), 0u);
        // The descriptor starts right after the compressed data, which assumes the local header
        // holds no extra field.
        const std::size_t descriptor = l.offset + 30 + l.name.size() + l.csize;
        EXPECT_EQ(u32(b, descriptor), 0x08074b50u);
        EXPECT_EQ(u32(b, descriptor + 4), l.crc);
        EXPECT_EQ(u32(b, descriptor + 8), l.csize);
        EXPECT_EQ(u32(b, descriptor + 12), l.usize);
    }
    EXPECT_GT(end.entries[3].csize, 0u) << "an empty entry still holds a final DEFLATE block";
}

// Entries whose deflated bytes the caller hands over in runs: two writers hold theirs open at once,
// fed in turn by one encoder, and each package reads back with its bytes and CRC.
TEST_F(ZipFileWriterTest, EntriesDeflatedInRunsByTheCallerReadBackWhileOtherWritersHoldTheirsOpen) {
    std::string text;
    for (int r = 1; r <= 40'000; ++r) text += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
    // One encoder serves both writers; runInto resets it before each run, so no state carries
    // between runs or between writers.
    RawDeflate deflate;
    std::vector<std::uint8_t> area(262'144);
    // A run that is not last ends aligned, so concatenating runs keeps one valid DEFLATE stream;
    // the last run writes the final block.
    const auto runInto = [&](ZipFileWriter& writer, std::string_view bytes, bool last) {
        deflate.reset();
        deflateRun(deflate, bytes, last ? DeflateEnding::last : DeflateEnding::aligned, area.data(), area.size(),
                   [&](const std::uint8_t* out, std::size_t count) {
                       writer.writeDeflated(std::span<const std::uint8_t>(out, count));
                   });
    };
    const fs::path one = dir / "one.xlsx", two = dir / "two.xlsx";
    ZipFileWriter first(one), second(two);
    first.addData("before.xml", "<a/>");
    first.beginDeflated("xl/worksheets/sheet1.xml");
    second.beginDeflated("xl/worksheets/sheet1.xml");
    // The caller keeps the running CRC itself, because endDeflated takes CRC and size from the
    // caller.
    std::uint32_t crc = 0;
    std::string heads; // what the second writer was given
    for (std::size_t at = 0; at < text.size(); at += 100'000) {
        const std::string_view run = std::string_view(text).substr(at, 100'000);
        crc = CRC32::update(crc, run.data(), run.size());
        runInto(first, run, false);
        // The second writer gets only the first 10 bytes of each run, so its entry grows while the
        // first writer's entry is open too.
        runInto(second, run.substr(0, 10), false);
        heads += run.substr(0, 10);
    }
    // An empty last run only closes each stream with its final block.
    runInto(first, "", true);
    runInto(second, "", true);
    first.endDeflated(crc, text.size());
    // The second writer's CRC and size are computed over the concatenated heads it was given.
    second.endDeflated(CRC32::update(0, heads.data(), heads.size()), heads.size());
    first.addData("after.xml", "<b/>");
    first.finish();
    second.finish();

    const auto listing = pythonListing(one);
    EXPECT_TRUE(listing["bad"].is_null());
    ASSERT_EQ(listing["entries"].size(), 3u);
    EXPECT_EQ(listing["entries"][0]["data"], hex("<a/>"));
    EXPECT_EQ(listing["entries"][1]["name"], "xl/worksheets/sheet1.xml");
    EXPECT_EQ(listing["entries"][1]["method"], 8);
    EXPECT_EQ(listing["entries"][1]["data"], hex(text));
    EXPECT_EQ(listing["entries"][2]["data"], hex("<b/>"));
    EXPECT_TRUE(unzipTests(one));
    const auto other = pythonListing(two);
    EXPECT_TRUE(other["bad"].is_null());
    ASSERT_EQ(other["entries"].size(), 1u);
    EXPECT_EQ(other["entries"][0]["data"], hex(heads));
    EXPECT_TRUE(unzipTests(two));
}

TEST_F(ZipFileWriterTest, EveryHeaderCarriesTheOneStampTakenAtCreation) {
    // Worked stamp: time = 14·2048 + 37·32 + 59/2 = 28,672 + 1,184 + 29 = 29,885; date =
    // (2025−1980)·512 + 3·32 + 5 = 23,040 + 96 + 5 = 23,141.
    EXPECT_EQ(ZipFileWriter::dosTimeAndDate(2025, 3, 5, 14, 37, 59), std::make_pair(std::uint16_t{29'885}, std::uint16_t{23'141}));
    // 1970 clamps to year offset 0, leaving month 1 and day 1: 1·32 + 1.
    EXPECT_EQ(ZipFileWriter::dosTimeAndDate(1970, 1, 1, 0, 0, 0).second, 1 * 32 + 1) << "years before 1980 count as 1980";

    const fs::path path = dir / "stamped.zip";
    // The third argument fixes the stamp that every header of this writer carries.
    ZipFileWriter writer(path, false, localMoment(2025, 3, 5, 14, 37, 59));
    writer.addData("a.xml", "a");
    writer.addData("b.xml", "b");
    writer.finish();
    const std::string b = readFile(path);
    for (const Listed& l : readEnd(b).entries) {
        EXPECT_EQ(l.time, 29'885u);
        EXPECT_EQ(l.date, 23'141u);
        EXPECT_EQ(u16(b, l.offset + 10), 29'885u);
        EXPECT_EQ(u16(b, l.offset + 12), 23'141u);
    }
    const auto listing = pythonListing(path);
    for (const auto& e : listing["entries"])
        EXPECT_EQ(e["date_time"], nlohmann::json({2025, 3, 5, 14, 37, 58}));
}

TEST_F(ZipFileWriterTest, NamesAreCheckedBeforeAnythingIsWritten) {
    // 65,534 characters is the longest name accepted here; 65,535 is refused.
    const std::string longest(65'534, 'n');
    const std::string tooLong(65'535, 'n');
    const std::string hundred = "xl/" + std::string(97, 'z');

    // One moment is shared with the twin writer below, so equal entries produce byte-equal files.
    const auto moment = std::chrono::system_clock::now();
    const fs::path path = dir / "names.zip";
    ZipFileWriter writer(path, false, moment);
    // Names with "." segments or empty segments are accepted; only ".." segments are refused in
    // the cases below.
    const std::vector<std::string> accepted = {"a/./b", "a//b", "xl/workbook.xml", "caf\xc3\xa9.xml", hundred, longest};
    for (const std::string& name : accepted) writer.addData(name, "1");

    const auto refusal = [](const std::string& shown) {
        return "The result could not be saved: a part name was not valid (" + shown + "). Choose another output folder.";
    };
    struct Case { std::string name; std::string shown; };
    // shown is the name as the refusal sentence gives it: cut to 40 characters when long.
    const std::vector<Case> refused = {
        {"", ""},
        {tooLong, std::string(40, 'n')},
        {"a/../b", "a/../b"},
        {"..", ".."},
        {"/a", "/a"},
        {"a\\b", "a\\b"},
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"}, // the sentence shows no control character
        {"xl/workbook.xml", "xl/workbook.xml"},
        {"cafe\xcc\x81.xml", "cafe\xcc\x81.xml"}, // canonically equal to an accepted name
        {hundred, hundred.substr(0, 40)}, // a duplicate too long to show whole
    };
    for (const Case& c : refused) {
        // addData and addEntry must refuse the same names, and addEntry must refuse before running
        // its body.
        EXPECT_EQ(description([&] { writer.addData(c.name, "x"); }), refusal(c.shown)) << c.name.substr(0, 20);
        EXPECT_EQ(description([&] { writer.addEntry(c.name, [](ZipSink&) { FAIL() << "body ran"; }); }),
                  refusal(c.shown));
    }
    writer.finish();

    // The refused names left nothing in the file: it equals a package of the accepted entries alone.
    const fs::path clean = dir / "clean.zip";
    ZipFileWriter twin(clean, false, moment);
    for (const std::string& name : accepted) twin.addData(name, "1");
    twin.finish();
    const std::string written = readFile(path);
    // Byte equality with the twin shows that refusals wrote no header or data.
    EXPECT_TRUE(written == readFile(clean));
    EXPECT_EQ(readEnd(written).entries.size(), accepted.size());
}

TEST_F(ZipFileWriterTest, CreationNeverReplacesAnExistingFile) {
    const fs::path folder = dir / "Reports";
    fs::create_directories(folder);
    const fs::path existing = folder / "book.xlsx";
    std::ofstream(existing) << "precious";
    // The message names the parent folder, and the errno reason comes from
    // CorvalenError::reasonForErrno.
    EXPECT_EQ(description([&] { ZipFileWriter w(existing); }),
              "The result could not be saved: \"Reports\" refused a new file because " +
                  CorvalenError::reasonForErrno(EEXIST) + ". Choose another output folder.");
    EXPECT_EQ(readFile(existing), "precious");

    // A dangling link at the path is not followed.
    const fs::path link = folder / "link.xlsx";
    fs::create_symlink(folder / "target.xlsx", link);
    // A symlink whose target does not exist must not let the writer create the target through it.
    EXPECT_NE(description([&] { ZipFileWriter w(link); }), "(no error)");
    EXPECT_FALSE(fs::exists(folder / "target.xlsx"));

    // A parent folder that does not exist is reported with the same sentence form, naming the
    // missing folder.
    EXPECT_EQ(description([&] { ZipFileWriter w(dir / "Gone" / "book.xlsx"); }),
              "The result could not be saved: \"Gone\" refused a new file because the file or folder no longer "
              "exists. Choose another output folder.");
}

TEST_F(ZipFileWriterTest, AnEmptyPackageIsTheEndRecordAlone) {
    const fs::path path = dir / "empty.zip";
    ZipFileWriter writer(path);
    writer.finish();
    const std::string b = readFile(path);
    // With no entries, the file is only the 22-byte end record: its signature and 18 zero bytes of
    // counts, sizes, offset and comment length.
    EXPECT_EQ(b, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_TRUE(pythonListing(path)["entries"].empty());
}

TEST_F(ZipFileWriterTest, AFailedEntryStaysUnlistedAndTheWriterGoesOn) {
    const fs::path path = dir / "partial.zip";
    ZipFileWriter writer(path);
    writer.addData("first.xml", "1");
    // Three megabytes of input make the encoder emit output before the throw, so a partly written
    // entry exists.
    const std::string bulk(3'000'000, 'q'); // enough that compressed bytes were produced before the failure
    EXPECT_THROW(writer.addEntry("broken.xml",
                                 [&](ZipSink& sink) {
                                     sink.writeString(bulk);
                                     throw CorvalenError::cancelled();
                                 }),
                 CorvalenError);
    // The failed entry's name stays taken, so adding it again is refused as a duplicate.
    EXPECT_EQ(description([&] { writer.addData("broken.xml", "again"); }),
              "The result could not be saved: a part name was not valid (broken.xml). Choose another output folder.");
    writer.addData("last.xml", "3");
    writer.finish();

    const auto listing = pythonListing(path);
    EXPECT_TRUE(listing["bad"].is_null());
    ASSERT_EQ(listing["entries"].size(), 2u);
    EXPECT_EQ(listing["entries"][0]["name"], "first.xml");
    EXPECT_EQ(listing["entries"][1]["name"], "last.xml");
    EXPECT_EQ(listing["entries"][1]["data"], hex("3"));
    unzipTests(path);
}

// A process file-size limit makes the disk refuse writes past it, as a full disk would.
class FileSizeLimit {
public:
    // Saves the current limit and ignores SIGXFSZ, so a write past the limit returns an error
    // instead of ending the process; only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and the previous SIGXFSZ handler when the scope ends.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(ZipFileWriterTest, AFailedWriteReportsItsReasonAndLeavesTheWriterUnusable) {
    const fs::path path = dir / "full.zip";
    std::string noise(3'000'000, '\0');
    std::uint32_t x = 1;
    // Pseudo-random bytes barely compress, so the deflated output of 3 MB passes the
    // 1,000,000-byte limit.
    for (char& c : noise) c = static_cast<char>((x = x * 1'103'515'245u + 12'345u) >> 24);
    const std::string tooLarge =
        "The result could not be saved: the file is too large for this disk format. Choose another output folder.";
    {
        ZipFileWriter writer(path);
        // The limit is set after the writer exists, so only the entry's writes hit it; being
        // declared later, it is also lifted before the writer is destroyed.
        FileSizeLimit limit(1'000'000);
        EXPECT_EQ(description([&] { writer.addData("noise.bin", noise); }), tooLarge);
        // The file holds an unknown prefix now: nothing more may be written, finish included.
        EXPECT_EQ(description([&] { writer.addData("more.xml", "m"); }), tooLarge);
        EXPECT_EQ(description([&] { writer.finish(); }), tooLarge);
        // discard still removes the file after the failure, as checked once the scope ends.
        writer.discard();
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ZipFileWriterTest, DiscardRemovesTheFileFinishedOrNotAndNeverFails) {
    const fs::path open = dir / "open.zip";
    {
        ZipFileWriter writer(open);
        writer.addData("a.xml", "a");
        writer.discard();
        EXPECT_FALSE(fs::exists(open));
        // A second discard after the file is gone must not throw.
        writer.discard();
    }
    const fs::path finished = dir / "finished.zip";
    {
        ZipFileWriter writer(finished);
        writer.finish();
        EXPECT_TRUE(fs::exists(finished));
        writer.discard();
        EXPECT_FALSE(fs::exists(finished));
    }
    // A folder put at the path is never removed.
    const fs::path replaced = dir / "replaced.zip";
    {
        ZipFileWriter writer(replaced);
        // The writer's file is swapped for a folder; discard must leave that folder and its
        // contents in place.
        fs::remove(replaced);
        fs::create_directories(replaced / "inside");
        writer.discard();
        EXPECT_TRUE(fs::exists(replaced / "inside"));
    }
    // Released without finish or discard: the file is closed and left as it is.
    const fs::path released = dir / "released.zip";
    { ZipFileWriter writer(released); }
    EXPECT_TRUE(fs::exists(released));
}

TEST_F(ZipFileWriterTest, TheEndTakesTheZip64FormFrom65535Entries) {
    // 65,535 is the largest 16-bit count, which the plain record uses as its Zip64 marker, so the
    // Zip64 form starts at that count and not only above it.
    for (const std::size_t count : {65'534u, 65'535u, 65'536u}) {
        const fs::path path = dir / ("many-" + std::to_string(count) + ".zip");
        ZipFileWriter writer(path);
        // Empty entries keep these packages small while the entry count passes the 16-bit range.
        for (std::size_t i = 0; i < count; ++i) writer.addData("e/" + std::to_string(i), "");
        writer.finish();

        const std::string b = readFile(path);
        const EndOfPackage end = readEnd(b);
        EXPECT_EQ(end.zip64, count >= 65'535u);
        EXPECT_EQ(end.count, count);
        if (end.zip64) {
            EXPECT_EQ(end.plainCount, 0xffffu);
            EXPECT_EQ(end.plainSize, 0xffffffffu);
            EXPECT_EQ(end.plainOffset, 0xffffffffu);
        } else {
            EXPECT_EQ(end.plainCount, count);
        }
        // Zip64 at the end alone does not give entries Zip64 extras while their offsets fit in 32
        // bits.
        for (const Listed& l : end.entries) EXPECT_EQ(l.extraLength, 0u) << "offsets stay below 4 GiB";

        if (count == 65'536u) {
            // Data is not dumped, to keep 65,536 entries' output short.
            const auto listing = pythonListing(path, false);
            EXPECT_TRUE(listing["bad"].is_null());
            EXPECT_EQ(listing["entries"].size(), count);
            unzipTests(path);
        }
    }
}

TEST_F(ZipFileWriterTest, ForcedZip64WritesTheZip64FormEverywhere) {
    const fs::path path = dir / "forced.zip";
    // The second constructor argument forces the Zip64 form for every entry and for the end.
    ZipFileWriter writer(path, true);
    writer.addData("a.xml", "alpha");
    writer.addData("b.xml", "beta");
    writer.finish();

    const std::string b = readFile(path);
    const EndOfPackage end = readEnd(b);
    EXPECT_TRUE(end.zip64);
    EXPECT_EQ(end.plainCount, 0xffffu);
    ASSERT_EQ(end.entries.size(), 2u);
    for (const Listed& l : end.entries) {
        // 45 is the version that Zip64 entries carry, in the central records and in each local
        // header.
        EXPECT_EQ(l.versionMadeBy, 45u);
        EXPECT_EQ(l.versionNeeded, 45u);
        EXPECT_EQ(l.extraLength, 12u);
        EXPECT_EQ(u16(b, l.offset + 4), 45u);
    }
    // Even offset 0 is written through the Zip64 extra in forced mode.
    EXPECT_EQ(end.entries[0].offset, 0u);
    const auto listing = pythonListing(path);
    EXPECT_TRUE(listing["bad"].is_null());
    EXPECT_EQ(listing["entries"][1]["data"], hex("beta"));
    unzipTests(path);
}

TEST_F(ZipFileWriterTest, AStreamedPartStopsAtTheRunThatReaches4GB) {
    const fs::path path = dir / "huge.zip";
    ZipFileWriter writer(path);
    const std::string mebibyte(1 << 20, '\0');
    bool acceptedUpTo4GBMinus2 = false;
    EXPECT_EQ(description([&] {
                  writer.addEntry("huge.bin", [&](ZipSink& sink) {
                      // 4,095 MiB plus 1 MiB less 2 bytes is 4,294,967,294 = 2³² − 2, one byte
                      // short of the 32-bit maximum.
                      for (int i = 0; i < 4'095; ++i) sink.writeString(mebibyte);
                      sink.write(mebibyte.data(), mebibyte.size() - 2); // 4,294,967,294 bytes in all
                      acceptedUpTo4GBMinus2 = true;
                      // This byte brings the size to 0xffffffff, which is refused with the 4 GB
                      // message.
                      sink.write("!", 1);
                  });
              }),
              "A part is larger than 4 GB.");
    EXPECT_TRUE(acceptedUpTo4GBMinus2);
    // The writer stays usable after the refusal, and the refused entry is not listed.
    writer.addData("after.xml", "after");
    writer.finish();
    const auto listing = pythonListing(path);
    ASSERT_EQ(listing["entries"].size(), 1u);
    EXPECT_EQ(listing["entries"][0]["name"], "after.xml");
    EXPECT_TRUE(listing["bad"].is_null());
}


// ---- raw copies ----

const ZipArchive::Entry& rawOnlyEntry(const ZipArchive& archive, std::string_view name) {
    for (const auto& e : archive.rawOnly())
        if (e.name == name) return e;
    throw std::runtime_error("no raw-only entry " + std::string(name));
}

TEST_F(ZipFileWriterTest, ARawCopyKeepsTheStoredBytesMethodAndCRCUnderTheWritersStamp) {
    std::string image(70'000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 131 % 251);
    std::string sheet;
    for (int r = 1; r <= 5'000; ++r) sheet += "<row r=\"" + std::to_string(r) + "\"/>";
    Testing::RawZipBuilder source;
    source.stored("xl/media/image1.png", image);
    source.deflated("xl/worksheets/sheet1.xml", sheet);
    auto& other = source.stored("xl/custom.bin", "opaque bytes of another method");
    other.method = 93; // copied as it is stored although no reader here inflates it
    const fs::path sourcePath = dir / "source.xlsx";
    source.writeTo(sourcePath);
    const ZipArchive archive(sourcePath);
    // Only two entries are usable; the method-93 entry is kept among the raw-only ones.
    ASSERT_EQ(archive.entries().size(), 2u);

    const auto moment = localMoment(2025, 3, 5, 14, 37, 59);
    const fs::path path = dir / "copied.xlsx";
    ZipFileWriter writer(path, false, moment);
    // copyRaw keeps the source name unless a new one is passed, as in the next call.
    writer.copyRaw(archive.entries()[0], archive);
    writer.copyRaw(archive.entries()[1], archive, "xl/worksheets/sheet7.xml");
    writer.addData("xl/new.xml", "<new/>");
    writer.copyRaw(rawOnlyEntry(archive, "xl/custom.bin"), archive);
    writer.finish();

    const std::string b = readFile(path);
    const EndOfPackage end = readEnd(b);
    ASSERT_EQ(end.entries.size(), 4u);
    // The streamed new.xml has no expected data, because its checks stop at the skip below.
    const std::vector<std::tuple<std::string, std::uint32_t, std::string>> expected = {
        {"xl/media/image1.png", 0, image}, {"xl/worksheets/sheet7.xml", 8, source.entries[1].data},
        {"xl/new.xml", 8, ""}, {"xl/custom.bin", 93, other.data}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Listed& l = end.entries[i];
        EXPECT_EQ(l.name, std::get<0>(expected[i]));
        EXPECT_EQ(l.method, std::get<1>(expected[i]));
        EXPECT_EQ(l.time, 29'885u);
        EXPECT_EQ(l.date, 23'141u);
        EXPECT_EQ(u16(b, l.offset + 10), 29'885u);
        if (i == 2) continue; // the streamed one
        EXPECT_EQ(l.flags, 0x0800u) << "no data descriptor";
        EXPECT_EQ(u16(b, l.offset + 6), 0x0800u);
        // Without a descriptor, CRC and sizes are written up front in the local header.
        EXPECT_EQ(u32(b, l.offset + 14), l.crc);
        EXPECT_EQ(u32(b, l.offset + 18), l.csize);
        EXPECT_EQ(u32(b, l.offset + 22), l.usize);
        EXPECT_TRUE(b.substr(l.offset + 30 + l.name.size(), l.csize) == std::get<2>(expected[i])) << l.name;
        // The next local header, or the directory after the last entry, must follow the copied
        // bytes exactly.
        const std::size_t next = i + 1 < end.entries.size() ? end.entries[i + 1].offset : end.directoryStart;
        EXPECT_EQ(next, l.offset + 30 + l.name.size() + l.csize) << "the data ends where the next record begins";
    }
    EXPECT_EQ(end.entries[3].crc, Testing::crcOf(other.data));

    // Our own reader takes the copy back with every CRC checked; the unknown method stays raw-only.
    const ZipArchive copy(path);
    EXPECT_TRUE(copy.data("xl/media/image1.png", 1 << 20) == image);
    EXPECT_EQ(copy.data("xl/worksheets/sheet7.xml", 1 << 20), sheet);
    EXPECT_EQ(copy.data("xl/new.xml", 1 << 20), "<new/>");
    EXPECT_EQ(rawOnlyEntry(copy, "xl/custom.bin").crc, other.crc);

    // Independent readers on the package without the unknown method.
    const fs::path plain = dir / "plain.xlsx";
    ZipFileWriter second(plain);
    // Renames every usable entry with a "copy/" prefix into a second package that omits the
    // unknown method.
    for (const auto& e : archive.entries()) second.copyRaw(e, archive, "copy/" + e.name);
    second.finish();
    const auto listing = pythonListing(plain);
    EXPECT_TRUE(listing["bad"].is_null());
    EXPECT_EQ(listing["entries"][1]["data"], hex(sheet));
    unzipTests(plain);
}

// Raw DEFLATE of `text` in one stream, as a caller that compressed a part ahead would hold it.
std::string deflated(const std::string& text) {
    RawDeflate deflate;
    std::string out(text.size() + 1'024, '\0');
    const auto step = deflate.process(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                      reinterpret_cast<std::uint8_t*>(out.data()), out.size(), true);
    EXPECT_EQ(step.status, RawDeflate::Status::end);
    out.resize(step.produced);
    return out;
}

TEST_F(ZipFileWriterTest, ADeflatedEntryGoesInAsItStandsWithItsCRCAndSizesUpFront) {
    std::string sheet;
    for (int r = 1; r <= 20'000; ++r) sheet += "<row r=\"" + std::to_string(r) + "\"/>";
    const std::string compressed = deflated(sheet);
    const std::uint32_t crc = CRC32::update(0, sheet.data(), sheet.size());
    const fs::path path = dir / "out.xlsx";
    ZipFileWriter writer(path);
    // Written in two runs, the second past the size of a direct write.
    writer.addDeflated("xl/worksheets/sheet1.xml", crc, compressed.size(), sheet.size(), [&](ZipSink& sink) {
        sink.write(compressed.data(), 100);
        sink.write(compressed.data() + 100, compressed.size() - 100);
    });
    // A body that writes other than the bytes announced, or a size past 4 GB, is refused.
    EXPECT_EQ(description([&] {
                  // Writing only 10 of the announced bytes is reported as a failed compression.
                  writer.addDeflated("short.xml", crc, compressed.size(), sheet.size(),
                                     [&](ZipSink& sink) { sink.write(compressed.data(), 10); });
              }),
              CorvalenError::cannotWrite("compression failed").description());
    EXPECT_EQ(description([&] {
                  // An announced uncompressed size of 0xffffffff is refused before the body runs.
                  writer.addDeflated("huge.xml", 0, 10, std::uint64_t{0xffffffff}, [](ZipSink&) { FAIL(); });
              }),
              "A part is larger than 4 GB.");
    writer.addData("after.xml", "after");
    writer.finish();

    const std::string b = readFile(path);
    const EndOfPackage end = readEnd(b);
    ASSERT_EQ(end.entries.size(), 2u);
    const Listed& l = end.entries[0];
    EXPECT_EQ(l.name, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(l.method, 8u);
    // 0x0800 is the UTF-8 name flag alone, as no descriptor follows.
    EXPECT_EQ(l.flags, 0x0800u) << "no data descriptor";
    EXPECT_EQ(u32(b, l.offset + 14), crc);
    EXPECT_EQ(u32(b, l.offset + 18), compressed.size());
    EXPECT_EQ(u32(b, l.offset + 22), sheet.size());
    EXPECT_TRUE(b.substr(l.offset + 30 + l.name.size(), compressed.size()) == compressed);
    EXPECT_EQ(ZipArchive(path).data("xl/worksheets/sheet1.xml", 1 << 20), sheet);
    const auto listing = pythonListing(path);
    EXPECT_TRUE(listing["bad"].is_null());
    EXPECT_EQ(listing["entries"][0]["data"], hex(sheet));
}

TEST_F(ZipFileWriterTest, CopiesFromOneSourceObjectNeverAddUpToMoreThanItsFile) {
    Testing::RawZipBuilder source;
    // A 1,000-byte entry in a small file: one copy spends the archive object's budget.
    source.stored("a.bin", std::string(1'000, 'a'));
    const fs::path sourcePath = dir / "small.xlsx";
    source.writeTo(sourcePath);
    const ZipArchive archive(sourcePath);
    const ZipArchive again(sourcePath);

    ZipFileWriter writer(dir / "out.xlsx");
    writer.copyRaw(archive.entries()[0], archive, "one.bin");
    // A second copy from the same archive object would read more bytes than the source file holds,
    // so it is reported as corrupt.
    EXPECT_EQ(description([&] { writer.copyRaw(archive.entries()[0], archive, "two.bin"); }),
              CorvalenError::corrupt("small.xlsx", "its parts add up to more data than the file holds").description());
    // The refused copy's name stays taken, as the addData refusal shows.
    EXPECT_EQ(description([&] { writer.addData("two.bin", "x"); }),
              CorvalenError::cannotWrite("a part name was not valid (two.bin)").description())
        << "the refused copy keeps its name";
    // A second ZipArchive on the same file starts with a fresh budget.
    writer.copyRaw(again.entries()[0], again, "three.bin"); // another archive object has its own budget
    writer.finish();
    EXPECT_EQ(pythonListing(dir / "out.xlsx")["entries"].size(), 2u);
}

TEST_F(ZipFileWriterTest, AUsableEntryIsReadThroughBeforeAnyByteIsCopied) {
    Testing::RawZipBuilder source;
    source.deflated("good.xml", std::string(300'000, 'g'));
    // Flipping one CRC bit makes this entry fail its checksum when read through.
    source.deflated("bad.xml", std::string(300'000, 'b')).crc ^= 1;
    const fs::path sourcePath = dir / "src.xlsx";
    source.writeTo(sourcePath);
    const ZipArchive archive(sourcePath);
    ASSERT_EQ(archive.entries().size(), 2u);

    const auto moment = std::chrono::system_clock::now();
    const fs::path path = dir / "out.xlsx";
    ZipFileWriter writer(path, false, moment);
    // The checksum failure names the source entry, not the new name.
    EXPECT_EQ(description([&] { writer.copyRaw(archive.entries()[1], archive, "renamed.xml"); }),
              CorvalenError::corrupt("src.xlsx", "part bad.xml failed its checksum").description());
    int polls = 0;
    // The cancel poll returns true from its second call, stopping the read-through before any byte
    // is copied.
    auto cancelSoon = [&] { return ++polls > 1; };
    EXPECT_EQ(description([&] { writer.copyRaw(archive.entries()[0], archive, "cancelled.xml", cancelSoon); }),
              "Cancelled.");
    writer.finish();
    const fs::path twin = dir / "twin.xlsx";
    ZipFileWriter empty(twin, false, moment);
    empty.finish();
    // Equal to an empty package with the same stamp, so neither failed copy wrote a header.
    EXPECT_EQ(readFile(path), readFile(twin)) << "neither failure wrote anything";
}

TEST_F(ZipFileWriterTest, RawCopyRefusalsNameTheSourceEntryAndLeaveTheWriterUsable) {
    Testing::RawZipBuilder source;
    auto& huge = source.deflated("huge.xml", std::string(1'000, 'h'));
    // A declared 5,000,000,000-byte size makes the entry raw-only and too large to copy.
    huge.size = 5'000'000'000; // declared, so the entry is raw-only and too large to copy
    huge.zip64 = true;
    auto& big = source.stored("big.bin", std::string(600'000, 'z'));
    big.method = 93;
    const fs::path sourcePath = dir / "src.xlsx";
    source.writeTo(sourcePath);
    const ZipArchive archive(sourcePath);
    const ZipArchive again(sourcePath); // a fresh budget for the second copy of big.bin

    const fs::path path = dir / "out.xlsx";
    ZipFileWriter writer(path);
    EXPECT_EQ(description([&] { writer.copyRaw(rawOnlyEntry(archive, "huge.xml"), archive); }),
              "A part is larger than 4 GB.");

    ZipArchive::Entry outside = rawOnlyEntry(archive, "big.bin");
    // Pointing the data 10 bytes before the end of the file makes a 600,000-byte copy run out of
    // source.
    outside.dataOffset = archive.fileSize() - 10;
    EXPECT_EQ(description([&] { writer.copyRaw(outside, archive, "new-name.bin"); }),
              CorvalenError::corrupt("src.xlsx", "part big.bin is truncated").description());

    int polls = 0;
    // Cancels on the second poll, after one 256 KiB block of the raw-only copy was written.
    auto cancelOnSecond = [&] { return ++polls == 2; };
    EXPECT_EQ(description([&] { writer.copyRaw(rawOnlyEntry(again, "big.bin"), again, "c.bin", cancelOnSecond); }),
              "Cancelled.");
    writer.addData("after.xml", "after");
    writer.finish();

    const std::string b = readFile(path);
    const EndOfPackage end = readEnd(b);
    ASSERT_EQ(end.entries.size(), 1u);
    EXPECT_EQ(end.entries[0].name, "after.xml");
    // Left unlisted in the file: the truncated copy's header, then the cancelled copy's header and
    // its first 256 KiB.
    EXPECT_EQ(b.substr(30, 12), "new-name.bin");
    EXPECT_EQ(b.substr(42 + 30, 5), "c.bin");
    // Worked offset: 42 for the first header, 35 (30 + 5) for the second, then 262,144 copied
    // bytes.
    EXPECT_EQ(end.entries[0].offset, 42u + 35u + 262'144u);
    EXPECT_TRUE(pythonListing(path)["bad"].is_null());
}

TEST_F(ZipFileWriterTest, ASourceThatShrinksDuringTheCopyIsReportedAsTruncated) {
    Testing::RawZipBuilder source;
    source.stored("data.bin", std::string(100'000, 'd')).method = 93;
    const fs::path sourcePath = dir / "src.xlsx";
    source.writeTo(sourcePath);
    const ZipArchive archive(sourcePath);
    // The file shrinks after the archive object was opened, so the copy finds less than the
    // directory promised.
    fs::resize_file(sourcePath, 1'000);
    ZipFileWriter writer(dir / "out.xlsx");
    EXPECT_EQ(description([&] { writer.copyRaw(rawOnlyEntry(archive, "data.bin"), archive); }),
              CorvalenError::corrupt("src.xlsx", "the archive is truncated").description());
}

// ---- a package past 4 GiB ----

std::uint64_t freeBytes(const fs::path& folder) {
    // Available blocks times fragment size; a failed statvfs returns 0, which makes the test skip.
    struct statvfs s {};
    return ::statvfs(folder.c_str(), &s) == 0 ? std::uint64_t{s.f_bavail} * s.f_frsize : 0;
}

// pwrite at an absolute offset leaves the skipped range unwritten, so the source file stays
// sparse.
void writeAt(int fd, std::uint64_t offset, const std::string& bytes) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
}

// value as little-endian bytes of the given width, the upper bits dropped.
std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
}

TEST(ZipFileWriterZip64, EntriesPastFourGibibytesTakeTheZip64FormAndReadBack) {
    // Memory-backed when possible: the output really holds 4.4 GB, the source is a sparse file.
    const fs::path folder = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The output really holds about 4.4 GB, so 6 GiB of free space is required.
    if (freeBytes(folder) < (std::uint64_t{6} << 30)) GTEST_SKIP() << "less than 6 GiB free in " << folder;
    // Not the fixture, so the folder is named by process id and removed by Cleanup's destructor.
    const fs::path dir = folder / ("corvalen-zip64-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Cleanup { fs::path dir; ~Cleanup() { fs::remove_all(dir); } } cleanup{dir};

    // A source whose one stored entry of zeros, just past 2 GiB and so raw-only, is a hole.
    const std::uint64_t size = 2'147'483'700;
    const std::string zeros(1 << 20, '\0');
    std::uint32_t crc = 0;
    // CRC of the zero run in 1 MiB steps; the last step takes only what is left.
    for (std::uint64_t left = size; left > 0; left -= std::min<std::uint64_t>(left, zeros.size()))
        crc = CRC32::update(crc, zeros.data(), std::min<std::uint64_t>(left, zeros.size()));
    const fs::path sourcePath = dir / "source.zip";
    {
        const int fd = ::open(sourcePath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        const std::string name = "big.bin";
        // Local header: version 20, flags 0, method 0 (stored), time and date 0, CRC, both sizes,
        // name length, no extra.
        writeAt(fd, 0, le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(crc, 4) + le(size, 4) +
                           le(size, 4) + le(name.size(), 2) + le(0, 2) + name);
        // The directory follows the data, whose zeros are never written.
        const std::uint64_t directory = 30 + name.size() + size;
        const std::string central = le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                                    le(crc, 4) + le(size, 4) + le(size, 4) + le(name.size(), 2) + le(0, 2) +
                                    le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + name;
        // End record: both disk numbers 0 in one 4-byte zero, one entry on this disk and in all,
        // directory size and offset, no comment.
        writeAt(fd, directory, central + le(0x06054b50, 4) + le(0, 4) + le(1, 2) + le(1, 2) + le(central.size(), 4) +
                                   le(directory, 4) + le(0, 2));
        ::close(fd);
    }
    // Two archive objects, since each one's budget allows only one copy of the entry.
    const ZipArchive first(sourcePath), second(sourcePath);
    ASSERT_EQ(first.rawOnly().size(), 1u);

    const fs::path path = dir / "big.xlsx";
    ZipFileWriter writer(path);
    writer.addData("first.xml", "first");
    writer.copyRaw(first.rawOnly()[0], first, "a.bin");
    writer.copyRaw(second.rawOnly()[0], second, "b.bin");
    writer.addData("after.xml", "after");
    writer.finish();

    const std::uint64_t fileSize = fs::file_size(path);
    ASSERT_GT(fileSize, std::uint64_t{4} << 30);
    // Only the last 4 KiB are read, which holds the central directory and end records.
    std::string tail(4'096, '\0');
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_EQ(::pread(fd, tail.data(), tail.size(), static_cast<off_t>(fileSize - tail.size())), 4'096);
        ::close(fd);
    }
    const EndOfPackage end = readEnd(tail, fileSize - tail.size());
    EXPECT_TRUE(end.zip64) << "the directory starts past 4 GiB";
    ASSERT_EQ(end.entries.size(), 4u);
    // first.xml, a.bin and b.bin start below 4 GiB, so they keep version 20 and no extra.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(end.entries[i].versionNeeded, 20u) << end.entries[i].name;
        EXPECT_EQ(end.entries[i].extraLength, 0u);
    }
    EXPECT_EQ(end.entries[3].name, "after.xml");
    EXPECT_EQ(end.entries[3].versionMadeBy, 45u);
    EXPECT_EQ(end.entries[3].extraLength, 12u);
    // after.xml starts past 4 GiB, so its offset needs the Zip64 extra.
    EXPECT_GT(end.entries[3].offset, 0xfffffffeu);

    const ZipArchive copy(path);
    EXPECT_EQ(copy.data("after.xml", 100), "after");
    // Both copies of the over-2 GiB entry are raw-only in the output too.
    EXPECT_EQ(copy.rawOnly().size(), 2u);

    int status = 0;
    // Python's zipfile -t tests the package; no data is dumped.
    const std::string python = run("/usr/bin/python3 -m zipfile -t '" + path.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << python;
    unzipTests(path);
}

} // namespace
} // namespace Corvalen
