/*
 * Drives SheetCSVWriter through XMLPushParser with small worksheet snippets and checks the CSV
 * bytes, the chunk sizes and the counters the writer reports. Every test runs twice, once with the
 * parser's whole-cell fast path and once with built cells, so both routes must give identical
 * output. Sheet::write fills the shared-string list and points the setup at it. It then feeds one
 * worksheet document, finishes the parser and forces the final flush, and only after that reads
 * the writer's counters into a Written.
 */
#include "tools/convert/SheetCSVWriter.h"

#include "package/XMLPushParser.h"
#include "base/CorvalenError.h"
#include "tools/convert/ConvertFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvalen;

namespace {

using Kind = NumFmt::DateKind;

// Cell formats: 0 general, 1 date, 2 time, 3 duration.
const std::vector<Kind> kinds = {Kind::none, Kind::date, Kind::time, Kind::duration};

// Everything one write produced: the bytes the sink received and the counters read from the writer
// after the final flush.
struct Written {
    std::string text;
    std::vector<std::size_t> chunks; // size of each chunk handed to the sink
    std::int64_t rows = 0;
    // Text cells that begin like a formula; the guard test shows this counts them even when the
    // guard is off.
    std::int64_t guarded = 0;
    // Formula cells that had no stored value, which are written as empty fields.
    std::int64_t formulas = 0;
    // Characters the chunk encoding could not represent and replaced, as reported by the writer.
    std::int64_t replaced = 0;
    // True once the writer has seen a mergeCells element after sheetData.
    bool merged = false;
};

// Per-test worksheet fixture. setup holds only a pointer to sst, so sst lives as a member for as
// long as the writer can use it.
struct Sheet {
    std::vector<std::string> strings;
    SheetCSVWriter::Setup setup;
    SharedStringList sst;

    // fileName and sheetName reach the corrupt-row error checked below as "Book.xlsx" and "sheet
    // S".
    Sheet() {
        setup.lineEnding = "\n";
        setup.dateKinds = kinds;
        setup.fileName = "Book.xlsx";
        setup.sheetName = "S";
    }

    // Streams a worksheet with this sheetData through a writer, with or without the parser's
    // whole-cell fast path, and forces the last flush.
    Written write(const std::string& sheetData, bool fastCells, const std::string& after = "") {
        // Appends on every call, which is why each test builds a new Sheet for each write.
        for (const std::string& s : strings) sst.append(s);
        setup.sharedStrings = &sst;
        Written out;
        // Each call is recorded separately so the chunking test can bound every chunk, not only
        // the total.
        auto sink = [&out](std::string_view bytes) {
            out.text.append(bytes);
            out.chunks.push_back(bytes.size());
        };
        // The writer is the parser's handler: the parser calls into it as rows and cells arrive.
        SheetCSVWriter writer(setup, sink);
        XMLPushParser parser("Book.xlsx: xl/worksheets/sheet1.xml", writer);
        parser.fastCells = fastCells;
        // `after` lands between sheetData and the worksheet's end tag, which is where the
        // mergeCells test puts its element.
        parser.feed("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                    sheetData + "</sheetData>" + after + "</worksheet>");
        parser.finish();
        writer.flush(true);
        out.rows = writer.rowsWritten();
        out.guarded = writer.guardedTextCells();
        out.formulas = writer.formulasWithoutResult();
        out.replaced = writer.charactersReplaced();
        out.merged = writer.mergedCellsSeen();
        return out;
    }
};

// The parameter is true for the fast whole-cell path and false for built cells.
class SheetCSVWriterTest : public ::testing::TestWithParam<bool> {
protected:
    bool fast() const { return GetParam(); }
};

using ConvertTesting::num;
using ConvertTesting::row;
using ConvertTesting::str;
std::string styledEmpty(const std::string& ref) { return "<c r=\"" + ref + "\" s=\"1\"/>"; }

} // namespace

// Names the two instances FastCells and BuiltCells so a failure shows which parser path broke.
INSTANTIATE_TEST_SUITE_P(BothCellPaths, SheetCSVWriterTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FastCells" : "BuiltCells"; });

TEST_P(SheetCSVWriterTest, RowsAndColumnsKeepTheirPlaces) {
    struct Case {
        const char* name;
        std::string sheetData;
        std::string text;
        std::int64_t rows;
    };
    // rows counts up to the last row with content, including the empty lines before it. In the
    // first case rows 1, 2 and 5 give 5 lines, because the gap from 2 to 5 adds two empty lines,
    // and the styled empty rows 6 and 10 neither write lines nor raise the count.
    const std::vector<Case> cases = {
        {"rows 1, 2 and 5 give two empty lines; styled empty rows after the last add nothing",
         row(1, num("A1", "1")) + row(2, num("A2", "2")) + row(5, num("A5", "5")) + row(6, styledEmpty("A6")) +
             row(10, styledEmpty("B10")),
         "1\n2\n\n\n5\n", 5},
        {"a first row with content at 3 starts with two empty lines", row(3, str("A3", "x")), "\n\nx\n", 3},
        {"a row without r follows the one before", row(4, num("A4", "4")) + "<row><c><v>5</v></c></row>",
         "\n\n\n4\n5\n", 5},
        {"a cell without a reference follows the one before", row(1, num("C1", "3") + "<c><v>4</v></c>"), ",,3,4\n", 1},
        {"A1 and C1", row(1, str("A1", "a") + str("C1", "c")), "a,,c\n", 1},
        {"B1 alone has a leading delimiter", row(1, str("B1", "b")), ",b\n", 1},
        {"an empty styled cell after content keeps its delimiters", row(1, str("A1", "x") + styledEmpty("C1")), "x,,\n", 1},
        {"a second cell for a column already written is ignored",
         row(1, num("A1", "1") + num("A1", "2") + num("C1", "3") + num("B1", "9")), "1,,3\n", 1},
        {"a row holding only empty cells is an empty line between rows with content",
         row(1, num("A1", "1")) + row(2, styledEmpty("A2") + styledEmpty("D2")) + row(3, num("B3", "3")), "1\n\n,3\n", 3},
        {"a sheet without content writes nothing", row(1, styledEmpty("A1")), "", 0},
        {"an unusable row number counts on from the row before", row(2, num("A2", "2")) + "<row r=\"x\"><c><v>3</v></c></row>",
         "\n2\n3\n", 3},
    };
    for (const Case& c : cases) {
        Sheet sheet;
        // A fresh Sheet per case keeps the shared strings and counters from leaking between cases.
        const Written w = sheet.write(c.sheetData, fast());
        EXPECT_EQ(w.text, c.text) << c.name;
        EXPECT_EQ(w.rows, c.rows) << c.name;
    }
}

TEST_P(SheetCSVWriterTest, CellTextsFollowTheirValuesAndFormats) {
    struct Case {
        const char* name;
        std::string cell; // in A1
        std::uint8_t delimiter;
        std::optional<bool> decimalComma; // resolved by the caller; none here means false
        std::string text;
    };
    // For example, "1.50" with decimalComma and ';' is rewritten to "1,5". With a ',' delimiter
    // the same comma forces quotes. 0.00001 comes out in exponent form, and 16 integer digits are
    // kept whole. Date kinds ignore the decimal comma, while a negative duration or an unshowable
    // date falls back to the plain number.
    const std::vector<Case> cases = {
        {"a plain number", num("A1", "1.5"), ',', {}, "1.5"},
        {"the decimal comma", num("A1", "1.5"), ';', true, "1,5"},
        {"the decimal comma with a comma delimiter is quoted", num("A1", "1.5"), ',', true, "\"1,5\""},
        {"15 significant digits", num("A1", "0.1234567890123456789"), ',', {}, "0.123456789012346"},
        {"an integer", num("A1", "42"), ',', {}, "42"},
        {"an integer with the decimal comma", num("A1", "-42"), ';', true, "-42"},
        {"a stored number in another form is written in the export form", num("A1", "1.50"), ';', true, "1,5"},
        {"minus zero", num("A1", "-0"), ',', {}, "0"},
        {"leading zeros", num("A1", "007"), ',', {}, "7"},
        {"an exponent", num("A1", "1E3"), ',', {}, "1000"},
        {"a small number", num("A1", "0.00001"), ';', true, "1e-05"},
        {"16 integer digits", num("A1", "1234567890123456"), ',', {}, "1234567890123456"},
        {"a date never takes the comma", num("A1", "46093.5", 1), ';', true, "2026-03-12 12:00:00"},
        {"a time", num("A1", "0.75", 2), ',', {}, "18:00:00"},
        {"a duration", num("A1", "1.5", 3), ',', {}, "36:00:00"},
        {"a negative duration is a number", num("A1", "-0.5", 3), ';', true, "-0,5"},
        {"a date that cannot be shown is a number", num("A1", "-3", 1), ',', {}, "-3"},
        {"a style beyond the list is general", num("A1", "46093", 9), ',', {}, "46093"},
        {"a shared string", "<c r=\"A1\" t=\"s\"><v>1</v></c>", ',', {}, "second"},
        {"a Boolean true", "<c r=\"A1\" t=\"b\"><v>1</v></c>", ',', {}, "TRUE"},
        {"a Boolean false", "<c r=\"A1\" t=\"b\"><v>0</v></c>", ',', {}, "FALSE"},
        {"an error", "<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", ',', {}, "#N/A"},
        {"a formula is written as its stored value", "<c r=\"A1\"><f>1+1</f><v>2</v></c>", ',', {}, "2"},
        {"a formula string result", "<c r=\"A1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>", ',', {}, "ab"},
        {"text with the delimiter is quoted", str("A1", "a,b"), ',', {}, "\"a,b\""},
        {"text with a quote is quoted", str("A1", "say &quot;hi&quot;"), ',', {}, "\"say \"\"hi\"\"\""},
    };
    for (const Case& c : cases) {
        Sheet sheet;
        // Index 1 is "second", which the shared-string case expects to read.
        sheet.strings = {"first", "second"};
        sheet.setup.delimiter = c.delimiter;
        sheet.setup.decimalComma = c.decimalComma.value_or(false);
        const Written w = sheet.write(row(1, c.cell), fast());
        EXPECT_EQ(w.text, c.text + "\n") << c.name;
        // None of these cells starts like a formula. "-42" is a number, so it is not counted
        // either.
        EXPECT_EQ(w.guarded, 0) << c.name;
    }
}

TEST_P(SheetCSVWriterTest, TextThatBeginsLikeAFormulaIsGuardedAndCounted) {
    struct Case {
        CSVFormulaGuard guard;
        std::uint8_t delimiter;
        std::string text;
    };
    // The quote guard prefixes a single quote and the tab guard a tab. With a tab delimiter those
    // tab-led fields contain the delimiter, so they are quoted. With the guard off nothing is
    // prefixed, yet "\rr" is still quoted because it holds a carriage return.
    const std::vector<Case> cases = {
        {CSVFormulaGuard::quote, ',', "'=SUM(A1),'+1,'-x,'@me,'\tt,\"'\rr\",-5\n"},
        {CSVFormulaGuard::tab, ',', "\t=SUM(A1),\t+1,\t-x,\t@me,\t\tt,\"\t\rr\",-5\n"},
        {CSVFormulaGuard::tab, '\t', "\"\t=SUM(A1)\"\t\"\t+1\"\t\"\t-x\"\t\"\t@me\"\t\"\t\tt\"\t\"\t\rr\"\t-5\n"},
        {CSVFormulaGuard::off, ',', "=SUM(A1),+1,-x,@me,\tt,\"\rr\",-5\n"},
    };
    // E1 and F1 read the tab-led and CR-led texts from the shared-string list set per case. G1 is
    // the number -5, which is written as is in every case.
    const std::string cells = str("A1", "=SUM(A1)") + str("B1", "+1") + str("C1", "-x") + str("D1", "@me") +
                              "<c r=\"E1\" t=\"s\"><v>0</v></c>" + "<c r=\"F1\" t=\"s\"><v>1</v></c>" + num("G1", "-5");
    for (const Case& c : cases) {
        Sheet sheet;
        sheet.strings = {"\tt", "\rr"};
        sheet.setup.guard = c.guard;
        sheet.setup.delimiter = c.delimiter;
        const Written w = sheet.write(row(1, cells), fast());
        EXPECT_EQ(w.text, c.text) << rawValue(c.guard);
        // All six text cells are counted in every case, including off, so the count does not
        // depend on whether a prefix was written.
        EXPECT_EQ(w.guarded, 6) << "the number -5 is never guarded";
    }
}

TEST_P(SheetCSVWriterTest, FormulasWithoutAStoredValueAreWrittenEmptyAndCounted) {
    Sheet sheet;
    // A1 and C1 are formulas without a v element, so they become empty fields around B1's 1. Row
    // 2's only cell is such a formula, so row 2 is not written but still adds to the formula count
    // of 3.
    const Written w = sheet.write(row(1, "<c r=\"A1\"><f>1+1</f></c><c r=\"B1\"><v>1</v></c><c r=\"C1\" t=\"str\"><f>X()</f></c>") +
                                      row(2, "<c r=\"A2\"><f>2+2</f></c>"),
                                  fast());
    EXPECT_EQ(w.text, ",1,\n");
    EXPECT_EQ(w.formulas, 3);
    EXPECT_EQ(w.rows, 1) << "row 2 has no content";
}

TEST_P(SheetCSVWriterTest, RowNumbersOutsideTheSheetAreRefused) {
    // Zero, a negative number, one past the maximum and a number too large for any integer type
    // must all throw the same corrupt error naming the file and the sheet.
    for (const std::string r : {"0", "-1", "1048577", "99999999999999999999999"}) {
        Sheet sheet;
        try {
            sheet.write(row(1, num("A1", "1")) + "<row r=\"" + r + "\"><c><v>2</v></c></row>", fast());
            ADD_FAILURE() << r << " was accepted";
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::corrupt("Book.xlsx", "sheet S has a row number outside Excel's limit of 1,048,576"))
                << r;
        }
    }
    Sheet last;
    // The maximum row is accepted, and rows reports 1048576 because the 1048575 empty lines before
    // it count.
    EXPECT_EQ(last.write(row(1048576, num("A1048576", "1")), fast()).rows, 1048576) << "the last row is allowed";
}

TEST_P(SheetCSVWriterTest, MergedCellsAndPrefixedNamesAreRecognised) {
    Sheet sheet;
    // The mergeCells element is passed as `after`, outside sheetData.
    EXPECT_TRUE(sheet.write(row(1, num("A1", "1")), fast(), "<mergeCells><mergeCell ref=\"A1:B1\"/></mergeCells>").merged);
    Sheet plain;
    EXPECT_FALSE(plain.write(row(1, num("A1", "1")), fast()).merged);

    // Built by hand to use a CRLF line ending and namespace-prefixed element names. Row 2 yields
    // one empty line, and B2 alone gets a leading delimiter.
    SharedStringList sst;
    SheetCSVWriter::Setup setup;
    setup.sharedStrings = &sst;
    setup.lineEnding = "\r\n";
    std::string out;
    auto sink = [&out](std::string_view bytes) { out.append(bytes); };
    SheetCSVWriter writer(setup, sink);
    XMLPushParser parser("p", writer);
    parser.fastCells = fast();
    parser.feed(R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
                R"(<x:row r="2"><x:c r="B2"><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>)");
    parser.finish();
    writer.flush(true);
    EXPECT_EQ(out, "\r\n,7\r\n");
}

TEST_P(SheetCSVWriterTest, CellsOutsideTheSheetAreNotWrittenAndTakeNoOtherCellsPlace) {
    // Past the last column, four letters, row zero (with or without dollar signs), one row past
    // the maximum and an oversized row number. Each such cell is dropped, and the following B2 and
    // the reference-less cell still land in columns B and C.
    for (const char* r : {"XFE2", "AAAA2", "A0", "$B$0", "A1048577", "c99999999999"}) {
        Sheet sheet;
        const Written w = sheet.write(row(2, num("A2", "1") + num(r, "9") + num("B2", "2") + "<c><v>3</v></c>"), fast());
        EXPECT_EQ(w.text, "\n1,2,3\n") << r;
    }
    // Nor is a cell without a reference after XFD.
    Sheet sheet;
    // XFD is column 16384, so 16383 commas come before its value. The reference-less cell after it
    // would fall beyond the last column and is dropped.
    EXPECT_EQ(sheet.write(row(1, num("XFD1", "1") + "<c><v>2</v></c>"), fast()).text, std::string(16383, ',') + "1\n");
}

TEST_P(SheetCSVWriterTest, ACellOutsideAnyRowIsNotWritten) {
    Sheet sheet;
    // B1 sits inside an element between rows rather than in a row, so its 9 never appears.
    const Written w = sheet.write(row(1, num("A1", "1")) + "<extra>" + num("B1", "9") + "</extra>" + row(2, num("A2", "2")),
                                  fast());
    EXPECT_EQ(w.text, "1\n2\n");
}

TEST_P(SheetCSVWriterTest, EncodedChunksCarryNoByteOrderMarkAndCountReplacedCharacters) {
    Sheet latin;
    latin.setup.chunkEncoding = TextEncoding::isoLatin1;
    // In Latin-1 the two-byte UTF-8 é becomes the single byte E9. The four-byte emoji has no
    // Latin-1 form, so it becomes '?' and is counted once.
    const Written w = latin.write(row(1, str("A1", "caf\xC3\xA9 \xF0\x9F\x98\x80")), fast());
    EXPECT_EQ(w.text, "caf\xE9 ?\n");
    EXPECT_EQ(w.replaced, 1);

    Sheet wide;
    wide.setup.chunkEncoding = TextEncoding::utf16LE;
    const Written u = wide.write(row(1, str("A1", "ab")), fast());
    // UTF-16LE gives two bytes per character, newline included, and no FF FE mark at the start.
    EXPECT_EQ(u.text, std::string("a\0b\0\n\0", 6));
}

TEST_P(SheetCSVWriterTest, LongSheetsAndLongRowsGoOutInChunksOfAboutOneMebibyte) {
    const std::string text(1000, 'x');
    std::string many, wideRow;
    // 3000 rows of 1000 characters each. The cells carry no reference, so each one lands in column
    // A of its row.
    for (int r = 1; r <= 3000; ++r) many += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
    // The same volume as one row of 3000 cells, so a single row must itself be split across
    // chunks.
    for (int c = 0; c < 3000; ++c) wideRow += "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    for (const std::string& data : {many, "<row r=\"1\">" + wideRow + "</row>"}) {
        Sheet sheet;
        sheet.setup.chunkEncoding = TextEncoding::utf16LE;
        const Written w = sheet.write(data, fast());
        ASSERT_GE(w.chunks.size(), 2u);
        // The bound doubles for UTF-16 bytes and leaves room for two cell texts beyond the flush
        // threshold.
        for (const std::size_t size : w.chunks) EXPECT_LE(size, 2 * (SheetCSVWriter::flushBytes + 2 * text.size()));
        // The total stays even because every UTF-16 unit is two bytes.
        EXPECT_EQ(w.text.size() % 2, 0u);
        EXPECT_NE(w.text.substr(0, 2), "\xFF\xFE");
    }
}
