/*
 * Tests of the CSV to XLSX conversion. The fixture makes a throwaway output workbook and its
 * formats, then feeds small CSV texts through CSV::readRecords into convertedRowCells or
 * generateConvertedRows and checks each cell's kind, number and style. A ConvertedRows state only
 * points at the fixture's options, formats, marks, rules, counter and workbook, so tests set those
 * members and the state reads them during the run. The evidence and width passes are tested apart,
 * each with its own pass struct and without a workbook.
 */
#include "tools/convert/ConvertedSheets.h"
#include "output/OutputFiles.h"
#include "package/ZipArchive.h"
#include "support/WorkbookPackage.h"
#include "text/CSVReader.h"
#include "base/CorvalenError.h"

#include <gtest/gtest.h>

using namespace Corvalen;
using TextParsing::Decimal;
using TextParsing::NumberRules;

namespace {

// The records of a small CSV text, as the run's readers hand them over.
template <class Consumer>
void eachRecord(const std::string& csv, Consumer&& consumer) {
    // The text is read comma-delimited under the library's field size limit, and each record goes
    // to the consumer in order.
    CSV::readRecords(csv, ',', CSV::maxFieldBytes, {}, consumer);
}

// Members initialise in declaration order, and each needs the one before: the workbook path comes
// from dir, wb from converted, and formats from wb.
class ConvertedCells : public ::testing::Test {
protected:
    Testing::TempDir dir;
    ConvertedWorkbook converted = newConvertedWorkbook(dir.path() / "converted.xlsx", RunControl{});
    OutputWorkbook& wb = *converted.workbook;
    // Formats are made here, before any test asks for a decimals style, which is why the first
    // test finds them at indices 1 to 7.
    ConvertedFormats formats = convertedFormats(wb);
    CSVToXLSXOptions options;
    // Marks and rules hold one entry per column; the state keeps pointers to these vectors, so a
    // test can refill them after building a state.
    std::vector<Decimal> marks;
    std::vector<NumberRules> rules;
    // Counts values the run converts; with inference off it stays 0.
    std::int64_t convertedValues = 0;

    // Most tests never finish the workbook, so its package is discarded; the test that finishes it
    // removes the written file itself.
    ~ConvertedCells() override { wb.zip().discard(); }

    // The single data cell that `text` becomes under the column's mark and rules.
    GenCell dataCell(const std::string& text, Decimal mark = Decimal::dot, NumberRules columnRules = {}) {
        // The CSV built below has one column, so one mark and one rule set cover it.
        marks = {mark};
        rules = {columnRules};
        ConvertedRows state = rowsState(0, dataRowsPerSheet);
        std::vector<GenCell> last;
        std::vector<std::string> keep;
        // Row 1 is a header, so the quoted text becomes the only data row; quoting keeps values
        // such as "1,234.50" in one field.
        const std::string csv = "H\n\"" + text + "\"\n";
        eachRecord(csv, [&](const CSVRecord& record) {
            convertedRowCells(record, state, [&](std::span<const GenCell> row) {
                last.assign(row.begin(), row.end());
                if (!last.empty() && last[0].kind == GenCell::Kind::text) keep.emplace_back(last[0].text);
            });
        });
        // Each row callback replaces last, so after the run it holds the data row.
        EXPECT_EQ(last.size(), 1u);
        GenCell cell = last.at(0);
        // The returned cell has its text emptied; the callers compare only kind, number and style.
        cell.text = {};
        return cell;
    }

    // start and end bound the data rows this sheet takes: rowsState(1, 2) takes only the second
    // data row. The state points into the fixture and must not outlive it.
    ConvertedRows rowsState(std::int64_t start, std::int64_t end) {
        ConvertedRows state;
        state.start = start;
        state.end = end;
        state.fileName = "data.csv";
        state.options = &options;
        state.formats = &formats;
        state.marks = &marks;
        state.rules = &rules;
        state.converted = &convertedValues;
        state.workbook = &wb;
        return state;
    }
};

TEST_F(ConvertedCells, TheSevenFormatsTakeTheFirstIndicesAndDecimalsFollow) {
    EXPECT_EQ(formats.xf, (std::array<std::int32_t, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(decimalsStyle(2, formats, wb), 8);
    EXPECT_EQ(decimalsStyle(3, formats, wb), 9);
    // Asking again for 2 decimals returns 8, the style already made, rather than a new index.
    EXPECT_EQ(decimalsStyle(2, formats, wb), 8);
    wb.finish();
    const std::string styles = [&] {
        ZipArchive zip(converted.url.path);
        // styles.xml can only be read after finish has written the package; the read is capped at
        // 1 MiB.
        return zip.data("xl/styles.xml", 1 << 20);
    }();
    for (const char* expected : {"numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"", "numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"",
                                 "numFmtId=\"166\" formatCode=\"[h]:mm\"", "numFmtId=\"167\" formatCode=\"[h]:mm:ss\"",
                                 "numFmtId=\"168\" formatCode=\"0.000\"", "<b/>"})
        EXPECT_NE(styles.find(expected), std::string::npos) << expected;
    EXPECT_EQ(styles.find("formatCode=\"0.00\""), std::string::npos) << "0.00 is built in";
    std::filesystem::remove(converted.url.path);
}

struct CellCase {
    const char* text;
    Decimal mark;
    NumberRules rules;
    GenCell::Kind kind;
    double value;
    std::int32_t style; // for fixed decimals: 100 + n
};

// Builds a rule set from the four flags the cell cases vary; the other rules keep their defaults.
NumberRules withRules(bool durations, bool seconds, std::optional<bool> dayFirst, bool keepText = false) {
    NumberRules r;
    r.durationsAreTimes = durations;
    r.durationSeconds = seconds;
    r.datesAreDayFirst = dayFirst;
    r.keepText = keepText;
    return r;
}

// Worked cases: "1:30" read as a duration is 1.5 hours, 1.5 / 24 = 0.0625; "36:00:00" is 36 / 24 =
// 1.5 but stays text without durationsAreTimes. Date serials count 1900-01-01 as 1, leave out 60,
// so 1900-03-01 is 61, and reject 1900-02-29. "31/12/2026" is a date only when datesAreDayFirst is
// true, and keepText still converts dates yet leaves "007" as text.
TEST_F(ConvertedCells, DataFieldsBecomeNumbersDatesDurationsOrText) {
    using K = GenCell::Kind;
    const NumberRules plain;
    const CellCase cases[] = {
        {"12.50", Decimal::dot, plain, K::number, 12.5, 102},
        {"12.5", Decimal::dot, plain, K::number, 12.5, 0},
        {"2.500", Decimal::dot, plain, K::number, 2.5, 103},
        {"1 234,50", Decimal::comma, plain, K::number, 1234.5, 102},
        {"1,234.50", Decimal::dot, plain, K::number, 1234.5, 102},
        {"$12.50", Decimal::dot, plain, K::number, 12.5, 0},
        {"(12.50)", Decimal::dot, plain, K::number, -12.5, 0},
        {"12.50%", Decimal::dot, plain, K::number, 0.125, 5},
        {"5%", Decimal::dot, plain, K::number, 0.05, 4},
        {"1.1234567890123450", Decimal::dot, plain, K::number, 1.123456789012345, 0},
        {"1:30", Decimal::dot, withRules(true, false, std::nullopt), K::number, 0.0625, 6},
        {"36:00:00", Decimal::dot, withRules(true, true, std::nullopt), K::number, 1.5, 7},
        {"36:00:00", Decimal::dot, plain, K::text, 0, 0},
        {"2026-03-12", Decimal::dot, plain, K::number, 46093, 1},
        {"2026-03-12 12:00", Decimal::dot, plain, K::number, 46093.5, 2},
        {"1900-01-01", Decimal::dot, plain, K::number, 1, 1},
        {"1900-02-28", Decimal::dot, plain, K::number, 59, 1},
        {"1900-03-01", Decimal::dot, plain, K::number, 61, 1},
        {"1900-02-29", Decimal::dot, plain, K::text, 0, 0},
        {"1899-12-31", Decimal::dot, plain, K::text, 0, 0},
        {"10000-01-01", Decimal::dot, plain, K::text, 0, 0},
        {"31/12/2026", Decimal::dot, withRules(false, false, true), K::number, 46387, 1},
        {"31/12/2026", Decimal::dot, withRules(false, false, false), K::text, 0, 0},
        {"31/12/2026", Decimal::dot, plain, K::text, 0, 0},
        {"31/04/2026", Decimal::dot, withRules(false, false, true), K::text, 0, 0},
        {"2026-03-12", Decimal::dot, withRules(false, false, std::nullopt, true), K::number, 46093, 1},
        {"007", Decimal::dot, withRules(false, false, std::nullopt, true), K::text, 0, 0},
        {"hello", Decimal::dot, plain, K::text, 0, 0},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.text);
        const GenCell cell = dataCell(c.text, c.mark, c.rules);
        EXPECT_EQ(cell.kind, c.kind);
        if (c.kind != K::number) continue;
        EXPECT_DOUBLE_EQ(cell.number, c.value);
        // A case style of 100 or more asks for the fixed-decimals style, so 103 compares against
        // decimalsStyle(3); smaller values are the fixed format indices.
        const std::int32_t style = c.style >= 100 ? decimalsStyle(c.style - 100, formats, wb) : c.style;
        EXPECT_EQ(cell.style, style);
    }
}

TEST_F(ConvertedCells, SixteenDigitNumbersBecomeTheNearestDouble) {
    // Exact comparisons: the neighbouring doubles are within any tolerance's reach.
    struct Case {
        const char* text;
        Decimal mark;
        double value;
    };
    // Each sixteen-digit text must round to the one double written beside it; a comma case checks
    // the same value under the comma mark.
    const Case cases[] = {{"9.999999999999999", Decimal::dot, 9.999999999999998},
                          {"9,999999999999999", Decimal::comma, 9.999999999999998},
                          {"-0.9999999999999999", Decimal::dot, -0.9999999999999999},
                          {"1.0000000000000002", Decimal::dot, 1.0000000000000002},
                          {"123456789012345.6", Decimal::dot, 123456789012345.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GenCell cell = dataCell(c.text, c.mark);
        ASSERT_EQ(cell.kind, GenCell::Kind::number);
        EXPECT_EQ(cell.number, c.value);
    }
}

// The cell rule takes a value without an ASCII digit as text without trying the readers; this
// holds only while no reader accepts such a value, under any mark or rules.
TEST_F(ConvertedCells, ValuesWithoutAnAsciiDigitAreText) {
    // Every optional rule is switched on, so each reader is checked at its widest as well as with
    // default rules.
    NumberRules anything;
    anything.parenSingleDigitIsNegative = true;
    anything.longDigitsAreNumbers = true;
    anything.dottedGroupsAreNumbers = true;
    anything.durationsAreTimes = true;
    anything.datesAreDayFirst = true;
    for (const std::string text :
         {"-", "+", ".", ",", "%", "()", "(-)", "e", "E5", "$", "\xE2\x82\xAC", "TRUE", "NaN", "inf", "-Infinity",
          "March", "Mar 3rd", "noon", "::", "\xEF\xBC\x91\xEF\xBC\x92" /* fullwidth 12 */,
          "\xD9\xA3" /* Arabic-Indic 3 */, "\xE0\xA5\xA8" /* Devanagari 2 */, "\xE2\x88\x92\xEF\xBC\x95"}) {
        SCOPED_TRACE(text);
        for (const Decimal mark : {Decimal::dot, Decimal::comma}) {
            // Each reader must reject the value under both marks, with and without the extra
            // rules.
            EXPECT_FALSE(TextParsing::parseNumber(text, mark, anything));
            EXPECT_FALSE(TextParsing::parseNumber(text, mark, NumberRules{}));
        }
        EXPECT_FALSE(TextParsing::parseDate(text));
        EXPECT_FALSE(TextParsing::parseDuration(text));
        // The whole row path must also give text, as the readers did.
        const GenCell cell = dataCell(text, Decimal::dot, anything);
        EXPECT_EQ(cell.kind, GenCell::Kind::text);
    }
}

TEST_F(ConvertedCells, HeaderFieldsStayTextAndAreBoldOnlyWhenAsked) {
    for (const bool bold : {true, false}) {
        options.boldHeader = bold;
        ConvertedRows state = rowsState(0, dataRowsPerSheet);
        std::vector<std::vector<GenCell>> rows;
        // A line of only delimiters counts as empty, so the header is "2026-03-12,12.50,": its
        // date and number stay text and its empty third field is blank.
        eachRecord("\n,\n2026-03-12,12.50,\n1,2,\n", [&](const CSVRecord& record) {
            convertedRowCells(record, state, [&](std::span<const GenCell> row) { rows.emplace_back(row.begin(), row.end()); });
        });
        ASSERT_EQ(rows.size(), 2u) << "empty lines before the header are neither written nor counted";
        // Two rows: the header and one data row.
        EXPECT_EQ(state.count, 2);
        ASSERT_EQ(rows[0].size(), 3u);
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(rows[0][j].kind, GenCell::Kind::text);
            EXPECT_EQ(rows[0][j].style, bold ? 3 : 0);
        }
        EXPECT_EQ(rows[0][2].kind, GenCell::Kind::blank);
        EXPECT_EQ(rows[1][0].kind, GenCell::Kind::number);
    }
}

TEST_F(ConvertedCells, WithoutInferenceEveryDataFieldIsText) {
    options.inferTypes = false;
    ConvertedRows state = rowsState(0, dataRowsPerSheet);
    std::vector<GenCell> last;
    eachRecord("a,b\n12.50,2026-03-12\n", [&](const CSVRecord& record) {
        convertedRowCells(record, state, [&](std::span<const GenCell> row) { last.assign(row.begin(), row.end()); });
    });
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].kind, GenCell::Kind::text);
    EXPECT_EQ(last[1].kind, GenCell::Kind::text);
    // No value was converted, so the counter was never raised.
    EXPECT_EQ(convertedValues, 0);
}

TEST_F(ConvertedCells, AnOverwideRecordFailsOnlyOnTheSheetThatTakesIt) {
    // The third record has 16,384 commas, so 16,385 fields, one over the limit.
    const std::string csv = "h\n1\n" + std::string(16'384, ',') + "\n";
    ConvertedRows first = rowsState(0, 1);
    // The first sheet takes only data row 0, "1", so the overwide record lies beyond it and raises
    // nothing.
    EXPECT_NO_THROW(eachRecord(csv, [&](const CSVRecord& r) { convertedRowCells(r, first, [](std::span<const GenCell>) {}); }));
    ConvertedRows second = rowsState(1, 2);
    // The second sheet takes data row 1, the overwide record, and must raise the too-large error
    // naming the file.
    try {
        eachRecord(csv, [&](const CSVRecord& r) { convertedRowCells(r, second, [](std::span<const GenCell>) {}); });
        FAIL() << "no error";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::tooLarge("data.csv has a row with 16385 columns and Excel's limit is 16,384 columns.",
                                             "Check the delimiter and the file.")
                         .naming("data.csv"));
    }
}

// Sheets of two data rows show how one reader is shared: each sheet repeats the header (even one
// with a quoted line break after leading empty lines) and goes on where the last one stopped.
TEST_F(ConvertedCells, EachSheetRepeatsTheHeaderAndGoesOnWhereTheLastStopped) {
    options.inferTypes = false;
    // After the empty line and the delimiter-only line, the header holds a quoted line break.
    // Data: "a,1", an empty line, "c,3", "d,4".
    const std::string csv = "\n,\n\"Na\nme\",Qty\na,1\n\nc,3\nd,4\n";
    // One reader serves all three sheets; each call resumes where the previous sheet stopped.
    CSVReader reader(csv, ',');
    std::size_t headerAt = 0;
    std::vector<std::vector<std::string>> sheets;
    for (std::int64_t k = 0; k < 3; ++k) {
        ConvertedRows state = rowsState(2 * k, 2 * (k + 1));
        // headerAt is carried from sheet to sheet, so each later sheet can write the header again.
        state.headerAt = headerAt;
        std::vector<std::string> rows;
        generateConvertedRows(reader, csv, ',', state, [&](std::span<const GenCell> row) {
            std::string line;
            for (const GenCell& cell : row) line += std::string(cell.text) + "|";
            rows.push_back(line);
        });
        headerAt = state.headerAt;
        sheets.push_back(rows);
        // count takes in the header and the data rows so far: 3 and 5, then 5 again because the
        // third sheet finds no more data.
        EXPECT_EQ(state.count, std::min<std::int64_t>(1 + 2 * (k + 1), 5)) << k;
    }
    const std::vector<std::vector<std::string>> expected = {
        {"Na\nme|Qty|", "a|1|", ""}, {"Na\nme|Qty|", "c|3|", "d|4|"}, {"Na\nme|Qty|"}};
    EXPECT_EQ(sheets, expected);
}

// Records after the header are all counted, the later empty line too: "Name,,Amount", "1,,2", the
// empty line and "x" make 4.
TEST(ConvertedPasses, EvidenceSkipsLeadingEmptyLinesAndSeesEveryLaterRecord) {
    EvidencePass pass;
    eachRecord("\n,,\nName,,Amount\n1,,2\n\nx\n", [&](const CSVRecord& r) { gatherColumnEvidence(r, pass); });
    EXPECT_EQ(pass.count, 4);
    ASSERT_EQ(pass.evidence.size(), 3u);
    EXPECT_EQ(pass.evidence[0].header, "Name");
    // The middle header field is empty, so that column has no header.
    EXPECT_FALSE(pass.evidence[1].header.has_value());
    EXPECT_EQ(pass.evidence[2].header, "Amount");
    EXPECT_EQ(CSV::countRecords("\n,,\nName,,Amount\n1,,2\n\nx\n", ',', CSV::maxFieldBytes, {}), 4u);
}

// Raw widths per column: header "Name" measures 6, or 8 with an autofilter. With inference
// "2026-03-12 10:00" measures 19, the length of its "yyyy-mm-dd hh:mm:ss" form, and 16 as plain
// text. "1/2/26" measures 10, the length of "yyyy-mm-dd". Multi-line values go by their longest
// line, "été" by its 3 scalars, and empty columns by 0.
TEST(ConvertedPasses, WidthsMeasureScalarsLinesHeadersAndDates) {
    struct Case {
        std::string csv;
        bool autoFilter, inferTypes;
        std::vector<double> raw;
    } cases[] = {
        {"Name\n", false, true, {6}},
        {"Name\n", true, true, {8}},
        {"h\n2026-03-12 10:00\n", false, true, {19}},
        {"h\n2026-03-12 10:00\n", false, false, {16}},
        {"h\n1/2/26\n", false, true, {10}},
        {"h\n\"ab\ncdef\"\n", false, true, {4}},
        {"h\n\"ab\r\ncd\"\n", false, true, {6}},
        {"h,,\n\xC3\xA9t\xC3\xA9,,\n", false, true, {3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        WidthPass pass;
        eachRecord(c.csv, [&](const CSVRecord& r) { measureColumnWidths(r, pass, c.autoFilter, c.inferTypes); });
        EXPECT_EQ(pass.raw, c.raw);
    }
    // Raw widths of 6 or below give 8.43, 7.5 and 8 both give 10, and the result is capped, so 500
    // gives 60.
    EXPECT_DOUBLE_EQ(columnWidth(6), 8.43);
    EXPECT_DOUBLE_EQ(columnWidth(8), 10);
    EXPECT_DOUBLE_EQ(columnWidth(0), 8.43);
    EXPECT_DOUBLE_EQ(columnWidth(7.5), 10);
    EXPECT_DOUBLE_EQ(columnWidth(500), 60);
}

TEST(ConvertedPasses, TheWidthPassStopsAfterTwoThousandRecords) {
    std::string csv = "h\n";
    // The header and 1,999 short lines make 2,000 records, so the longer line is record 2,001.
    for (int i = 0; i < 1999; ++i) csv += "x\n";
    csv += "a much longer value than the others\n";
    WidthPass pass;
    // The pass throws Enough once 2,000 records are measured, so the long line never counts and
    // the width stays 3.
    EXPECT_THROW(eachRecord(csv, [&](const CSVRecord& r) { measureColumnWidths(r, pass, false, true); }), Enough);
    EXPECT_EQ(pass.count, 2000);
    EXPECT_EQ(pass.raw, std::vector<double>{3});
}

} // namespace
