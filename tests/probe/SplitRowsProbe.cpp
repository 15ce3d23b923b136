// Split by rows under `engine-probe run|preview split-rows`. Options: {"mode": {"byColumn": 3}} or
// {"mode": {"everyRows": 1000}} and the other fields by name.
#include "probe/OptionReader.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "tools/splitrows/SplitRowsOptions.h"

namespace Corvalen::Probe {

namespace {

// "mode" is required: take gives null for an absent or null value, and that fails here, as does an
// object whose key count is not exactly 1.
SplitRowsOptions splitRowsOptions(const std::string& text) {
    OptionReader reader(text);
    const nlohmann::json* mode = reader.take("mode");
    if (!mode || !mode->is_object() || mode->size() != 1)
        throw UsageError("mode is {\"byColumn\": COLUMN} or {\"everyRows\": N}");
    // Through the object's own iterator: a structured binding to items() would outlive its proxy.
    const auto entry = mode->begin();
    // The one key picks the mode; its value is the column or row count.
    const std::string kind = entry.key();
    const nlohmann::json& value = entry.value();
    // Only JSON integers pass: 3.0 parses as a floating-point number and is rejected. The range is
    // not checked here, so {"everyRows": 0} reaches Mode::everyRows.
    if (!value.is_number_integer()) throw UsageError("the mode's value is an integer");
    SplitRowsOptions::Mode parsed;
    if (kind == "byColumn") parsed = SplitRowsOptions::Mode::byColumn(value.get<std::int64_t>());
    else if (kind == "everyRows") parsed = SplitRowsOptions::Mode::everyRows(value.get<std::int64_t>());
    else throw UsageError("unknown mode " + kind);
    // The options are built from the mode, and the other fields then overwrite their defaults.
    SplitRowsOptions options(parsed);
    reader.read("headerRows", options.headerRows);
    // A null or absent "sheet" leaves options.sheet at its default.
    if (const nlohmann::json* sheet = reader.take("sheet")) options.sheet = sheet->get<std::string>();
    reader.read("blankLabel", options.blankLabel);
    reader.read("maxGroups", options.maxGroups);
    // "mode" counts as used because take recorded it, so only other unknown keys fail here.
    reader.finish();
    return options;
}

OperationReport runSplitRows(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                             const RunControl& control) {
    return splitRows(inputs, out, splitRowsOptions(options), control);
}

nlohmann::json previewSplit(const Inputs& inputs, const std::string& options, std::size_t rows,
                            const RunControl& control) {
    const SplitRowsPreview preview =
        previewSplitRows(inputs, splitRowsOptions(options), static_cast<std::int64_t>(rows), control);
    nlohmann::json groups = nlohmann::json::array();
    for (const SplitGroup& g : preview.groups)
        groups.push_back({{"file", g.file}, {"name", g.name}, {"rows", g.rows}, {"fileName", g.fileName}});
    // "sampled" comes from the preview and is printed as given.
    return {{"groups", groups}, {"notes", notesJson(preview.notes)}, {"sampled", preview.sampled}};
}

// Registered with both a run and a preview function, so `run split-rows` and `preview split-rows`
// both work.
const ToolRegistrar splitRowsTool("split-rows", &runSplitRows, &previewSplit);

} // namespace

} // namespace Corvalen::Probe
