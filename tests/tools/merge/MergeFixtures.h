/*
 * Builds small test workbooks from a list of Tab descriptions plus optional Extras, and reads
 * written workbooks back as name, state and XML per sheet. writeBook starts from an empty minimal
 * package and, for each tab, adds a sheet entry, a workbook relationship and a part, then applies
 * the extra relationships and parts. The cell helpers produce the XML that goes into
 * Tab::sheetData.
 */
#pragma once
// Small workbooks for the Merge and Split tests, written part by part.
#include "support/WorkbookPackage.h"
#include "workbook/SourceWorkbook.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::MergeTesting {

struct Tab {
    std::string name;
    std::string sheetData;      // the rows inside <sheetData>
    std::string state;          // empty: no state attribute
    bool chart = false;         // a chart sheet instead of a worksheet
};

// What a workbook holds besides its tabs.
struct Extras {
    std::string workbookHead;                           // XML before <sheets> (workbookPr ...)
    std::string workbookTail;                           // XML after <sheets> (definedNames, pivotCaches ...)
    // Each inner vector is an id, type and target triple for relsXML. The ids must avoid rId1 up
    // to rIdN, which the tabs take.
    std::vector<std::vector<std::string>> relationships; // further workbook relationships
    // Written last, so an entry here replaces any part generated for a tab.
    std::vector<std::pair<std::string, std::string>> parts;
};

inline void writeBook(const std::filesystem::path& path, const std::vector<Tab>& tabs, const Extras& extras = {}) {
    Testing::WorkbookPackage p = Testing::WorkbookPackage::minimal({});
    std::string types = p.at("[Content_Types].xml");
    std::string entries;
    std::vector<std::vector<std::string>> rels;
    // Tab i gets sheetId and rId i + 1, so the first tab is sheetId 1 with rId1.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const Tab& tab = tabs[i];
        entries += "<sheet name=\"" + tab.name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
                   (tab.state.empty() ? "" : " state=\"" + tab.state + "\"") + "/>";
        // A chart tab gets its part and relationship but no content-type override.
        if (tab.chart) {
            rels.push_back({"rId" + n, "chartsheet", "chartsheets/sheet" + n + ".xml"});
            p.set("xl/chartsheets/sheet" + n + ".xml",
                  std::string("<chartsheet xmlns=\"") + Testing::mainNS + "\"><sheetViews/></chartsheet>");
            continue;
        }
        rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".xml"});
        // Inserting at size() - 8 places the override just before a closing "</Types>", assuming
        // the text ends with exactly those eight characters.
        types.insert(types.size() - 8, "<Override PartName=\"/xl/worksheets/sheet" + n +
                                           ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                                           "spreadsheetml.worksheet+xml\"/>");
        p.set("xl/worksheets/sheet" + n + ".xml", std::string("<worksheet xmlns=\"") + Testing::mainNS +
                                                      "\"><sheetData>" + tab.sheetData + "</sheetData></worksheet>");
    }
    p.set("[Content_Types].xml", types);
    p.set("xl/workbook.xml", Testing::workbookXML(extras.workbookHead + "<sheets>" + entries + "</sheets>" + extras.workbookTail));
    // Extra relationships follow those of the tabs.
    for (const auto& rel : extras.relationships) rels.push_back(rel);
    p.set("xl/_rels/workbook.xml.rels", Testing::relsXML(rels));
    for (const auto& [name, content] : extras.parts) p.set(name, content);
    p.writeTo(path);
}

inline std::string numberCell(const std::string& ref, const std::string& value) {
    return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}
inline std::string formulaCell(const std::string& ref, const std::string& formula, const std::string& value) {
    return "<c r=\"" + ref + "\"><f>" + formula + "</f><v>" + value + "</v></c>";
}
inline std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }
inline std::string textCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// A sheet holding the number 1 in A1.
inline Tab sheet(const std::string& name, const std::string& state = "") {
    return Tab{name, row(1, numberCell("A1", "1")), state};
}

struct OutputSheet {
    std::string name;
    std::string state;
    std::string xml;
};

// The sheets of a written workbook with their part's XML.
inline std::vector<OutputSheet> sheetsOf(const std::filesystem::path& path) {
    const auto workbook = SourceWorkbook::open(path);
    std::vector<OutputSheet> sheets;
    for (const SheetRef& sheet : workbook->sheets())
        sheets.push_back({sheet.name, sheet.state, workbook->package().partData(sheet.part, 1 << 26)});
    return sheets;
}

inline std::vector<std::string> sheetNamesOf(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (const OutputSheet& sheet : sheetsOf(path)) names.push_back(sheet.name);
    return names;
}

} // namespace Corvalen::MergeTesting
