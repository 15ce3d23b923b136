/*
 * Holds one std::function member per engine preview or header read, and the model calls these
 * members instead of the engine itself. Each member is empty until it is filled, and calling an
 * empty one throws std::bad_function_call. Every call except previewMerge takes a RunControl,
 * which is passed through to the engine.
 */
#pragma once
// The seam through which the model reaches the engine's previews and header reads. The application
// fills it with the engine's entry points; tests fill it with fakes that can be slow, throw and
// cancel.
#include "tools/clean/CleanOptions.h"
#include "tools/compare/CompareOptions.h"
#include "tools/convert/Convert.h"
#include "tools/copying/HeaderColumns.h"
#include "tools/find/FindOptions.h"
#include "tools/merge/MergeOptions.h"
#include "tools/splitrows/SplitRowsOptions.h"
#include "tools/stack/StackOptions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// Each member is a separate function object, so a test can replace one and leave the rest empty as
// long as it never calls them.
struct PreviewCalls {
    using Inputs = std::vector<std::filesystem::path>;
    using Path = std::filesystem::path;
    using Sheet = std::optional<std::string>;

    // The only call that takes neither a row count nor a RunControl.
    std::function<MergePreview(const Inputs&, const MergeWorkbookOptions&)> previewMerge;
    std::function<StackPreview(const Inputs&, const StackOptions&, std::int64_t rows, const RunControl&)> previewStack;
    std::function<SplitRowsPreview(const Inputs&, const SplitRowsOptions&, std::int64_t rows, const RunControl&)>
        previewSplitRows;
    // Compares two single files rather than a list of inputs.
    std::function<CompareResult(const Path&, const Path&, const CompareOptions&, std::int64_t rows, const RunControl&)>
        previewCompare;
    std::function<CleanPreview(const Inputs&, const CleanOptions&, std::int64_t rows, const RunControl&)> previewClean;
    // maxListed and rows are both int64 and come in that order, so swapping them still compiles.
    std::function<FindPreview(const Inputs&, const FindOptions&, std::int64_t maxListed, std::int64_t rows,
                              const RunControl&)>
        previewFind;
    // The row count here is std::size_t, unlike the int64 counts of the other calls.
    std::function<CSVPreview(const Path&, std::optional<TextEncoding>, std::optional<std::uint8_t>, std::size_t rows,
                             const RunControl&)>
        previewCSV;
    std::function<std::vector<ColumnInfo>(const Path&, const Sheet&, std::int64_t headerRow, std::int64_t limit,
                                          const RunControl&)>
        headerColumns;
    // The result is optional, so a call can answer none instead of a count.
    std::function<std::optional<std::int64_t>(const Path&, const Path&, const Sheet&, const Sheet&,
                                              std::int64_t headerRows, std::int64_t rows, const RunControl&)>
        compareColumns;
};

// The engine's own entry points.
PreviewCalls previewCalls();

} // namespace Corvalen
