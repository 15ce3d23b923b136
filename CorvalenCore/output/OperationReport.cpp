/*
 * Implements the report a run returns: named counters, notes kept once each with their messages
 * passed through visibleText, and a plain-text rendering. text() writes the operation, summary,
 * outputs, skipped inputs, notes and counters in that order, with counters in key order. Helpers
 * build the message of a run that wrote nothing and pluralise counted nouns.
 */
#include "output/OperationReport.h"

#include "base/Sentences.h"
#include "base/VisibleText.h"

namespace Corvalen {

// operator[] creates a missing counter at zero before adding, so even an amount of 0 lists the
// name in text().
void OperationReport::count(const std::string& name, std::int64_t amount) { stats[name] += amount; }

void OperationReport::note(ReportNote note) {
    // The message is cleaned before the duplicate check, so equality is judged on the cleaned
    // text.
    note.message = visibleText(note.message); // messages embed outside names
    if (!ReportNote::isListed(notes, note)) notes.push_back(std::move(note));
}

std::vector<ReportNote> OperationReport::notesOfSeverity(ReportNote::Severity severity) const {
    std::vector<ReportNote> result;
    for (const auto& n : notes)
        if (n.severity == severity) result.push_back(n);
    return result;
}

bool OperationReport::needsChecking() const {
    for (const auto& n : notes)
        if (n.severity == ReportNote::Severity::dropped || n.severity == ReportNote::Severity::warning) return true;
    return false;
}

std::string OperationReport::text() const {
    std::string out = operation + "\n";
    if (!summary.empty()) out += summary + "\n";
    for (const auto& output : outputs)
        out += "  wrote " + output.url.filename().string() + ": " + output.description + "\n";
    for (const auto& skipped : skippedInputs)
        out += "  " + Sentences::labelled("skipped", skipped.file, skipped.reason) + "\n";
    for (const auto& n : notes) {
        out += "  [";
        out += rawValue(n.severity);
        out += "] " + n.file;
        // The sheet shows only when set: "  [<severity>] a.xlsx / Sheet1: message".
        if (n.sheet) out += " / " + *n.sheet;
        out += ": " + n.message + "\n";
    }
    for (const auto& [name, value] : stats) out += "  " + name + ": " + std::to_string(value) + "\n";
    return out;
}

std::string withSkippedInputs(std::string head, const std::vector<OperationReport::SkippedInput>& skipped,
                              SkippedListing listing) {
    // A reason is often a whole sentence that names its file already ("a.xlsx is not an Excel
    // workbook"): it then stands as it is, so that no file is named twice.
    for (const auto& input : skipped)
        head += " " + Sentences::aboutFile(input.file, input.reason, listing == SkippedListing::brackets);
    return head;
}

std::string countedNoun(std::int64_t count, const std::string& noun) {
    // Only a count of exactly 1 drops the "s": 0 gives "0 sheets".
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace Corvalen
