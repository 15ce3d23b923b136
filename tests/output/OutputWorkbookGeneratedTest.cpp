/*
 * These tests cover the generated-sheet path of OutputWorkbook. Rows of GenCell go through
 * writeGeneratedRows into an XMLWriter. Texts become shared strings until the table takes no more
 * new items, then they go inline. Counters track rows written, the highest column, texts cut and
 * what falls past the sheet limits. addGeneratedSheet wraps those rows in a frame of view, frozen
 * pane, column widths, filter and margins. finish writes the package, which the tests reopen with
 * ZipArchive. Each test gets a fresh workbook, and the million-row test measures memory in a
 * forked child.
 */
#include "output/OutputWorkbook.h"
#include "output/NewWorksheet.h"
#include "output/SheetCopy.h"
#include "package/XMLWriter.h"
#include "package/ZipArchive.h"
#include "support/WorkbookPackage.h"
#include "base/CorvalenError.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleBook.h"
#include "workbook/Theme.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using namespace Corvalen;

namespace {

// Each test gets its own folder and a workbook at dir/out.xlsx built on the built-in theme's
// styles.
class GeneratedSheets : public ::testing::Test {
protected:
    Testing::TempDir dir;
    std::shared_ptr<StyleBook> base = StyleBook::load(std::nullopt, Theme::builtIn(), "styles");
    std::unique_ptr<OutputWorkbook> wb = OutputWorkbook::init(dir / "out.xlsx", *base, false, std::nullopt);

    // Tests that finish the workbook reset wb first, so only an unfinished workbook reaches
    // discard.
    ~GeneratedSheets() override {
        if (wb) wb->zip().discard();
    }

    // The XML of the given rows, written by the rows writer alone.
    std::string rowsXML(const std::vector<std::vector<GenCell>>& rows, GenCounters& counters) {
        XMLWriter writer;
        // One call per row; the counters carry the row number between calls, so the second row
        // becomes r="2".
        for (const auto& row : rows) OutputWorkbook::writeGeneratedRows(row, counters, writer, *wb);
        return writer.buf;
    }

    // Finishes the workbook and returns one part of it.
    std::string finishedPart(const std::string& part) {
        // The workbook is finished and released before its file is reopened for reading.
        wb->finish();
        wb.reset();
        ZipArchive zip(dir / "out.xlsx");
        return zip.data(part, 1 << 30);
    }
};

TEST_F(GeneratedSheets, TextsBecomeSharedStringsAndNumbersPlainCells) {
    GenCounters counters;
    const std::string xml = rowsXML({{GenCell::ofText("a"), GenCell::ofText("b")},
                                     {GenCell::ofText("a"), GenCell::ofNumber(1.5, 3), GenCell::ofNumber(-2)}},
                                    counters);
    // Texts are written as t="s" with their table index, and the repeated "a" reuses index 0. The
    // number given style 3 gets s="3", and -2, given no style, has no s attribute.
    EXPECT_EQ(xml, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                   "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" s=\"3\"><v>1.5</v></c>"
                   "<c r=\"C2\"><v>-2</v></c></row>");
    // Two rows were written and the highest column is 3 (C); the other three counts stay zero.
    EXPECT_EQ(counters, (GenCounters{2, 0, 0, 3, 0}));
    // Two distinct texts were stored and referenced three times, since "a" is used twice.
    EXPECT_EQ(wb->sst().count(), 2);
    EXPECT_EQ(wb->sst().references(), 3);
}

TEST_F(GeneratedSheets, BlanksWriteNothingButTakeTheirRowAndColumn) {
    GenCounters counters;
    const std::string xml =
        rowsXML({{GenCell::blank(), GenCell::blank(), GenCell::blank()}, {}, {GenCell::blank(), GenCell::ofNumber(7)}},
                counters);
    // Rows with only blanks, or no cells, close at once. The blank in column A still pushes 7 to
    // B3.
    EXPECT_EQ(xml, "<row r=\"1\"/><row r=\"2\"/><row r=\"3\"><c r=\"B3\"><v>7</v></c></row>");
    // The first row's three blanks set the highest column to 3 even though none were written.
    EXPECT_EQ(counters.highestColumn, 3);
}

TEST_F(GeneratedSheets, RowsAndCellsPastTheSheetLimitsAreCounted) {
    GenCounters counters;
    // Starting one short of 1'048'576 makes the wide row the last row allowed. Index 16'383 is
    // column XFD, the last column. The cells from index 16'384 on and both later rows are counted,
    // not written.
    counters.rowsWritten = 1'048'575;
    std::vector<GenCell> wide(16'386, GenCell::blank());
    wide[16'383] = GenCell::ofNumber(1);
    wide[16'384] = GenCell::ofNumber(2);
    const std::string xml = rowsXML({wide, {GenCell::ofNumber(3)}, {GenCell::ofNumber(4), GenCell::ofNumber(5)}}, counters);
    EXPECT_EQ(xml, "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>");
    EXPECT_EQ(counters, (GenCounters{1'048'576, 2, 2, 16'384, 0}));
}

TEST_F(GeneratedSheets, LongTextsAreCutAndCounted) {
    GenCounters counters;
    const std::string long40k(40'000, 'x');
    rowsXML({{GenCell::ofText(long40k), GenCell::ofText("short")}}, counters);
    EXPECT_EQ(counters.textsCut, 1);
    // The 40'000-character text is stored cut to 32'767 characters; added(0) gives the XML of the
    // table's first new item.
    EXPECT_EQ(wb->sst().added(0), "<si><t>" + std::string(32'767, 'x') + "</t></si>");
}

TEST_F(GeneratedSheets, AFullTableSendsFurtherTextsInline) {
    // The table takes one new item. The first "kept" takes it, the second text goes inline, and
    // the last "kept" is already in the table, so it gets index 0.
    wb->sst().maxNew = 1;
    GenCounters counters;
    const std::string xml =
        rowsXML({{GenCell::ofText("kept"), GenCell::ofText("a<b & \x01 _x0041_", 2), GenCell::ofText("kept")}}, counters);
    // In inline text, < and & become entities and the control byte becomes _x0001_. The literal
    // "_x0041_" is prefixed with _x005F_ so it is not read back as an escape.
    EXPECT_EQ(xml, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                   "<c r=\"B1\" s=\"2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a&lt;b &amp; _x0001_ "
                   "_x005F_x0041_</t></is></c><c r=\"C1\" t=\"s\"><v>0</v></c></row>");
}

TEST_F(GeneratedSheets, AFullTableWritesALongTextInlineCutToTheCellLimit) {
    // With no room for new items every text goes inline. The long one is still cut to 32'767
    // characters and counted.
    wb->sst().maxNew = 0;
    GenCounters counters;
    const std::string xml = rowsXML({{GenCell::ofText(std::string(40'000, 'x')), GenCell::ofText("short")}}, counters);
    EXPECT_EQ(xml, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + std::string(32'767, 'x') +
                       "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">short</t></is></c></row>");
    EXPECT_EQ(counters.textsCut, 1);
    EXPECT_EQ(wb->sst().count(), 0);
}

TEST_F(GeneratedSheets, TheFrameHoldsViewPaneWidthsFilterAndMargins) {
    // 10 is written as "10.0" and 8.43 as given, as widthText shows below.
    const std::vector<double> widths = {8.5, 10, 8.43};
    auto rows = [](OutputWorkbook::RowCallback emit) {
        const std::vector<GenCell> row = {GenCell::ofText("h1"), GenCell::ofText("h2"), GenCell::ofText("h3")};
        emit(row);
        emit(row);
    };
    // One frozen row gives ySplit 1 and top-left A2. The filter width of 8 is narrowed to the
    // three columns the rows use, giving A1:C2.
    const auto counts = wb->addGeneratedSheet("S", widths, 1, 8, rows);
    // Nothing passed the limits and no text was cut.
    EXPECT_EQ(counts, (OutputWorkbook::GeneratedCounts{0, 0, 0}));
    const std::string xml = finishedPart("xl/worksheets/sheet1.xml");
    EXPECT_EQ(xml.substr(0, xml.find("<sheetData>")),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
                  Testing::mainNS + "\" xmlns:r=\"" + Testing::relNS +
                  "\"><sheetViews><sheetView workbookViewId=\"0\" tabSelected=\"1\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
                  "activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr "
                  "defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"8.5\" customWidth=\"1\"/><col "
                  "min=\"2\" max=\"2\" width=\"10.0\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"8.43\" "
                  "customWidth=\"1\"/></cols>");
    EXPECT_TRUE(xml.ends_with("</sheetData><autoFilter ref=\"A1:C2\"/><pageMargins left=\"0.7\" right=\"0.7\" "
                              "top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>"))
        << xml;
}

TEST_F(GeneratedSheets, FilterWidthAndEmptySheets) {
    struct Case {
        std::int64_t filter;
        std::size_t cells;
        std::size_t rowCount;
        std::string expected; // the text between </sheetData> or <sheetData/> and <pageMargins
    };
    const std::vector<Case> cases = {
        {8, 3, 2, "<autoFilter ref=\"A1:C2\"/>"},
        {2, 5, 4, "<autoFilter ref=\"A1:B4\"/>"},
        {8, 3, 0, ""},
        {0, 3, 2, ""},
    };
    for (const Case& c : cases) {
        auto rows = [&c](OutputWorkbook::RowCallback emit) {
            const std::vector<GenCell> row(c.cells, GenCell::ofNumber(1));
            for (std::size_t i = 0; i < c.rowCount; ++i) emit(row);
        };
        // The name is built from the sheet count, so each is unique. No widths and no frozen rows
        // mean no cols and no pane.
        wb->addGeneratedSheet("S" + std::to_string(wb->sheets().size()), {}, 0, c.filter, rows);
    }
    wb->finish();
    wb.reset();
    ZipArchive zip(dir / "out.xlsx");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string xml = zip.data("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", 1 << 20);
        // "<sheetData/>" and "</sheetData>" are both 12 characters long, so 12 skips past either
        // one.
        const std::size_t from = cases[i].rowCount == 0 ? xml.find("<sheetData/>") + 12 : xml.find("</sheetData>") + 12;
        EXPECT_EQ(xml.substr(from, xml.find("<pageMargins") - from), cases[i].expected) << i;
        // Only the first sheet, added while no sheet was visible, is the selected tab.
        EXPECT_EQ(xml.find("<sheetView workbookViewId=\"0\"/>") != std::string::npos, i > 0) << i;
        EXPECT_EQ(xml.find("<pane"), std::string::npos);
        EXPECT_EQ(xml.find("<cols>"), std::string::npos);
    }
}

// The only sheet copied from the source is hidden, so the generated sheet added next must be the
// selected tab.
TEST_F(GeneratedSheets, AWorkbookOfHiddenSheetsStillSelectsTheNewOne) {
    auto none = [](OutputWorkbook::RowCallback) {};
    // A hidden sheet copied from a source.
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"A"});
    std::string& book = p.at("xl/workbook.xml");
    // Puts state="hidden" on the first sheet entry of the source's workbook.xml.
    book.insert(book.find("r:id=\"rId1\""), "state=\"hidden\" ");
    p.writeTo(dir / "source.xlsx");
    const auto binding = wb->bind(SourceWorkbook::open(dir / "source.xlsx"));
    const SheetCopyJob job = wb->copySheet(*binding, binding->src->sheets()[0], "A", {});
    SheetTransformStats stats;
    // The copied sheet is streamed into its own zip entry, and finishSheet then records it in the
    // workbook.
    wb->zip().addEntry(job.part, [&](ZipSink& sink) {
        streamTransformedSheet(sink, job.cfg, binding->src->package(), job.sheet, *wb, stats);
    });
    wb->finishSheet(job, stats);
    ASSERT_EQ(wb->sheets()[0].state, "hidden");
    wb->addGeneratedSheet("B", {}, 0, 0, none);
    // The generated sheet takes the next sheet part number after the copy.
    EXPECT_EQ(wb->sheets()[1].part, "xl/worksheets/sheet2.xml");
    EXPECT_NE(finishedPart("xl/worksheets/sheet2.xml").find("tabSelected=\"1\""), std::string::npos);
}

TEST_F(GeneratedSheets, TheFilterOfAFullSheetEndsAtTheLastRow) {
    XMLWriter writer;
    // With 1'048'576 rows, a filter width of 40 and 27 columns, the filter is narrowed to column
    // 27, AA, and runs to the last row.
    NewWorksheet::writeTail(writer, 1'048'576, 40, 27);
    EXPECT_EQ(writer.buf.substr(0, writer.buf.find("<pageMargins")), "</sheetData><autoFilter ref=\"A1:AA1048576\"/>");
    // Whole widths gain ".0", and other values print in full, as 0.1 + 0.2 shows.
    EXPECT_EQ(NewWorksheet::widthText(12), "12.0");
    EXPECT_EQ(NewWorksheet::widthText(8.43), "8.43");
    EXPECT_EQ(NewWorksheet::widthText(0.1 + 0.2), "0.30000000000000004");
}

TEST_F(GeneratedSheets, AFailingProducerLeavesNoSheetBehind) {
    // The producer emits one row and then throws. The error must pass through unchanged and leave
    // no sheet, override or sheet part.
    auto failing = [](OutputWorkbook::RowCallback emit) {
        emit(std::vector<GenCell>{GenCell::ofText("lost")});
        throw CorvalenError::tooLarge("too many fields");
    };
    try {
        wb->addGeneratedSheet("Bad", {}, 0, 0, failing);
        FAIL() << "the producer's error did not pass through";
    } catch (const CorvalenError& error) {
        EXPECT_EQ(error, CorvalenError::tooLarge("too many fields"));
    }
    EXPECT_TRUE(wb->sheets().empty());
    EXPECT_TRUE(wb->overrides().empty());
    const std::string workbook = finishedPart("xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheets/>"), std::string::npos) << workbook;
    ZipArchive zip(dir / "out.xlsx");
    EXPECT_FALSE(zip.contains("xl/worksheets/sheet1.xml"));
}

// Peak resident memory of this process, in KiB.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// Reads VmRSS, the current resident size, in the same way.
long currentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
// True in AddressSanitizer builds, detected through GCC's macro or Clang's __has_feature.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A million rows of ten cells stream through: memory stays that of one row and the buffers, while
// the sheet's XML is hundreds of megabytes. Measured in a child process, whose peak starts at
// its size when forked. (Sanitizer builds keep freed memory in quarantine, so there only the
// counts are checked, on fewer rows.)
TEST_F(GeneratedSheets, AMillionRowsAreWrittenWithFlatMemory) {
    // 1'048'577 rows is one past the sheet's row limit, so exactly one row is counted as beyond.
    const std::int64_t rowCount = sanitized ? 100'000 : 1'048'577;
    int fds[2];
    // The pipe carries the child's five results to the parent. The child leaves with _exit so it
    // does not run the parent's exit handlers or test teardown.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Slot 0 holds peak growth, 1 rows beyond, 2 cells beyond, 3 shared-string count, and 4 is
        // 1 if anything threw.
        long result[5] = {-1, -1, -1, -1, -1};
        try {
            // The current size after the fork is subtracted, so slot 0 is only the growth caused
            // by writing.
            const long before = currentKiB();
            auto rows = [rowCount](OutputWorkbook::RowCallback emit) {
                // One row vector is refilled each time. Its first text is distinct per row and its
                // second comes from four words.
                std::vector<GenCell> row(10);
                char text[32];
                const std::string_view words[] = {"alpha", "beta", "gamma", "delta"};
                for (std::int64_t r = 0; r < rowCount; ++r) {
                    const int n = std::snprintf(text, sizeof text, "row %lld", static_cast<long long>(r));
                    row[0] = GenCell::ofText(std::string_view(text, static_cast<std::size_t>(n)));
                    row[1] = GenCell::ofText(words[r % 4]);
                    for (int c = 2; c < 10; ++c) row[c] = GenCell::ofNumber(static_cast<double>(r) * c + 0.25);
                    emit(row);
                }
            };
            const auto counts = wb->addGeneratedSheet("Big", {}, 1, 10, rows);
            wb->finish();
            result[0] = peakKiB() - before;
            result[1] = counts.rowsBeyond;
            result[2] = counts.cellsBeyond;
            result[3] = static_cast<long>(wb->sst().count());
            result[4] = 0;
        } catch (...) {
            result[4] = 1;
        }
        [[maybe_unused]] auto written = write(fds[1], result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    long result[5] = {};
    const auto got = read(fds[0], result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Fewer bytes than the five longs means the child ended before writing its results.
    ASSERT_EQ(got, static_cast<long>(sizeof result));
    ASSERT_EQ(result[4], 0) << "the child failed";
    // In the smaller sanitized run, no row passes the limit.
    EXPECT_EQ(result[1], sanitized ? 0 : 1);
    EXPECT_EQ(result[2], 0);
    // The shared-string table stops at its 250,000 new items; the rest of the row texts go inline.
    EXPECT_EQ(result[3], sanitized ? 100'004 : 250'000);
    if (!sanitized) {
        // Peak growth must stay under 64 MiB for the full run.
        EXPECT_LT(result[0], 64 * 1024) << "peak growth in KiB";
    }
    wb.reset();
}

} // namespace
