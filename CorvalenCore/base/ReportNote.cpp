/*
 * Gives ReportNote::Severity the same text mapping as NoteSeverity, plus a duplicate check.
 * isListed uses the defaulted ==, so two notes match only when severity, file, sheet and message
 * are all equal; an absent sheet differs from "".
 */
#include "base/ReportNote.h"

#include <algorithm>

namespace Corvalen {

// A linear scan, so calling it for each note added costs time in proportion to the list.
bool ReportNote::isListed(const std::vector<ReportNote>& notes, const ReportNote& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

std::string_view rawValue(ReportNote::Severity severity) {
    switch (severity) {
    case ReportNote::Severity::info: return "info";
    case ReportNote::Severity::converted: return "converted";
    case ReportNote::Severity::dropped: return "dropped";
    case ReportNote::Severity::warning: return "warning";
    }
    return "info";
}

std::optional<ReportNote::Severity> severityFromRawValue(std::string_view raw) {
    for (auto severity : {ReportNote::Severity::info, ReportNote::Severity::converted, ReportNote::Severity::dropped,
                          ReportNote::Severity::warning})
        if (rawValue(severity) == raw) return severity;
    return std::nullopt;
}

} // namespace Corvalen
