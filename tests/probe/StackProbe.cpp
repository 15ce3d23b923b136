// Stack ("Merge into one sheet") under `engine-probe run|preview stack`.
#include "probe/OptionReader.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "tools/stack/StackOptions.h"

#include <memory>
#include <set>
#include <utility>

namespace Corvalen::Probe {

namespace {

// "exclude": [["file.xlsx", "Sheet"], ...] leaves those sheets out through `include`.
StackOptions stackOptions(const std::string& text) {
    // An empty options text or "{}" keeps every StackOptions default; each key overwrites only its
    // own field.
    StackOptions options;
    OptionReader reader(text);
    // headerRow goes through take, so a null value keeps the default rather than failing in get.
    if (const nlohmann::json* row = reader.take("headerRow")) options.headerRow = row->get<std::int64_t>();
    reader.read("addSourceFile", options.addSourceFile);
    reader.read("addSourceSheet", options.addSourceSheet);
    reader.read("sourceColumnsFirst", options.sourceColumnsFirst);
    reader.read("includeHiddenSheets", options.includeHiddenSheets);
    reader.read("freezeHeader", options.freezeHeader);
    reader.read("outputName", options.outputName);
    reader.read("sheetName", options.sheetName);
    // Same format as merge's "exclude": [file, sheet] pairs held in a shared set; an absent or
    // null value leaves include as it was.
    if (const nlohmann::json* exclude = reader.take("exclude")) {
        auto pairs = std::make_shared<std::set<std::pair<std::string, std::string>>>();
        for (const auto& pair : *exclude) {
            if (!pair.is_array() || pair.size() != 2) throw UsageError("exclude holds [file, sheet] pairs");
            pairs->emplace(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        // Returns false only for an exact (file, sheet) match, which leaves that sheet out of the
        // stack.
        options.include = [pairs](const std::string& file, const std::string& sheet) {
            return !pairs->contains({file, sheet});
        };
    }
    // Rejects any key not read above, so a mistyped option is a usage error rather than an ignored
    // default.
    reader.finish();
    return options;
}

OperationReport runStack(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                         const RunControl& control) {
    return stack(inputs, out, stackOptions(options), control);
}

nlohmann::json previewStackJson(const Inputs& inputs, const std::string& options, std::size_t rows,
                                const RunControl& control) {
    // The sample row count from --rows is cast to int64 and passed to previewStack along with the
    // control.
    const StackPreview preview = previewStack(inputs, stackOptions(options), static_cast<std::int64_t>(rows), control);
    nlohmann::json sources = nlohmann::json::array();
    for (const StackPreview::Source& source : preview.sources) {
        sources.push_back({{"file", source.file},
                           {"sheet", source.sheet},
                           {"headerRow", source.headerRow},
                           {"rows", source.rows ? nlohmann::json(*source.rows) : nlohmann::json(nullptr)},
                           {"newColumns", source.newColumns},
                           {"missing", source.missing}});
    }
    return {{"columns", preview.columns}, {"sources", sources}, {"notes", notesJson(preview.notes)}};
}

// Registered for both `run stack` and `preview stack`.
const ToolRegistrar stackTool("stack", &runStack, &previewStackJson);

} // namespace

} // namespace Corvalen::Probe
