/*
 * Writes into a ZipFileWriter the fixed package parts of a one-sheet workbook: the content-type
 * map, the root relationship to the workbook, a workbook listing one sheet, the workbook's
 * relationships and a minimal style sheet. The sheet and shared-strings parts are declared and
 * referenced here but not written. A caller therefore adds xl/worksheets/sheet1.xml and
 * xl/sharedStrings.xml to the same writer, or the package names parts it lacks.
 */
#pragma once
// The fixed parts of a one-sheet workbook the benches generate: content types, relationships, a
// workbook with the sheet "Data", and a style sheet whose cell format 1 is a date.

#include "package/ZipFileWriter.h"

namespace BenchSupport {

inline void addOneSheetWorkbookParts(Corvalen::ZipFileWriter& zip) {
    // Overrides give each part under xl/ its SpreadsheetML content type; any other .xml falls to
    // the generic application/xml default, and every .rels file gets the relationships type.
    zip.addData("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                "</Types>");
    // Readers start from _rels/.rels, whose single relationship leads to xl/workbook.xml.
    zip.addData("_rels/.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                "</Relationships>");
    // The sheet's r:id rId1 must equal the worksheet relationship's Id in
    // xl/_rels/workbook.xml.rels; renumbering one without the other cuts the sheet off from the
    // workbook.
    zip.addData("xl/workbook.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // Targets resolve against xl/, so worksheets/sheet1.xml names the part
    // xl/worksheets/sheet1.xml.
    zip.addData("xl/_rels/workbook.xml.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                "</Relationships>");
    // Each count attribute matches the number of elements it heads. cellXfs entry 0 is the
    // default, and entry 1 applies numFmtId 14, so a cell written with style index 1 takes that
    // number format.
    zip.addData("xl/styles.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
                "<cellXfs count=\"2\"><xf/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
}

} // namespace BenchSupport
