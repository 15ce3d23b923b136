/*
 * Groups report notes by severity for display and builds each note's line, the group labels and
 * the closing line of capped lists. A fixed table gives each severity its title, explanation,
 * symbol and tone, indexed by the severity's underlying value. groups() walks the severities in
 * screen order and copies the matching notes in input order.
 */
#include "model/NoteGroups.h"

#include "base/VisibleText.h"
#include "model/ModelTexts.h"
#include "platform/Region.h"

namespace Corvalen {

namespace {

// In the declaration order of the severity: info, converted, dropped, warning.
constexpr std::array<SeverityLook, 4> looks = {{
    {"Good to know", "Just so you know.", "info.circle", "secondary"},
    {"Changed on the way",
     "Content that was turned into something equivalent, for example a link to another workbook that became its "
     "last value.",
     "arrow.triangle.2.circlepath", "blue"},
    {"Left out of the new files",
     "Excel features that cannot be carried into the new files, such as pivot tables or macros. Your originals "
     "still have them.",
     "minus.circle.fill", "red"},
    {"Check these", "Something may not look the way you expect. Open the result and have a look.",
     "exclamationmark.triangle.fill", "orange"},
}};

} // namespace

const SeverityLook& severityLook(ReportNote::Severity severity) {
    // The index is the enum's value, so the table must follow the declaration order. at() throws
    // std::out_of_range for a value past the four entries.
    return looks.at(static_cast<std::size_t>(severity));
}

std::vector<NoteGroup> NoteGroup::groups(const std::vector<ReportNote>& notes) {
    std::vector<NoteGroup> result;
    // Makes one pass over all notes per severity, four passes in all. A severity with no note gets
    // no group, so an empty input gives an empty result.
    for (const auto severity : severityScreenOrder) {
        NoteGroup group;
        for (const auto& note : notes)
            if (note.severity == severity) group.notes.push_back(note);
        if (group.notes.empty()) continue;
        const auto& look = severityLook(severity);
        group.severity = severity;
        group.title = look.title;
        group.explanation = look.explanation;
        result.push_back(std::move(group));
    }
    return result;
}

std::string NoteGroup::lineText(const ReportNote& note) {
    // Names are shown as the messages show them: a control character never breaks the line.
    const std::string file = visibleText(note.file);
    const std::string message = visibleText(note.message);
    std::string prefix = file;
    // A sheet that is absent or empty adds nothing: a note on "book.xlsx" with no sheet gives
    // "book.xlsx: message".
    if (note.sheet && !note.sheet->empty()) prefix += " / " + visibleText(*note.sheet);
    // With neither a file nor a sheet, the message stands alone, without a leading ": ".
    if (prefix.empty()) return message;
    // An error's sentence begins with its own "file: part" label: the prefix names the file already.
    std::string_view rest = message;
    // The message's own label is cut only when it matches the visible file name plus ": ". For
    // file "a.xlsx", sheet "S1" and message "a.xlsx: bad cell", the line is "a.xlsx / S1: bad
    // cell".
    if (!file.empty() && rest.starts_with(file + ": ")) rest.remove_prefix(file.size() + 2);
    return prefix + ": " + std::string(rest);
}

std::string NoteGroup::headline(const OperationReport& report) { return reportHeadline(report); }

std::string noteGroupLabel(const NoteGroup& group) {
    return group.title + " (" + Region::groupedInteger(static_cast<long long>(group.notes.size())) + ")";
}

std::string moreRowsLine(std::size_t total, std::size_t cap) {
    // With total 230 and cap 200 the line names 30 more; at or below the cap it is empty.
    if (total <= cap) return {};
    return "and " + Region::groupedInteger(static_cast<long long>(total - cap)) +
           " more. Copy Report has all of them.";
}

} // namespace Corvalen
