/*
 * Holds two steps shared by the per-sheet copy paths. One reads the source's theme bytes without
 * letting any failure escape. The other copies a whole sheet in three steps: it prepares a copy
 * job, streams the transformed sheet XML into the job's zip entry, and finishes the sheet with the
 * stats gathered while streaming.
 */
#include "tools/merge/WholeSheetCopy.h"

#include "output/SheetCopy.h"

namespace Corvalen {

std::optional<std::string> sourceThemeBytes(const SourceWorkbook& source) noexcept {
    try {
        const auto& part = source.themePart();
        if (!part || !source.package().hasPart(*part)) return std::nullopt;
        // The read is capped at OutputWorkbook::wholePartCap; a missing part also yields no theme.
        return source.package().partData(*part, OutputWorkbook::wholePartCap);
    } catch (...) {
        return std::nullopt; // an unreadable theme: the output goes without one of its own
    }
}

void copyWholeSheet(OutputWorkbook& output, SourceBinding& binding, const SheetRef& sheet, const std::string& outName) {
    const SheetCopyJob job = output.copySheet(binding, sheet, outName, CopyOptions{});
    SheetTransformStats stats;
    // stats is filled only by this streaming callback, so finishSheet must come after the entry is
    // written.
    output.zip().addEntry(job.part, [&](ZipSink& sink) {
        streamTransformedSheet(sink, job.cfg, binding.src->package(), job.sheet, output, stats);
    });
    output.finishSheet(job, stats);
}

} // namespace Corvalen
