/*
 * Declares the workbook builder shared by the Clean tests and defines it inline. Snippet functions
 * return raw SpreadsheetML for cells and rows, and CleanBookSpec gathers these along with the
 * optional parts. The CleanBook constructor writes a package to a temporary directory, reopens it
 * and loads its first sheet into a grid. CleanBook::analyze then runs the analyzer over that grid
 * under the file name "book.xlsx", with no cancel callback.
 */
#pragma once
// Small workbooks for the Clean tests: one sheet built from cell snippets, with a fixed style
// sheet, optional shared strings and optional workbook settings.
#include "sheet/SheetGrid.h"
#include "support/WorkbookPackage.h"
#include "tools/clean/CleanAnalyzer.h"
#include "workbook/SourceWorkbook.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Corvalen::Testing {

// Cell formats of every CleanBook: 0 General, 1 Text (49), 2 date (14), 3 time (21),
// 4 "dd/mm/yyyy" (164), 5 General with a fill.
inline constexpr int xfText = 1, xfDate = 2, xfTime = 3, xfDayMonth = 4, xfFilled = 5;

// Each snippet function returns one c element with the given A1 reference; style is an index into
// the cellXfs of cleanStylesXML.
std::string inlineCell(const std::string& ref, const std::string& text, int style = 0);
std::string numberCell(const std::string& ref, const std::string& value, int style = 0);
std::string sharedCell(const std::string& ref, int index, int style = 0);
std::string formulaCell(const std::string& ref, const std::string& formula, const std::string& cached,
                        bool stringResult = false);
std::string blankCell(const std::string& ref, int style = 0);
std::string row(int number, std::initializer_list<std::string> cells);

// An aggregate, so tests list the rows, then afterSheetData, then the shared items, and leave the
// rest at their defaults.
struct CleanBookSpec {
    std::string rows{};                   // sheetData content
    std::string afterSheetData{};         // such as mergeCells
    std::vector<std::string> sharedItems{}; // si elements' inner XML
    // When set, the workbook part gets workbookPr with date1904.
    bool date1904 = false;
    // When set, the workbook part gets a pivotCaches element.
    bool pivotCaches = false;
};

struct CleanBook {
    // Declared first, so it is destroyed last, after the opened workbook and the grid.
    TempDir dir;
    std::shared_ptr<SourceWorkbook> workbook;
    SheetGrid grid;

    explicit CleanBook(const CleanBookSpec& spec);
    // Forwards to CleanAnalyzer::analyze with the stored grid and workbook.
    CleanPlan analyze(const CleanOptions& options, const std::vector<TableRange>& tables = {},
                      std::size_t sampleLimit = 40) const;
};

// The styles part shared by every CleanBook.
std::string cleanStylesXML();



// The text goes inside a t element with xml:space="preserve", so leading and trailing spaces reach
// the parser unchanged; it is placed verbatim, so callers write any markup themselves.
inline std::string inlineCell(const std::string& ref, const std::string& text, int style) {
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
           text + "</t></is></c>";
}
// With no t attribute, the content of v is read as a number.
inline std::string numberCell(const std::string& ref, const std::string& value, int style) {
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + value + "</v></c>";
}
// index counts into CleanBookSpec::sharedItems, in order.
inline std::string sharedCell(const std::string& ref, int index, int style) {
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c>";
}
// The cell has no style attribute. The v element is left out only for an empty cached value of a
// non-string formula, so a string result always gets one, even when empty.
inline std::string formulaCell(const std::string& ref, const std::string& formula, const std::string& cached,
                        bool stringResult) {
    return "<c r=\"" + ref + "\"" + (stringResult ? " t=\"str\"" : "") + "><f>" + formula + "</f>" +
           (cached.empty() && !stringResult ? "" : "<v>" + cached + "</v>") + "</c>";
}
// A cell with a style and no value.
inline std::string blankCell(const std::string& ref, int style) {
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"/>";
}
inline std::string row(int number, std::initializer_list<std::string> cells) {
    std::string xml = "<row r=\"" + std::to_string(number) + "\">";
    for (const std::string& c : cells) xml += c;
    return xml + "</row>";
}

// The six cellXfs follow the order of the xf constants and use the number formats their comment
// gives; the last xf uses fill 2, a solid fill.
inline std::string cleanStylesXML() {
    return std::string("<styleSheet xmlns=\"") + mainNS +
           "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
           "patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\"><fgColor "
           "rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"21\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

inline CleanBook::CleanBook(const CleanBookSpec& spec) {
    // Starts from a minimal package with one sheet named Data and replaces its sheet, styles and
    // relationship parts.
    WorkbookPackage p = WorkbookPackage::minimal({"Data"});
    p.set("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + mainNS + "\"><sheetData>" + spec.rows +
                                          "</sheetData>" + spec.afterSheetData + "</worksheet>");
    p.set("xl/styles.xml", cleanStylesXML());
    std::vector<std::vector<std::string>> rels = {{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                  {"rId2", "styles", "styles.xml"}};
    // The shared strings part and its rId3 relationship exist only when items are given.
    if (!spec.sharedItems.empty()) {
        std::string sst = std::string("<sst xmlns=\"") + mainNS + "\">";
        for (const std::string& s : spec.sharedItems) sst += "<si>" + s + "</si>";
        p.set("xl/sharedStrings.xml", sst + "</sst>");
        rels.push_back({"rId3", "sharedStrings", "sharedStrings.xml"});
    }
    p.set("xl/_rels/workbook.xml.rels", relsXML(rels));
    std::string inner;
    if (spec.date1904) inner += "<workbookPr date1904=\"1\"/>";
    inner += "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    if (spec.pivotCaches) inner += "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId9\"/></pivotCaches>";
    p.set("xl/workbook.xml", workbookXML(inner));
    p.writeTo(dir / "book.xlsx");
    workbook = SourceWorkbook::open(dir / "book.xlsx");
    // Loads the first and only sheet.
    grid = SheetGrid::load(*workbook, workbook->sheets().at(0), 10'000'000, 0, true);
}

inline CleanPlan CleanBook::analyze(const CleanOptions& options, const std::vector<TableRange>& tables,
                             std::size_t sampleLimit) const {
    return CleanAnalyzer::analyze(grid, *workbook, "book.xlsx", options, tables, sampleLimit, {});
}


} // namespace Corvalen::Testing
