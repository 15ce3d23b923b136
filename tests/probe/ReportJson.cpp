/*
 * Turns an OperationReport into the JSON object the test driver prints. reportJson flattens
 * outputs, skipped inputs and stats into arrays and an object, and adds the summary and the
 * report's plain text. notesJson is shared with the preview commands, so run and preview print
 * notes in the same shape.
 */
#include "probe/ReportJson.h"

#include "base/Sentences.h"

namespace Corvalen::Probe {

nlohmann::json notesJson(const std::vector<ReportNote>& notes) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& note : notes) {
        // Severity prints as its raw value.
        nlohmann::json item = {{"severity", std::string(rawValue(note.severity))}, {"file", note.file}};
        // "sheet" is added only when the note has one, so the key is left out instead of printed
        // as null.
        if (note.sheet) item["sheet"] = *note.sheet;
        item["message"] = note.message;
        out.push_back(std::move(item));
    }
    return out;
}

nlohmann::json reportJson(const OperationReport& report) {
    nlohmann::json outputs = nlohmann::json::array();
    for (const auto& output : report.outputs)
        outputs.push_back({{"path", output.url.string()}, {"description", output.description}});
    nlohmann::json skipped = nlohmann::json::array();
    for (const auto& input : report.skippedInputs)
        skipped.push_back({{"file", input.file}, {"reason", Sentences::whole(input.reason)}});
    const nlohmann::json notes = notesJson(report.notes);
    nlohmann::json counters = nlohmann::json::object();
    // Each stat becomes a key of "counters"; a name that appears twice keeps its last value.
    for (const auto& [name, value] : report.stats) counters[name] = value;
    return {{"title", report.operation}, {"outputs", outputs},        {"skipped", skipped}, {"counters", counters},
            {"notes", notes},            {"summary", report.summary}, {"text", report.text()}};
}

} // namespace Corvalen::Probe
