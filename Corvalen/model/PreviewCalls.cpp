/*
 * Fills a PreviewCalls with the engine's own preview and header-reading functions, one per member,
 * so the model reaches the real engine through that seam.
 */
#include "model/PreviewCalls.h"

namespace Corvalen {

PreviewCalls previewCalls() {
    PreviewCalls calls;
    calls.previewMerge = &previewMerge;
    calls.previewStack = &previewStack;
    calls.previewSplitRows = &previewSplitRows;
    calls.previewCompare = &previewCompare;
    calls.previewClean = &previewClean;
    calls.previewFind = &previewFind;
    calls.previewCSV = &previewCSV;
    calls.headerColumns = &headerColumns;
    calls.compareColumns = &compareColumns;
    return calls;
}

} // namespace Corvalen
