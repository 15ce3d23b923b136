// The Convert tools under `engine-probe run|preview convert-csv|convert-xlsx`.
#include "probe/OptionReader.h"
#include "probe/ToolRegistry.h"

#include "tools/convert/Convert.h"

namespace Corvalen::Probe {

namespace {

// Builds the CSV-to-XLSX options, using dedicated readers for the encoding, the delimiter and the
// optional decimal comma.
CSVToXLSXOptions csvToXLSXOptions(const std::string& text) {
    CSVToXLSXOptions options;
    OptionReader reader(text);
    reader.readEncoding("encoding", options.encoding);
    reader.readDelimiter("delimiter", options.delimiter);
    reader.read("inferTypes", options.inferTypes);
    reader.readOptional("decimalComma", options.decimalComma);
    reader.read("boldHeader", options.boldHeader);
    reader.read("freezeHeader", options.freezeHeader);
    reader.read("autoFilter", options.autoFilter);
    reader.read("longDigitsAsNumbers", options.longDigitsAsNumbers);
    reader.read("oneWorkbook", options.oneWorkbook);
    reader.read("outputName", options.outputName);
    reader.finish();
    return options;
}

// Builds the XLSX-to-CSV options, including the formula guard, the line ending, the hidden-sheet
// switch and the set of sheet names.
XLSXToCSVOptions xlsxToCSVOptions(const std::string& text) {
    XLSXToCSVOptions options;
    OptionReader reader(text);
    reader.readGuard("formulaGuard", options.formulaGuard);
    reader.readDelimiter("delimiter", options.delimiter);
    reader.readEncoding("encoding", options.encoding);
    reader.read("lineEnding", options.lineEnding);
    reader.read("includeHiddenSheets", options.includeHiddenSheets);
    reader.readNameSet("sheets", options.sheets);
    reader.readOptional("decimalComma", options.decimalComma);
    reader.finish();
    return options;
}

nlohmann::json previewJson(const CSVPreview& preview) {
    nlohmann::json json = {
        {"file", preview.file},
        {"dialect",
         {{"delimiter", std::string(1, static_cast<char>(preview.dialect.delimiter))},
          {"encoding", rawValue(preview.dialect.encoding)}}},
        {"rows", preview.rows},
        {"totalRows", preview.totalRows},
        {"columns", preview.columns},
        {"rowsEstimated", preview.rowsEstimated},
    };
    // A preview that failed carries its error description, and otherwise error is JSON null.
    json["error"] = preview.error ? nlohmann::json(preview.error->description()) : nlohmann::json(nullptr);
    return json;
}

OperationReport runConvertCSV(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                              const RunControl& control) {
    // Parsing the options first means a bad option stops the run before any file is converted.
    return convertCSVToXLSX(inputs, out, csvToXLSXOptions(options), control);
}

// One record for one input, a list for several.
nlohmann::json previewConvertCSV(const Inputs& inputs, const std::string& options, std::size_t rows,
                                 const RunControl& control) {
    const CSVToXLSXOptions parsed = csvToXLSXOptions(options);
    // Of the parsed options the preview uses only encoding and delimiter, and the row count passes
    // through unchanged.
    if (inputs.size() == 1) return previewJson(previewCSV(inputs[0], parsed.encoding, parsed.delimiter, rows, control));
    nlohmann::json all = nlohmann::json::array();
    for (const auto& input : inputs) all.push_back(previewJson(previewCSV(input, parsed.encoding, parsed.delimiter, rows, control)));
    return all;
}

OperationReport runConvertXLSX(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                               const RunControl& control) {
    return convertXLSXToCSV(inputs, out, xlsxToCSVOptions(options), control);
}

const ToolRegistrar convertCSV("convert-csv", &runConvertCSV, &previewConvertCSV);
// convert-xlsx is registered with a null preview function, so only its run form is offered.
const ToolRegistrar convertXLSX("convert-xlsx", &runConvertXLSX, nullptr);

} // namespace

} // namespace Corvalen::Probe
