#include "tools/stack/StackedSheetWriter.h"

#include "base/CorvalenError.h"
#include "tools/stack/StackFixtures.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

using namespace StackTesting;

std::string written(const StackedSheetFrame& frame, const std::filesystem::path& rows) {
    std::string out;
    ZipSink sink([](void* context, const std::uint8_t* bytes, std::size_t count) {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
    }, &out);
    writeStackedSheet(sink, frame, rows);
    return out;
}

TEST(StackedSheetWriterTest, WritesTheFrameAroundTheRowsFile) {
    TestSupport::ScratchFolder dir;
    const std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"/>";
    TestSupport::writeText(dir / "rows", rows);
    StackedSheetFrame frame;
    frame.look = {true, "<tabColor rgb=\"FFFF0000\"/>"};
    frame.cols.append(XElement("col", {{"min", "1"}, {"max", "1"}, {"width", "12"}}));
    frame.lastRow = 120;
    frame.columnCount = 28;
    frame.merges = {XElement("mergeCell", {{"ref", "A2:B2"}}), XElement("mergeCell", {{"ref", "C5:C9"}}),
                    XElement("mergeCell", {{"ref", "A7:D7"}})};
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
    EXPECT_EQ(written(frame, dir / "rows"), expected);
}

TEST(StackedSheetWriterTest, LeavesOutWhatIsAbsent) {
    TestSupport::ScratchFolder dir;
    TestSupport::writeText(dir / "empty", "");
    StackedSheetFrame frame;
    frame.freezeHeader = false;
    frame.columnCount = 5;
    const std::string none = written(frame, dir / "empty");
    EXPECT_EQ(none.find("<sheetPr"), std::string::npos);
    EXPECT_EQ(none.find("<pane"), std::string::npos);
    EXPECT_EQ(none.find("<cols"), std::string::npos);
    EXPECT_EQ(none.find("autoFilter"), std::string::npos);
    EXPECT_EQ(none.find("mergeCells"), std::string::npos);
    EXPECT_NE(none.find("<sheetView workbookViewId=\"0\" tabSelected=\"1\">"), std::string::npos);
    EXPECT_NE(none.find("<sheetData></sheetData>"), std::string::npos);

    frame.lastRow = 1;
    EXPECT_NE(written(frame, dir / "empty").find("<autoFilter ref=\"A1:E1\"/>"), std::string::npos);
}

TEST(StackedSheetWriterTest, AMissingRowsFileIsAWriteError) {
    TestSupport::ScratchFolder dir;
    try {
        written(StackedSheetFrame{}, dir / "gone");
        FAIL() << "expected cannotWrite";
    } catch (const CorvalenError& e) {
        EXPECT_EQ(e.kind(), CorvalenError::Kind::cannotWrite);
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
    missing.part = "xl/worksheets/missing.xml";
    EXPECT_EQ(readSheetLook(*wb, missing), SheetLook{});
}

} // namespace
} // namespace Corvalen
