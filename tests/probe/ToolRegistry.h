#pragma once

// The tools that `engine-probe run TOOL` and `preview TOOL` reach. Each tool's file registers
// itself from a file-scope static, so adding a tool touches no shared table:
//   static const ToolRegistrar merge("merge", &runMerge, &previewMerge);
#include "probe/Probe.h"

#include "output/OperationReport.h"
#include "output/RunControl.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Corvalen::Probe {

using Inputs = std::vector<std::filesystem::path>;
using ToolRun = OperationReport (*)(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                                    const RunControl& control);
// rows is --rows (8 when absent); a tool without a row-limited preview ignores it.
using ToolPreview = nlohmann::json (*)(const Inputs& inputs, const std::string& options, std::size_t rows,
                                       const RunControl& control);

// A run that also returns a result record of its own, printed under "result" beside the report.
using ToolRunWithResult = OperationReport (*)(const Inputs& inputs, const std::filesystem::path& out,
                                              const std::string& options, const RunControl& control,
                                              nlohmann::json& result);

struct ToolRegistrar {
    ToolRegistrar(const char* name, ToolRun run, ToolPreview preview); // preview may be null
    ToolRegistrar(const char* name, ToolRunWithResult run, ToolPreview preview);
};

} // namespace Corvalen::Probe
