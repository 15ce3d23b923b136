/*
 * Tests detectHeader and chosenWorksheet on workbooks built in a temporary folder.
 * workbookWithRows writes a single sheet S from raw sheetData XML, optionally leaving the document
 * unclosed, and opens it as a SourceWorkbook. A worksheet is picked first, and detectHeader then
 * reads rows from it, either at a given row or by searching from the top. The tests pin the
 * automatic choice, how header texts are normalised, tolerance of damage below the needed row, and
 * cancellation.
 */
#include "tools/copying/ChosenWorksheet.h"
#include "tools/copying/HeaderDetection.h"

#include "base/CorvalenError.h"
#include "support/WorkbookPackage.h"

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

// Inline-string and number cells: `cells` is the inner XML of sheetData.
std::shared_ptr<SourceWorkbook> workbookWithRows(Testing::TempDir& dir, const std::string& sheetData,
                                                 bool closed = true) {
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"S"});
    std::string xml = std::string("<worksheet xmlns=\"") + Testing::mainNS + "\"><sheetData>" + sheetData;
    // With closed false the sheetData and worksheet elements are never ended, giving a part that
    // stops early.
    if (closed) xml += "</sheetData></worksheet>";
    p.set("xl/worksheets/sheet1.xml", xml);
    p.writeTo(dir / "h.xlsx");
    return SourceWorkbook::open(dir / "h.xlsx");
}

std::string text(const std::string& ref, const std::string& value) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
}

std::string rowOf(int r, const std::vector<std::string>& values) {
    std::string xml = "<row r=\"" + std::to_string(r) + "\">";
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].empty()) xml += text(std::string(1, static_cast<char>('A' + i)) + std::to_string(r), values[i]);
    return xml + "</row>";
}

TEST(HeaderDetectionTest, AutomaticModeChoosesTheFirstRowWithEnoughTexts) {
    struct Case {
        const char* what;
        std::string rows;
        std::optional<std::int64_t> expectedRow;
    };
    // The cases show the search behaviour: a one-text title row is passed over when a later row
    // has more texts, and rows of single texts yield the first of them. Row 30 is still searched,
    // but a row below it is not.
    const std::vector<Case> cases = {
        {"title above a header of five", rowOf(1, {"Report"}) + rowOf(3, {"a", "b", "c", "d", "e"}) + rowOf(4, {"1", "2", "3", "4", "5"}), 3},
        {"every row one text", rowOf(2, {"x"}) + rowOf(3, {"y"}), 2},
        {"two texts pass the floor of two", rowOf(1, {"t"}) + rowOf(2, {"a", "b"}), 2},
        {"text only below row 30", rowOf(40, {"a", "b"}), std::nullopt},
        {"no rows", "", std::nullopt},
        {"row 30 still counts", rowOf(30, {"a", "b"}) + rowOf(31, {"c", "d", "e", "f"}), 30},
    };
    for (const Case& c : cases) {
        Testing::TempDir dir;
        const auto wb = workbookWithRows(dir, c.rows);
        // nullopt asks chosenWorksheet for the default sheet and asks detectHeader to search for
        // the row.
        const auto header = detectHeader(*wb, *chosenWorksheet(*wb, std::nullopt), std::nullopt);
        ASSERT_EQ(header.has_value(), c.expectedRow.has_value()) << c.what;
        if (header) {
            EXPECT_EQ(header->row, *c.expectedRow) << c.what;
        }
    }
}

TEST(HeaderDetectionTest, HeaderTextsAreNormalisedAndEmptyOnesLeftOut) {
    Testing::TempDir dir;
    // B2 is only spaces and is left out. A number, a Boolean and an error cell become the texts
    // "2024", "TRUE" and "#N/A".
    const auto wb = workbookWithRows(dir, "<row r=\"2\">" + text("A2", "  Net   amount ") + text("B2", "   ") +
                                              "<c r=\"C2\"><v>2024</v></c><c r=\"D2\" t=\"b\"><v>1</v></c>"
                                              "<c r=\"E2\" t=\"e\"><v>#N/A</v></c></row>");
    const auto header = detectHeader(*wb, wb->worksheets()[0], 2);
    ASSERT_TRUE(header);
    // Keys are 1-based column numbers, so the missing B2 shows up as the gap at 2.
    const std::map<std::int64_t, std::string> expected = {{1, "Net amount"}, {3, "2024"}, {4, "TRUE"}, {5, "#N/A"}};
    EXPECT_EQ(header->cells, expected);
}

TEST(HeaderDetectionTest, ExplicitRowMissingGivesAnEmptyMap) {
    Testing::TempDir dir;
    const auto wb = workbookWithRows(dir, rowOf(1, {"a", "b"}) + rowOf(4, {"c"}));
    // An explicit row that does not exist still gives a header for row 3, just with no cells.
    const auto header = detectHeader(*wb, wb->worksheets()[0], 3);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->row, 3);
    EXPECT_TRUE(header->cells.empty());
}

TEST(HeaderDetectionTest, StopsBeforeDamageBelowTheRowItNeedsAndToleratesAnEarlyEnd) {
    Testing::TempDir dir;
    // Damaged XML after the header row is never read.
    const auto damaged = workbookWithRows(dir, rowOf(1, {"a", "b"}) + "<row r=\"2\"><c r=\"A2\"><v>1</v></x>");
    EXPECT_EQ(detectHeader(*damaged, damaged->worksheets()[0], 1)->cells.size(), 2u);
    Testing::TempDir dir2;
    const auto truncated = workbookWithRows(dir2, rowOf(1, {"a", "b", "c"}), false);
    // A document that ends before its closing tags still yields the three cells already read.
    const auto header = detectHeader(*truncated, truncated->worksheets()[0], std::nullopt);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->cells.size(), 3u);
}

TEST(HeaderDetectionTest, CancelIsThrown) {
    Testing::TempDir dir;
    const auto wb = workbookWithRows(dir, rowOf(1, {"a", "b"}));
    try {
        // The fourth argument is a cancel check. Returning true must surface as a cancelled error,
        // not an empty result.
        detectHeader(*wb, wb->worksheets()[0], std::nullopt, [] { return true; });
        FAIL() << "expected cancelled";
    } catch (const CorvalenError& error) {
        EXPECT_EQ(error.kind(), CorvalenError::Kind::cancelled);
    }
}

TEST(ChosenWorksheetTest, ByExactNameElseFirstVisibleElseFirst) {
    Testing::TempDir dir;
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"Hidden", "Data", "data"});
    std::string& workbook = p.at("xl/workbook.xml");
    const auto at = workbook.find("name=\"Hidden\"");
    ASSERT_NE(at, std::string::npos);
    // Inserts the state attribute just before the name attribute, which marks that sheet hidden.
    workbook.insert(at, "state=\"hidden\" ");
    p.writeTo(dir / "c.xlsx");
    const auto wb = SourceWorkbook::open(dir / "c.xlsx");
    // The default skips the hidden first sheet. Names match exactly, so a hidden sheet can still
    // be chosen by name, and "DATA" matches nothing.
    EXPECT_EQ(chosenWorksheet(*wb, std::nullopt)->name, "Data");
    EXPECT_EQ(chosenWorksheet(*wb, std::string("data"))->name, "data");
    EXPECT_EQ(chosenWorksheet(*wb, std::string("Hidden"))->name, "Hidden");
    EXPECT_FALSE(chosenWorksheet(*wb, std::string("DATA")));

    Testing::TempDir dir2;
    Testing::WorkbookPackage allHidden = Testing::WorkbookPackage::minimal({"A", "B"});
    std::string& wbxml = allHidden.at("xl/workbook.xml");
    for (const char* name : {"name=\"A\"", "name=\"B\""}) wbxml.insert(wbxml.find(name), "state=\"hidden\" ");
    allHidden.writeTo(dir2 / "h.xlsx");
    // When every sheet is hidden, the default falls back to the first.
    EXPECT_EQ(chosenWorksheet(*SourceWorkbook::open(dir2 / "h.xlsx"), std::nullopt)->name, "A");
}

} // namespace
} // namespace Corvalen
