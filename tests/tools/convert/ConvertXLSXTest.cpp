/*
 * Tests for convertXLSXToCSV, run on workbooks built in scratch folders. writeBook turns a list of
 * TestSheet values into a package with a fixed styles part and an optional shared-string table.
 * The ConvertXLSX fixture gives each test fresh input and output folders, plus the options and
 * RunControl it changes, and helpers that convert into the output folder, turn a thrown
 * CorvalenError into its description, and list outputs without the run journals. Options and
 * control are fixture members, so inside a case loop every field a case relies on must be set
 * again each pass.
 */
#include "tools/convert/Convert.h"

#include "base/Sentences.h"

#include "support/FaultInjection.h"
#include "support/FileStates.h"
#include "support/ScratchFolder.h"
#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "tools/convert/ConvertFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace Corvalen;
using TestSupport::namesIn;
using TestSupport::readText;
using TestSupport::ScratchFolder;
using TestSupport::writeText;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Severity = ReportNote::Severity;

// One worksheet to build: its name, the raw XML placed inside sheetData, an optional state
// attribute value, and raw XML placed after sheetData.
struct TestSheet {
    // Taking strings by value and moving them lets brace lists such as {"S", data} or {"Old",
    // data, "hidden"} leave the trailing members empty.
    TestSheet(std::string name, std::string sheetData, std::string state = "", std::string after = "")
        : name(std::move(name)), sheetData(std::move(sheetData)), state(std::move(state)), after(std::move(after)) {}
    std::string name;
    std::string sheetData;
    std::string state; // empty: no state attribute
    std::string after; // XML after sheetData
};

// Cell formats: 0 general, 1 date (built-in 14), 2 time (21), 3 duration ([h]:mm:ss).
const char* stylesPart = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                         R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="[h]:mm:ss"/></numFmts>)"
                         R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="21"/><xf numFmtId="164"/></cellXfs>)"
                         R"(</styleSheet>)";

// Sheet i (0-based) gets sheetId i+1, relationship rId(i+1) and part xl/worksheets/sheet(i+1).xml.
// Styles use rId90 and shared strings rId91, which stay apart from the sheet ids while a book has
// fewer than 90 sheets. Names, cell XML and strings go in unescaped, so callers pass text that is
// already XML, such as "&gt;".
void writeBook(const fs::path& path, const std::vector<TestSheet>& sheets, const std::vector<std::string>& strings = {}) {
    std::vector<std::string> names;
    for (const TestSheet& s : sheets) names.push_back(s.name);
    // Starts from the package that Testing::WorkbookPackage::minimal gives for these names; the
    // parts set below are written into it under their own paths.
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal(names);
    std::string entries;
    std::vector<std::vector<std::string>> rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // With an empty state the attribute is left out entirely.
        entries += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
                   (sheets[i].state.empty() ? "" : " state=\"" + sheets[i].state + "\"") + "/>";
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
        // The `after` text lands between </sheetData> and </worksheet>; the notes test uses it for
        // a mergeCells element.
        p.set("xl/worksheets/sheet" + n + ".xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" +
                                                      sheets[i].sheetData + "</sheetData>" + sheets[i].after + "</worksheet>");
    }
    p.set("xl/workbook.xml", Testing::workbookXML("<sheets>" + entries + "</sheets>"));
    // Relationships collect in a list and are written once at the end, because the styles and
    // shared-string entries are only known after the sheet loop.
    rels.push_back({"rId90", "styles", "styles.xml"});
    // Written for every book, so that s="1", s="2" and s="3" in test cells resolve to the date,
    // time and duration formats described above.
    p.set("xl/styles.xml", stylesPart);
    // The table is only added when strings are given, so books without t="s" cells have no
    // sharedStrings part and no rId91.
    if (!strings.empty()) {
        std::string sst = std::string("<sst xmlns=\"") + Testing::mainNS + "\">";
        for (const std::string& s : strings) sst += "<si><t>" + s + "</t></si>";
        p.set("xl/sharedStrings.xml", sst + "</sst>");
        rels.push_back({"rId91", "sharedStrings", "sharedStrings.xml"});
    }
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML(rels));
    p.writeTo(path);
}

using ConvertTesting::num;
using ConvertTesting::row;
using ConvertTesting::str;

// Each test gets new scratch folders and default options and control. Tests that loop over cases
// keep changing these same members.
class ConvertXLSX : public ::testing::Test {
protected:
    ScratchFolder in;
    ScratchFolder out;
    XLSXToCSVOptions options;
    RunControl control;

    // Writes the book into the input folder and returns its path, so it can appear inline in an
    // inputs list.
    fs::path book(const std::string& name, const std::vector<TestSheet>& sheets, const std::vector<std::string>& strings = {}) {
        writeBook(in / name, sheets, strings);
        return in / name;
    }
    // Every run through this helper writes into `out`, so later runs in one test see the earlier
    // runs' files there.
    OperationReport convert(const std::vector<fs::path>& inputs) { return convertXLSXToCSV(inputs, out.path(), options, control); }
    // The run's failure description, or "" when it succeeded.
    std::string failure(const std::vector<fs::path>& inputs) {
        // Only CorvalenError is caught; any other exception escapes and fails the test. A run that
        // returns gives "".
        try {
            convert(inputs);
        } catch (const CorvalenError& e) {
            return e.description();
        }
        return "";
    }
    // Everything in the output folder but the run journals.
    Names left() const {
        Names names;
        // Files whose names start with ".corvalen-journal" are dropped, so the cleanup checks
        // compare only the files a user would see.
        for (const auto& n : namesIn(out.path()))
            if (!n.starts_with(".corvalen-journal")) names.push_back(n);
        return names;
    }
};

} // namespace

// A workbook with more than one worksheet (a hidden one counts too) or an explicit selection adds
// " - sheet" to the name. A tab delimiter gives .tsv, while a semicolon still gives .csv.
TEST_F(ConvertXLSX, OutputsAreNamedByWorkbookSheetAndDelimiter) {
    struct Case {
        const char* name;
        std::vector<TestSheet> sheets;
        std::uint8_t delimiter;
        std::optional<std::set<std::string>> chosen;
        Names files;
    };
    const std::string data = row(1, num("A1", "1"));
    const std::vector<Case> cases = {
        {"one worksheet", {{"Sheet1", data}}, ',', {}, {"Book.csv"}},
        {"two worksheets", {{"Sheet1", data}, {"Sheet2", data}}, ',', {}, {"Book - Sheet1.csv", "Book - Sheet2.csv"}},
        {"a tab delimiter", {{"Sheet1", data}}, '\t', {}, {"Book.tsv"}},
        {"a semicolon delimiter", {{"Sheet1", data}}, ';', {}, {"Book.csv"}},
        {"a selection names the sheet", {{"Sheet1", data}}, ',', std::set<std::string>{"Sheet1"}, {"Book - Sheet1.csv"}},
        {"a hidden second worksheet still counts", {{"Sheet1", data}, {"Old", data, "hidden"}}, ',', {}, {"Book - Sheet1.csv"}},
    };
    // Every case sets both delimiter and sheets, because the fixture's options keep the previous
    // case's values.
    for (const Case& c : cases) {
        // A new output folder per case. Otherwise an earlier case's Book.csv would push this
        // case's name to "Book (2).csv".
        ScratchFolder folder;
        // Each case writes its book over the same input path.
        writeBook(in / "Book.xlsx", c.sheets);
        options.delimiter = c.delimiter;
        options.sheets = c.chosen;
        const OperationReport report = convertXLSXToCSV({in / "Book.xlsx"}, folder.path(), options, control);
        Names written;
        for (const OutputFile& o : report.outputs) written.push_back(o.url.filename().string());
        EXPECT_EQ(written, c.files) << c.name;
        // This uses namesIn directly, not left(), so a run that succeeds must also leave no
        // journal behind.
        EXPECT_EQ(namesIn(folder.path()), c.files) << c.name << ": nothing else is left";
    }
}

// Sheet S holds only row 3, yet it reports 3 rows and writes two empty CRLF records before "x,2".
// Rows count up to the highest row number, and missing rows are written empty.
TEST_F(ConvertXLSX, TheReportDescribesEachFileAndTheRun) {
    const auto report = convert({book("Book.xlsx", {{"S", row(3, str("A3", "x") + num("B3", "2"))}, {"T", row(1, num("A1", "1"))}})});
    EXPECT_EQ(report.operation, "XLSX to CSV");
    ASSERT_EQ(report.outputs.size(), 2u);
    EXPECT_EQ(report.outputs[0].url, out / "Book - S.csv");
    EXPECT_EQ(report.outputs[0].description, "3 row(s) from sheet S");
    EXPECT_EQ(report.outputs[1].description, "1 row(s) from sheet T");
    EXPECT_EQ(readText(out / "Book - S.csv"), "\r\n\r\nx,2\r\n");
    EXPECT_EQ(report.summary, "Wrote 2 CSV file(s).");
    // "files" counts the input workbooks converted (1) and "sheets" counts the sheets written (2).
    EXPECT_EQ(report.stats, (std::map<std::string, std::int64_t>{{"files", 1}, {"sheets", 2}}));
    EXPECT_TRUE(report.notes.empty());
    EXPECT_TRUE(report.skippedInputs.empty());
}

// A text cell starting with =, +, - or @ is prefixed with ' (quote) or a tab (tab), or is written
// unchanged (off). One warning note per sheet counts the cells, with singular or plural wording.
TEST_F(ConvertXLSX, TextThatCouldRunAsAFormulaGetsTheNoteOfTheGuard) {
    const std::string tail = " with = + - or @ and could run as a formula when the CSV is opened in Excel. Corvalen put a ";
    struct Case {
        CSVFormulaGuard guard;
        int cells;
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {CSVFormulaGuard::quote, 1, "'=SUM(A1)\r\n",
         "1 text cell starts" + tail + "' in front of it. You can change this under Options."},
        {CSVFormulaGuard::quote, 2, "'=SUM(A1),'-x\r\n",
         "2 text cells start" + tail + "' in front of them. You can change this under Options."},
        {CSVFormulaGuard::tab, 1, "\t=SUM(A1)\r\n",
         "1 text cell starts" + tail + "tab character in front of it. You can change this under Options."},
        {CSVFormulaGuard::tab, 2, "\t=SUM(A1),\t-x\r\n",
         "2 text cells start" + tail + "tab character in front of them. You can change this under Options."},
        {CSVFormulaGuard::off, 1, "=SUM(A1)\r\n",
         "1 text cell starts with = + - or @ and may run as a formula when the CSV is opened in Excel. They were written "
         "as they are, because protection is switched off."},
        {CSVFormulaGuard::off, 2, "=SUM(A1),-x\r\n",
         "2 text cells start with = + - or @ and may run as a formula when the CSV is opened in Excel. They were written "
         "as they are, because protection is switched off."},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        options.formulaGuard = c.guard;
        // The second cell "-x" is added only for the two-cell cases, which switches the message to
        // "cells start ... them".
        const std::string cells = str("A1", "=SUM(A1)") + (c.cells == 2 ? str("B1", "-x") : "");
        writeBook(in / "G.xlsx", {{"S", row(1, cells)}});
        const auto report = convertXLSXToCSV({in / "G.xlsx"}, folder.path(), options, control);
        EXPECT_EQ(readText(folder / "G.csv"), c.file) << rawValue(c.guard);
        EXPECT_EQ(report.notes, (std::vector<ReportNote>{{Severity::warning, "G.xlsx", "S", c.message}})) << rawValue(c.guard);
    }
    // After the loop the guard is still off, the last case's value, so the check below shows that
    // no count is made at all.
    ScratchFolder folder;
    // -5 is a number, not text, and "a=b" does not start with a marker, so neither produces a
    // note.
    writeBook(in / "N.xlsx", {{"S", row(1, num("A1", "-5") + str("B1", "a=b"))}});
    EXPECT_TRUE(convertXLSXToCSV({in / "N.xlsx"}, folder.path(), options, control).notes.empty());
}

// acute is the UTF-8 form of the combining acute accent. A reference just before it must still
// decode, and the mark must stay a separate character after it: the expected output keeps "A"
// followed by the mark, without composing them.
TEST_F(ConvertXLSX, ReferencesBesideCombiningMarksAreWrittenAsTheirCharacters) {
    // A shared string, inline strings on the fast path and off it, and a formula's text result.
    const std::string acute = "\xCC\x81";
    const auto report = convert({book("M.xlsx",
                                      {{"S", row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c>" + str("B1", "&amp;" + acute) +
                                                        "<c r='C1' t='inlineStr'><is><t>&#65;" + acute + "</t></is></c>"
                                                        "<c r=\"D1\" t=\"str\"><f>E1</f><v>x&lt;" + acute + "</v></c>")}},
                                      {"&gt;" + acute})});
    // The four columns come from the shared string, the inline string written by str(), the
    // single-quoted inline cell with the numeric reference &#65;, and the formula's cached text.
    EXPECT_EQ(readText(out / "M.csv"), ">" + acute + ",&" + acute + ",A" + acute + ",x<" + acute + "\r\n");
    EXPECT_TRUE(report.notes.empty());
}

// With no choice, a semicolon delimiter gives a decimal comma and a comma delimiter gives a point.
// An explicit choice overrides this. A decimal comma with a comma delimiter forces the field to be
// quoted, e.g. "1,5".
TEST_F(ConvertXLSX, TheDecimalMarkFollowsTheDelimiterUnlessChosen) {
    struct Case {
        std::uint8_t delimiter;
        std::optional<bool> decimalComma;
        std::string file;
    };
    const std::vector<Case> cases = {
        {';', {}, "1,5;2026-03-12\r\n"},
        {',', {}, "1.5,2026-03-12\r\n"},
        {';', false, "1.5;2026-03-12\r\n"},
        {',', true, "\"1,5\",2026-03-12\r\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        options.delimiter = c.delimiter;
        options.decimalComma = c.decimalComma;
        // B1 uses style 1 (built-in format 14), so serial 46093 is written as a year-month-day
        // date, and the decimal setting does not change it.
        writeBook(in / "D.xlsx", {{"S", row(1, num("A1", "1.5") + "<c r=\"B1\" s=\"1\"><v>46093</v></c>")}});
        convertXLSXToCSV({in / "D.xlsx"}, folder.path(), options, control);
        EXPECT_EQ(readText(folder / "D.csv"), c.file) << static_cast<char>(c.delimiter);
    }
}

// Cell A1 and B1 are formulas without a <v>, so they are written empty. C1 gets the quote guard.
// D1 starts with a four-byte UTF-8 character outside Latin-1 and becomes "?". The mergeCells
// element comes from the `after` slot.
TEST_F(ConvertXLSX, NotesComeInTheirOrderForTheSheetTheyConcern) {
    options.encoding = TextEncoding::isoLatin1;
    const auto report = convert({book("Book.xlsx",
                                      {{"S",
                                        row(1, "<c r=\"A1\"><f>1+1</f></c><c r=\"B1\"><f>2+2</f></c>" + str("C1", "@x") +
                                                   str("D1", "\xF0\x9F\x98\x80 ok")),
                                        "", "<mergeCells count=\"1\"><mergeCell ref=\"C1:D1\"/></mergeCells>"}})});
    // The merged range C1:D1 still writes both cells' own values here, since D1 holds text of its
    // own.
    EXPECT_EQ(readText(out / "Book.csv"), ",,'@x,? ok\r\n");
    EXPECT_EQ(report.notes,
              (std::vector<ReportNote>{
                  {Severity::converted, "Book.xlsx", "S", "1 character(s) are not in ISO Latin-1 and were written as ?."},
                  {Severity::warning, "Book.xlsx", "S",
                   "2 formula(s) have no stored result (the file was never calculated) and were written empty. Open and "
                   "save the file in Excel first."},
                  {Severity::warning, "Book.xlsx", "S",
                   "1 text cell starts with = + - or @ and could run as a formula when the CSV is opened in Excel. Corvalen "
                   "put a ' in front of it. You can change this under Options."},
                  {Severity::info, "Book.xlsx", "S",
                   "Merged cells are written as their top-left value; the other cells of a merged range are empty."},
              }));
}

// 40,000 rows make every output larger than 1 MiB, which the ASSERT inside the loop checks. For
// each encoding the mark must appear exactly once, at the start, and every record must be whole.
TEST_F(ConvertXLSX, EveryEncodingHasOneByteOrderMarkAtTheStartOnly) {
    std::string rows;
    // Each record is 30 text bytes, the row number, a comma and CRLF. Row 1 gives "some ASCII text
    // in a cell row,1\r\n", 33 bytes, or 66 bytes in UTF-16.
    for (int r = 1; r <= 40'000; ++r) rows += row(r, str("A" + std::to_string(r), "some ASCII text in a cell row") + num("B" + std::to_string(r), std::to_string(r)));
    const fs::path input = book("Big.xlsx", {{"S", rows}});
    std::string expected;
    for (int r = 1; r <= 40'000; ++r) expected += "some ASCII text in a cell row," + std::to_string(r) + "\r\n";
    struct Case {
        TextEncoding encoding;
        std::string mark;
        std::size_t unit;
    };
    const std::vector<Case> cases = {
        {TextEncoding::utf8, "", 1},
        {TextEncoding::utf8BOM, "\xEF\xBB\xBF", 1},
        {TextEncoding::utf16LE, "\xFF\xFE", 2},
        {TextEncoding::utf16BE, "\xFE\xFF", 2},
        {TextEncoding::utf32LE, std::string("\xFF\xFE\0\0", 4), 4},
        {TextEncoding::utf32BE, std::string("\0\0\xFE\xFF", 4), 4},
        {TextEncoding::windows1252, "", 1},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        options.encoding = c.encoding;
        convertXLSXToCSV({input}, folder.path(), options, control);
        const std::string bytes = readText(folder / "Big.csv");
        ASSERT_GT(bytes.size(), std::size_t{1} << 20) << rawValue(c.encoding);
        EXPECT_EQ(bytes.substr(0, c.mark.size()), c.mark) << rawValue(c.encoding);
        std::size_t marks = 0;
        // The scan advances one code unit at a time, so it only finds the mark at unit-aligned
        // offsets. Encodings with no mark must count zero.
        if (!c.mark.empty())
            for (std::size_t i = 0; i + c.mark.size() <= bytes.size(); i += c.unit)
                marks += bytes.compare(i, c.mark.size(), c.mark) == 0;
        EXPECT_EQ(marks, c.mark.empty() ? 0u : 1u) << rawValue(c.encoding);
        // Byte-for-byte comparison only holds for one-byte units, because the expected text is
        // plain ASCII.
        if (c.unit == 1) {
            EXPECT_TRUE(bytes.substr(c.mark.size()) == expected) << rawValue(c.encoding);
        }
        // The text is all ASCII, so each character takes exactly `unit` bytes, and the size must
        // equal the mark plus unit times the text length.
        EXPECT_EQ(bytes.size(), c.mark.size() + c.unit * expected.size())
            << rawValue(c.encoding) << ": every record is whole";
    }
}

// Shown is visible, Hidden is hidden, Deep is veryHidden, and the fourth name is "Café" with a
// precomposed é.
TEST_F(ConvertXLSX, SheetsAreChosenByStateAndName) {
    const std::string data = row(1, num("A1", "1"));
    const fs::path input = book("Book.xlsx", {{"Shown", data}, {"Hidden", data, "hidden"}, {"Deep", data, "veryHidden"},
                                              {"Caf\xC3\xA9", data}});
    // A book whose sheets are all hidden converts nothing and fails the run.
    EXPECT_EQ(failure({book("Dark.xlsx", {{"A", data, "hidden"}, {"B", data, "veryHidden"}})}), "Nothing was converted.");

    // An empty set is a selection that matches no sheet. It is different from no selection
    // (nullopt), which takes every visible sheet.
    options.sheets = std::set<std::string>{};
    EXPECT_EQ(failure({input}), "Nothing was converted.") << "an empty selection selects nothing";

    // "Cafe" plus a combining acute matches the precomposed sheet name. "shown" misses "Shown"
    // because of its case, and "Hidden" is dropped because hidden sheets are not included. The
    // output keeps the workbook's own spelling of the name.
    options.sheets = std::set<std::string>{"Cafe\xCC\x81", "Hidden", "shown"};
    auto report = convert({input});
    ASSERT_EQ(report.outputs.size(), 1u) << "hidden sheets stay out; names match exactly up to canonical equivalence";
    EXPECT_EQ(report.outputs[0].url.filename(), "Book - Caf\xC3\xA9.csv");

    options.sheets.reset();
    // With hidden sheets included and no selection, all four sheets are converted, veryHidden as
    // well.
    options.includeHiddenSheets = true;
    report = convert({input});
    EXPECT_EQ(report.outputs.size(), 4u);
    EXPECT_EQ(report.stats.at("sheets"), 4);
}

// A plain-text file and a directory named .xlsx are both skipped. When the only input is skipped,
// its reason is added to "Nothing was converted.".
TEST_F(ConvertXLSX, InputsThatAreNotWorkbooksAreSkipped) {
    writeText(in / "bad.xlsx", "not a workbook");
    fs::create_directory(in / "folder.xlsx");
    const std::string only = failure({in / "bad.xlsx"});
    // The reason names the file itself: the file is named once and the sentence ends.
    EXPECT_EQ(only, "Nothing was converted. bad.xlsx is not an Excel workbook (.xlsx or .xlsm).");

    // With one good input the run succeeds. The skipped inputs are listed in input order and only
    // ok.xlsx counts as a converted file.
    const auto report = convert({in / "bad.xlsx", in / "folder.xlsx", book("ok.xlsx", {{"S", row(1, num("A1", "1"))}})});
    ASSERT_EQ(report.skippedInputs.size(), 2u);
    EXPECT_EQ(report.skippedInputs[0].file, "bad.xlsx");
    EXPECT_EQ(report.skippedInputs[1].file, "folder.xlsx");
    EXPECT_EQ(report.skippedInputs[0].reason,
              (Sentences::Reason{"bad.xlsx is not an Excel workbook (.xlsx or .xlsm).", {}, true}));
    EXPECT_EQ(report.stats.at("files"), 1);
    EXPECT_EQ(left(), Names{"ok.csv"});

    // An empty input list fails before anything is read.
    EXPECT_EQ(failure({}), "Add at least one workbook.");
    // A workbook without a worksheet says so, as the other tools do, instead of a bare "Nothing was converted.".
    EXPECT_EQ(failure({book("Empty.xlsx", {})}), "Nothing was converted. Empty.xlsx (it has no worksheets).");
}

// Row 0 and row 1,048,577 lie just outside 1..1,048,576. A.xlsx and the sheet Fine convert before
// the bad row is reached, yet all their output must be gone, while the earlier keep.csv stays as
// it was.
TEST_F(ConvertXLSX, ARunThatFailsLeavesNothingBehind) {
    writeText(out / "keep.csv", "mine");
    const fs::path good = book("A.xlsx", {{"S", row(1, num("A1", "1"))}});
    for (const std::string r : {"0", "1048577"}) {
        // B.xlsx is written again for each row number at the same path.
        const fs::path bad = book("B.xlsx", {{"Fine", row(1, num("A1", "1"))}, {"Bad", row(1, num("A1", "1")) + "<row r=\"" + r + "\"/>"}});
        EXPECT_EQ(failure({good, bad}), CorvalenError::corrupt("B.xlsx", "sheet Bad has a row number outside Excel's limit of 1,048,576").description())
            << r;
        EXPECT_EQ(left(), Names{"keep.csv"}) << r;
    }
    const fs::path cut = in / "C.xlsx";
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"S"});
    // The sheet part stops inside an open <row>, so parsing reaches the end of the XML too early.
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData><row r=\"1\">");
    p.writeTo(cut);
    EXPECT_EQ(failure({good, cut}), CorvalenError::corrupt("C.xlsx: xl/worksheets/sheet1.xml", "the XML ends early").description());
    EXPECT_EQ(left(), Names{"keep.csv"});
    EXPECT_EQ(readText(out / "keep.csv"), "mine");
}

// 100 strings of 20,000 dashes make about 2 MB of shared strings. The reader's ratio check rejects
// that part, and the run must fail naming the part instead of writing cells without their text.
TEST_F(ConvertXLSX, AStringTableTheZipReaderSetAsideFailsTheRunInsteadOfBlankingTexts) {
    // Texts of dashes deflate to about 1/430 of their 2 MB, over the ratio limit of 250.
    const std::vector<std::string> dashes(100, std::string(20'000, '-'));
    const fs::path good = book("A.xlsx", {{"S", row(1, num("A1", "1"))}});
    const fs::path dashed = book("B.xlsx", {{"S", row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c>")}}, dashes);
    EXPECT_EQ(failure({good, dashed}),
              CorvalenError::corrupt("B.xlsx: xl/sharedStrings.xml", "implausible compression ratio").description());
    // The output from A.xlsx is removed as well, so the output folder is empty.
    EXPECT_EQ(left(), Names{});
}

// The second exclusive file creation of the run fails with EACCES. The error names the output
// folder by its file name in quotes.
TEST_F(ConvertXLSX, ANewFileThatCannotBeCreatedFailsTheRunNamingTheFolder) {
    const fs::path good = book("A.xlsx", {{"S", row(1, num("A1", "1"))}, {"T", row(1, num("A1", "1"))}});
    int creations = 0;
    TestSupport::FaultInjection faults;
    // The hook counts createExclusive calls and only installs the error code when the second one
    // begins.
    faults.before = [&](FileCalls::Call call, const fs::path&) {
        if (call == FileCalls::Call::createExclusive && ++creations == 2) faults.errors[call] = EACCES;
    };
    EXPECT_EQ(failure({good}), CorvalenError::cannotWrite("\"" + out.path().filename().string() +
                                                          "\" refused a new file because " + CorvalenError::reasonForErrno(EACCES))
                                   .description());
    EXPECT_EQ(left(), Names{}) << "the first sheet's file goes too";
}

// A 256 KiB tmpfs is mounted inside the output folder. The test is skipped, with the reason, when
// it cannot be mounted.
TEST_F(ConvertXLSX, AFullDiskIsACannotWriteErrorAndLeavesNothing) {
    const fs::path volume = out / "volume";
    fs::create_directory(volume);
    TestSupport::TmpfsMount mount(volume, "size=256k");
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    std::string rows;
    // 20,000 records of 40 characters plus CRLF come to 840,000 bytes, more than the 262,144 bytes
    // the volume holds.
    for (int r = 1; r <= 20'000; ++r) rows += row(r, str("A" + std::to_string(r), std::string(40, 'x')));
    const fs::path input = book("Big.xlsx", {{"S", rows}});
    try {
        convertXLSXToCSV({input}, volume / "out", options, control);
        ADD_FAILURE() << "the disk was not full";
    } catch (const CorvalenError& e) {
        // The whole error is compared: a disk-full write names only the errno reason, unlike the
        // refused creation, which also names the folder.
        EXPECT_EQ(e, CorvalenError::cannotWrite(CorvalenError::reasonForErrno(ENOSPC)));
    }
    EXPECT_EQ(namesIn(volume / "out"), Names{});
}

// A first run counts how often the run polls isCancelled. Then every poll position from 1 to that
// count is cancelled in turn, and each time only keep.csv may be left.
TEST_F(ConvertXLSX, ACancelledRunLeavesNothingBehindWhereverItStops) {
    writeText(out / "keep.csv", "mine");
    std::string rows;
    for (int r = 1; r <= 30'000; ++r) rows += row(r, str("A" + std::to_string(r), std::string(60, 'y')));
    const std::vector<fs::path> inputs = {book("A.xlsx", {{"S", rows}, {"T", row(1, num("A1", "1"))}}),
                                          book("B.xlsx", {{"U", row(1, num("A1", "2"))}})};
    int calls = 0;
    // ++calls < 0 is false on every call, so this run is never cancelled and only counts the
    // polls.
    control.isCancelled = [&] { return ++calls < 0; };
    convert(inputs);
    const int total = calls;
    ASSERT_GT(total, 6) << "before each input and sheet, inside the sheet part, and at the end";
    // Removes the counting run's outputs so that each cancelled run starts from a folder holding
    // only keep.csv.
    for (const auto& name : left())
        if (name != "keep.csv") fs::remove(out / name);

    for (int cancelAt = 1; cancelAt <= total; ++cancelAt) {
        calls = 0;
        control.isCancelled = [&] { return ++calls >= cancelAt; };
        EXPECT_EQ(failure(inputs), CorvalenError::cancelled().description()) << cancelAt;
        EXPECT_EQ(left(), Names{"keep.csv"}) << cancelAt;
    }
    EXPECT_EQ(readText(out / "keep.csv"), "mine");
}

// Book.csv already exists, so the first input's output becomes "Book (2).csv". The second input
// has the same file name in another folder and gets "Book (3).csv" instead of reusing a name from
// this run.
TEST_F(ConvertXLSX, NamesAreNeverOverwrittenNorReusedWithinARun) {
    writeText(out / "Book.csv", "mine");
    fs::create_directory(in / "second");
    const std::vector<TestSheet> sheets = {{"S", row(1, num("A1", "1"))}};
    writeBook(in / "second" / "Book.xlsx", sheets);
    const auto report = convert({book("Book.xlsx", sheets), in / "second" / "Book.xlsx"});
    ASSERT_EQ(report.outputs.size(), 2u);
    EXPECT_EQ(report.outputs[0].url.filename(), "Book (2).csv");
    EXPECT_EQ(report.outputs[1].url.filename(), "Book (3).csv");
    EXPECT_EQ(readText(out / "Book.csv"), "mine");
}

// Each input gets an equal share of the run and its sheets split that share. A has two sheets, so
// they start at 0 and 0.25, and B's one sheet starts at 0.5. The exact list also shows that no
// extra call, for example at 1.0, is made.
TEST_F(ConvertXLSX, ProgressCountsSheetsWithinInputs) {
    std::vector<std::pair<double, std::string>> seen;
    control.progress = [&](double fraction, const std::string& text) { seen.emplace_back(fraction, text); };
    const std::string data = row(1, num("A1", "1"));
    convert({book("A.xlsx", {{"S1", data}, {"S2", data}}), book("B.xlsx", {{"Only", data}})});
    EXPECT_EQ(seen, (std::vector<std::pair<double, std::string>>{{0.0, "A.xlsx - S1"}, {0.25, "A.xlsx - S2"}, {0.5, "B.xlsx - Only"}}));
}

// Names that are not UTF-8 are kept byte for byte and stay distinct. Composed and decomposed
// spellings of one name collide, so the second gets " (2)" but keeps its own bytes.
TEST_F(ConvertXLSX, OutputNamesKeepTheInputsBytesAndTreatEquivalentNamesAsOne) {
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        Names outputs;
    };
    const std::vector<Case> cases = {
        {"names that are not UTF-8", {"caf\xE9.xlsx", "caf\xE8.xlsx"}, {"caf\xE9.csv", "caf\xE8.csv"}},
        {"composed and decomposed", {"Caf\u00e9.xlsx", "Cafe\u0301.xlsx"}, {"Caf\u00e9.csv", "Cafe\u0301 (2).csv"}},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        std::vector<fs::path> paths;
        for (const auto& name : c.inputs) paths.push_back(book(name, {{"S", row(1, num("A1", "1"))}}));
        const auto report = convertXLSXToCSV(paths, folder.path(), options, control);
        Names written;
        for (const auto& output : report.outputs) written.push_back(output.url.filename().string());
        EXPECT_EQ(written, c.outputs) << c.what;
    }
}

// Inputs are only ever read: after a run that succeeds, fails or is cancelled, each keeps its bytes,
// its modification time to the nanosecond and its identity.
TEST_F(ConvertXLSX, InputsKeepTheirBytesAndTimesHoweverTheRunEnds) {
    using TestSupport::FileStates;
    // 30,000 rows of 60 characters give the cancel loop below many poll points inside sheet S.
    std::string rows;
    for (int r = 1; r <= 30'000; ++r) rows += row(r, str("A" + std::to_string(r), std::string(60, 'y')));
    const std::vector<TestSheet> sheets = {{"S", rows}, {"T", row(1, num("A1", "1"))}};
    // Inputs lie beside the outputs; Book.csv is a workbook under the name its own output takes first.
    writeBook(out / "Book.xlsx", sheets);
    // This input has a .csv name but is still converted. Its output would be its own name,
    // "Book.csv", so it is written as "Book (2).csv" after "Book - S.csv" and "Book - T.csv".
    writeBook(out / "Book.csv", {{"Only", row(1, num("A1", "2"))}});
    writeBook(out / "Bad.xlsx", {{"Bad", row(1, num("A1", "1")) + "<row r=\"0\"/>"}});
    const std::vector<fs::path> inputs = {out / "Book.xlsx", out / "Book.csv"};
    // The saved states of all three inputs are compared after each kind of run through changed(),
    // which must stay empty.
    const FileStates before = FileStates::pinned({out / "Book.xlsx", out / "Book.csv", out / "Bad.xlsx"});
    const Names onlyInputs = {"Bad.xlsx", "Book.csv", "Book.xlsx"};

    int calls = 0;
    // Never cancels, so `calls` ends as the number of polls in a full run over `inputs`, which the
    // cancel loop below uses.
    control.isCancelled = [&] { return ++calls < 0; };
    const auto report = convert(inputs);
    ASSERT_EQ(report.outputs.size(), 3u);
    EXPECT_EQ(report.outputs[2].url.filename(), "Book (2).csv");
    EXPECT_EQ(before.changed(), Names{}) << "a run that succeeds";
    // The outputs are removed so that left() afterwards sees only the three inputs.
    for (const auto& output : report.outputs) fs::remove(output.url);
    const int total = calls;

    // Book.xlsx converts first, then row 0 in Bad.xlsx fails the run.
    EXPECT_EQ(failure({out / "Book.xlsx", out / "Bad.xlsx"}),
              CorvalenError::corrupt("Bad.xlsx", "sheet Bad has a row number outside Excel's limit of 1,048,576").description());
    EXPECT_EQ(before.changed(), Names{}) << "a bad second input";
    EXPECT_EQ(left(), onlyInputs);

    // Cancels at each poll position of the successful run. Neither the input states nor the
    // folder's contents may change.
    for (int cancelAt = 1; cancelAt <= total; ++cancelAt) {
        calls = 0;
        control.isCancelled = [&] { return ++calls >= cancelAt; };
        EXPECT_EQ(failure(inputs), CorvalenError::cancelled().description()) << cancelAt;
        EXPECT_EQ(before.changed(), Names{}) << "a cancel at " << cancelAt;
    }
    EXPECT_EQ(left(), onlyInputs);
    // Clears the counting and cancelling lambdas, which refer to the local `calls`, before the
    // last run.
    control = RunControl{};

    // The output folder goes away while the second sheet is written.
    ScratchFolder elsewhere;
    // The output folder lies outside `out`, so left() checks that nothing falls back into the
    // input folder.
    const fs::path gone = elsewhere / "gone";
    // Progress above 0 is first reported for sheet T at 0.25, so the folder is removed after sheet
    // S has been written.
    control.progress = [&](double fraction, const std::string&) {
        if (fraction > 0) fs::remove_all(gone);
    };
    // Any CorvalenError is accepted here. The checks after it are only about the inputs and the
    // input folder.
    try {
        convertXLSXToCSV(inputs, gone, options, control);
        ADD_FAILURE() << "the run did not fail";
    } catch (const CorvalenError&) {
    }
    EXPECT_EQ(before.changed(), Names{}) << "an output folder that goes away";
    EXPECT_EQ(left(), onlyInputs);
}
