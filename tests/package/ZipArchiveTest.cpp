/*
 * Tests ZipArchive, which opens an archive file, finds and checks its end records, and sorts
 * directory records into readable entries, raw-only entries kept for copying, and skipped entries
 * each with a reason. The fixture writes every archive built by RawZipBuilder into a temporary
 * directory named per process and per test, and removes it afterwards. Tests run from good
 * archives through refused files and skipped entries to name lookups and reading, where declared
 * sizes, checksums, limits and cancellation are enforced. Errors are compared whole with
 * CorvalenError values, so message wording and the Book.xlsx label are part of every expectation.
 */
#include "package/ZipArchive.h"

#include "package/CRC32.h"
#include "support/RawZipBuilder.h"
#include "base/CorvalenError.h"
#include "base/CorvalenLimits.h"
#include "support/ErrorPrinting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Corvalen::CorvalenError;
using Corvalen::ZipArchive;
using Corvalen::Testing::RawEntry;
using Corvalen::Testing::RawZipBuilder;

namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
// 256 MiB per part, far above any part built here, so size limits stay out of the way unless a
// test passes its own.
constexpr std::uint64_t wholeReadLimit = 268'435'456;

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep directories apart across parallel test processes
        // and across tests in one process.
        dir_ = fs::temp_directory_path() /
               ("corvalen-zip-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const RawZipBuilder& builder, const std::string& name = "Book.xlsx") {
        const fs::path path = dir_ / name;
        builder.writeTo(path);
        return path;
    }
    // Writes bytes exactly as given, for layouts the builder cannot produce; the temporary stream
    // is flushed and closed at the end of the statement, before the path is returned.
    fs::path writeBytes(const std::string& bytes, const std::string& name = "Book.xlsx") {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Lets the constructor's error escape; tests that expect a refusal go through openError.
    std::unique_ptr<ZipArchive> open(const RawZipBuilder& builder) {
        return std::make_unique<ZipArchive>(write(builder));
    }

    // The error that opening throws; fails the test when it opens.
    CorvalenError openError(const fs::path& path) {
        try {
            ZipArchive archive(path);
        } catch (const CorvalenError& e) {
            return e;
        }
        ADD_FAILURE() << "opened without an error";
        // Reached only after ADD_FAILURE, to satisfy the return type; no openError expectation
        // here is a cancelled error, so the comparison that follows fails too.
        return CorvalenError::cancelled();
    }
    CorvalenError openError(const RawZipBuilder& builder) { return openError(write(builder)); }

    fs::path dir_;
};

// The corruption error ZipArchive reports, labelled with the default file name the fixture writes.
CorvalenError damaged(const std::string& detail) { return CorvalenError::corrupt("Book.xlsx", detail); }

// Mirrors openError for entryData; the generous default limit lets only data problems surface.
CorvalenError readError(const ZipArchive& archive, const ZipArchive::Entry& entry,
                        std::uint64_t limit = wholeReadLimit) {
    try {
        archive.entryData(entry, limit);
    } catch (const CorvalenError& e) {
        return e;
    }
    ADD_FAILURE() << "read without an error";
    return CorvalenError::cancelled();
}

std::vector<std::string> names(const std::vector<ZipArchive::Entry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

using Skips = std::vector<ZipArchive::Skipped>;

// Repeats row markup until it reaches bytes, then cuts it to exactly that length, mid-row if need
// be, so the result need not be balanced XML. The value row*7919 % 100003 changes from row to row,
// keeping the compression ratio modest. With bytes 0 the loop never runs and the resize leaves an
// empty string.
std::string sheetXML(std::size_t bytes) {
    std::string xml = "<sheetData>";
    for (int row = 1; xml.size() < bytes; ++row)
        xml += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
               std::to_string(row * 7919 % 100003) + "</v></c></row>";
    xml.resize(bytes);
    return xml;
}

} // namespace

// ---- Good archives ----

TEST_F(ZipArchiveTest, ReadsStoredDeflatedAndEmptyEntries) {
    // entryNames follows directory order. The full read of sheet1 must arrive in at least three
    // chunks of at most 262,144 bytes, so the part is handed over in pieces, not as one block.
    RawZipBuilder zip;
    const std::string big = sheetXML(700'000); // several 64 KiB reads and 256 KiB chunks
    zip.stored("[Content_Types].xml", "<Types/>");
    zip.deflated("xl/worksheets/sheet1.xml", big);
    zip.deflated("xl/worksheets/sheet2.xml", big, 0); // stored blocks inside DEFLATE
    zip.stored("xl/empty.bin", "");
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"[Content_Types].xml", "xl/worksheets/sheet1.xml",
                                                              "xl/worksheets/sheet2.xml", "xl/empty.bin"}));
    EXPECT_TRUE(archive->skipped().empty());
    EXPECT_EQ(archive->data("[Content_Types].xml", wholeReadLimit), "<Types/>");
    EXPECT_EQ(archive->data("xl/worksheets/sheet1.xml", wholeReadLimit), big);
    EXPECT_EQ(archive->data("xl/worksheets/sheet2.xml", wholeReadLimit), big);

    int calls = 0;
    // An empty entry read with limit 0 is accepted, and the consumer is called zero times: empty
    // chunks are not delivered.
    archive->read(*archive->entry("xl/empty.bin"), 0, [&](ZipArchive::Chunk) { ++calls; });
    EXPECT_EQ(calls, 0);

    std::vector<std::size_t> sizes;
    archive->read(*archive->entry("xl/worksheets/sheet1.xml"), big.size(),
                  [&](ZipArchive::Chunk c) { sizes.push_back(c.size()); });
    for (std::size_t n : sizes) EXPECT_LE(n, 262'144u);
    EXPECT_GE(sizes.size(), 3u);
    // verify throws on any problem, so getting past this line is the check.
    archive->verify(*archive->entry("xl/worksheets/sheet1.xml"), 2 * GiB);

    const auto* e = archive->entry("xl/worksheets/sheet1.xml");
    EXPECT_EQ(e->method, 8);
    EXPECT_EQ(e->size, big.size());
    EXPECT_EQ(e->crc, Corvalen::Testing::crcOf(big));
    EXPECT_EQ(e->headerOffset, zip.localOffset(1));
    // 30 fixed header bytes plus the 24-byte name; this entry has no local extra field.
    EXPECT_EQ(e->dataOffset, zip.localOffset(1) + 30 + e->name.size());
    EXPECT_EQ(archive->fileSize(), fs::file_size(archive->url()));
    EXPECT_EQ(archive->label(), "Book.xlsx");
}

// Brings together what a reader must tolerate: bytes ahead of the first header that shift every
// offset, a ZIP64 local extra field, and a data descriptor whose zeroed sizes must give way to the
// directory's. It adds an unknown central extra tag, a ZIP64 end record, and a comment of the
// largest length, 65,535 bytes.
TEST_F(ZipArchiveTest, ReadsZip64RecordsAndEntriesWithDataDescriptors) {
    RawZipBuilder zip;
    zip.prefix = "leading bytes such as a self-extractor stub";
    RawEntry& a = zip.deflated("xl/a.xml", sheetXML(100'000));
    a.zip64 = true;
    // A 4-byte field header followed by 16 zero bytes, 20 bytes in all.
    a.localExtra = std::string("\x01\x00\x10\x00", 4) + std::string(16, '\0');
    RawEntry& b = zip.deflated("xl/b.xml", "<b/>");
    b.flags = b.localFlags = 0x0808; // sizes in a descriptor after the data; the directory holds them too
    b.descriptor = std::string("PK\x07\x08", 4) + std::string(12, '\0');
    zip.stored("xl/c.xml", "<c/>").centralExtra = std::string("\x99\x99\x02\x00zz", 6); // unknown tag
    zip.zip64End = true;
    zip.comment = std::string(65'535, 'c'); // the largest comment still leaves the locator in the tail
    auto archive = open(zip);
    ASSERT_EQ(archive->entries().size(), 3u);
    EXPECT_TRUE(archive->skipped().empty());
    EXPECT_EQ(archive->data("xl/a.xml", wholeReadLimit), sheetXML(100'000));
    EXPECT_EQ(archive->data("xl/b.xml", wholeReadLimit), "<b/>");
    EXPECT_EQ(archive->data("xl/c.xml", wholeReadLimit), "<c/>");
    EXPECT_EQ(archive->entry("xl/a.xml")->headerOffset, zip.prefix.size());
    // The prefix length, the 30 fixed bytes, the 8-byte name xl/a.xml and the 20-byte local extra
    // field.
    EXPECT_EQ(archive->entry("xl/a.xml")->dataOffset, zip.prefix.size() + 30 + 8 + 20);
}

// With no entries the file is only the 22-byte end record, and all three lists come back empty.
TEST_F(ZipArchiveTest, EmptyArchiveOpensWithEmptyLists) {
    RawZipBuilder zip;
    auto archive = open(zip);
    EXPECT_TRUE(archive->entries().empty());
    EXPECT_TRUE(archive->rawOnly().empty());
    EXPECT_TRUE(archive->skipped().empty());
    EXPECT_EQ(archive->fileSize(), 22u);
}

// ---- Refused files ----

TEST_F(ZipArchiveTest, RefusesWhatIsNotAnArchive) {
    // Each input must fail as notAWorkbook rather than as damage: 21 bytes, too few for an end
    // record; nothing; 21 bytes that begin like an end record; and 4,096 bytes of x. The rest are
    // a good archive with a stray byte after the comment, a comment length one byte longer than
    // the comment, and a good archive missing its last byte.
    RawZipBuilder zip;
    zip.stored("a.xml", "<a/>");
    const std::string good = zip.build();
    RawZipBuilder trailing = zip;
    trailing.trailing = "x"; // the comment length no longer reaches the end
    RawZipBuilder longComment = zip;
    longComment.comment = "abc";
    longComment.commentLength = 4;
    for (const std::string& bytes : {std::string(21, 'P'), std::string(), std::string("PK\x05\x06", 4) + std::string(17, '\0'),
                                     std::string(4096, 'x'), trailing.build(), longComment.build(),
                                     good.substr(0, good.size() - 1)}) {
        // The byte count in the failure message tells which input went wrong.
        EXPECT_EQ(openError(writeBytes(bytes)), CorvalenError::notAWorkbook("Book.xlsx")) << bytes.size();
    }
}

TEST_F(ZipArchiveTest, SkipsFalseEndRecordsInsideTheComment) {
    RawZipBuilder zip;
    zip.stored("a.xml", "<a/>");
    // A lookalike end record in the comment, whose own comment length does not reach the end.
    zip.comment = std::string("PK\x05\x06", 4) + std::string(16, '\xFF') + std::string("\x07\x00", 2) + "tail";
    // Opening succeeds with the single entry, so the search went past the lookalike to the real
    // end record.
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), std::vector<std::string>{"a.xml"});
}

TEST_F(ZipArchiveTest, RefusesFilesThatAreNotRegularWithoutBlocking) {
    // Opening a FIFO for reading blocks until a writer appears, so this test would hang if the
    // file type were not checked first. A directory gets the same message, and a file that does
    // not exist gets cannotOpen without a detail.
    const fs::path fifo = dir_ / "pipe.xlsx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(openError(fifo), CorvalenError::cannotOpen("pipe.xlsx", "it is not a regular file"));
    EXPECT_EQ(openError(dir_), CorvalenError::cannotOpen(dir_.filename().string(), "it is not a regular file"));
    EXPECT_EQ(openError(dir_ / "missing.xlsx"), CorvalenError::cannotOpen("missing.xlsx"));
    // The superuser is not held back by file permissions, so the permission case runs only for
    // other users.
    if (::geteuid() != 0) {
        const fs::path locked = writeBytes("x", "locked.xlsx");
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(openError(locked), CorvalenError::cannotOpen("locked.xlsx", "you do not have permission"));
    }
}

TEST_F(ZipArchiveTest, EntryCountLimit) {
    RawZipBuilder zip;
    for (int i = 0; i < 20'000; ++i) zip.stored("p" + std::to_string(i), "");
    zip.zip64End = true;
    auto archive = open(zip);
    // 20,000 entries still open.
    EXPECT_EQ(archive->entries().size(), 20'000u);

    // One more entry is refused, and the message reports the declared count.
    zip.stored("one-more", "");
    EXPECT_EQ(openError(zip), CorvalenError::tooLarge("Book.xlsx lists too many parts (20001).").naming("Book.xlsx"));

    RawZipBuilder lying; // 0xFFFF without a locator is taken as it stands
    lying.entryCount = 0xFFFF;
    EXPECT_EQ(openError(lying), CorvalenError::tooLarge("Book.xlsx lists too many parts (65535).").naming("Book.xlsx"));
    // A ZIP64 record declaring 2^62 entries with none present gives tooLarge, not damage, so the
    // count is tested before the records are walked.
    RawZipBuilder huge;
    huge.zip64End = true;
    huge.entryCount = std::uint64_t{1} << 62;
    EXPECT_EQ(openError(huge), CorvalenError::tooLarge("Book.xlsx lists too many parts (4611686018427387904).").naming("Book.xlsx"));
}

TEST_F(ZipArchiveTest, CentralDirectoryOfMoreThan64MiBIsDamaged) {
    RawZipBuilder zip;
    zip.stored("a.xml", "<a/>");
    zip.zip64End = true;
    // A central record is 46 fixed bytes plus the 5-byte name a.xml, so this padding makes the
    // directory exactly maxCentralDirectoryBytes long.
    const std::uint64_t record = 46 + 5;
    zip.directoryPadding = Corvalen::CorvalenLimits::maxCentralDirectoryBytes - record; // exactly 64 MiB
    EXPECT_EQ(open(zip)->entryNames(), std::vector<std::string>{"a.xml"});
    zip.directoryPadding += 1;
    // One byte more is refused as damage, not as too large.
    EXPECT_EQ(openError(zip), damaged("the archive directory is damaged"));
}

TEST_F(ZipArchiveTest, LyingEndRecordsAreDamaged) {
    RawZipBuilder base;
    base.stored("a.xml", "<a/>");
    base.stored("b.xml", "<b/>");
    // localOffset(2) is where the directory begins, just past the second entry's data.
    const std::uint64_t directoryStart = base.localOffset(2);
    // Each case names itself in what and changes one field of a copy of base; every case must end
    // in the same damage message.
    struct Case {
        const char* what;
        std::function<void(RawZipBuilder&)> lie;
    } cases[] = {
        {"offset past the end", [](RawZipBuilder& z) { z.directoryOffset = 1'000'000; }},
        {"size past the end", [](RawZipBuilder& z) { z.directorySize = 1'000; }},
        {"more entries than records", [](RawZipBuilder& z) { z.entryCount = 3; }},
        {"offset inside the data", [&](RawZipBuilder& z) { z.directoryOffset = directoryStart - 3; }},
        {"record runs past the directory", [](RawZipBuilder& z) { z.entries[1].comment = "long comment"; z.directorySize = 46 * 2 + 10 + 3; }},
        {"zip64 offset past the end", [](RawZipBuilder& z) { z.zip64End = true; z.directoryOffset = std::uint64_t{1} << 63; }},
        {"zip64 size wraps", [](RawZipBuilder& z) { z.zip64End = true; z.directorySize = ~std::uint64_t{0}; }},
    };
    for (const Case& c : cases) {
        RawZipBuilder zip = base;
        c.lie(zip);
        EXPECT_EQ(openError(zip), damaged("the archive directory is damaged")) << c.what;
    }
}

// A locator is followed only when the end record carries the 0xFFFF markers that zip64End sets.
// Its target must then hold a ZIP64 end record whose 56 bytes lie inside the file.
TEST_F(ZipArchiveTest, Zip64LocatorsPointingAnywhere) {
    RawZipBuilder zip;
    zip.stored("a.xml", "<a/>");
    zip.zip64End = true;
    zip.locatorTarget = 0; // a local header, not a ZIP64 record
    EXPECT_EQ(openError(zip), damaged("damaged ZIP64 end record"));
    zip.locatorTarget = zip.build().size() - 30; // 56 bytes would run past the end
    EXPECT_EQ(openError(zip), damaged("the archive is truncated"));
    // Adding 56 to the largest offset must still count as past the end of the file.
    zip.locatorTarget = ~std::uint64_t{0};
    EXPECT_EQ(openError(zip), damaged("the archive is truncated"));

    // Without the 0xFFFF markers the locator is never followed.
    RawZipBuilder plain;
    plain.stored("a.xml", "<a/>");
    std::string bytes = plain.build();
    const std::string locator = std::string("PK\x06\x07", 4) + std::string(4, '\0') + std::string(8, '\xEE') + std::string("\x01\0\0\0", 4);
    bytes.insert(bytes.size() - 22, locator); // after the directory, which stays where it was
    // The inserted locator points at nothing valid, yet the archive opens with its one entry.
    ZipArchive archive(writeBytes(bytes));
    EXPECT_EQ(archive.entryNames(), std::vector<std::string>{"a.xml"});
}

TEST_F(ZipArchiveTest, EightGiBInTotalIsTheLimit) {
    // Sizes are tested from the directory alone, before the local headers are looked at.
    RawZipBuilder zip;
    // Four directory records of 2 GiB each share header offset 0 and get no local header; their
    // sizes count toward the total before they are skipped.
    for (int i = 0; i < 4; ++i) {
        RawEntry e;
        e.name = "big" + std::to_string(i);
        e.size = e.compressedSize = 2 * GiB;
        e.zip64 = true;
        e.writeLocal = false;
        e.headerOffset = 0;
        zip.add(e);
    }
    zip.stored("small", "x");
    zip.entries.back().size = 0; // exactly 8 GiB in total
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), std::vector<std::string>{"small"}); // the others have no local header
    EXPECT_EQ(archive->skipped().size(), 4u);
    for (const auto& s : archive->skipped()) EXPECT_EQ(s.reason, "its local header does not match the archive directory");

    // One more byte makes the total 8 GiB plus 1, which refuses the whole archive rather than
    // skipping an entry.
    zip.entries.back().size = 1;
    EXPECT_EQ(openError(zip), CorvalenError::tooLarge("Book.xlsx would expand to more than 8 GB.").naming("Book.xlsx"));
}

// ---- Skipped entries ----

TEST_F(ZipArchiveTest, SkipsEntriesWithTheirReasons) {
    // Skipped keeps directory order. Only whole .. components leave the archive, so ./x.xml and
    // a..b/..c stay, and 1,024 bytes is the longest accepted name. The NUL is dropped from the
    // reported name, and the folder xl/media/ is neither listed nor skipped.
    RawZipBuilder zip;
    zip.stored("ok.xml", "<ok/>");
    zip.stored(std::string("bad\0name.xml", 12), "x");
    zip.stored("xl/media/", "");
    zip.stored("secret.xml", "x").flags = 1;
    RawEntry& link = zip.stored("link.xml", "/etc/passwd");
    // Only link.xml names host 3 in the high byte of versionMadeBy, so only it is taken as a link;
    // plain.xml, with the same external attributes, stays.
    link.versionMadeBy = 3 << 8 | 20;
    link.externalAttributes = 0xA1FF0000u;
    RawEntry& notLink = zip.stored("plain.xml", "p"); // the same attributes from another host
    notLink.externalAttributes = 0xA1FF0000u;
    zip.stored("", "x");
    zip.stored("/etc/x.xml", "x");
    zip.stored("\\x.xml", "x");
    zip.stored("xl\\x.xml", "x");
    zip.stored("xl/../x.xml", "x");
    zip.stored("..", "x");
    zip.stored("a/..", "x");
    zip.stored(std::string(1025, 'n'), "x");
    zip.stored(std::string(1024, 'm'), "x");
    zip.stored("xl/.hidden", "x");
    zip.stored("./x.xml", "x");
    zip.stored("a..b/..c", "x");
    // A header offset past the end of the file skips the entry as damaged instead of failing the
    // archive.
    zip.stored("far.xml", "x").headerOffset = 1'000'000;
    // This second ok.xml is the duplicate; the first one keeps the name.
    zip.stored("ok.xml", "<dup/>");
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"ok.xml", "plain.xml", std::string(1024, 'm'),
                                                              "xl/.hidden", "./x.xml", "a..b/..c"}));
    EXPECT_EQ(archive->skipped(), (Skips{
                                      {"badname.xml", "name with a NUL character"},
                                      {"secret.xml", "encrypted entry"},
                                      {"link.xml", "symbolic link"},
                                      {"", "empty name"},
                                      {"/etc/x.xml", "absolute path"},
                                      {"\\x.xml", "absolute path"},
                                      {"xl\\x.xml", "name with a backslash"},
                                      {"xl/../x.xml", "path that leaves the archive (..)"},
                                      {"..", "path that leaves the archive (..)"},
                                      {"a/..", "path that leaves the archive (..)"},
                                      {std::string(1025, 'n'), "name too long"},
                                      {"far.xml", "damaged entry"},
                                      {"ok.xml", "duplicate name"},
                                  }));
    EXPECT_TRUE(archive->rawOnly().empty());
    EXPECT_EQ(archive->data("ok.xml", wholeReadLimit), "<ok/>"); // the first of two equal names
}

TEST_F(ZipArchiveTest, OtherMethodsHugeAndImplausibleEntriesAreRawOnly) {
    // Entries that cannot be decompressed but can still be copied go into rawOnly and into skipped
    // with a reason, and stay out of entryNames. The ratio test runs only above 1 MiB of declared
    // size and compares the whole quotient of size by compressed size with 250. 2,007,999 / 8,000
    // gives 250 and passes; 2,008,000 / 8,000 gives 251 and fails.
    RawZipBuilder zip;
    RawEntry& bzip = zip.stored("xl/vbaProject.bin", "compressed by another method");
    bzip.method = 12; // copyable as stored whatever the method
    const std::string zeros(2 << 20, '\0');
    zip.deflated("bomb.xml", zeros); // a real ratio bomb: 2 MiB from a few KiB
    RawEntry& oneByte = zip.stored("one.bin", "z");
    oneByte.size = 1'048'577; // 1 MiB + 1 from 1 byte
    RawEntry& edge = zip.stored("edge.bin", "z");
    edge.size = 1'048'576; // not above 1 MiB: no ratio test
    RawEntry& ratio250 = zip.stored("ratio250.bin", std::string(8'000, 'r'));
    ratio250.size = 8'000 * 250 + 7999; // quotient 250 with a remainder passes
    RawEntry& ratio251 = zip.stored("ratio251.bin", std::string(8'000, 'r'));
    ratio251.size = 8'000 * 251;
    // 9 MiB of stored bytes put the ratio of a 2 GiB size at a quotient of 227, below 251, so only
    // the size limit decides these two entries.
    RawEntry& huge = zip.stored("huge.bin", std::string(9 << 20, 'h'));
    huge.zip64 = true;
    huge.size = 2 * GiB + 1;
    RawEntry& limit = zip.stored("limit.bin", std::string(9 << 20, 'h'));
    limit.zip64 = true;
    limit.size = 2 * GiB; // exactly the limit passes
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"edge.bin", "ratio250.bin", "limit.bin"}));
    EXPECT_EQ(names(archive->rawOnly()),
              (std::vector<std::string>{"xl/vbaProject.bin", "bomb.xml", "one.bin", "ratio251.bin", "huge.bin"}));
    EXPECT_EQ(archive->skipped(), (Skips{
                                      {"xl/vbaProject.bin", "unsupported compression"},
                                      {"bomb.xml", "implausible compression ratio"},
                                      {"one.bin", "implausible compression ratio"},
                                      {"ratio251.bin", "implausible compression ratio"},
                                      {"huge.bin", "larger than the limit"},
                                  }));
    const ZipArchive::Entry& raw = archive->rawOnly().front();
    EXPECT_EQ(raw.method, 12);
    // For a raw-only entry, dataOffset still points past the local header: 30 fixed bytes plus the
    // name.
    EXPECT_EQ(raw.dataOffset, zip.localOffset(0) + 30 + raw.name.size()); // ready for a raw copy
    // Name lookup does not reach raw-only entries, and owns answers false for them.
    EXPECT_FALSE(archive->contains("xl/vbaProject.bin"));
    EXPECT_FALSE(archive->owns(raw));
}

TEST_F(ZipArchiveTest, DecodesNamesAsUTF8OrLatin1AndComparesThemCanonically) {
    RawZipBuilder zip;
    zip.stored("caf\xE9.xml", "latin1");                  // not UTF-8: read as ISO 8859-1
    zip.stored("r\xC3\xA9sum\xC3\xA9.xml", "composed");   // résumé, precomposed
    zip.stored("re\xCC\x81sume\xCC\x81.xml", "decomposed"); // the same name, decomposed
    auto archive = open(zip);
    // The Latin-1 name comes back converted to UTF-8, and the decomposed spelling counts as a
    // duplicate of the precomposed one, so names are made canonical before duplicates are sought.
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"caf\xC3\xA9.xml", "r\xC3\xA9sum\xC3\xA9.xml"}));
    EXPECT_EQ(archive->skipped(), (Skips{{"re\xCC\x81sume\xCC\x81.xml", "duplicate name"}}));
    EXPECT_EQ(archive->data("caf\xC3\xA9.xml", wholeReadLimit), "latin1");
    // Looking up the decomposed spelling finds the data of the entry that kept the name.
    EXPECT_EQ(archive->data("re\xCC\x81sume\xCC\x81.xml", wholeReadLimit), "composed");
}

TEST_F(ZipArchiveTest, LocalHeadersMustMatchTheDirectory) {
    // An entry is kept only when its local header has the signature, the same name bytes and data
    // that fits in the file. A local extra field of its own only moves where the data starts. All
    // method reasons are recorded before any header reason, which is why raw.bin appears twice and
    // ends in neither list.
    RawZipBuilder zip;
    zip.stored("good.xml", "<g/>");
    zip.stored("renamed.xml", "x").localName = "other.xml";
    zip.stored("longer.xml", "x").localName = "longer.xml2";
    zip.stored("nosig.xml", "x").headerOffset = 4; // lands inside the first header
    // A compressed size that runs past the file also fails the header check.
    zip.stored("tooBig.xml", "x").compressedSize = 1'000'000;
    RawEntry& extra = zip.stored("extra.xml", "x");
    extra.localExtra = std::string("\x99\x99\x00\x00", 4); // data begins after the local extra field
    RawEntry& raw = zip.stored("raw.bin", "x");
    raw.method = 14;
    raw.localName = "RAW.bin";
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"good.xml", "extra.xml"}));
    EXPECT_EQ(archive->data("extra.xml", wholeReadLimit), "x");
    EXPECT_TRUE(archive->rawOnly().empty());
    const std::string reason = "its local header does not match the archive directory";
    EXPECT_EQ(archive->skipped(), (Skips{{"raw.bin", "unsupported compression"},
                                         {"renamed.xml", reason},
                                         {"longer.xml", reason},
                                         {"nosig.xml", reason},
                                         {"tooBig.xml", reason},
                                         {"raw.bin", reason}}));
}

TEST_F(ZipArchiveTest, OverlappingEntriesAreAllLeftOut) {
    // Entries whose byte ranges overlap are all dropped, the raw-only outer.bin included, while
    // first.xml and last.xml on either side survive.
    RawZipBuilder zip;
    zip.stored("first.xml", "before");
    // One stored entry whose data holds two complete entries; a shorter one lies between.
    RawZipBuilder inner;
    inner.stored("inner1.xml", "<one/>");
    inner.stored("inner2.xml", "<two/>");
    std::string innerBytes = inner.build();
    // Cutting at localOffset(2) keeps inner's two local entries and drops its directory and end
    // record.
    innerBytes.resize(inner.localOffset(2));
    RawEntry& outer = zip.stored("outer.bin", innerBytes);
    outer.method = 99; // raw-only entries take part in the check too
    // 30 fixed bytes plus the 9-byte name outer.bin give where outer's data, and so inner's first
    // local header, begins.
    const std::uint64_t outerData = zip.localOffset(1) + 30 + 9;
    for (int i = 0; i < 2; ++i) {
        RawEntry e;
        e.name = "inner" + std::to_string(i + 1) + ".xml";
        e.writeLocal = false;
        // Each record points at a local header inner really wrote, so name and signature match and
        // only the overlap check catches it.
        e.headerOffset = outerData + inner.localOffset(i);
        e.size = e.compressedSize = 6;
        e.crc = Corvalen::Testing::crcOf(i == 0 ? "<one/>" : "<two/>");
        zip.add(e);
    }
    zip.stored("last.xml", "after");
    auto archive = open(zip);
    EXPECT_EQ(archive->entryNames(), (std::vector<std::string>{"first.xml", "last.xml"}));
    EXPECT_TRUE(archive->rawOnly().empty());
    EXPECT_EQ(archive->skipped(), (Skips{{"outer.bin", "unsupported compression"},
                                         {"inner1.xml", "its data overlaps another entry"},
                                         {"inner2.xml", "its data overlaps another entry"},
                                         {"outer.bin", "its data overlaps another entry"}}));

    // Entries that share one local header: only one name can match it, and duplicates go first.
    RawZipBuilder shared;
    shared.stored("a.xml", "<a/>");
    RawEntry again;
    again.name = "b.xml";
    again.writeLocal = false;
    again.headerOffset = 0;
    shared.add(again);
    // b.xml points at the header written for a.xml; the names differ, so b.xml fails the header
    // check and only a.xml is kept.
    auto second = open(shared);
    EXPECT_EQ(second->entryNames(), std::vector<std::string>{"a.xml"});
}

// ---- Lookups ----

TEST_F(ZipArchiveTest, LooksUpExactNamesThenUniqueLowerCasedNames) {
    // Lookup tries the exact name first, then a lower-cased name only when exactly one entry has
    // it. Raw-only entries are not found, and data reports a miss as damage naming the part.
    RawZipBuilder zip;
    zip.stored("a.xml", "lower");
    zip.stored("A.xml", "upper");
    zip.stored("xl/Workbook.xml", "wb");
    zip.stored("raw.bin", "r").method = 9;
    auto archive = open(zip);
    EXPECT_EQ(archive->data("a.xml", wholeReadLimit), "lower");
    EXPECT_EQ(archive->data("A.xml", wholeReadLimit), "upper");
    EXPECT_EQ(archive->entry("A.XML"), nullptr); // two entries share the lower-cased name
    EXPECT_EQ(archive->data("XL/WORKBOOK.XML", wholeReadLimit), "wb");
    EXPECT_TRUE(archive->contains("xl/workbook.xml"));
    EXPECT_FALSE(archive->contains("xl/workbook"));
    for (const char* missing : {"raw.bin", "nothing.xml", "A.XML"}) {
        try {
            archive->data(missing, wholeReadLimit);
            ADD_FAILURE() << missing;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, damaged(std::string("part ") + missing + " is missing"));
        }
    }
    const ZipArchive::Entry& wb = *archive->entry("xl/Workbook.xml");
    EXPECT_TRUE(archive->owns(wb));
    ZipArchive::Entry elsewhere = wb;
    // Moving the header offset by one byte makes the same entry foreign to this archive.
    elsewhere.headerOffset += 1;
    EXPECT_FALSE(archive->owns(elsewhere));
    auto other = open(zip); // the same entry seen through another archive of the same bytes
    // owns does not tie an entry to the archive object it came from.
    EXPECT_TRUE(other->owns(wb));
}

// ---- Reading ----

TEST_F(ZipArchiveTest, SizeLimitIsTestedBeforeReading) {
    // A limit of 9 for a 10-byte part is refused before the consumer is called, while a limit
    // equal to the size passes.
    RawZipBuilder zip;
    zip.stored("xl/sheet.xml", "0123456789");
    auto archive = open(zip);
    const auto& e = *archive->entry("xl/sheet.xml");
    EXPECT_EQ(archive->entryData(e, 10), "0123456789");
    int calls = 0;
    try {
        archive->read(e, 9, [&](ZipArchive::Chunk) { ++calls; });
        ADD_FAILURE();
    } catch (const CorvalenError& error) {
        EXPECT_EQ(error, CorvalenError::tooLarge("Book.xlsx: part xl/sheet.xml is too large.").naming("Book.xlsx"));
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ZipArchiveTest, EntriesThatLieAboutTheirBytesFail) {
    // Each case builds a one-entry archive whose declared size, checksum or compressed bytes
    // disagree with its data. The read must fail with the case's message, never hand the consumer
    // more bytes than declared, and fail the same way on a second read.
    const std::string xml = sheetXML(300'000);
    struct Case {
        const char* what;
        std::function<void(RawZipBuilder&)> make;
        std::string error; // empty: reads fine
    } cases[] = {
        {"stored, more bytes than declared",
         [](RawZipBuilder& z) { z.stored("p", "abcdef").size = 4; }, "part p is larger than it declares"},
        {"stored, fewer bytes than declared",
         [](RawZipBuilder& z) { z.stored("p", "abcdef").size = 8; }, "part p is shorter than it declares"},
        {"stored, wrong crc", [](RawZipBuilder& z) { z.stored("p", "abcdef").crc ^= 1; }, "part p failed its checksum"},
        {"deflated, declares less (a bomb that lies)",
         [&](RawZipBuilder& z) { z.deflated("p", xml).size = 1000; }, "part p is larger than it declares"},
        {"deflated, declares more",
         [&](RawZipBuilder& z) { z.deflated("p", xml).size = xml.size() + 1; }, "part p is shorter than it declares"},
        {"deflated, wrong crc", [&](RawZipBuilder& z) { z.deflated("p", xml).crc ^= 0x80000000u; }, "part p failed its checksum"},
        {"deflated, junk after the stream is ignored",
         [&](RawZipBuilder& z) {
             RawEntry& e = z.deflated("p", xml);
             // Bytes after the DEFLATE end that are still inside compressedSize are ignored, and
             // the part reads in full.
             e.data += "trailing junk";
             e.compressedSize = e.data.size();
         }, ""},
        {"deflated, stream cut before its final block",
         [&](RawZipBuilder& z) {
             RawEntry& e = z.deflated("p", xml);
             // Half the compressed stream has no final block, so the read ends early rather than
             // failing as damage.
             e.data.resize(e.data.size() / 2);
             e.compressedSize = e.data.size();
         }, "part p ends early"},
        {"deflated, garbage", [](RawZipBuilder& z) {
             RawEntry& e = z.stored("p", std::string(5000, '\xFF'));
             e.method = 8;
         }, "part p is damaged"},
        {"deflated, empty stream", [](RawZipBuilder& z) {
             // Zero compressed bytes under method 8 count as ending early, not as damage.
             RawEntry& e = z.stored("p", "");
             e.method = 8;
         }, "part p ends early"},
    };
    for (const Case& c : cases) {
        RawZipBuilder zip;
        c.make(zip);
        auto archive = open(zip);
        ASSERT_EQ(archive->entries().size(), 1u) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(archive->data("p", wholeReadLimit), xml) << c.what;
            continue;
        }
        // Counts bytes handed to the consumer before the failure, for the check below.
        std::uint64_t handed = 0;
        try {
            archive->read(archive->entries()[0], wholeReadLimit, [&](ZipArchive::Chunk chunk) { handed += chunk.size(); });
            ADD_FAILURE() << c.what;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, damaged(c.error)) << c.what;
        }
        EXPECT_LE(handed, archive->entries()[0].size) << c.what; // never more than declared
        EXPECT_EQ(readError(*archive, archive->entries()[0]), damaged(c.error)) << c.what; // and again, unchanged
    }
}

TEST_F(ZipArchiveTest, UntestedEntriesAndShrunkenFilesAreTruncated) {
    // Offsets and sizes are checked against the file again at read time. An Entry copy with
    // dataOffset 0, or with a compressed size as large as the file, is refused as truncated, and
    // shrinking the file after opening is caught on the next read.
    RawZipBuilder zip;
    zip.stored("a.xml", std::string(200'000, 'a'));
    const fs::path path = write(zip);
    ZipArchive archive(path);
    ZipArchive::Entry untested = archive.entries()[0];
    untested.dataOffset = 0;
    EXPECT_EQ(readError(archive, untested), damaged("part a.xml is truncated"));
    ZipArchive::Entry beyond = archive.entries()[0];
    beyond.compressedSize = archive.fileSize();
    EXPECT_EQ(readError(archive, beyond), damaged("part a.xml is truncated"));

    fs::resize_file(path, 100'000); // the file shrinks after opening
    EXPECT_EQ(readError(archive, archive.entries()[0]), damaged("the archive is truncated"));
}

TEST_F(ZipArchiveTest, CancelAndConsumerErrorsStopTheRead) {
    // A deflated part and a stored part go through the same three stops.
    RawZipBuilder zip;
    zip.deflated("d.xml", sheetXML(500'000));
    zip.stored("s.xml", sheetXML(500'000));
    auto archive = open(zip);
    for (const char* name : {"d.xml", "s.xml"}) {
        int chunks = 0;
        try {
            // A cancel callback that answers true at once stops the read before the first chunk.
            archive->read(*archive->entry(name), wholeReadLimit, [&](ZipArchive::Chunk) { ++chunks; }, [] { return true; });
            ADD_FAILURE() << name;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::cancelled());
        }
        EXPECT_EQ(chunks, 0) << name;

        int polls = 0;
        try {
            // verify polls the callback while it works and is stopped on the third poll.
            archive->verify(*archive->entry(name), 2 * GiB, [&] { return ++polls == 3; });
            ADD_FAILURE() << name;
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::cancelled());
        }

        struct Stop {};
        chunks = 0;
        // An exception from the consumer passes through unchanged after exactly two chunks.
        EXPECT_THROW(archive->read(*archive->entry(name), wholeReadLimit, [&](ZipArchive::Chunk) {
            if (++chunks == 2) throw Stop{};
        }), Stop);
        EXPECT_EQ(chunks, 2);
        EXPECT_EQ(archive->data(name, wholeReadLimit), sheetXML(500'000)); // the archive is unchanged
    }
}
