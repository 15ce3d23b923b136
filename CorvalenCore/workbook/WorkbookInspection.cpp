/*
 * Gives a quick report on a workbook without loading its cells: its sheets with their state, kind
 * and a row estimate taken from the dimension element, plus a sorted, de-duplicated list of
 * features such as macros, pivot tables or external links. inspect throws nothing. A failure to
 * open is stored in the result's error, and a failure while reading leaves only the file name and
 * the error. Sheet scans end early when the parse handler throws StopScan.
 */
#include "workbook/WorkbookInspection.h"

#include "package/XMLEscaping.h"
#include "package/XMLPushParser.h"
#include "platform/FileIO.h"
#include "workbook/A1.h"
#include "workbook/RelType.h"
#include "workbook/SourceWorkbook.h"

#include <algorithm>
#include <set>

namespace Corvalen {

namespace {

// Thrown by the handler to end a parse as soon as the answer is known.
struct StopScan {};

// Maps a sheet relationship type to the wording of its feature; OLE objects and ActiveX controls
// share one entry.
std::optional<std::string> featureOfSheetRelationship(std::string_view type) {
    if (type == RelType::drawing) return "drawings, images or charts";
    if (type == RelType::table) return "tables";
    if (type == RelType::comments) return "comments";
    if (type == RelType::pivotTable) return "pivot tables";
    if (type == RelType::oleObject || type == RelType::activeXControl) return "embedded objects or controls";
    return std::nullopt;
}

} // namespace

// The dimension element comes before sheetData, so reaching sheetData first means the sheet has
// none, and the scan stops without reading any rows. A dimension without a ref still stops the
// scan and leaves ref as it was.
void WorkbookInspection::EstimateRows::operator()(const XEvent& event) {
    if (event.kind != XEvent::Kind::start) return;
    const std::string_view local = XML::localName(event.name);
    if (local == "dimension") {
        for (const XAttr& a : event.attrs)
            if (a.name == "ref") {
                ref = a.value;
                break;
            }
        throw StopScan{};
    }
    if (local == "sheetData") throw StopScan{};
}

// A missing part gives nothing. Whatever the parse throws, the ref seen so far is returned, so a
// sheet that breaks after its dimension still reports it.
std::optional<std::string> WorkbookInspection::scanDimension(const OPCPackage& package, std::string_view part) {
    EstimateRows handler;
    if (!package.hasPart(part)) return std::nullopt;
    try {
        XMLPushParser parser(std::string(part), handler);
        package.parsePart(part, {}, parser);
        parser.parse(true);
    } catch (...) {
        // The stop signal and every real error alike: the dimension is what was seen before.
    }
    return handler.ref;
}

WorkbookInspection WorkbookInspection::inspect(const std::filesystem::path& url) {
    WorkbookInspection result;
    result.file = FileIO::displayName(url);
    std::shared_ptr<SourceWorkbook> wb;
    try {
        wb = SourceWorkbook::open(url);
    } catch (const CorvalenError& e) {
        result.error = e;
        return result;
    } catch (...) {
        result.error = CorvalenError::cannotOpen(result.file);
        return result;
    }
    try {
        const OPCPackage& pkg = wb->package();
        result.isMacroEnabled = pkg.isMacroEnabled();

        std::set<std::string> features;
        if (wb->hasVBA()) features.insert("macros");
        if (wb->hasPivotCaches()) features.insert("pivot tables");
        if (!wb->externalLinkParts().empty()) features.insert("links to other workbooks");
        if (wb->hasDDELinks()) features.insert("DDE or OLE links");
        if (wb->hasWorkbookProtection()) features.insert("workbook structure protection");

        for (const SheetRef& ref : wb->sheets()) {
            // The dimension and row estimate start empty and are filled only for worksheets.
            Sheet sheet{ref.name, ref.state, ref.kind == SheetRef::Kind::worksheet, std::nullopt, std::nullopt};
            if (!sheet.isWorksheet) {
                features.insert("chart sheets or other non-worksheet tabs");
                result.sheets.push_back(std::move(sheet));
                continue;
            }
            sheet.dimension = scanDimension(pkg, ref.part);
            if (sheet.dimension)
                if (const auto range = A1::parseRange(*sheet.dimension)) sheet.approxRows = range->r2 - range->r1 + 1;
            try {
                for (const Relationship& r : pkg.relationships(ref.part).items)
                    if (auto feature = featureOfSheetRelationship(r.type)) features.insert(std::move(*feature));
            } catch (const CorvalenError&) {
                // An unreadable relationships part adds nothing.
            }
            result.sheets.push_back(std::move(sheet));
        }
        // std::set orders by character code, so "DDE or OLE links" leads when present.
        result.features.assign(features.begin(), features.end());
    } catch (const CorvalenError& e) {
        // An error partway through discards the sheets and features gathered so far and keeps only
        // the file name and the error.
        result = WorkbookInspection{result.file, {}, {}, false, e};
    } catch (...) {
        result = WorkbookInspection{result.file, {}, {}, false, CorvalenError::cannotOpen(result.file)};
    }
    return result;
}

} // namespace Corvalen
