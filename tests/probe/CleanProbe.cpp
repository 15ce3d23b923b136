// The Clean tool under `engine-probe run|preview clean`, options by field name.
#include "probe/OptionReader.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "tools/clean/CleanOptions.h"

namespace Corvalen::Probe {

namespace {

// Builds CleanOptions from the JSON option text, reading each field by its name.
CleanOptions cleanOptions(const std::string& text) {
    CleanOptions options;
    OptionReader reader(text);
    reader.read("trimSpaces", options.trimSpaces);
    reader.read("collapseInnerSpaces", options.collapseInnerSpaces);
    reader.read("textNumbersToNumbers", options.textNumbersToNumbers);
    // decimalMark arrives as a raw string and is turned into the option's value, while an unknown
    // string raises a UsageError and an absent key leaves the default.
    if (const nlohmann::json* mark = reader.take("decimalMark")) {
        const auto parsed = cleanDecimalMarkFromRawValue(mark->get<std::string>());
        if (!parsed) throw UsageError("decimalMark must be auto, dot or comma");
        options.decimalMark = *parsed;
    }
    reader.read("standardiseDates", options.standardiseDates);
    reader.read("dateFormat", options.dateFormat);
    // dateOrder is handled the same way, so "dayFirst" is accepted and any other unknown word
    // throws.
    if (const nlohmann::json* order = reader.take("dateOrder")) {
        const auto parsed = cleanDateOrderFromRawValue(order->get<std::string>());
        if (!parsed) throw UsageError("dateOrder must be auto, dayFirst or monthFirst");
        options.dateOrder = *parsed;
    }
    reader.read("unmergeAndFill", options.unmergeAndFill);
    reader.read("fillDownColumns", options.fillDownColumns);
    reader.read("removeDuplicates", options.removeDuplicates);
    reader.read("duplicateColumns", options.duplicateColumns);
    reader.read("caseSensitiveDuplicates", options.caseSensitiveDuplicates);
    reader.read("removeEmptyRows", options.removeEmptyRows);
    reader.read("removeEmptyColumns", options.removeEmptyColumns);
    reader.read("longDigitsAsNumbers", options.longDigitsAsNumbers);
    reader.read("headerRows", options.headerRows);
    reader.readNameSet("sheets", options.sheets);
    // finish() comes after every field this tool knows has been read.
    reader.finish();
    return options;
}

OperationReport runClean(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                         const RunControl& control) {
    // The options are parsed before cleanWorkbooks is called, so bad option text fails before any
    // workbook is touched.
    return cleanWorkbooks(inputs, out, cleanOptions(options), control);
}

nlohmann::json previewCleanJson(const Inputs& inputs, const std::string& options, std::size_t rows,
                                const RunControl& control) {
    // The preview row count is passed on as a signed 64-bit value.
    const CleanPreview preview = previewClean(inputs, cleanOptions(options), static_cast<std::int64_t>(rows), control);
    nlohmann::json changes = nlohmann::json::array();
    for (const CleanChange& c : preview.changes)
        changes.push_back({{"file", c.file}, {"sheet", c.sheet}, {"cell", c.cell}, {"kind", c.kind},
                           {"before", c.before}, {"after", c.after}});
    nlohmann::json perSheet = nlohmann::json::array();
    for (const CleanSheetCounts& s : preview.perSheet)
        perSheet.push_back({{"file", s.file}, {"sheet", s.sheet}, {"counts", s.counts}});
    // Each change becomes an object of file, sheet, cell, kind, before and after, and the
    // per-sheet counts sit beside the overall counts.
    return {{"changes", changes},
            {"counts", preview.counts},
            {"notes", notesJson(preview.notes)},
            {"perSheet", perSheet},
            {"sampledRows", preview.sampledRows ? nlohmann::json(*preview.sampledRows) : nlohmann::json(nullptr)}};
}

// Registers the tool under "clean" with both a run function and a preview function.
const ToolRegistrar clean("clean", &runClean, &previewCleanJson);

} // namespace

} // namespace Corvalen::Probe
