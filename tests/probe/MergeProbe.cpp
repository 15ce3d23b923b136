// Merge into one workbook and Split per sheet under `engine-probe run merge|split-sheets` and
// `preview merge`; the header-column pickers under `header-columns` and `compare-columns`.
#include "probe/OptionReader.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "base/Sentences.h"
#include "tools/copying/HeaderColumns.h"
#include "tools/merge/MergeOptions.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace Corvalen::Probe {

namespace {

// "exclude": [["file.xlsx", "Sheet"], ...] becomes the caller's filter that rejects those sheets.
MergeWorkbookOptions mergeOptions(const std::string& text) {
    // Starts from MergeWorkbookOptions' defaults, and each key below overwrites only the field it
    // names, so an empty options text or "{}" keeps every default.
    MergeWorkbookOptions options;
    OptionReader reader(text);
    // take records "naming" as used even when it is absent or null, so finish accepts it; a null
    // value keeps the default. Names must match exactly: "Sheet" is rejected as an unknown naming.
    if (const nlohmann::json* naming = reader.take("naming")) {
        // A non-string value throws nlohmann's type error here, not a UsageError.
        const std::string name = naming->get<std::string>();
        if (name == "sheet") options.naming = MergeWorkbookOptions::Naming::sheet;
        else if (name == "fileAndSheet") options.naming = MergeWorkbookOptions::Naming::fileAndSheet;
        else if (name == "file") options.naming = MergeWorkbookOptions::Naming::file;
        else throw UsageError("unknown naming " + name);
    }
    reader.read("outputName", options.outputName);
    reader.read("includeHiddenSheets", options.includeHiddenSheets);
    // An absent or null "exclude" leaves options.include as it was.
    if (const nlohmann::json* exclude = reader.take("exclude")) {
        // The set sits behind a shared_ptr so that copies of options, and of the lambda stored in
        // include, all share one set; a pair listed twice is kept once.
        auto excluded = std::make_shared<std::set<std::pair<std::string, std::string>>>();
        for (const nlohmann::json& pair : *exclude) {
            // Each entry must be a two-element array: ["a.xlsx", "Sheet1"] is accepted, while
            // ["a.xlsx"] or an object is a usage error. A non-string element throws from get.
            if (!pair.is_array() || pair.size() != 2) throw UsageError("exclude holds [file, sheet] pairs");
            excluded->emplace(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        // The filter rejects a sheet only when both file and sheet are exactly equal to a listed
        // pair; every other sheet passes.
        options.include = [excluded](const std::string& file, const std::string& sheet) {
            return !excluded->contains({file, sheet});
        };
    }
    // Must run after every read and take, because it rejects any key not yet recorded: {"nameing":
    // "sheet"} fails here with "unknown option nameing".
    reader.finish();
    return options;
}

// The options are parsed before mergeWorkbooks is called, so a bad options text fails as a usage
// error before any merge work begins.
OperationReport runMerge(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                         const RunControl& control) {
    return mergeWorkbooks(inputs, out, mergeOptions(options), control);
}

// The row count and the RunControl are not used; the merge preview is computed from the inputs and
// options alone.
nlohmann::json previewMergeJson(const Inputs& inputs, const std::string& options, std::size_t, const RunControl&) {
    const MergePreview preview = previewMerge(inputs, mergeOptions(options));
    nlohmann::json sheets = nlohmann::json::array();
    for (const PlannedSheet& sheet : preview.sheets)
        sheets.push_back({{"file", sheet.file}, {"sheet", sheet.sheet}, {"outputName", sheet.outputName}});
    // Skip reasons pass through Sentences::whole, as in reportJson, so run and preview print
    // reasons in the same form.
    nlohmann::json skipped = nlohmann::json::array();
    for (const auto& entry : preview.skipped)
        skipped.push_back({{"file", entry.file}, {"reason", Sentences::whole(entry.reason)}});
    return {{"sheets", sheets}, {"notes", notesJson(preview.notes)}, {"skipped", skipped}};
}

OperationReport runSplitSheets(const Inputs& inputs, const std::filesystem::path& out, const std::string& options,
                               const RunControl& control) {
    // Building a reader and finishing at once accepts only "" or "{}": {"x": 1} fails as "unknown
    // option x", and "[]" already fails in the constructor.
    OptionReader(options).finish(); // Split per sheet has no options
    return splitSheets(inputs, out, control);
}

// ToolRegistrar stores the functions in the tool table during static initialization. Split-sheets
// registers no preview, so `preview split-sheets` is a usage error.
const ToolRegistrar merge("merge", &runMerge, &previewMergeJson);
const ToolRegistrar splitSheetsTool("split-sheets", &runSplitSheets, nullptr);

// An absent flag, or one with an empty value, gives the fallback. Any trailing text is refused:
// for "12x", stoll consumes 2 of 3 characters and the check below throws. Negative numbers pass
// through unchanged.
std::int64_t countOption(Args& args, const char* flag, std::int64_t fallback) {
    const std::string text = takeOption(args, flag);
    if (text.empty()) return fallback;
    try {
        std::size_t used = 0;
        const std::int64_t value = std::stoll(text, &used);
        if (used != text.size()) throw UsageError(std::string(flag) + " takes a number");
        return value;
    } catch (const std::logic_error&) {
        throw UsageError(std::string(flag) + " takes a number");
    }
}

// The presence check comes first so that an absent flag gives nullopt, while a flag given with an
// empty value gives an empty name.
std::optional<std::string> nameOption(Args& args, const char* flag) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) return std::nullopt;
    return takeOption(args, flag); // an empty name is still a name
}

// Works on a copy because takeOption removes each flag and its value. Flags may sit anywhere:
// ["--limit", "20", "book.xlsx"] leaves ["book.xlsx"]. The header row defaults to 1 and the limit
// to 500.
nlohmann::json headerColumnsCommand(const Args& arguments) {
    Args args = arguments;
    const std::optional<std::string> sheet = nameOption(args, "--sheet");
    const std::int64_t headerRow = countOption(args, "--header-row", 1);
    const std::int64_t limit = countOption(args, "--limit", 500);
    if (args.size() != 1) throw UsageError("expected one FILE");
    nlohmann::json columns = nlohmann::json::array();
    // Only the three flags above are taken, so an unlisted flag such as --cancel-after stays in
    // args and fails the one-FILE check.
    for (const ColumnInfo& column : headerColumns(args[0], sheet, headerRow, limit, RunControl{}))
        columns.push_back(
            {{"index", column.index}, {"header", column.header}, {"letters", column.letters()}, {"label", column.label()}});
    return {{"columns", columns}};
}

// Takes two positional files after removing the flags, with 1 header row and 20000 rows as
// defaults.
nlohmann::json compareColumnsCommand(const Args& arguments) {
    Args args = arguments;
    const std::optional<std::string> sheetA = nameOption(args, "--sheet-a");
    const std::optional<std::string> sheetB = nameOption(args, "--sheet-b");
    const std::int64_t headerRows = countOption(args, "--header-rows", 1);
    const std::int64_t maxRows = countOption(args, "--max-rows", 20'000);
    if (args.size() != 2) throw UsageError("expected files A and B");
    const std::optional<std::int64_t> key =
        compareColumns(args[0], args[1], sheetA, sheetB, headerRows, maxRows, RunControl{});
    // A missing key prints as JSON null rather than leaving the key out, so "key" is always
    // present.
    return {{"key", key ? nlohmann::json(*key) : nlohmann::json(nullptr)}};
}

const Registrar headerColumnsRegistrar("header-columns", "FILE [--sheet S] [--header-row N] [--limit N]",
                                       &headerColumnsCommand);
const Registrar compareColumnsRegistrar("compare-columns",
                                        "A B [--sheet-a S] [--sheet-b S] [--header-rows N] [--max-rows N]",
                                        &compareColumnsCommand);

} // namespace

} // namespace Corvalen::Probe
