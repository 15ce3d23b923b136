#pragma once
// Notes of a run or preview grouped the way the user reads them, and the small texts built from
// notes and reports: each note's line, the headline of a finished run, the capped lists' closing lines.
#include "output/OperationReport.h"
#include "output/ReportNote.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvalen {

struct NoteGroup {
    ReportNote::Severity severity = ReportNote::Severity::info;
    std::string title;
    std::string explanation;
    std::vector<ReportNote> notes; // input order, not capped

    friend bool operator==(const NoteGroup&, const NoteGroup&) = default;

    // One group per severity present, in the order warning, dropped, converted, info.
    static std::vector<NoteGroup> groups(const std::vector<ReportNote>& notes);
    // "file / sheet: message"; the sheet only when present and not empty, the prefix only when not empty.
    static std::string lineText(const ReportNote& note);
    // The report's summary (or "Done."), then how many dropped and warning notes to check.
    static std::string headline(const OperationReport& report);
};

// The fixed look of one severity's group.
struct SeverityLook {
    std::string_view title;
    std::string_view explanation;
    std::string_view symbol;
    std::string_view tone; // "orange", "red", "blue" or "secondary"
};
const SeverityLook& severityLook(ReportNote::Severity severity);

// The order of the groups on screen: the reverse of the declaration order.
inline constexpr std::array<ReportNote::Severity, 4> severityScreenOrder = {
    ReportNote::Severity::warning, ReportNote::Severity::dropped, ReportNote::Severity::converted,
    ReportNote::Severity::info};

// How many rows a capped list shows, and what makes it lazy.
inline constexpr std::size_t noteRowCap = 200;
inline constexpr std::size_t skippedRowCap = 200;
inline constexpr std::size_t writtenFileCap = 50;
inline constexpr std::size_t eagerRowLimit = 50; // more rows than this are laid out lazily

// The group's label: its title and its full count, grouped ("Check these (1,230)").
std::string noteGroupLabel(const NoteGroup& group);
// The closing line of a list capped at `cap` rows: "and 30 more. Copy Report has all of them.",
// or empty when nothing was left out.
std::string moreRowsLine(std::size_t total, std::size_t cap);

} // namespace Corvalen
