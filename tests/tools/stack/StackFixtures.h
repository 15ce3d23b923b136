/*
 * Tests describe a sheet as rows of strings: rowsXML and cellXML turn them into sheetData XML, and
 * writeWorkbook wraps each SheetSpec in a worksheet part of a minimal package on disk. readStacked
 * goes the other way, opening a written workbook, parsing one sheet's part with
 * SheetCellCollector, and keying each cell's text, formula and style by its A1 reference.
 */
#pragma once
// Small workbooks for the Stack tests, and a reader of the stacked sheet that a run wrote.
#include "support/ScratchFolder.h"
#include "support/SheetCellCollector.h"
#include "support/WorkbookPackage.h"

#include "package/XMLPushParser.h"
#include "workbook/A1.h"
#include "workbook/SourceWorkbook.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Corvalen::StackTesting {

// One cell value as the tests write it: "=..." a formula, "#..." a number, anything else a text.
inline std::string cellXML(const std::string& ref, const std::string& value) {
    // The leading "=" is dropped, and the formula cell carries a cached value of 0 and no type.
    if (value.starts_with("=")) return "<c r=\"" + ref + "\"><f>" + value.substr(1) + "</f><v>0</v></c>";
    if (value.starts_with("#")) return "<c r=\"" + ref + "\"><v>" + value.substr(1) + "</v></c>";
    // Text goes into an inline string, so no shared-string entry is involved.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + value + "</t></is></c>";
}

// Rows numbered from `firstRow`; an empty value is no cell.
inline std::string rowsXML(std::int64_t firstRow, const std::vector<std::vector<std::string>>& rows) {
    std::string xml;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string r = std::to_string(firstRow + static_cast<std::int64_t>(i));
        xml += "<row r=\"" + r + "\">";
        for (std::size_t c = 0; c < rows[i].size(); ++c)
            if (!rows[i][c].empty()) xml += cellXML(A1::columnLetters(static_cast<std::int64_t>(c) + 1) + r, rows[i][c]);
        xml += "</row>";
    }
    return xml;
}

struct SheetSpec {
    std::string name;
    std::string sheetData;   // inner XML of sheetData
    std::string before = ""; // elements before sheetData (dimension, sheetViews, cols)
    std::string after = "";  // elements after sheetData (mergeCells)
};

inline void writeWorkbook(const std::filesystem::path& path, const std::vector<SheetSpec>& sheets) {
    std::vector<std::string> names;
    for (const SheetSpec& sheet : sheets) names.push_back(sheet.name);
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal(names);
    // Spec i is stored as xl/worksheets/sheet<i+1>.xml, with `before` and `after` placed around
    // sheetData.
    for (std::size_t i = 0; i < sheets.size(); ++i)
        p.set("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
              std::string("<worksheet xmlns=\"") + Testing::mainNS + "\" xmlns:r=\"" + Testing::relNS + "\">" +
                  sheets[i].before + "<sheetData>" + sheets[i].sheetData + "</sheetData>" + sheets[i].after +
                  "</worksheet>");
    p.writeTo(path);
}

struct OutCell {
    std::string text;
    std::string formula;
    std::int64_t style = 0;
};

struct StackedSheet {
    std::map<std::string, OutCell> cells; // by reference, A1
    std::string xml;                      // the worksheet part
    std::shared_ptr<SourceWorkbook> workbook;

    std::string at(const std::string& ref) const {
        const auto it = cells.find(ref);
        // A missing reference reads as an empty string, the same as a cell with empty text.
        return it == cells.end() ? std::string() : it->second.text;
    }
};

inline StackedSheet readStacked(const std::filesystem::path& path, const std::string& sheetName = "Stacked") {
    StackedSheet result;
    result.workbook = SourceWorkbook::open(path);
    const auto sheet = result.workbook->sheetNamed(sheetName);
    // When there is no such sheet, the result holds the workbook but no XML or cells.
    if (!sheet) return result;
    result.xml = result.workbook->package().partData(sheet->part, 1u << 30);
    TestSupport::SheetCellCollector collector;
    XMLPushParser parser("stacked", collector);
    parser.fastCells = true;
    parser.skipSignal = &collector.skipSignal();
    parser.feed(result.xml);
    parser.finish();
    const SharedStringList& sst = result.workbook->sharedStrings();
    for (const Cell& cell : collector.cells) {
        // Value text is resolved through the shared strings, and the formula text is empty when
        // the cell has no formula.
        OutCell out{cell.value(sst).text(), cell.formula() ? cell.formula()->text : "", cell.style()};
        // Because cells are keyed by reference, a repeated reference keeps the last cell parsed.
        result.cells[A1::columnLetters(cell.col()) + std::to_string(cell.row())] = out;
    }
    return result;
}

} // namespace Corvalen::StackTesting
