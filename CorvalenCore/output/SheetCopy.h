#pragma once

#include "output/AnnotationCache.h"
#include "output/CommentParts.h"
#include "output/OutputWorkbook.h"
#include "package/FunctionRef.h"
#include "package/ZipSink.h"
#include "package/Cell.h"
#include "sheet/GridMap.h"
#include "sheet/SharedMaster.h"
#include "sheet/SheetTransformConfig.h"
#include "sheet/SheetTransformStats.h"
#include "workbook/Relationships.h"
#include "workbook/SourceWorkbook.h"

#include <optional>
#include <set>
#include <string>

// Copying one worksheet of a bound source into an output workbook takes three calls:
//   SheetCopyJob job = output.copySheet(binding, sheet, name, options);
//   output.zip().addEntry(job.part, [&](ZipSink& sink) {
//       streamTransformedSheet(sink, job.cfg, binding.src->package(), job.sheet, output, stats); });
//   output.finishSheet(job, stats);
// A sheet is registered only when it is finished, so finish one before copying the next.
namespace Corvalen {

// How one sheet is copied.
struct CopyOptions {
    GridMap grid; // both axes identity: cell for cell
    bool dropDrawings = false;
    bool dropTables = false;
    // Handed to the transformer; the callable must outlive the streaming of the sheet.
    FunctionRef<bool(Cell&)> hook;
    bool strictMerges = false;
    // Masters the tool already knows; scanned when absent and the grid moves cells.
    std::optional<SharedMasters> sharedMasters;
    // Comments parts and note drawings parsed once for several copies of one sheet; owned by the
    // tool's run. None: every copy parses anew.
    PartRewriters::AnnotationCache* annotations = nullptr;
};

// A prepared sheet copy: the transformer configuration, the output part, its relationships and
// the names. The configuration refers to the binding and the output workbook, which must outlive it.
struct SheetCopyJob {
    SheetTransformConfig cfg;
    std::string part; // "xl/worksheets/sheetN.xml"
    Relationships outRels;
    std::string outName;
    SheetRef sheet;
    // The kinds of content the copy noted as left behind; the statistics notes do not repeat them.
    std::set<std::string> leftBehind;
};

// The body of a copied sheet's entry: the source part streamed through the transformer into `sink`.
// Stores the transform's statistics in `stats`. Throws the reader's, the parser's and the sink's
// errors, cancellation, and corrupt ("the XML ends early") for a part that stops before its end.
void streamTransformedSheet(ZipSink& sink, const SheetTransformConfig& cfg, const OPCPackage& source,
                            const SheetRef& sheet, const OutputWorkbook& workbook, SheetTransformStats& stats);

// The thread text of every cell with a threaded comment, from the first threaded-comments
// relationship of a sheet; empty when there is none or it cannot be read.
PartRewriters::NoteTexts sheetThreadedTexts(const Relationships& sheetRels, const OPCPackage& source);

} // namespace Corvalen
