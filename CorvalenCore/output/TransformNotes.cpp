/*
 * Turns transform counters into summary notes for the report. Each counter above zero gives one
 * note: formulas replaced by values get severity converted, every other counter gets dropped. With
 * acrossFiles, each count is wrapped as "Up to n … in a single file", and the two notes with
 * singular forms switch to plural verbs.
 */
#include "output/TransformNotes.h"

namespace Corvalen::TransformNotes {

std::vector<SummaryNote> summaryNotes(const SummaryCounters& c, bool acrossFiles) {
    const std::string upTo = acrossFiles ? "Up to " : "";
    const std::string single = acrossFiles ? " in a single file" : "";
    std::vector<SummaryNote> notes;
    // For example, with n 3 and acrossFiles this produces "Up to 3 formulas in a single file";
    // without acrossFiles it produces "3 formulas".
    auto counted = [&](std::int64_t n, const std::string& noun) { return upTo + std::to_string(n) + noun + single; };
    if (const std::int64_t n = c.formulasToValues; n > 0) {
        // Across files the noun still follows n but the verbs go plural. With n 1 the note reads
        // "Up to 1 formula in a single file … were replaced by their last saved values".
        const bool plural = n != 1 || acrossFiles;
        notes.emplace_back(ReportNote::Severity::converted,
                           counted(n, n == 1 ? " formula" : " formulas") +
                               " pointed at content that is not in the result (or at rows that went to other files) and " +
                               (plural ? "were" : "was") + " replaced by " + (plural ? "their" : "its") +
                               " last saved value" + (plural ? "s" : "") +
                               ". The numbers are the same today but will no longer update.");
    }
    // These counters use "(s)" nouns with fixed plural verbs, so they have no singular branch.
    if (const std::int64_t n = c.mergesDropped; n > 0)
        notes.emplace_back(ReportNote::Severity::dropped, counted(n, " merged range(s)") + " no longer exist.");
    if (const std::int64_t n = c.validationsDropped; n > 0)
        notes.emplace_back(ReportNote::Severity::dropped,
                           counted(n, " data validation rule(s)") +
                               " were not copied (their cells or the list they point at are not in the result).");
    if (const std::int64_t n = c.conditionalFormatsDropped; n > 0)
        notes.emplace_back(ReportNote::Severity::dropped, counted(n, " conditional format range(s)") + " no longer exist.");
    if (const std::int64_t n = c.hyperlinksDropped; n > 0)
        notes.emplace_back(ReportNote::Severity::dropped, counted(n, " hyperlink(s)") + " were not copied.");
    // Like the formulas note, only this note picks between singular and plural wording.
    if (const std::int64_t n = c.cfRulesDropped; n > 0) {
        const bool plural = n != 1 || acrossFiles;
        notes.emplace_back(ReportNote::Severity::dropped,
                           counted(n, n == 1 ? " conditional formatting rule" : " conditional formatting rules") +
                               " pointed at a sheet or cells that are not in the result and " +
                               (plural ? "were" : "was") + " removed.");
    }
    return notes;
}

} // namespace Corvalen::TransformNotes
