/*
 * Tests CSV::loadFile end to end on real files in a per-process scratch folder. Each file is
 * written with fileWith, loaded, and then either its dialect and parsed records are compared or
 * the CorvalenError it throws is. The cases cover foreign encodings and delimiters, and workbooks
 * misnamed as CSV. They also cover bytes the decoder refuses, files that are not regular, and the
 * size limit of CSV::maxFileBytes, at which the last test checks both the largest accepted file
 * and one byte more.
 */
#include "text/CSVLoader.h"

#include "text/CSVEncoding.h"
#include "text/CSVReader.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Corvalen::CorvalenError;
using Corvalen::CSVDialect;
using Corvalen::TextEncoding;
namespace CSV = Corvalen::CSV;
using Records = std::vector<std::vector<std::string>>;

namespace {

fs::path scratch(const std::string& name) {
    // The folder name carries the process id, so concurrent test runs do not share files. It is
    // created on demand and never removed here.
    fs::path dir = fs::temp_directory_path() / ("corvalen-csvloader-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

fs::path fileWith(const std::string& name, const std::string& bytes) {
    const fs::path path = scratch(name);
    // The stream is a temporary, so it is closed at the end of this statement, and the file is
    // complete on disk before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

Records records(const CSV::LoadedFile& loaded) {
    Records out;
    // Parses with the delimiter the loader chose, the library's field-size limit and default
    // options, keeping each record as strings.
    CSV::readRecords(loaded.text, loaded.dialect.delimiter, CSV::maxFieldBytes, {},
                     [&](const Corvalen::CSVRecord& r) { out.push_back(r.toStrings()); });
    return out;
}

CorvalenError loadError(const fs::path& path, std::optional<TextEncoding> encoding = std::nullopt) {
    try {
        CSV::loadFile(path, encoding);
    } catch (const CorvalenError& e) {
        return e;
    }
    // ADD_FAILURE does not stop the test, so a value still has to be returned after recording that
    // the load unexpectedly succeeded.
    ADD_FAILURE() << path << " loaded";
    return CorvalenError::cancelled();
}

} // namespace

TEST(CSVLoader, ReadsFilesFromOtherProducers) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<TextEncoding> encoding;
        CSVDialect dialect;
        Records records;
    };
    const std::string curly = "\x93" "Caf\xE9" "\x94;\x80" "5\r\n";
    // Each case loads its bytes and compares the detected dialect and records. The directive line
    // gives semicolon even though the data holds a comma. Quoted newlines stay inside a field, and
    // rows of differing width are kept as they are. A UTF-16 mark with nothing after it is an
    // empty file, not an error.
    const std::vector<Case> cases = {
        {"UTF-16 LE with mark", CSV::encode("id,name\r\n1,\xC3\xBC\r\n", TextEncoding::utf16LE).bytes, {},
         {',', TextEncoding::utf16LE}, {{"id", "name"}, {"1", "\xC3\xBC"}}},
        {"UTF-16 BE with mark", CSV::encode("id\tname\n1\t\xE2\x82\xAC\n", TextEncoding::utf16BE).bytes, {},
         {'\t', TextEncoding::utf16BE}, {{"id", "name"}, {"1", "\xE2\x82\xAC"}}},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "a,b\n1,2\n", {}, {',', TextEncoding::utf8BOM}, {{"a", "b"}, {"1", "2"}}},
        {"Windows-1252 curly quotes and euro", "Name;Preis\r\n" + curly, {}, {';', TextEncoding::windows1252},
         {{"Name", "Preis"}, {"\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D", "\xE2\x82\xAC" "5"}}},
        {"Mac Roman chosen by the user", "Stadt,Preis\nK\x9Aln,\xDB" "3\n", TextEncoding::macRoman,
         {',', TextEncoding::macRoman}, {{"Stadt", "Preis"}, {"K\xC3\xB6ln", "\xE2\x82\xAC" "3"}}},
        {"semicolons with decimal commas", "Artikel;Preis;Menge\nA;1,50;2\nB;12,25;3\n", {},
         {';', TextEncoding::utf8}, {{"Artikel", "Preis", "Menge"}, {"A", "1,50", "2"}, {"B", "12,25", "3"}}},
        {"sep directive line", "sep=;\r\na,b;c\r\n", {}, {';', TextEncoding::utf8}, {{"a,b", "c"}}},
        {"quoted newlines and ragged rows", "a,b\n\"x\ny\",z,extra\nlast\n", {}, {',', TextEncoding::utf8},
         {{"a", "b"}, {"x\ny", "z", "extra"}, {"last"}}},
        {"a mark alone is an empty file", "\xFF\xFE", {}, {',', TextEncoding::utf16LE}, {}},
    };
    for (const Case& c : cases) {
        // Every case rewrites the same file name, so each load sees only its own bytes.
        const CSV::LoadedFile loaded = CSV::loadFile(fileWith("producer.csv", c.bytes), c.encoding);
        EXPECT_EQ(loaded.dialect, c.dialect) << c.name;
        EXPECT_EQ(records(loaded), c.records) << c.name;
    }
}

TEST(CSVLoader, RefusesWorkbooksUnderATextName) {
    // The first bytes decide, whatever the extension: these two are refused with the
    // workbook-specific errors rather than read as text.
    EXPECT_EQ(loadError(fileWith("book.csv", std::string("PK\x03\x04rest", 8))), CorvalenError::notAWorkbook("book.csv"));
    EXPECT_EQ(loadError(fileWith("old.csv", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1....")), CorvalenError::legacyXls("old.csv"));
}

TEST(CSVLoader, BytesTheEncodingRejectsAreNotAnEmptyFile) {
    // The message names the encoding that was tried, detected here from the mark and, in the next
    // case, given by the caller. Five bytes fit neither UTF-16 nor UTF-32.
    EXPECT_EQ(loadError(fileWith("odd.csv", std::string("\xFF\xFE" "a\0b", 5))), CorvalenError::cannotOpen("odd.csv", "it could not be read as UTF-16 LE text"));
    EXPECT_EQ(loadError(fileWith("short.csv", "abcde"), TextEncoding::utf32BE),
              CorvalenError::cannotOpen("short.csv", "it could not be read as UTF-32 BE text"));
    EXPECT_EQ(loadError(fileWith("lone.csv", std::string("\xFF\xFE\x00\xDC", 4))),
              CorvalenError::cannotOpen("lone.csv", "it could not be read as UTF-16 LE text"));
    // Bytes that would fill cells with NUL characters.
    EXPECT_EQ(loadError(fileWith("nul.csv", std::string("a,b\n1,\0\n", 8))),
              CorvalenError::cannotOpen("nul.csv", "it could not be read as UTF-8 text"));
    // UTF-16 bytes forced through UTF-8 would decode into NUL characters, so they are refused as
    // well.
    EXPECT_EQ(loadError(fileWith("wide.csv", CSV::encode("a,b\n", TextEncoding::utf16LE).bytes), TextEncoding::utf8),
              CorvalenError::cannotOpen("wide.csv", "it could not be read as UTF-8 text"));
}

TEST(CSVLoader, ReadsUnmarkedUTF16WhoseCharactersHoldNULBytes) {
    // U+4E00 is 00 4E in UTF-16 LE: a NUL at an even offset among the odd ones of the ASCII.
    const std::string text = "id,name\n1,\xE4\xB8\x80\n2,x\n";
    // substr(2) removes the mark, leaving only the NUL pattern for detection.
    const CSV::LoadedFile loaded = CSV::loadFile(fileWith("u16.csv", CSV::encode(text, TextEncoding::utf16LE).bytes.substr(2)));
    EXPECT_EQ(loaded.dialect, (CSVDialect{',', TextEncoding::utf16LE}));
    EXPECT_EQ(records(loaded), (Records{{"id", "name"}, {"1", "\xE4\xB8\x80"}, {"2", "x"}}));
}

TEST(CSVLoader, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const fs::path fifo = scratch("pipe.csv");
    fs::remove(fifo);
    // A FIFO with no writer would block a plain open for reading, so this test can only finish if
    // the loader refuses it by file type first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(loadError(fifo), CorvalenError::cannotOpen("pipe.csv", "it is not a regular file"));
    fs::remove(fifo);
    // The error names only the file name, not the whole path, which is why /dev/zero appears as
    // "zero".
    EXPECT_EQ(loadError("/dev/zero"), CorvalenError::cannotOpen("zero", "it is not a regular file"));
    EXPECT_EQ(loadError(scratch("missing.csv")),
              CorvalenError::cannotOpen("missing.csv", CorvalenError::reasonForErrno(ENOENT)));
}

TEST(CSVLoader, ReadsUpToFiveHundredTwelveMegabytes) {
    const fs::path path = scratch("big.csv");
    {
        // Lines of text throughout: a hole of NUL bytes would be refused as no text.
        std::string chunk;
        while (chunk.size() < 1'048'576) chunk += "a,b\n";
        // The chunk is exactly 1 MiB of four-byte lines, and whole chunks are written until the
        // limit is reached. The assertion below confirms the file lands exactly on maxFileBytes.
        std::ofstream file(path, std::ios::binary);
        for (std::int64_t written = 0; written < CSV::maxFileBytes; written += static_cast<std::int64_t>(chunk.size()))
            file << chunk;
    }
    ASSERT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(CSV::maxFileBytes));
    {
        const CSV::LoadedFile loaded = CSV::loadFile(path);
        // ASCII decodes to itself, so the text must be exactly as long as the file.
        EXPECT_EQ(loaded.text.size(), static_cast<std::size_t>(CSV::maxFileBytes));
        EXPECT_EQ(loaded.dialect, (CSVDialect{',', TextEncoding::utf8}));
    }
    // One byte over the limit is enough to refuse the file. The refusal comes from size alone,
    // whatever the added NUL byte holds.
    fs::resize_file(path, static_cast<std::uintmax_t>(CSV::maxFileBytes) + 1);
    EXPECT_EQ(loadError(path),
              CorvalenError::tooLarge("big.csv is larger than 512 MB.", "Split it into smaller files first.").naming("big.csv"));
    fs::remove(path);
}
