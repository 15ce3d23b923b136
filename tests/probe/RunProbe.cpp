// engine-probe run TOOL / preview TOOL: the general form through which every tool is tried. With
// --journal DIR a run keeps a run journal in DIR from before the tool starts until it returns or
// throws, as the application does; `engine-probe recover DIR` cleans up after a run cut off.
#include "probe/Probe.h"
#include "probe/ReportJson.h"

#include "tools/convert/Convert.h"
#include "output/RunJournal.h"
#include "base/CorvalenError.h"

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

namespace Corvalen::Probe {

namespace {

using Inputs = std::vector<std::filesystem::path>;

// The options JSON: every key must name a field of the options record.
class OptionReader {
public:
    explicit OptionReader(const std::string& text) : json_(text.empty() ? nlohmann::json::object() : parse(text)) {
        if (!json_.is_object()) throw UsageError("--options must be a JSON object");
    }
    template <class T>
    void read(const char* key, T& field) {
        used_.push_back(key);
        if (const auto it = json_.find(key); it != json_.end()) field = it->template get<T>();
    }
    void readOptional(const char* key, std::optional<bool>& field) {
        used_.push_back(key);
        if (const auto it = json_.find(key); it != json_.end() && !it->is_null()) field = it->get<bool>();
    }
    void readEncoding(const char* key, std::optional<TextEncoding>& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        field = textEncodingFromRawValue(it->get<std::string>());
        if (!field) throw UsageError("unknown encoding " + it->get<std::string>());
    }
    // A delimiter is a one-character string or its byte value.
    void readDelimiter(const char* key, std::optional<std::uint8_t>& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        if (it->is_number_unsigned() && it->get<std::uint64_t>() < 256) {
            field = static_cast<std::uint8_t>(it->get<unsigned>());
        } else if (it->is_string() && it->get<std::string>().size() == 1) {
            field = static_cast<std::uint8_t>(it->get<std::string>()[0]);
        } else {
            throw UsageError(std::string(key) + " is one byte");
        }
    }
    // The delimiter of a written file: never absent.
    void readDelimiter(const char* key, std::uint8_t& field) {
        std::optional<std::uint8_t> read;
        readDelimiter(key, read);
        if (read) field = *read;
    }
    void readEncoding(const char* key, TextEncoding& field) {
        std::optional<TextEncoding> read;
        readEncoding(key, read);
        if (read) field = *read;
    }
    void readGuard(const char* key, CSVFormulaGuard& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        const auto guard = csvFormulaGuardFromRawValue(it->get<std::string>());
        if (!guard) throw UsageError("unknown formula guard " + it->get<std::string>());
        field = *guard;
    }
    // A list of names, or null for none.
    void readNameSet(const char* key, std::optional<std::set<std::string>>& field) {
        used_.push_back(key);
        const auto it = json_.find(key);
        if (it == json_.end() || it->is_null()) return;
        field = it->get<std::set<std::string>>();
    }
    void finish() const {
        for (const auto& [key, value] : json_.items())
            if (std::find(used_.begin(), used_.end(), key) == used_.end()) throw UsageError("unknown option " + key);
    }

private:
    static nlohmann::json parse(const std::string& text) {
        try {
            return nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            throw UsageError(std::string("--options: ") + e.what());
        }
    }
    nlohmann::json json_;
    std::vector<std::string> used_;
};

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
    json["error"] = preview.error ? nlohmann::json(preview.error->description()) : nlohmann::json(nullptr);
    return json;
}

OperationReport runConvertCSV(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                              const RunControl& control) {
    return convertCSVToXLSX(inputs, out, csvToXLSXOptions(options), control);
}

nlohmann::json previewConvertCSV(const std::filesystem::path& input, const std::string& options, std::size_t rows,
                                 const RunControl& control) {
    const CSVToXLSXOptions parsed = csvToXLSXOptions(options);
    return previewJson(previewCSV(input, parsed.encoding, parsed.delimiter, rows, control));
}

OperationReport runConvertXLSX(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                               const RunControl& control) {
    return convertXLSXToCSV(inputs, out, xlsxToCSVOptions(options), control);
}

struct Tool {
    std::string_view name;
    OperationReport (*run)(const Inputs&, const std::filesystem::path&, const std::string&, const RunControl&);
    nlohmann::json (*preview)(const std::filesystem::path&, const std::string&, std::size_t, const RunControl&);
};

// One row per tool; a tool without a preview leaves it null.
constexpr std::array tools = {
    Tool{"convert-csv", &runConvertCSV, &previewConvertCSV},
    Tool{"convert-xlsx", &runConvertXLSX, nullptr},
};

const Tool& toolNamed(const Args& args) {
    if (args.empty()) throw UsageError("a TOOL is needed");
    for (const Tool& tool : tools)
        if (tool.name == args[0]) return tool;
    throw UsageError("unknown tool " + args[0]);
}

// isCancelled answers true from its N-th call on.
RunControl controlFrom(Args& args) {
    RunControl control;
    const std::string after = takeOption(args, "--cancel-after");
    if (!after.empty()) {
        std::size_t limit = 0;
        try {
            limit = std::stoul(after);
        } catch (const std::exception&) {
            throw UsageError("--cancel-after takes a count");
        }
        auto calls = std::make_shared<std::size_t>(0);
        control.isCancelled = [calls, limit] { return ++*calls >= limit; };
    }
    return control;
}

// Ends the run's journal on every way out, as the application does.
struct JournalOfRun {
    explicit JournalOfRun(const std::string& folder) : begun(!folder.empty()) {
        if (begun) RunJournal::begin(folder);
    }
    ~JournalOfRun() {
        if (begun) RunJournal::end();
    }
    JournalOfRun(const JournalOfRun&) = delete;
    JournalOfRun& operator=(const JournalOfRun&) = delete;
    bool begun;
};

nlohmann::json run(const Args& arguments) {
    Args args = arguments;
    const std::string journal = takeOption(args, "--journal");
    const JournalOfRun journalled(journal);
    const std::string out = takeOption(args, "--out");
    const std::string options = takeOption(args, "--options");
    const RunControl control = controlFrom(args);
    const Tool& tool = toolNamed(args);
    if (out.empty()) throw UsageError("--out DIR is needed");
    const Inputs inputs(args.begin() + 1, args.end());
    return reportJson(tool.run(inputs, out, options, control));
}

nlohmann::json preview(const Args& arguments) {
    Args args = arguments;
    const std::string options = takeOption(args, "--options");
    const std::string rowsText = takeOption(args, "--rows");
    const RunControl control = controlFrom(args);
    const Tool& tool = toolNamed(args);
    if (!tool.preview) throw UsageError(std::string(tool.name) + " has no preview");
    std::size_t rows = 8;
    if (!rowsText.empty()) {
        try {
            rows = std::stoul(rowsText);
        } catch (const std::exception&) {
            throw UsageError("--rows takes a count");
        }
    }
    if (args.size() < 2) throw UsageError("an INPUT is needed");
    if (args.size() == 2) return tool.preview(args[1], options, rows, control);
    nlohmann::json all = nlohmann::json::array();
    for (std::size_t i = 1; i < args.size(); ++i) all.push_back(tool.preview(args[i], options, rows, control));
    return all;
}

const Registrar runCommand("run", "TOOL --out DIR [--options JSON] [--cancel-after N] [--journal DIR] INPUT...", &run);
const Registrar previewCommand("preview", "TOOL [--options JSON] [--rows N] [--cancel-after N] INPUT... (one record, or a list for several inputs)", &preview);

} // namespace

} // namespace Corvalen::Probe
