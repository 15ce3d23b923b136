// Find and Replace under `engine-probe run|preview find`; options by FindOptions field name, and
// for the preview also "maxListed" (the application's 2,000 when absent). The preview reads
// --rows rows of each sheet.
#include "probe/OptionReader.h"
#include "probe/ReportJson.h"
#include "probe/ToolRegistry.h"

#include "tools/find/FindOptions.h"

namespace Corvalen::Probe {

namespace {

// Each FindOptions field is read under its own name, and "sheets" as a set of names.
FindOptions findOptions(OptionReader& reader) {
    FindOptions options;
    reader.read("find", options.find);
    reader.read("replace", options.replace);
    reader.read("matchCase", options.matchCase);
    reader.read("wholeCell", options.wholeCell);
    reader.read("regex", options.regex);
    reader.read("inValues", options.inValues);
    reader.read("inFormulas", options.inFormulas);
    reader.read("includeNumbers", options.includeNumbers);
    reader.read("changeNamesInFormulas", options.changeNamesInFormulas);
    reader.readNameSet("sheets", options.sheets);
    return options;
}

OperationReport runFind(const Inputs& inputs, const std::filesystem::path& out, const std::string& text,
                        const RunControl& control) {
    OptionReader reader(text);
    const FindOptions options = findOptions(reader);
    // finish is called only after every recognised key has been read.
    reader.finish();
    return findReplace(inputs, out, options, control);
}

nlohmann::json previewFindJson(const Inputs& inputs, const std::string& text, std::size_t rows,
                               const RunControl& control) {
    OptionReader reader(text);
    const FindOptions options = findOptions(reader);
    std::int64_t maxListed = 2000;
    // maxListed is not a FindOptions field, so it is taken separately, before finish, and stays
    // 2000 when absent.
    if (const auto* listed = reader.take("maxListed")) maxListed = listed->get<std::int64_t>();
    reader.finish();
    const FindPreview preview = previewFind(inputs, options, maxListed, static_cast<std::int64_t>(rows), control);
    nlohmann::json matches = nlohmann::json::array();
    // One entry per listed match, with the cell's text before and after the replacement.
    for (const auto& m : preview.matches) {
        matches.push_back({{"file", m.file},
                           {"sheet", m.sheet},
                           {"cell", m.cell},
                           {"inFormula", m.inFormula},
                           {"before", m.before},
                           {"after", m.after}});
    }
    // sampledRows is null when the preview reports none.
    return {{"matches", matches},
            {"totalMatches", preview.totalMatches},
            {"occurrences", preview.occurrences},
            {"filesWithMatches", preview.filesWithMatches},
            {"isTruncated", preview.isTruncated()},
            {"sampledRows", preview.sampledRows ? nlohmann::json(*preview.sampledRows) : nlohmann::json(nullptr)},
            {"notes", notesJson(preview.notes)}};
}

// The same tool name serves both the run and the preview entry point.
const ToolRegistrar find("find", &runFind, &previewFindJson);

} // namespace

} // namespace Corvalen::Probe
