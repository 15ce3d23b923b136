// Compare under `engine-probe run compare --out DIR [--options JSON] FIRST SECOND` (the report, and
// the CompareResult under "result") and `engine-probe preview compare [--rows N] FIRST SECOND`
// (the CompareResult). Options by field name; `pairs` is a list of two-element lists.
#include "probe/OptionReader.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "tools/compare/CompareOptions.h"

namespace Corvalen::Probe {

namespace {

// Builds CompareOptions from the JSON option text by field name.
CompareOptions compareOptions(const std::string& text) {
    CompareOptions options;
    OptionReader reader(text);
    if (const nlohmann::json* pairs = reader.take("pairs")) {
        // The optional pairs list is made present even when the JSON list is empty.
        options.pairs.emplace();
        for (const nlohmann::json& pair : *pairs) {
            // Each entry must be a two-element list, so [["Sheet1", "Data"]] becomes the pair
            // ("Sheet1", "Data") and anything else raises a UsageError.
            if (!pair.is_array() || pair.size() != 2) throw UsageError("each of pairs is a list of two sheet names");
            options.pairs->emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    reader.read("keyColumns", options.keyColumns);
    reader.read("headerRows", options.headerRows);
    reader.read("compareFormulas", options.compareFormulas);
    reader.read("ignoreCase", options.ignoreCase);
    reader.read("ignoreWhitespace", options.ignoreWhitespace);
    if (const nlohmann::json* tolerance = reader.take("tolerance")) {
        // JSON has no infinity or NaN: they come as the strings "inf", "-inf" and "nan".
        options.tolerance = tolerance->is_string() ? std::stod(tolerance->get<std::string>()) : tolerance->get<double>();
    }
    reader.read("outputName", options.outputName);
    reader.finish();
    return options;
}

// Throws unless there are exactly two inputs, and otherwise hands the inputs back unchanged.
const Inputs& twoInputs(const Inputs& inputs) {
    if (inputs.size() != 2) throw UsageError("compare takes FIRST and SECOND");
    return inputs;
}

// Turns a CompareResult into JSON, adding the derived values isIdentical, differenceCount and
// summaryText beside the stored fields.
nlohmann::json resultJson(const CompareResult& result) {
    nlohmann::json sheets = nlohmann::json::array();
    for (const SheetComparison& s : result.sheets)
        sheets.push_back({{"nameA", s.nameA},
                          {"nameB", s.nameB},
                          {"valueChanged", s.valueChanged},
                          {"formulaChanged", s.formulaChanged},
                          {"typeChanged", s.typeChanged},
                          {"added", s.added},
                          {"removed", s.removed},
                          {"rowsOnlyInA", s.rowsOnlyInA},
                          {"rowsOnlyInB", s.rowsOnlyInB},
                          {"duplicateKeys", s.duplicateKeys},
                          {"isIdentical", s.isIdentical()}});
    nlohmann::json differences = nlohmann::json::array();
    for (const CellDifference& d : result.differences)
        differences.push_back({{"sheet", d.sheet},
                               {"cell", d.cell},
                               {"kind", std::string(rawValue(d.kind))},
                               {"oldValue", d.oldValue},
                               {"newValue", d.newValue},
                               {"oldFormula", d.oldFormula},
                               {"newFormula", d.newFormula},
                               {"rowKey", d.rowKey}});
    return {{"fileA", result.fileA},
            {"fileB", result.fileB},
            {"sheets", sheets},
            {"onlyInA", result.onlyInA},
            {"onlyInB", result.onlyInB},
            {"differences", differences},
            {"truncated", result.truncated},
            {"notes", notesJson(result.notes)},
            {"sampledRows", result.sampledRows ? nlohmann::json(*result.sampledRows) : nlohmann::json(nullptr)},
            {"differenceCount", result.differenceCount()},
            {"summaryText", result.summaryText()}};
}

OperationReport runCompare(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                           const RunControl& control, nlohmann::json& result) {
    // The options are parsed before the input count is checked, so bad option text is reported
    // first.
    const CompareOptions parsed = compareOptions(options);
    twoInputs(inputs);
    // compare returns the report together with the comparison, and only the comparison goes to the
    // JSON result.
    auto [report, compared] = compare(inputs[0], inputs[1], out, parsed, control);
    result = resultJson(compared);
    // A structured binding is not moved implicitly on return, so std::move avoids copying the
    // report.
    return std::move(report);
}

nlohmann::json previewCompareJson(const Inputs& inputs, const std::string& options, std::size_t rows,
                                  const RunControl& control) {
    const CompareOptions parsed = compareOptions(options);
    twoInputs(inputs);
    // The preview row cap is passed on as a signed 64-bit value.
    return resultJson(previewCompare(inputs[0], inputs[1], parsed, static_cast<std::int64_t>(rows), control));
}

// The run function takes an extra JSON result, which carries the CompareResult beside the report.
const ToolRegistrar compareTool("compare", &runCompare, &previewCompareJson);

} // namespace

} // namespace Corvalen::Probe
