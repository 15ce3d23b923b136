/*
 * Tests writeStackedSheet, which writes one worksheet entry into a zip. The entry holds a frame of
 * sheet properties, view, widths, filter, merges and margins, with row XML spooled earlier into a
 * compressed RowsSpool in between. Each test fills and closes a spool, writes the entry with
 * written and reads it back through ZipArchive to compare the text. The last test covers
 * readSheetLook, which takes the tab colour and right-to-left setting from the head of a source
 * sheet.
 */
#include "tools/stack/StackedSheetWriter.h"

#include "base/CorvalenError.h"
#include "package/ZipArchive.h"
#include "package/ZipFileWriter.h"
#include "tools/stack/StackFixtures.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using namespace StackTesting;

// The rows spooled in runs of at most `run` bytes.
void spool(RowsSpool& rows, const std::string& text, std::size_t run) {
    // Writes the text in slices of run bytes, the last one possibly shorter, then closes the
    // spool, as every test here does before writing it out.
    for (std::size_t at = 0; at < text.size(); at += run) rows.write(std::string_view(text).substr(at, run));
    rows.close();
}

// The sheet entry the writer adds, read back through the package reader, which checks its CRC.
std::string written(const StackedSheetFrame& frame, const RowsSpool& rows, const std::filesystem::path& folder) {
    const std::filesystem::path zipPath = folder / "out.zip";
    // Removes the zip of an earlier call in the same folder, so each write starts a new archive.
    std::filesystem::remove(zipPath);
    ZipFileWriter zip(zipPath);
    writeStackedSheet(zip, "xl/worksheets/sheet1.xml", frame, rows);
    zip.finish();
    // Reads the entry back with a 1 GiB size limit.
    return ZipArchive(zipPath).data("xl/worksheets/sheet1.xml", 1u << 30);
}

TEST(StackedSheetWriterTest, WritesTheFrameAroundTheSpooledRows) {
    TestSupport::ScratchFolder dir;
    const std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"/>";
    RowsSpool spooled(dir / "rows", dir.path());
    // Runs of 7 bytes cut tags midway; the entry must still hold the rows whole.
    spool(spooled, rows, 7);
    StackedSheetFrame frame;
    frame.look = {true, "<tabColor rgb=\"FFFF0000\"/>"};
    frame.cols.append(XElement("col", {{"min", "1"}, {"max", "1"}, {"width", "12"}}));
    // A last row of 120 and 28 columns give the filter A1:AB120, AB being column 28.
    frame.lastRow = 120;
    frame.columnCount = 28;
    frame.merges = {XElement("mergeCell", {{"ref", "A2:B2"}}), XElement("mergeCell", {{"ref", "C5:C9"}}),
                    XElement("mergeCell", {{"ref", "A7:D7"}})};
    // The order is: sheetPr with the tab colour, a right-to-left view with the frozen header pane,
    // row format, cols, the rows, the filter, the merges in the given order with count 3, then the
    // margins.
    const std::string expected =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
        Testing::mainNS + "\" xmlns:r=\"" + Testing::relNS +
        "\"><sheetPr><tabColor rgb=\"FFFF0000\"/></sheetPr><sheetViews><sheetView rightToLeft=\"1\" "
        "workbookViewId=\"0\" tabSelected=\"1\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
        "state=\"frozen\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" "
        "max=\"1\" width=\"12\"/></cols><sheetData>" +
        rows +
        "</sheetData><autoFilter ref=\"A1:AB120\"/><mergeCells count=\"3\"><mergeCell ref=\"A2:B2\"/><mergeCell "
        "ref=\"C5:C9\"/><mergeCell ref=\"A7:D7\"/></mergeCells><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
        "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
    EXPECT_EQ(written(frame, spooled, dir.path()), expected);
}

// Megabytes of rows in runs of any size: the spool stays compressed, and the entry holds them
// byte for byte between the frame's texts.
TEST(StackedSheetWriterTest, ManySpooledRowsComeBackByteForByte) {
    std::string rows;
    for (int r = 1; r <= 60'000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r * 7919 % 100'003) + "</v></c><c r=\"B" +
                n + "\" t=\"s\"><v>" + std::to_string(r % 977) + "</v></c></row>";
    }
    StackedSheetFrame frame;
    frame.lastRow = 60'000;
    frame.columnCount = 2;
    // Three run sizes: 1,048,576, 65,537 and 3,000,000 bytes.
    for (const std::size_t run : {std::size_t{1'048'576}, std::size_t{65'537}, std::size_t{3'000'000}}) {
        TestSupport::ScratchFolder dir;
        RowsSpool spooled(dir / "rows", dir.path());
        spool(spooled, rows, run);
        EXPECT_EQ(spooled.size(), rows.size());
        // Repetitive row XML compresses to under a third of its size, and the spool file on disk
        // is exactly the compressed size.
        EXPECT_LT(spooled.compressedSize(), rows.size() / 3);
        EXPECT_EQ(std::filesystem::file_size(spooled.path().path), spooled.compressedSize());
        const std::string sheet = written(frame, spooled, dir.path());
        // 11 is the length of "<sheetData>". If that tag were not found, start would be npos + 11,
        // which the next line rules out.
        const std::size_t start = sheet.find("<sheetData>") + 11;
        ASSERT_NE(start, std::string::npos + 11);
        EXPECT_TRUE(sheet.compare(start, rows.size(), rows) == 0) << run;
        // After the rows come a filter from lastRow and columnCount, A1:B60000, then the margins
        // and the end tag.
        EXPECT_EQ(sheet.substr(start + rows.size()),
                  "</sheetData><autoFilter ref=\"A1:B60000\"/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                  "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>");
    }
}

TEST(StackedSheetWriterTest, LeavesOutWhatIsAbsent) {
    TestSupport::ScratchFolder dir;
    RowsSpool empty(dir / "empty", dir.path());
    empty.close();
    StackedSheetFrame frame;
    // With no look, cols, merges or last row, and no frozen header, each optional element is left
    // out.
    frame.freezeHeader = false;
    frame.columnCount = 5;
    const std::string none = written(frame, empty, dir.path());
    EXPECT_EQ(none.find("<sheetPr"), std::string::npos);
    EXPECT_EQ(none.find("<pane"), std::string::npos);
    EXPECT_EQ(none.find("<cols"), std::string::npos);
    EXPECT_EQ(none.find("autoFilter"), std::string::npos);
    EXPECT_EQ(none.find("mergeCells"), std::string::npos);
    EXPECT_NE(none.find("<sheetView workbookViewId=\"0\" tabSelected=\"1\">"), std::string::npos);
    EXPECT_NE(none.find("<sheetData></sheetData>"), std::string::npos);

    // A last row of 1, the header alone, is enough for a filter over the five columns, A1:E1.
    frame.lastRow = 1;
    EXPECT_NE(written(frame, empty, dir.path()).find("<autoFilter ref=\"A1:E1\"/>"), std::string::npos);
}

TEST(StackedSheetWriterTest, AMissingRowsFileIsAWriteError) {
    TestSupport::ScratchFolder dir;
    RowsSpool gone(dir / "gone", dir.path());
    gone.close();
    // The spool's file is deleted after closing, so writing the entry cannot read it.
    std::filesystem::remove(dir / "gone");
    try {
        written(StackedSheetFrame{}, gone, dir.path());
        FAIL() << "expected cannotWrite";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cannotWrite);
        // The description carries the system's reason text for a missing file.
        EXPECT_NE(e.description().find(CorvalenError::reasonForErrno(ENOENT)), std::string::npos) << e.description();
    }
}

TEST(SheetLookTest, TabColourAndRightToLeftFromTheSheetHead) {
    struct Case {
        const char* what;
        std::string before;
        SheetLook expected;
    };
    const std::vector<Case> cases = {
        {"nothing", "", {false, std::nullopt}},
        {"tab colour", "<sheetPr><tabColor theme=\"4\" tint=\"0.5\"/></sheetPr>", {false, "<tabColor theme=\"4\" tint=\"0.5\"/>"}},
        {"right to left 1", "<sheetViews><sheetView rightToLeft=\"1\" workbookViewId=\"0\"/></sheetViews>", {true, std::nullopt}},
        {"right to left true", "<sheetViews><sheetView rightToLeft=\"true\"/></sheetViews>", {true, std::nullopt}},
        {"right to left false", "<sheetViews><sheetView rightToLeft=\"false\"/></sheetViews>", {false, std::nullopt}},
        {"later view wins", "<sheetViews><sheetView rightToLeft=\"1\"/><sheetView rightToLeft=\"0\"/></sheetViews>", {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        TestSupport::ScratchFolder dir;
        // Damage after the head is never read.
        writeWorkbook(dir / "l.xlsx", {{"S", rowsXML(1, {{"a"}}) + "<row><c r=\"A2\"></x>", c.before}});
        const auto wb = SourceWorkbook::open(dir / "l.xlsx");
        EXPECT_EQ(readSheetLook(*wb, wb->worksheets()[0]), c.expected) << c.what;
    }
    // A missing part gives the default look.
    TestSupport::ScratchFolder dir;
    writeWorkbook(dir / "m.xlsx", {{"S", rowsXML(1, {{"a"}}), "<sheetPr><tabColor rgb=\"FF00FF00\"/></sheetPr>"}});
    const auto wb = SourceWorkbook::open(dir / "m.xlsx");
    SheetRef missing = wb->worksheets()[0];
    // Points the sheet at a part the package does not contain.
    missing.part = "xl/worksheets/missing.xml";
    EXPECT_EQ(readSheetLook(*wb, missing), SheetLook{});
}

} // namespace
} // namespace Corvalen
