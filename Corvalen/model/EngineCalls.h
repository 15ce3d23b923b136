#pragma once
// The one seam through which the model reaches the engine's runs. The application fills it with the
// engine's entry points; tests fill it with fakes that can be slow, throw, cancel and flood progress.
#include "tools/clean/CleanOptions.h"
#include "tools/compare/CompareOptions.h"
#include "tools/convert/Convert.h"
#include "tools/find/FindOptions.h"
#include "tools/merge/MergeOptions.h"
#include "tools/splitrows/SplitRowsOptions.h"
#include "tools/stack/StackOptions.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace Corvalen {

struct EngineCalls {
    using Inputs = std::vector<std::filesystem::path>;
    using Folder = std::filesystem::path;
    template <class Options>
    using Run = std::function<OperationReport(const Inputs&, const Folder&, const Options&, const RunControl&)>;

    Run<MergeWorkbookOptions> mergeWorkbooks;
    Run<StackOptions> stack;
    std::function<OperationReport(const Inputs&, const Folder&, const RunControl&)> splitSheets;
    Run<SplitRowsOptions> splitRows;
    // Only the report of a comparison is kept by a run.
    std::function<OperationReport(const std::filesystem::path&, const std::filesystem::path&, const Folder&,
                                  const CompareOptions&, const RunControl&)>
        compare;
    Run<CleanOptions> cleanWorkbooks;
    Run<FindOptions> findReplace;
    Run<CSVToXLSXOptions> convertCSVToXLSX;
    Run<XLSXToCSVOptions> convertXLSXToCSV;
};

// The engine's own entry points, for every tool whose run the engine has.
EngineCalls engineCalls();

} // namespace Corvalen
