/*
 * Fills the engine seam with the real entry points, one for each tool.
 */
#include "model/EngineCalls.h"

namespace Corvalen {

EngineCalls engineCalls() {
    EngineCalls calls;
    calls.mergeWorkbooks = &mergeWorkbooks;
    calls.stack = &stack;
    calls.splitSheets = &splitSheets;
    calls.splitRows = &splitRows;
    // The engine's compare returns a pair; only its first element, the report, is kept, to fit the
    // seam's signature.
    calls.compare = [](const std::filesystem::path& first, const std::filesystem::path& second,
                       const std::filesystem::path& folder, const CompareOptions& options, const RunControl& control) {
        return Corvalen::compare(first, second, folder, options, control).first;
    };
    calls.cleanWorkbooks = &cleanWorkbooks;
    calls.findReplace = &findReplace;
    calls.convertCSVToXLSX = &convertCSVToXLSX;
    calls.convertXLSXToCSV = &convertXLSXToCSV;
    return calls;
}

} // namespace Corvalen
