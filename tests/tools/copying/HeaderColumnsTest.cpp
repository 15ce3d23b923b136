/*
 * Tests headerColumns and compareColumns against one-sheet workbooks written to a scratch folder.
 * writeSheet builds a package whose only sheet is named Data, with an optional dimension element
 * and rows numbered from 1, and labels turns returned ColumnInfo values into their display
 * strings. headerColumns lists columns up to the dimension's width or the last header cell, capped
 * by a limit. compareColumns reports the first key-like header column whose values are unique in
 * both files. Both are expected to return empty results rather than throw on bad files or
 * cancellation.
 */
#include "tools/copying/HeaderColumns.h"

#include "support/ScratchFolder.h"
#include "support/WorkbookPackage.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Corvalen;
using TestSupport::ScratchFolder;

namespace {

namespace fs = std::filesystem;
using Labels = std::vector<std::string>;

std::string cell(const std::string& ref, const std::string& text) {
    // xml:space="preserve" keeps the leading and trailing spaces, so the trimming of header texts
    // is really exercised.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
}
std::string numberCell(const std::string& ref, double value) {
    // std::to_string gives six decimals, so 1 is stored as "1.000000" in both workbooks.
    return "<c r=\"" + ref + "\"><v>" + std::to_string(value) + "</v></c>";
}

// One worksheet "Data" with an optional dimension and the given rows (each a list of cells).
void writeSheet(const fs::path& path, const std::string& dimension, const std::vector<std::string>& rows) {
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({"Data"});
    std::string data;
    // Rows are numbered by position. An empty entry still writes a row element with no cells.
    for (std::size_t r = 0; r < rows.size(); ++r)
        data += "<row r=\"" + std::to_string(r + 1) + "\">" + rows[r] + "</row>";
    // An empty dimension argument leaves the element out, so widths come from the header cells
    // alone.
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\">" +
                                          (dimension.empty() ? "" : "<dimension ref=\"" + dimension + "\"/>") +
                                          "<sheetData>" + data + "</sheetData></worksheet>");
    p.writeTo(path);
}

Labels labels(const std::vector<ColumnInfo>& columns) {
    Labels out;
    for (const ColumnInfo& c : columns) out.push_back(c.label());
    return out;
}

TEST(ColumnInfo, LettersAndLabel) {
    // Column numbers are 1-based: 26 is Z and 27 rolls over to AA. Without a name the label is
    // "Column X", and with one it is "letters: name".
    EXPECT_EQ((ColumnInfo{1, ""}).letters(), "A");
    EXPECT_EQ((ColumnInfo{26, ""}).letters(), "Z");
    EXPECT_EQ((ColumnInfo{27, ""}).label(), "Column AA");
    EXPECT_EQ((ColumnInfo{3, "Amount"}).label(), "C: Amount");
}

TEST(HeaderColumns, ColumnsRunToTheDimensionOrTheLastHeaderUpToTheLimit) {
    ScratchFolder folder;
    const fs::path file = folder / "a.xlsx";
    // B1's runs of spaces collapse to single spaces and are trimmed. C1 is only spaces, so it
    // counts as unnamed. The dimension A1:F100 makes six columns.
    writeSheet(file, "A1:F100", {cell("A1", "Name") + cell("B1", "  Unit   price ") + cell("C1", "   ")});
    const RunControl control;
    // The arguments after the path are the sheet name (nullopt for the default sheet), the header
    // row, the column limit and the run control. Header row 0 gives only unnamed labels.
    EXPECT_EQ(labels(headerColumns(file, std::nullopt, 1, 500, control)),
              (Labels{"A: Name", "B: Unit price", "Column C", "Column D", "Column E", "Column F"}));
    EXPECT_EQ(labels(headerColumns(file, std::nullopt, 0, 500, control)),
              (Labels{"Column A", "Column B", "Column C", "Column D", "Column E", "Column F"}));
    EXPECT_EQ(headerColumns(file, std::nullopt, 1, 2, control).size(), 2u);
    // Sheet names must match exactly, letter case included, so "data" finds no sheet.
    EXPECT_EQ(headerColumns(file, std::string("data"), 1, 500, control).size(), 0u); // names match exactly
    EXPECT_EQ(headerColumns(file, std::string("Data"), 1, 500, control).size(), 6u);

    // Without a dimension the width runs to the last header cell: H is column 8, with the gaps B
    // to G unnamed.
    writeSheet(file, "", {cell("A1", "x") + cell("H1", "Last")});
    const std::vector<ColumnInfo> noDimension = headerColumns(file, std::nullopt, 1, 500, control);
    ASSERT_EQ(noDimension.size(), 8u);
    EXPECT_EQ(noDimension[7], (ColumnInfo{8, "Last"}));
    // An empty row and no dimension leave nothing to list.
    writeSheet(file, "", {""});
    EXPECT_EQ(headerColumns(file, std::nullopt, 1, 500, control).size(), 0u);
    // ZZ is column 702 (26 × 26 + 26), which the limit cuts to 500.
    writeSheet(file, "A1:ZZ2", {cell("A1", "x")});
    EXPECT_EQ(headerColumns(file, std::nullopt, 1, 500, control).size(), 500u);
    // The unreadable dimension is ignored, so the width comes from header C1 and gives 3 rather
    // than the dimension's 2.
    writeSheet(file, "A1:B2;garbage", {cell("C1", "x")});
    EXPECT_EQ(headerColumns(file, std::nullopt, 1, 500, control).size(), 3u);
}

TEST(HeaderColumns, NeverFails) {
    ScratchFolder folder;
    TestSupport::writeText(folder / "junk.xlsx", "not a workbook");
    RunControl control;
    EXPECT_EQ(headerColumns(folder / "junk.xlsx", std::nullopt, 1, 500, control).size(), 0u);
    EXPECT_EQ(headerColumns(folder / "missing.xlsx", std::nullopt, 1, 500, control).size(), 0u);
    writeSheet(folder / "a.xlsx", "A1:C1", {cell("A1", "x")});
    // Cancellation is always reported here, and the result is empty instead of a thrown error.
    control.isCancelled = [] { return true; };
    EXPECT_EQ(headerColumns(folder / "a.xlsx", std::nullopt, 1, 500, control).size(), 0u);
    EXPECT_EQ(compareColumns(folder / "junk.xlsx", folder / "a.xlsx", std::nullopt, std::nullopt, 1, 100, {}), std::nullopt);
}

TEST(CompareColumns, SuggestsTheFirstKeyWordColumnUniqueInBoth) {
    struct Case {
        const char* what;
        std::vector<std::string> headersA, headersB;
        std::vector<std::vector<std::string>> valuesA, valuesB; // per data row, per column
        std::optional<std::int64_t> expected;
    };
    // expected is the 1-based column number. " id " matches "ID" after trimming and ignoring case.
    // In the third case column A repeats 1 in the second file, so the unique Key column 2 is
    // chosen. An empty value, case-only repeats such as A1 and a1, or a header that is not a key
    // word disqualify a column.
    const std::vector<Case> cases{
        {"unique ids", {"ID"}, {" id "}, {{"1"}, {"2"}, {"3"}}, {{"3"}, {"1"}, {"2"}}, 1},
        {"a repeat in the second", {"ID"}, {"ID"}, {{"1"}, {"2"}}, {{"1"}, {"1"}}, std::nullopt},
        {"a later key column", {"ID", "Key"}, {"ID", "Key"}, {{"1", "a"}, {"2", "b"}}, {{"1", "a"}, {"1", "b"}}, 2},
        {"Email against E-mail", {"Name", "Email"}, {"Name", "E-mail"}, {{"x", "a"}}, {{"x", "a"}}, std::nullopt},
        {"an empty value", {"Ref", "Name"}, {"Ref", "Name"}, {{"1", "x"}, {"", "y"}, {"3", "z"}},
         {{"1", "x"}, {"2", "y"}, {"3", "z"}}, std::nullopt},
        {"rows without cells are not data rows", {"Ref"}, {"Ref"}, {{"1"}, {""}, {"3"}}, {{"1"}, {"3"}}, 1},
        {"letter case repeats", {"Number"}, {"Number"}, {{"A1"}, {"a1"}}, {{"A1"}, {"B1"}}, std::nullopt},
        {"no data rows", {"ID"}, {"ID"}, {}, {}, std::nullopt},
        {"not a key word", {"Name"}, {"Name"}, {{"1"}}, {{"1"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        const auto write = [&](const fs::path& path, const std::vector<std::string>& headers,
                               const std::vector<std::vector<std::string>>& values) {
            // rows[0] is the header row. Each value row is added even when all its values are
            // empty, which writes a cell-less row.
            std::vector<std::string> rows(1);
            for (std::size_t k = 0; k < headers.size(); ++k)
                rows[0] += cell(std::string(1, static_cast<char>('A' + k)) + "1", headers[k]);
            for (std::size_t r = 0; r < values.size(); ++r) {
                rows.emplace_back();
                for (std::size_t k = 0; k < values[r].size(); ++k)
                    if (!values[r][k].empty())
                        rows.back() += cell(std::string(1, static_cast<char>('A' + k)) + std::to_string(r + 2), values[r][k]);
            }
            writeSheet(path, "", rows);
        };
        write(folder / "a.xlsx", c.headersA, c.valuesA);
        write(folder / "b.xlsx", c.headersB, c.valuesB);
        // Header row 1, a limit of 20000 and a default-constructed run control.
        EXPECT_EQ(compareColumns(folder / "a.xlsx", folder / "b.xlsx", std::nullopt, std::nullopt, 1, 20'000, {}),
                  c.expected);
    }
}

TEST(CompareColumns, NumbersCompareByTheirTextAndHeaderRowsNameTheColumns) {
    ScratchFolder folder;
    // The key headers sit in row 2 under a title row. The value rows hold the same numbers in a
    // different order.
    writeSheet(folder / "a.xlsx", "", {cell("A1", "title"), cell("A2", "ID"), numberCell("A3", 1), numberCell("A4", 2)});
    writeSheet(folder / "b.xlsx", "", {cell("A1", "other"), cell("A2", "id"), numberCell("A3", 2), numberCell("A4", 1)});
    EXPECT_EQ(compareColumns(folder / "a.xlsx", folder / "b.xlsx", std::nullopt, std::nullopt, 2, 20'000, {}), 1);
    // With header row 0 there are no header names, so no key-word column is found. A sheet name
    // that does not exist also gives no suggestion.
    EXPECT_EQ(compareColumns(folder / "a.xlsx", folder / "b.xlsx", std::nullopt, std::nullopt, 0, 20'000, {}), std::nullopt);
    EXPECT_EQ(compareColumns(folder / "a.xlsx", folder / "b.xlsx", std::string("Nope"), std::nullopt, 2, 20'000, {}),
              std::nullopt);
}

} // namespace
