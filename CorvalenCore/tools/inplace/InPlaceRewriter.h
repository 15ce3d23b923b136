#pragma once

#include "output/ReportNote.h"
#include "package/Cell.h"
#include "package/ZipFileWriter.h"
#include "sheet/FormulaContext.h"
#include "sheet/ExtraCells.h"
#include "sheet/GridMap.h"
#include "sheet/SharedMaster.h"
#include "sheet/SheetTransformStats.h"
#include "workbook/A1.h"
#include "workbook/SSTBuilder.h"
#include "workbook/SourceWorkbook.h"
#include "workbook/StyleMerger.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

// How one worksheet is rewritten in place.
struct SheetPlan {
    GridMap grid;                    // old-to-new rows and columns; the identity when nothing moves
    std::function<bool(Cell&)> hook; // sees every source cell; false drops it
    ExtraCells extraCells; // by source row, then column
    bool dropMerges = false;
    bool rewrite = false; // the plan changes cell contents: the calculation chain goes
    bool expandShared = false;
    std::optional<SharedMasters> sharedMasters; // absent: scanned when the sheet needs them
    // Cells the caller meant to fill in rows the sheet does not have; told with the extra cells
    // whose row never came.
    std::int64_t unfilledCells = 0;

    // Nothing moves, nothing changes: the sheet is only streamed.
    static SheetPlan identity() { return {}; }
};

// Plans by sheet name (exact, case-sensitive).
using SheetPlans = std::map<std::string, SheetPlan>;

// The area of one table of a worksheet.
struct TableRange {
    CellRange ref;
    std::int64_t headerRows = 1;
    std::int64_t totalsRows = 0;
    std::set<std::int64_t> totalsLabelCols; // 1-based columns whose totals cell holds a label

    friend bool operator==(const TableRange&, const TableRange&) = default;
};

// Writes a copy of one input workbook into a new package: untouched parts copied as stored,
// planned worksheets streamed through the sheet transformer, the parts that depend on moved
// cells rewritten, and the workbook-wide parts written last. Never commits, names or deletes
// its output: after a failed run (or none) the caller calls zip.discard().
class InPlaceRewriter final {
public:
    // Refuses an input whose copy would miss a part something names (corrupt), loads the shared
    // strings, copies the style sheet and then creates the package at `url` (exclusively).
    // Throws CorvalenError.
    InPlaceRewriter(std::shared_ptr<SourceWorkbook> source, const FileCalls::FilePlace& url);
    InPlaceRewriter(const InPlaceRewriter&) = delete;
    InPlaceRewriter& operator=(const InPlaceRewriter&) = delete;

    // Writes and closes the whole package; at most once. Throws CorvalenError.
    void run(SheetPlans plans);

    // Adds a note about this input file unless an equal one is listed.
    void note(ReportNote::Severity severity, std::optional<std::string> sheet, std::string message);

    // The notes of one streamed sheet, from its own counters.
    void sheetNotes(const SheetTransformStats& sheetStats, const std::string& sheet);

    // The tables of a worksheet, in the order of its table relationships. Never throws.
    static std::vector<TableRange> readTables(const SourceWorkbook& workbook, const SheetRef& sheet);

    const std::shared_ptr<SourceWorkbook> src;
    StyleMerger merger; // over a copy of the source's style sheet; hooks may add formats
    SSTBuilder sst;     // the source's items first, new texts appended
    ZipFileWriter zip;  // created last, so that a refused input leaves no file
    std::vector<ReportNote> notes;
    SheetTransformStats stats; // totals over the streamed sheets
    std::function<bool()> cancelled;
    bool formulasChanged = false;
    // The caller's rewrite of a table part of a planned sheet: new bytes, or nothing to keep it.
    std::function<std::optional<std::string>(std::string_view)> tableHook;
    bool needNewSST = false;
    bool needNewStyles = false;

private:
    struct Run;

    void prepare(Run& run);
    void copyEntry(const ZipArchive::Entry& entry, Run& run);
    bool writeRelated(const ZipArchive::Entry& entry, Run& run);
    // Streams a planned sheet; its extra cells are handed on, not copied.
    void streamSheet(const ZipArchive::Entry& entry, const SheetRef& sheet, SheetPlan& plan, Run& run);
    void addSheetStats(const SheetTransformStats& sheetStats);
    void writeSharedStrings(Run& run);
    void writeStyles(Run& run);
    void writeWorkbook(const FormulaContext& ctx, const std::optional<std::string>& droppedPart, Run& run);
    void writeContentTypes(const std::optional<std::string>& droppedPart, Run& run);

    bool ran_ = false;
};

// The worksheets an in-place tool works on, in workbook order: all of them without names, else
// those whose name is in the set. Chart sheets and other tabs are never chosen.
std::vector<SheetRef> selectedWorksheets(const SourceWorkbook& workbook,
                                         const std::optional<std::set<std::string>>& names);

} // namespace Corvalen
