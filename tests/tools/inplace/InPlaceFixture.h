/*
 * Builds workbook packages in memory, part by part, through WorkbookPackage::set, and opens the
 * rewriter's output for checking. richBook fills in every part a two-sheet workbook links
 * together: content types, relationships, sheets, table, comments, VML notes, drawing and chart.
 * rewrite opens an input as a SourceWorkbook, runs an InPlaceRewriter into an output path and
 * returns its notes. readPackage then opens that output as a ZipArchive. Written holds the archive
 * through a shared pointer, so its part and entry lookups work for as long as the Written value
 * lives.
 */
#pragma once

// Small workbooks for the in-place rewriter's tests, and the reading of what it wrote.

#include "base/CorvalenLimits.h"
#include "support/WorkbookPackage.h"
#include "tools/inplace/InPlaceRewriter.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Corvalen::Testing {

// Starts with a space so it can follow a root element name directly: mainNS as the default
// namespace and relNS under the r prefix used by r:id attributes.
inline const std::string ns = std::string(" xmlns=\"") + mainNS + "\" xmlns:r=\"" + relNS + "\"";

inline std::string sheetXML(const std::string& inner) { return "<worksheet" + ns + ">" + inner + "</worksheet>"; }

namespace detail {

// Opens the VML root and declares the v, o and x prefixes that noteShape uses. Callers append
// shapes and close it with "</xml>".
inline const std::string vmlHead =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
    "data=\"1\"/></o:shapelayout>";

// row and col are zero-based: richBook passes (1, 1) for the note on B2 and (2, 1) for B3. id
// becomes the shape id, as in _x0000_s1025; the anchor is the same for every shape.
inline std::string noteShape(int id, int row, int col) {
    return "<v:shape id=\"_x0000_s" + std::to_string(id) +
           "\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\"><x:Anchor>2, 15, 1, 2, 4, 15, 5, 16</x:Anchor>"
           "<x:Row>" + std::to_string(row) + "</x:Row><x:Column>" + std::to_string(col) +
           "</x:Column></x:ClientData></v:shape>";
}

// Namespace strings for the chart, drawing and DrawingML parts; chartNS is also the graphicData
// uri that marks a chart frame.
inline const char* chartNS = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline const char* drawingNS = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline const char* aNS = "http://schemas.openxmlformats.org/drawingml/2006/main";

} // namespace detail

using namespace detail;

// Two sheets. Sheet1: a header row and three data rows (B4 sums B2:B3), a table over A1:B4,
// notes on B2 and B3 (comments and their VML shapes), a drawing with a chart of B2:B4. Sheet2: a
// formula pointing at Sheet1!B3. Defined names over Sheet1, a calculation chain, shared strings,
// a style sheet and a theme.
inline WorkbookPackage richBook() {
    // Every r:id used in a part must resolve through that part's own .rels entry; changing one
    // side without the other breaks the link.
    WorkbookPackage p;
    // Each XML part gets an Override; the VML part relies on the Default entry for its .vml
    // extension.
    p.set("[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/sharedStrings.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "<Override PartName=\"/xl/theme/theme1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
          "<Override PartName=\"/xl/calcChain.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>"
          "<Override PartName=\"/xl/tables/table1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>"
          "<Override PartName=\"/xl/comments1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
          "<Override PartName=\"/xl/drawings/drawing1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
          "<Override PartName=\"/xl/charts/chart1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>"
          "</Types>");
    // The package-level relationship that points at the workbook part.
    p.set("_rels/.rels", relsXML({{"rId1", "officeDocument", "xl/workbook.xml"}}));
    // Data covers B2:B4, Gone is hidden, and the print area is local to the sheet at localSheetId
    // 0, which is Sheet1.
    p.set("xl/workbook.xml",
          workbookXML("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Sheet2\" sheetId=\"2\" "
                      "r:id=\"rId2\"/></sheets><definedNames><definedName name=\"Data\">Sheet1!$B$2:$B$4</definedName>"
                      "<definedName name=\"Gone\" hidden=\"1\">Sheet1!$A$2</definedName>"
                      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$2:$B$2</definedName>"
                      "</definedNames>"));
    // Only workbook-level parts are listed here; the table, comments and drawings hang off
    // Sheet1's own relationships.
    p.set("xl/_rels/workbook.xml.rels", relsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                 {"rId2", "worksheet", "worksheets/sheet2.xml"},
                                                 {"rId3", "sharedStrings", "sharedStrings.xml"},
                                                 {"rId4", "styles", "styles.xml"},
                                                 {"rId5", "theme", "theme/theme1.xml"},
                                                 {"rId6", "calcChain", "calcChain.xml"}}));
    // A1 and B1 hold shared-string indexes 0 and 1, that is Key and Value. B4's cached 30 is B2
    // plus B3. drawing rId3, legacyDrawing rId4 and tablePart rId1 must match the relationships
    // set just below. Comments are reached only through rId2, with no element in the sheet naming
    // them.
    p.set("xl/worksheets/sheet1.xml",
          sheetXML("<dimension ref=\"A1:B4\"/><sheetData>"
                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                   "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>10</v></c></row>"
                   "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><v>20</v></c></row>"
                   "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\"><f>SUM(B2:B3)</f><v>30</v></c></row>"
                   "</sheetData><drawing r:id=\"rId3\"/><legacyDrawing r:id=\"rId4\"/>"
                   "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>"));
    p.set("xl/worksheets/_rels/sheet1.xml.rels", relsXML({{"rId1", "table", "../tables/table1.xml"},
                                                          {"rId2", "comments", "../comments1.xml"},
                                                          {"rId3", "drawing", "../drawings/drawing1.xml"},
                                                          {"rId4", "vmlDrawing", "../drawings/vmlDrawing1.vml"}}));
    // The cached 20 is the value of Sheet1!B3.
    p.set("xl/worksheets/sheet2.xml",
          sheetXML("<sheetData><row r=\"1\"><c r=\"A1\"><f>Sheet1!B3</f><v>20</v></c></row></sheetData>"));
    // count and uniqueCount are both 2, matching the two si items that A1 and B1 point at.
    p.set("xl/sharedStrings.xml",
          std::string("<sst xmlns=\"") + mainNS + "\" count=\"2\" uniqueCount=\"2\"><si><t>Key</t></si><si><t>Value</t></si></sst>");
    p.set("xl/styles.xml", std::string("<styleSheet xmlns=\"") + mainNS +
                               "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>");
    p.set("xl/theme/theme1.xml",
          std::string("<a:theme xmlns:a=\"") + aNS +
              "\" name=\"T\"><a:themeElements><a:clrScheme name=\"C\"/><a:fontScheme name=\"F\"><a:majorFont><a:latin "
              "typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin "
              "typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme>"
              "</a:themeElements></a:theme>");
    // One chain entry, for B4, with sheet index 1.
    p.set("xl/calcChain.xml", std::string("<calcChain xmlns=\"") + mainNS + "\"><c r=\"B4\" i=\"1\"/></calcChain>");
    // The table covers the same A1:B4 as the sheet's dimension, and its column names repeat the
    // header strings in A1 and B1.
    p.set("xl/tables/table1.xml",
          std::string("<table xmlns=\"") + mainNS +
              "\" id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"A1:B4\"><autoFilter ref=\"A1:B4\"/>"
              "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Key\"/><tableColumn id=\"2\" name=\"Value\"/>"
              "</tableColumns></table>");
    // The two comment refs, B2 and B3, match the rows and columns given to the two VML note shapes
    // below.
    p.set("xl/comments1.xml", std::string("<comments xmlns=\"") + mainNS +
                                  "\"><authors><author>A</author></authors><commentList>"
                                  "<comment ref=\"B2\" authorId=\"0\"><text><t>gone</t></text></comment>"
                                  "<comment ref=\"B3\" authorId=\"0\"><text><t>stays</t></text></comment>"
                                  "</commentList></comments>");
    // Shape ids 1025 and 1026 pair with the comments on B2 and B3.
    p.set("xl/drawings/vmlDrawing1.vml", vmlHead + noteShape(1025, 1, 1) + noteShape(1026, 2, 1) + "</xml>");
    // The chart frame's r:id rId1 is resolved through drawing1's relationships, set next.
    p.set("xl/drawings/drawing1.xml",
          std::string("<xdr:wsDr xmlns:xdr=\"") + drawingNS + "\" xmlns:a=\"" + aNS + "\" xmlns:r=\"" + relNS +
              "\"><xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
              "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9"
              "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr>"
              "<xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/>"
              "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
              "xmlns:c=\"" + chartNS + "\" r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame>"
              "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>");
    // Links the frame's rId1 to the chart part.
    p.set("xl/drawings/_rels/drawing1.xml.rels", relsXML({{"rId1", "chart", "../charts/chart1.xml"}}));
    // The series reads Sheet1!$B$2:$B$4, the same cells as the defined name Data.
    p.set("xl/charts/chart1.xml",
          std::string("<c:chartSpace xmlns:c=\"") + chartNS + "\" xmlns:a=\"" + aNS +
              "\"><c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"
              "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f></c:numRef></c:val></c:ser><c:axId val=\"1\"/>"
              "<c:axId val=\"2\"/></c:barChart></c:plotArea></c:chart></c:chartSpace>");
    return p;
}

// What an output package holds.
struct Written {
    // Readable entries come first, then raw-only ones, as readPackage appends them.
    std::vector<std::string> names; // in archive order
    // Shared so that copies of a Written keep the same open archive.
    std::shared_ptr<ZipArchive> zip;
    std::string part(const std::string& name) const;
    const ZipArchive::Entry* entry(const std::string& name) const;
};

// The bytes an entry holds in its file, as stored (compressed or not).
inline std::string storedBytes(const std::filesystem::path& path, const ZipArchive::Entry& entry) {
    // Reads compressedSize bytes from the entry's data offset without inflating them. If the file
    // ends early, the tail stays zero bytes, because the string was filled with '\0' before the
    // read.
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(entry.dataOffset));
    std::string bytes(entry.compressedSize, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Reads are capped at CorvalenLimits::maxPartBytes.
inline std::string Written::part(const std::string& name) const { return zip->data(name, CorvalenLimits::maxPartBytes); }
inline const ZipArchive::Entry* Written::entry(const std::string& name) const { return zip->entry(name); }

inline Written readPackage(const std::filesystem::path& path) {
    Written w;
    w.zip = std::make_shared<ZipArchive>(path);
    // Listing entries, then rawOnly, sets the order of names.
    for (const ZipArchive::Entry& e : w.zip->entries()) w.names.push_back(e.name);
    for (const ZipArchive::Entry& e : w.zip->rawOnly()) w.names.push_back(e.name);
    return w;
}

inline std::vector<ReportNote> rewrite(const std::filesystem::path& input, const std::filesystem::path& output,
                                       SheetPlans plans = {}) {
    // SourceWorkbook::open reads the input before the rewriter is built around it and the output
    // path.
    InPlaceRewriter rewriter(SourceWorkbook::open(input), output);
    try {
        rewriter.run(std::move(plans));
    } catch (...) {
        // On any failure the output archive is discarded before the exception goes on to the test.
        rewriter.zip.discard();
        throw;
    }
    return rewriter.notes;
}

inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    // Counts matches that do not overlap: the next search starts after the whole needle, so "aa"
    // occurs twice in "aaaa", not three times.
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

} // namespace Corvalen::Testing
