/*
 * Builds minimal xlsx packages for the comparison tests. writeBook writes one worksheet part per
 * Sheet holding its raw rows, the workbook part listing the sheets in order, the relationships and
 * a fixed style sheet. The row, num, str and formula helpers produce the raw row and cell markup
 * that goes into Sheet::sheetData.
 */
#pragma once
// Small workbooks for the Compare tests, written part by part.
#include "support/WorkbookPackage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::CompareTesting {

struct Sheet {
    std::string name;
    std::string sheetData; // the rows
};

// Cell formats: 0 general, 1 a date (built-in 14), 2 a time (built-in 21), 3 bold with a border
// and the number format "0.00".
inline void writeBook(const std::filesystem::path& path, const std::vector<Sheet>& sheets, bool date1904 = false) {
    std::vector<std::string> names;
    for (const Sheet& s : sheets) names.push_back(s.name);
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal(names);
    std::string entries;
    std::vector<std::vector<std::string>> rels;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Sheet i gets sheetId i+1, relationship rId(i+1) and the part worksheets/sheet(i+1).xml,
        // so the vector's order is the workbook's sheet order.
        entries += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
        p.set("xl/worksheets/sheet" + n + ".xml", std::string("<worksheet xmlns=\"") + Testing::mainNS +
                                                      "\"><sheetData>" + sheets[i].sheetData +
                                                      "</sheetData></worksheet>");
    }
    // date1904 adds the workbookPr flag; without it, the book uses the 1900 date system.
    p.set("xl/workbook.xml", Testing::workbookXML(std::string(date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                                                  "<sheets>" + entries + "</sheets>"));
    // rId90 keeps clear of the sheet relationships rId1 to rIdN for any book with fewer than 90
    // sheets.
    rels.push_back({"rId90", "styles", "styles.xml"});
    // The order of cellXfs gives the style indexes named above. 0 is general, 1 is format 14 and 2
    // is format 21. 3 is format 2 with the bold font and the thin left border.
    p.set("xl/styles.xml",
          std::string("<styleSheet xmlns=\"") + Testing::mainNS +
              "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
              "<name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"2\"><border/><border><left "
              "style=\"thin\"/></border></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs count=\"4\">"
              "<xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"21\" "
              "applyNumberFormat=\"1\"/><xf numFmtId=\"2\" fontId=\"1\" borderId=\"1\" applyNumberFormat=\"1\" "
              "applyFont=\"1\" applyBorder=\"1\"/></cellXfs></styleSheet>");
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML(rels));
    p.writeTo(path);
}

inline std::string row(int r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}
inline std::string num(const std::string& ref, const std::string& v, int style = 0) {
    // A style of 0 writes no s attribute, so the cell takes the default format.
    return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") + "><v>" + v + "</v></c>";
}
inline std::string str(const std::string& ref, const std::string& text, int style = 0) {
    // Text is written inline with xml:space="preserve", so leading and trailing spaces survive, as
    // the white space cases need.
    return "<c r=\"" + ref + "\" t=\"inlineStr\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") +
           "><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
}
inline std::string formula(const std::string& ref, const std::string& f, const std::string& v) {
    // The cached value v is written after the formula; the formula text has no leading =.
    return "<c r=\"" + ref + "\"><f>" + f + "</f><v>" + v + "</v></c>";
}

} // namespace Corvalen::CompareTesting
