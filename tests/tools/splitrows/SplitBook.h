/*
 * Builds small .xlsx workbooks for the split tests. writeBook starts from the package helper's
 * minimal workbook for the given sheet names. It then sets the workbook part with one sheet entry
 * per BookSheet, each sheet's XML, the fixed styles part and, when strings are given, a shared
 * string table. It writes the relationships part once all of them are known. The row, num, str and
 * cellXML helpers build the XML fragments that callers join into BookSheet::sheetData. Extra parts
 * are set last, just before the package is written.
 */
#pragma once
// Small workbooks for the Split by rows tests, written part by part.
#include "support/WorkbookPackage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::SplitTesting {

// One worksheet to write; the three XML texts are pasted into the part exactly as given, so a test
// can also build sheets with odd or broken markup.
struct BookSheet {
    std::string name;
    std::string sheetData; // the rows
    std::string before = ""; // XML before sheetData (dimension, views, cols)
    std::string after = "";  // XML after sheetData
};

// Cell formats: 0 general, 1 date (14), 2 time (21), 3 duration ([h]:mm:ss).

inline const char* stylesPart = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                         R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="[h]:mm:ss"/></numFmts>)"
                         R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="21"/><xf numFmtId="164"/></cellXfs>)"
                         R"(</styleSheet>)";


inline void writeBook(const std::filesystem::path& path, const std::vector<BookSheet>& sheets,
               const std::vector<std::string>& strings = {}, const std::string& workbookExtra = "",
               const std::vector<std::pair<std::string, std::string>>& extraParts = {}) {
    // The sheet names are collected first because the minimal package is built from them before
    // any part is set.
    std::vector<std::string> names;
    for (const BookSheet& s : sheets) names.push_back(s.name);
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal(names);
    std::string entries;
    std::vector<std::vector<std::string>> rels;
    // Sheet i (counted from zero) becomes sheetId i+1, relationship rId(i+1) and part
    // sheet(i+1).xml, so the three stay in step; two sheets give rId1/sheet1.xml and
    // rId2/sheet2.xml.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        entries += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
        p.set("xl/worksheets/sheet" + n + ".xml", std::string("<worksheet xmlns=\"") + Testing::mainNS + "\">" +
                                                      sheets[i].before + "<sheetData>" + sheets[i].sheetData +
                                                      "</sheetData>" + sheets[i].after + "</worksheet>");
    }
    p.set("xl/workbook.xml", Testing::workbookXML("<sheets>" + entries + "</sheets>" + workbookExtra));
    // Styles and shared strings take rId90 and rId91, well above the sheet ids, which run rId1 to
    // rIdN.
    rels.push_back({"rId90", "styles", "styles.xml"});
    p.set("xl/styles.xml", stylesPart);
    if (!strings.empty()) {
        std::string sst = std::string("<sst xmlns=\"") + Testing::mainNS + "\">";
        // Items keep the order of the vector, so the string at position k is the one a cell with
        // t="s" and value k refers to.
        for (const std::string& s : strings) sst += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
        p.set("xl/sharedStrings.xml", sst + "</sst>");
        rels.push_back({"rId91", "sharedStrings", "sharedStrings.xml"});
    }
    // The relationships are written only here, after every sheet, the styles and the optional
    // string table have added their entry.
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML(rels));
    // Extra parts come last, after every part written above.
    for (const auto& [name, content] : extraParts) p.set(name, content);
    p.writeTo(path);
}

// A row number of 0 or less writes no r attribute, which tests use for rows without a number;
// attrs is appended raw and needs its own leading space, as in row(2, cells, " hidden=\"1\"").
inline std::string row(std::int64_t r, const std::string& cells, const std::string& attrs = "") {
    return "<row" + (r > 0 ? " r=\"" + std::to_string(r) + "\"" : std::string()) + attrs + ">" + cells + "</row>";
}
// Style 0 writes no s attribute; 1 to 3 pick the cellXfs in stylesPart, so num("B2", "45000", 1)
// gives a cell with s="1" and value 45000.
inline std::string num(const std::string& ref, const std::string& v, int style = 0) {
    return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : std::string()) + "><v>" + v +
           "</v></c>";
}
// An inline string with xml:space="preserve", so leading and trailing spaces in a key reach the
// planner.
inline std::string str(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
}
// A raw cell for anything the other helpers do not build: typed values, formulas, empty or styled
// cells.
inline std::string cellXML(const std::string& ref, const std::string& inner, const std::string& attrs = "") {
    return "<c r=\"" + ref + "\"" + attrs + ">" + inner + "</c>";
}

} // namespace Corvalen::SplitTesting
