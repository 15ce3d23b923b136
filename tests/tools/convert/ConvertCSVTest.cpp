/*
 * Tests the CSV to XLSX conversion and the CSV preview. The ConvertCSV fixture writes inputs into
 * one scratch folder and converts them into another, with shared options and run control. It then
 * inspects the report's outputs, descriptions, notes, skipped inputs and stats, and reads parts
 * out of the written packages. Further tests cover output naming, cancellation and failure leaving
 * no outputs, encodings, and the row and cell limits. They also check that inputs are never
 * changed. The preview tests check exact counts on whole files and estimates when only
 * previewSampleBytes of a file is read.
 */
#include "tools/convert/Convert.h"
#include "package/ZipArchive.h"
#include "sheet/SheetGrid.h"
#include "workbook/SourceWorkbook.h"
#include "support/ScratchFolder.h"
#include "base/CorvalenError.h"
#include "text/CSVEncoding.h"
#include "support/FileStates.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Corvalen;
using TestSupport::ScratchFolder;
using TestSupport::namesIn;
using TestSupport::writeText;

namespace {

// Reads one named part out of a written workbook package.
std::string part(const std::filesystem::path& xlsx, const std::string& name) {
    ZipArchive zip(xlsx);
    return zip.data(name, 1 << 26);
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Visible outputs only: temporary files start with a dot.
std::vector<std::string> visibleNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& n : namesIn(folder))
        if (!n.starts_with(".")) names.push_back(n);
    return names;
}

// Keeps every name except the journal files, so dot-files left by a run show up here, while
// visibleNames hides them.
std::vector<std::string> allNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& n : namesIn(folder))
        if (!n.starts_with(".corvalen-journal")) names.push_back(n);
    return names;
}

class ConvertCSV : public ::testing::Test {
protected:
    ScratchFolder in;
    ScratchFolder out;
    CSVToXLSXOptions options;
    RunControl control;

    // Writes the text under that name in the input folder and returns its path.
    std::filesystem::path input(const std::string& name, const std::string& text) {
        writeText(in / name, text);
        return in / name;
    }
    OperationReport convert(const std::vector<std::filesystem::path>& inputs) {
        return convertCSVToXLSX(inputs, out.path(), options, control);
    }
};

TEST_F(ConvertCSV, AFileBecomesAWorkbookWithTypesBoldFrozenHeaderAndWidths) {
    // Row 1 is the header. 007 and 0123 keep their leading zeros as text. 12.50, 3.25 and both
    // dates convert, which makes the 4 values counted in the description.
    const auto report = convert({input("sales.csv", "ID,Amount,Date,Note\n007,12.50,2026-03-12,x\n0123,3.25,2026-03-13,\n")});
    ASSERT_EQ(report.outputs.size(), 1u);
    EXPECT_EQ(report.outputs[0].url, out / "sales.xlsx");
    EXPECT_EQ(report.outputs[0].description, "3 row(s), comma-separated, UTF-8, 4 value(s) became numbers or dates");
    EXPECT_EQ(report.operation, "CSV to XLSX");
    EXPECT_EQ(report.summary, "Wrote 1 workbook(s).");
    EXPECT_EQ(report.stats, (std::map<std::string, std::int64_t>{{"files", 1}, {"rows", 3}}));
    const std::string sheet = part(out / "sales.xlsx", "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(has(sheet, "ySplit=\"1\"")) << sheet;
    // Style 3 marks the header cells as bold in the written book.
    EXPECT_TRUE(has(sheet, "<c r=\"A1\" s=\"3\" t=\"s\">")) << "bold header";
    EXPECT_TRUE(has(sheet, "<c r=\"A2\" t=\"s\">")) << "leading zeros stay text";
    EXPECT_TRUE(has(sheet, "<c r=\"B2\" s=\"8\"><v>12.5</v>")) << "two decimals kept";
    EXPECT_TRUE(has(sheet, "<c r=\"C2\" s=\"1\"><v>46093</v>")) << "dates are dates";
    EXPECT_TRUE(has(sheet, "width=\"10.0\"")) << "Amount: 6 characters + 2, + 2 margin";
    EXPECT_FALSE(has(sheet, "autoFilter"));
    const std::string sst = part(out / "sales.xlsx", "xl/sharedStrings.xml");
    EXPECT_TRUE(has(sst, "<t>007</t>"));
    EXPECT_EQ(visibleNames(out.path()), std::vector<std::string>{"sales.xlsx"});
    // allNames also sees dot-files, so this checks that no temporary file remains.
    EXPECT_EQ(allNames(out.path()), std::vector<std::string>{"sales.xlsx"}) << "no temporary file is left";
}

TEST_F(ConvertCSV, OptionsTurnOffTypesBoldAndFreezeAndAddAFilter) {
    options.inferTypes = false;
    options.boldHeader = false;
    options.freezeHeader = false;
    options.autoFilter = true;
    const auto report = convert({input("t.csv", "Amount,b\n12.50,x\n")});
    // With type inference off, the description drops its converted-values clause.
    EXPECT_EQ(report.outputs.at(0).description, "2 row(s), comma-separated, UTF-8");
    const std::string sheet = part(report.outputs[0].url, "xl/worksheets/sheet1.xml");
    EXPECT_FALSE(has(sheet, "ySplit"));
    EXPECT_FALSE(has(sheet, "s=\"3\""));
    EXPECT_TRUE(has(sheet, "<autoFilter ref=\"A1:B2\"/>")) << sheet;
    EXPECT_TRUE(has(sheet, "width=\"12.0\"")) << "Amount: 6 + 4 + 2";
}

TEST_F(ConvertCSV, NamesAreNeverOverwrittenNorReusedWithinARun) {
    writeText(out / "x.xlsx", "keep me");
    // Data.csv and data.txt lead to names equal apart from case, so the second gets " (2)". x.xlsx
    // already exists and is kept, so x.csv also gets " (2)".
    const auto report = convert({input("Data.csv", "a\n1\n"), input("data.txt", "a\n2\n"), input("x.csv", "a\n3\n")});
    ASSERT_EQ(report.outputs.size(), 3u);
    EXPECT_EQ(report.outputs[0].url.filename(), "Data.xlsx");
    EXPECT_EQ(report.outputs[1].url.filename(), "data (2).xlsx");
    EXPECT_EQ(report.outputs[2].url.filename(), "x (2).xlsx");
    EXPECT_EQ(TestSupport::readText(out / "x.xlsx"), "keep me");
}

TEST_F(ConvertCSV, OneWorkbookCollectsEveryFileAsSheets) {
    options.oneWorkbook = true;
    // Both files have the stem a, so the second sheet is named "a (2)". Each file gets an info
    // note naming its sheet, while the output's description counts sheets.
    const auto report = convert({input("a.csv", "h\n1\n"), input("a.tsv", "h\tg\n2\t3\n")});
    ASSERT_EQ(report.outputs.size(), 1u);
    EXPECT_EQ(report.outputs[0].url.filename(), "Converted.xlsx");
    EXPECT_EQ(report.outputs[0].description, "2 sheets");
    const std::string workbook = part(report.outputs[0].url, "xl/workbook.xml");
    EXPECT_TRUE(has(workbook, "name=\"a\"") && has(workbook, "name=\"a (2)\"")) << workbook;
    ASSERT_GE(report.notes.size(), 2u);
    EXPECT_EQ(report.notes[0], (ReportNote{ReportNote::Severity::info, "a.csv", "a", "2 row(s), comma-separated, UTF-8"}));
    EXPECT_EQ(report.notes[1], (ReportNote{ReportNote::Severity::info, "a.tsv", "a (2)", "2 row(s), tab-separated, UTF-8"}));
}

// A name in a skip reason is shown as every sentence shows names: a line feed in it never splits a
// line of Copy Report.
TEST_F(ConvertCSV, AnEmptyFileIsSkippedWithItsNameAsShown) {
    // The first input's name holds a line feed, and the report shows it replaced. No line of the
    // report text therefore starts with b.csv.
    const std::string text = convert({input("a\nb.csv", ""), input("ok.csv", "a\n")}).text();
    EXPECT_NE(text.find("\n  skipped: a\xEF\xBF\xBD"
                        "b.csv is empty: there is nothing in it to convert.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nb.csv"), std::string::npos) << text;
}

TEST_F(ConvertCSV, SkippedInputsAndRunsThatWriteNothing) {
    std::filesystem::create_directory(in / "folder.csv");
    // A file of blank lines counts as empty, and a folder with a CSV name is skipped too. The run
    // goes on with ok.csv.
    const auto report = convert({input("blank.csv", "\n\n"), in / "folder.csv", input("ok.csv", "a\n")});
    ASSERT_EQ(report.skippedInputs.size(), 2u);
    EXPECT_EQ(report.skippedInputs[0],
              (OperationReport::SkippedInput{"blank.csv", {"blank.csv is empty: there is nothing in it to convert", {}, true}}));
    EXPECT_EQ(report.skippedInputs[1].file, "folder.csv");
    EXPECT_EQ(report.outputs.at(0).description, "1 row(s), comma-separated, UTF-8");

    try {
        // When every input is skipped, the run fails with invalidOptions quoting the skip reason.
        convert({input("data.csv", "\n\n")});
        FAIL() << "no error";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::invalidOptions(
                         "None of the files could be read: data.csv is empty: there is nothing in it to convert."));
    }
    try {
        // An empty input list is refused before the output folder matters, so the unusable path
        // gives no error of its own.
        convertCSVToXLSX({}, "/nonexistent/\x01/folder", options, control);
        FAIL() << "no error";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e, CorvalenError::invalidOptions("Add at least one CSV file."));
    }
}

TEST_F(ConvertCSV, ACancelledRunLeavesNothingBehind) {
    const auto a = input("a.csv", "h\n1\n");
    const auto b = input("b.csv", "h\n2\n");
    // Before the first file, before the second, and after the last output was committed.
    for (int cancelAt : {1, 2, 3}) {
        SCOPED_TRACE(cancelAt);
        int calls = 0;
        // calls counts the isCancelled polls, and cancelAt picks the first poll that returns true.
        // Outputs already committed must be removed, leaving the folder empty.
        control.isCancelled = [&] { return ++calls >= cancelAt; };
        try {
            convert({a, b});
            FAIL() << "no error";
        } catch (const CorvalenError& e) {
            EXPECT_EQ(e, CorvalenError::cancelled());
        }
        EXPECT_EQ(allNames(out.path()), std::vector<std::string>{});
    }
}

TEST_F(ConvertCSV, AFailureInALaterFileDeletesEarlierOutputs) {
    const auto good = input("good.csv", "h\n1\n");
    // 16,384 commas make 16,385 columns, one more than a sheet holds. The second file fails, and
    // good.xlsx is removed with it.
    const auto wide = input("wide.csv", "h\n" + std::string(16'384, ',') + "\n");
    EXPECT_THROW(convert({good, wide}), CorvalenError);
    EXPECT_EQ(allNames(out.path()), std::vector<std::string>{});
}

TEST_F(ConvertCSV, NotesOnWindows1252AndUndecidedDateOrder) {
    // The text is not valid UTF-8, so it falls back to Windows-1252. 03/04 and 05/06 fit both
    // day-first and month-first order, so column B stays text.
    const auto report = convert({input("w.csv", "Name,When\ncaf\xE9,03/04/2026\nb,05/06/2026\n")});
    const std::vector<ReportNote> expected = {
        {ReportNote::Severity::info, "w.csv", "w",
         "Column B: dates such as 03/04/2026 could be day first or month first and nothing in the column says which, "
         "so they were left as text."},
        {ReportNote::Severity::info, "w.csv", "w", "The file was read as Windows-1252 text (it is not valid UTF-8)."},
    };
    // The notes come in this order: the date column note first, then the encoding note.
    EXPECT_EQ(report.notes, expected);
    EXPECT_EQ(report.outputs.at(0).description, "3 row(s), comma-separated, Windows-1252");
}

TEST_F(ConvertCSV, ProgressNamesEachFileOnce) {
    std::vector<std::pair<double, std::string>> seen;
    control.progress = [&](double f, const std::string& t) { seen.emplace_back(f, t); };
    convert({input("a.csv", "a\n"), input("b.csv", "b\n"), input("c.csv", "c\n")});
    // progress reports the fraction done before each file, i/3 for the file at index i.
    EXPECT_EQ(seen, (std::vector<std::pair<double, std::string>>{{0.0, "a.csv"}, {1.0 / 3, "b.csv"}, {2.0 / 3, "c.csv"}}));
}

TEST(CSVPreviewTest, WholeFilesAreCountedExactly) {
    ScratchFolder dir;
    // Five records: an empty line, a;b;c, 1;2, another empty line and 3.
    writeText(dir / "p.csv", "\na;b;c\n1;2\n\n3\n");
    const CSVPreview preview = previewCSV(dir / "p.csv", std::nullopt, std::nullopt, 3, RunControl{});
    EXPECT_EQ(preview.file, "p.csv");
    EXPECT_EQ(preview.dialect.delimiter, ';');
    // ';' is detected as the delimiter. Only 3 rows are kept for display, while totalRows counts
    // all 5 and columns is the widest row's width.
    EXPECT_EQ(preview.rows, (std::vector<std::vector<std::string>>{{}, {"a", "b", "c"}, {"1", "2"}}));
    EXPECT_EQ(preview.totalRows, 5);
    EXPECT_EQ(preview.columns, 3);
    EXPECT_FALSE(preview.rowsEstimated);
    EXPECT_FALSE(preview.error);

    writeText(dir / "empty.csv", "");
    // An empty file gives no rows, no columns and no error.
    EXPECT_EQ(previewCSV(dir / "empty.csv", std::nullopt, std::nullopt, 8, RunControl{}),
              (CSVPreview{"empty.csv", {}, {}, 0, 0, false, std::nullopt}));
    // A missing file is reported in preview.error as cannotOpen rather than thrown.
    const CSVPreview missing = previewCSV(dir / "missing.csv", std::nullopt, std::nullopt, 8, RunControl{});
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->kind(), CorvalenError::Kind::cannotOpen);
}

TEST(CSVPreviewTest, BigFilesAreSampledAndEstimated) {
    ScratchFolder dir;
    // 8 MiB of 4,000-byte records; the first 4 MiB end inside a two-byte character.
    const std::string record = std::string(3'997, 'a') + ",b\n";
    std::string text;
    while (text.size() + record.size() <= 8 * 1'048'576) text += record;
    // The text is cut one byte short of the sample, then a two-byte character is put across the
    // sample's end and the rest is padded with z up to 8 MiB.
    text.resize(previewSampleBytes - 1);
    text += "\xC3\xA9";
    text.resize(8 * 1'048'576, 'z');
    writeText(dir / "big.csv", text);
    const CSVPreview preview = previewCSV(dir / "big.csv", std::nullopt, std::nullopt, 2, RunControl{});
    EXPECT_FALSE(preview.error);
    EXPECT_EQ(preview.dialect.encoding, TextEncoding::utf8);
    EXPECT_TRUE(preview.rowsEstimated);
    EXPECT_EQ(preview.rows.size(), 2u);
    EXPECT_EQ(preview.columns, 2);
    // count is the number of whole 4,000-byte records inside the sample. The estimate scales it by
    // the file size over those records' bytes.
    const std::int64_t count = (previewSampleBytes - 1) / 4'000;
    EXPECT_EQ(preview.totalRows, static_cast<std::int64_t>(count * 8.0 * 1'048'576 / (count * 4'000.0)));

    // A file with CR line ends only: one byte is read.
    std::string crOnly(previewSampleBytes + 10, 'x');
    for (std::size_t i = 10; i < crOnly.size(); i += 10) crOnly[i] = '\r';
    writeText(dir / "cr.csv", crOnly);
    const CSVPreview cr = previewCSV(dir / "cr.csv", std::nullopt, std::nullopt, 8, RunControl{});
    EXPECT_EQ(cr.rows, (std::vector<std::vector<std::string>>{{"x"}}));
    // For this file the estimate comes out as the file size in bytes.
    EXPECT_EQ(cr.totalRows, static_cast<std::int64_t>(crOnly.size()));
}

TEST(CSVPreviewTest, ACancelledPreviewKeepsWhatItRead) {
    ScratchFolder dir;
    std::string text;
    for (int i = 0; i < 10'000; ++i) text += "1,2\n";
    writeText(dir / "c.csv", text);
    RunControl control;
    control.isCancelled = [] { return true; };
    // Cancelled at once, the preview still returns its 8 display rows and 4,096 counted records,
    // with cancelled as its error instead of throwing.
    const CSVPreview preview = previewCSV(dir / "c.csv", std::nullopt, std::nullopt, 8, control);
    EXPECT_EQ(preview.error, CorvalenError::cancelled());
    EXPECT_EQ(preview.totalRows, 4'096);
    EXPECT_EQ(preview.rows.size(), 8u);
}

TEST(CSVFormulaGuardTest, RawValuesRoundTrip) {
    // Every guard survives the trip through rawValue and back. "Quote" with a capital is refused,
    // and a value-initialised guard is quote.
    for (const CSVFormulaGuard guard : allCSVFormulaGuards) EXPECT_EQ(csvFormulaGuardFromRawValue(rawValue(guard)), guard);
    EXPECT_EQ(csvFormulaGuardFromRawValue("Quote"), std::nullopt);
    EXPECT_EQ(CSVFormulaGuard{}, CSVFormulaGuard::quote);
}

} // namespace

namespace {

TEST(CSVPreviewTest, ASampleCutInsideAUTF16CharacterIsReadToItsLastWholeCharacter) {
    ScratchFolder dir;
    // UTF-16LE: ASCII lines, then a surrogate pair across the end of the sample.
    std::string utf16;
    const auto ascii = [&](char c) { utf16 += c; utf16 += '\0'; };
    // UTF-16LE ASCII records fill the sample up to two bytes short, so the four-byte surrogate
    // pair straddles the sample's end.
    for (std::size_t i = 0; utf16.size() < previewSampleBytes - 2; ++i) ascii("abc,def\n"[i % 8]);
    utf16 += std::string("\x3D\xD8\x00\xDE", 4);
    while (utf16.size() < 2 * previewSampleBytes) for (const char c : std::string_view("x,y\n")) ascii(c);
    writeText(dir / "u16.csv", utf16);
    // Whether detected or given, the encoding must drop the split pair and still read the first
    // record.
    for (const auto encoding : {std::optional<TextEncoding>{}, std::optional(TextEncoding::utf16LE)}) {
        const CSVPreview preview = previewCSV(dir / "u16.csv", encoding, std::nullopt, 1, RunControl{});
        EXPECT_FALSE(preview.error) << preview.error->description();
        EXPECT_EQ(preview.dialect.encoding, TextEncoding::utf16LE);
        EXPECT_EQ(preview.rows, (std::vector<std::vector<std::string>>{{"abc", "def"}}));
        EXPECT_TRUE(preview.rowsEstimated);
        EXPECT_GT(preview.totalRows, 0);
    }
}

TEST_F(ConvertCSV, AFileNameThatIsNotUTF8StillGivesAWellFormedSheetName) {
    const auto report = convert({input("\xFFx.csv", "h\n1\n")});
    const std::string workbook = part(report.outputs.at(0).url, "xl/workbook.xml");
    // The file name's byte that is not UTF-8 is replaced in the sheet name, so workbook.xml stays
    // well-formed.
    EXPECT_TRUE(has(workbook, "<sheet name=\"\xEF\xBF\xBDx\"")) << workbook;
}

} // namespace

namespace {

std::string recordsOf(std::int64_t dataRows) {
    // A header n followed by dataRows lines of 1; reserve covers the 2 bytes of each line.
    std::string csv = "n\n";
    csv.reserve(dataRows * 2 + 2);
    for (std::int64_t i = 0; i < dataRows; ++i) csv += "1\n";
    return csv;
}

} // namespace

// One sheet holds 1,048,575 data rows under its header; one more row starts a second sheet.
TEST_F(ConvertCSV, ASheetHoldsWhatExcelHoldsAndTheRestContinuesOnTheNext) {
    struct Case {
        std::int64_t dataRows;
        std::vector<std::string> sheetNames;
    };
    // 1,048,575 data rows plus the header fill one sheet exactly. One more row spills to "data 2",
    // which repeats the header and holds only that last row, as row 2.
    for (const Case& c : {Case{1'048'575, {"data"}}, Case{1'048'576, {"data", "data 2"}}}) {
        ScratchFolder folder;
        const auto report = convertCSVToXLSX({input("data.csv", recordsOf(c.dataRows))}, folder.path(), options, control);
        ASSERT_EQ(report.outputs.size(), 1u) << c.dataRows;
        const std::string workbook = part(report.outputs[0].url, "xl/workbook.xml");
        for (const auto& name : c.sheetNames) EXPECT_TRUE(has(workbook, "<sheet name=\"" + name + "\"")) << name;
        EXPECT_EQ(has(workbook, "data 2"), c.sheetNames.size() == 2) << c.dataRows;
        const bool continues = std::any_of(report.notes.begin(), report.notes.end(), [](const ReportNote& n) {
            return n.sheet == "data 2" &&
                   n.message == "Continues data: Excel holds 1,048,576 rows per sheet, so this file runs over 2 sheets. "
                                "The header row is repeated on each.";
        });
        EXPECT_EQ(continues, c.sheetNames.size() == 2) << c.dataRows;
        // The rows stat counts the header once: dataRows + 1.
        EXPECT_EQ(report.stats.at("rows"), c.dataRows + 1);
        if (c.sheetNames.size() == 2) {
            const std::string second = part(report.outputs[0].url, "xl/worksheets/sheet2.xml");
            EXPECT_TRUE(has(second, "<row r=\"1\"")) << "the header is repeated";
            EXPECT_TRUE(has(second, "<row r=\"2\"")) << "the last data row";
            EXPECT_FALSE(has(second, "<row r=\"3\""));
        }
    }
}

TEST_F(ConvertCSV, TextOverTheCellLimitIsCutWithAWarning) {
    const std::string longText(32'768, 'x');
    // Two cells of 32,768 characters, each one over the limit. Both are cut to 32,767, and a
    // single warning counts both.
    const auto report = convert({input("long.csv", "a,b\n" + longText + "," + longText + "\n")});
    ASSERT_EQ(report.outputs.size(), 1u);
    const ReportNote expected{ReportNote::Severity::warning, "long.csv", std::string("long"),
                              "2 cells held more than Excel's limit of 32,767 characters per cell and were cut. The "
                              "rest of that text is not in the workbook; it is still in the CSV file."};
    EXPECT_TRUE(ReportNote::isListed(report.notes, expected)) << report.notes.size();
    const std::string sst = part(report.outputs[0].url, "xl/sharedStrings.xml");
    EXPECT_TRUE(has(sst, "<t>" + std::string(32'767, 'x') + "</t>"));
    EXPECT_FALSE(has(sst, std::string(32'768, 'x')));
}

// Spaces around values change nothing: each column converts whole or stays text whole, with the
// notes the unpadded file gets.
TEST_F(ConvertCSV, PaddedValuesAreConvertedLikeTheirUnpaddedColumn) {
    // Column A holds the zero-padded codes 001 to 150. Time alternates 1:30 and 36:00:00, and Qty
    // holds 1 to 150. Time and Qty convert on all 150 data rows, giving 300 values, while A stays
    // text.
    const auto file = [](const std::string& pad) {
        std::string csv = "Code,Time,Qty\n";
        for (int i = 1; i <= 150; ++i) {
            char code[4];
            std::snprintf(code, sizeof code, "%03d", i);
            csv += pad + code + pad + "," + pad + (i % 2 ? "1:30" : "36:00:00") + pad + "," + pad +
                   std::to_string(i) + pad + "\n";
        }
        return csv;
    };
    const auto messages = [](const OperationReport& report) {
        std::vector<std::string> texts;
        for (const ReportNote& n : report.notes) texts.push_back(n.message);
        return texts;
    };
    const auto plain = convert({input("plain.csv", file(""))});
    ASSERT_EQ(plain.outputs.size(), 1u);
    EXPECT_EQ(plain.outputs[0].description, "151 row(s), comma-separated, UTF-8, 300 value(s) became numbers or dates");
    ASSERT_EQ(messages(plain).size(), 1u);
    EXPECT_EQ(messages(plain)[0],
              "Column A was left as text: it mixes codes (leading zeros, phone numbers, addresses or very long digit "
              "strings) (first: 001) with numbers, and a column is converted completely or not at all.");
    // Padding with a space, a tab or two spaces must give the same description and notes as the
    // plain file.
    for (const std::string pad : {" ", "\t", "  "}) {
        ScratchFolder folder;
        const auto padded = convertCSVToXLSX({input("padded.csv", file(pad))}, folder.path(), options, control);
        ASSERT_EQ(padded.outputs.size(), 1u);
        EXPECT_EQ(padded.outputs[0].description, plain.outputs[0].description) << pad.size();
        EXPECT_EQ(messages(padded), messages(plain)) << pad.size();
    }
}

// Unmarked UTF-16 whose characters hold NUL bytes is read as UTF-16; bytes that would put NUL
// characters into cells skip the file with the reason.
TEST_F(ConvertCSV, NoCellIsWrittenWithNULCharacters) {
    // substr(2) drops the two-byte mark that encode puts in front, leaving unmarked UTF-16.
    const std::string utf16 = CSV::encode("Name,Qty\n\xE4\xB8\x80,1\nx,2\n", TextEncoding::utf16LE).bytes.substr(2);
    // nul.csv is 15 bytes with a NUL inside a cell. It is skipped with its reason, while wide.csv
    // converts.
    const auto report = convert({input("wide.csv", utf16), input("nul.csv", std::string("Name,Qty\na\0b,1\n", 15))});
    ASSERT_EQ(report.outputs.size(), 1u);
    EXPECT_EQ(report.outputs[0].description, "3 row(s), comma-separated, UTF-16 LE, 2 value(s) became numbers or dates");
    const std::string sst = part(report.outputs[0].url, "xl/sharedStrings.xml");
    EXPECT_TRUE(has(sst, "<t>\xE4\xB8\x80</t>")) << sst;
    // No escaped NUL character appears in the shared strings.
    EXPECT_FALSE(has(sst, "_x0000_")) << sst;
    EXPECT_EQ(report.skippedInputs,
              (std::vector<OperationReport::SkippedInput>{
                  {"nul.csv", {"Corvalen could not read nul.csv: it could not be read as UTF-8 text.", {}, true}}}));
}

namespace {

// Bytes the encoding refuses stop the preview, whole file or sample, and the dialect resolved
// for them stays in it.
TEST(CSVPreviewTest, RefusedBytesKeepTheResolvedDialect) {
    ScratchFolder dir;
    // loneSurrogate is a marked UTF-16LE record ending in an unpaired surrogate. The filler
    // appended to it pushes a file past previewSampleBytes, so the sampled path is taken.
    const std::string loneSurrogate("\xFF\xFE" "a\0,\0\x00\xDC", 8);
    std::string filler;
    while (filler.size() <= static_cast<std::size_t>(previewSampleBytes)) filler += std::string("b\0\n\0", 4);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<TextEncoding> encoding;
        std::optional<std::uint8_t> delimiter;
        CSVDialect dialect;
        std::string reason;
    };
    // Each case expects the dialect resolved before the failure. A given delimiter or encoding is
    // kept; with no delimiter given, the dialect holds ','.
    const std::vector<Case> cases = {
        {"whole UTF-16", loneSurrogate, {}, {}, {',', TextEncoding::utf16LE}, "it could not be read as UTF-16 LE text"},
        {"whole UTF-16, delimiter given", loneSurrogate, {}, std::uint8_t{';'}, {';', TextEncoding::utf16LE},
         "it could not be read as UTF-16 LE text"},
        {"whole, encoding given", "a;b\n", TextEncoding::utf32BE, {}, {',', TextEncoding::utf32BE},
         "it could not be read as UTF-32 BE text"},
        {"whole UTF-8 with a NUL", std::string("a|b\n\0", 5), {}, std::uint8_t{'|'}, {'|', TextEncoding::utf8},
         "it could not be read as UTF-8 text"},
        {"sampled UTF-16", loneSurrogate + filler, {}, {}, {',', TextEncoding::utf16LE},
         "it could not be read as UTF-16 LE text"},
        {"sampled UTF-16, delimiter given", loneSurrogate + filler, {}, std::uint8_t{';'}, {';', TextEncoding::utf16LE},
         "it could not be read as UTF-16 LE text"},
    };
    for (const Case& c : cases) {
        writeText(dir / "r.csv", c.bytes);
        const CSVPreview preview = previewCSV(dir / "r.csv", c.encoding, c.delimiter, 8, RunControl{});
        EXPECT_EQ(preview.error, CorvalenError::cannotOpen("r.csv", c.reason)) << c.name;
        EXPECT_EQ(preview.dialect, c.dialect) << c.name;
        EXPECT_EQ(preview.rows.size(), 0u) << c.name;
        EXPECT_EQ(preview.totalRows, 0) << c.name;
        EXPECT_FALSE(preview.rowsEstimated) << c.name;
    }
}

} // namespace

namespace {

// A sampled UTF-8 file's estimate is the record count times the file size over the cut length
// in UTF-8 bytes, whatever a byte-order mark or a directive line took from the front.
TEST(CSVPreviewTest, TheEstimateOfAUTF8FileFollowsTheCutLength) {
    ScratchFolder dir;
    // Each record is 97 a's, then ";b" and a line feed.
    const std::string record = std::string(97, 'a') + ";b\n"; // 100 bytes
    // The prefixes are a byte-order mark, a sep= directive ending in LF or CRLF, or a mark
    // followed by a directive. 52,000 records put every file well past the sample.
    for (const std::string& prefix : {std::string("\xEF\xBB\xBF"), std::string("sep=;\n"), std::string("sep=;\r\n"),
                                     std::string("\xEF\xBB\xBF" "sep=;\n")}) {
        std::string text = prefix;
        for (int i = 0; i < 52'000; ++i) text += record;
        writeText(dir / "m.csv", text);
        const CSVPreview preview = previewCSV(dir / "m.csv", std::nullopt, std::nullopt, 1, RunControl{});
        ASSERT_FALSE(preview.error) << prefix.size();
        // The prefix is consumed, not shown, so the one displayed row is the first record.
        EXPECT_EQ(preview.rows, (std::vector<std::vector<std::string>>{{std::string(97, 'a'), "b"}})) << prefix.size();
        // The sample's UTF-8 bytes after the prefix, cut after their last line end.
        const auto count = static_cast<std::int64_t>((previewSampleBytes - prefix.size()) / record.size());
        const auto cut = static_cast<double>(count) * static_cast<double>(record.size());
        EXPECT_EQ(preview.totalRows, static_cast<std::int64_t>(static_cast<double>(count) *
                                                               static_cast<double>(text.size()) / cut))
            << prefix.size();
        EXPECT_TRUE(preview.rowsEstimated);
    }
}

} // namespace

namespace {

TEST_F(ConvertCSV, OutputNamesKeepTheInputsBytesAndTreatEquivalentNamesAsOne) {
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::vector<std::string> sheets; // the first sheet of each workbook
    };
    // Names that are not UTF-8 keep their bytes in the output file names, while their sheet names
    // are made into well-formed text. Composed and decomposed forms count as one name, so the
    // second output gets " (2)", yet each sheet keeps its own form.
    const std::vector<Case> cases = {
        {"names that are not UTF-8", {"caf\xE9.csv", "caf\xE8.csv"}, {"caf\xE9.xlsx", "caf\xE8.xlsx"},
         {"caf\uFFFD", "caf\uFFFD"}},
        {"composed and decomposed", {"Caf\u00e9.csv", "Cafe\u0301.txt"}, {"Caf\u00e9.xlsx", "Cafe\u0301 (2).xlsx"},
         {"Caf\u00e9", "Cafe\u0301"}},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::vector<std::filesystem::path> paths;
        for (const auto& name : c.inputs) paths.push_back(input(name, "h\n1\n"));
        const auto report = convertCSVToXLSX(paths, folder.path(), options, control);
        std::vector<std::string> written;
        for (const auto& output : report.outputs) written.push_back(output.url.filename().string());
        EXPECT_EQ(written, c.outputs) << c.what;
        // The loop stops at the shorter of the two lists.
        for (std::size_t i = 0; i < written.size() && i < c.sheets.size(); ++i)
            EXPECT_TRUE(has(part(folder / written[i], "xl/workbook.xml"), "<sheet name=\"" + c.sheets[i] + "\""))
                << c.what << ": the sheet name is well-formed text";
    }
}

// Inputs are only ever read: after a run that succeeds, fails or is cancelled, each keeps its bytes,
// its modification time to the nanosecond and its identity.
TEST_F(ConvertCSV, InputsKeepTheirBytesAndTimesHoweverTheRunEnds) {
    namespace fs = std::filesystem;
    using TestSupport::FileStates;
    // Inputs lie beside the outputs; x.xlsx is a CSV file under the name its own output takes first.
    const auto besideOutputs = [&](const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<fs::path> paths;
        for (const auto& [name, text] : files) {
            writeText(out / name, text);
            paths.push_back(out / name);
        }
        return paths;
    };
    const std::string wide = "h\n" + std::string(16'384, ',') + "\n";

    {
        // x.xlsx here is a CSV input. Its own output cannot take the existing name x.xlsx, so it
        // becomes "x (2).xlsx".
        const auto inputs = besideOutputs({{"a.csv", "h,g\n1,2\n"}, {"x.xlsx", "h\n3\n"}});
        const FileStates before = FileStates::pinned(inputs);
        const auto report = convert(inputs);
        ASSERT_EQ(report.outputs.size(), 2u);
        EXPECT_EQ(report.outputs[1].url.filename(), "x (2).xlsx");
        EXPECT_EQ(before.changed(), std::vector<std::string>{}) << "a run that succeeds";
        // Outputs are removed, so the next block starts with only inputs in the folder.
        for (const auto& output : report.outputs) fs::remove(output.url);
    }
    {
        const auto inputs = besideOutputs({{"b.csv", "h\n1\n"}, {"wide.csv", wide}});
        const FileStates before = FileStates::pinned(inputs);
        EXPECT_THROW(convert(inputs), CorvalenError);
        EXPECT_EQ(before.changed(), std::vector<std::string>{}) << "a bad second input";
        // The failed run leaves only the four inputs written so far.
        EXPECT_EQ(namesIn(out.path()), (std::vector<std::string>{"a.csv", "b.csv", "wide.csv", "x.xlsx"}));
    }
    {
        const std::vector<fs::path> inputs = {input("c.csv", "h\n1\n"), input("d.csv", "h\n2\n")};
        const FileStates before = FileStates::pinned(inputs);
        const fs::path gone = out / "gone";
        // Once past the first file, progress deletes the output folder, so the run fails midway
        // while the inputs sit in the other folder.
        control.progress = [&](double fraction, const std::string&) {
            if (fraction > 0) fs::remove_all(gone);
        };
        EXPECT_THROW(convertCSVToXLSX(inputs, gone, options, control), CorvalenError);
        EXPECT_EQ(before.changed(), std::vector<std::string>{}) << "an output folder that goes away";
        // control is reset so that this progress callback does not reach the next block.
        control = RunControl{};
    }
    {
        options.oneWorkbook = true;
        const auto inputs = besideOutputs({{"a.csv", "h,g\n1,2\n"}, {"x.xlsx", "h\n3\n"}});
        const FileStates before = FileStates::pinned(inputs);
        int calls = 0;
        // ++calls < 0 never cancels; it only counts the polls of one full run, which gives total.
        control.isCancelled = [&] { return ++calls < 0; };
        ASSERT_EQ(convert(inputs).outputs.size(), 1u);
        fs::remove(out / "Converted.xlsx");
        const int total = calls;
        // Cancelling at each poll in turn must throw every time and leave the inputs unchanged.
        for (int cancelAt = 1; cancelAt <= total; ++cancelAt) {
            calls = 0;
            control.isCancelled = [&] { return ++calls >= cancelAt; };
            EXPECT_THROW(convert(inputs), CorvalenError) << cancelAt;
            EXPECT_EQ(before.changed(), std::vector<std::string>{}) << "a cancel at " << cancelAt;
        }
        // No cancelled run leaves a Converted.xlsx behind, since the one from the counting run was
        // removed.
        EXPECT_EQ(namesIn(out.path()), (std::vector<std::string>{"a.csv", "b.csv", "wide.csv", "x.xlsx"}));
    }
}

} // namespace

TEST_F(ConvertCSV, CanonicallyEquivalentTextsKeepTheirOwnCharacters) {
    // An Ohm sign above an Omega, an Angstrom sign above A with ring, a compatibility ideograph
    // above its unified form, a decomposed letter above the composed one: each cell keeps its text.
    const std::vector<std::string> texts = {"\u2126", "\u03a9", "\u212b", "\u00c5", "\uf900", "\u8c48",
                                            "cafe\u0301", "caf\u00e9"};
    std::string csv = "Unit\n";
    for (const std::string& text : texts) csv += text + "\n";
    const auto report = convert({input("units.csv", csv)});
    ASSERT_EQ(report.outputs.size(), 1u);
    const auto workbook = SourceWorkbook::open(report.outputs[0].url);
    // The converted workbook is read back, with data starting at row 2 under the header Unit.
    const SheetGrid grid = SheetGrid::load(*workbook, workbook->sheets().at(0), 1'000, 0, true);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(grid.value(static_cast<std::int64_t>(i) + 2, 1), CellValue::string(texts[i]))
            << texts[i] << " became " << grid.value(static_cast<std::int64_t>(i) + 2, 1).textValue();
    // Eight distinct shared strings plus the header: canonically equivalent texts are not merged.
    EXPECT_EQ(workbook->sharedStrings().size(), texts.size() + 1);
}
