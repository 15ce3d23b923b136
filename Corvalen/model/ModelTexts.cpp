/*
 * Builds user-facing texts from plain values: the headline of a finished report, a check that a
 * Find pattern compiles with ICU's regex engine, and the notice shown after an interrupted run.
 * Each function reads only its arguments and keeps no state.
 */
#include "model/ModelTexts.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <filesystem>
#include <memory>

namespace Corvalen {

std::string reportHeadline(const OperationReport& report) {
    std::string headline = report.summary.empty() ? "Done." : report.summary;
    // Only dropped and warning notes count, so a report whose notes are all info or converted
    // keeps the bare summary.
    std::int64_t toCheck = 0;
    for (const auto& note : report.notes)
        if (note.severity == NoteSeverity::dropped || note.severity == NoteSeverity::warning) ++toCheck;
    if (toCheck > 0) headline += " " + countedNoun(toCheck, "thing") + " to check below.";
    return headline;
}

bool findPatternCompiles(const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // ICU hands back a pattern the caller owns, or null; the unique_ptr frees it, since only
    // success matters. Flags 0 means the text is judged with no options.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    return U_SUCCESS(status) && compiled != nullptr;
}

namespace {

std::string firstThree(const std::vector<std::string>& names) {
    std::string joined;
    // Joins at most the first three names with commas: five names give "a, b, c". Callers add ",
    // and more" themselves.
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) joined += (i ? ", " : "") + names[i];
    return joined;
}

} // namespace

std::string interruptedRunNoticeText(const RunJournal::Recovery& recovery) {
    std::string text = "The last run was stopped before it finished (Corvalen was quit while it was writing). ";
    const std::size_t removed = recovery.removed.size();
    if (removed > 0) {
        text += "So that no half set of files stays behind, " + countedNoun(static_cast<std::int64_t>(removed),
                                                                            "finished file") +
                " from that run " + (removed == 1 ? "was" : "were") + " removed (" + firstThree(recovery.removed);
        // removed counts every file while only three are named, so four or more add the tail: 4
        // removed gives three names and ", and more".
        if (removed >= 4) text += ", and more";
        text += "). ";
    } else if (recovery.partials > 0) {
        text += "Its unfinished files were removed. ";
    }
    if (!recovery.failed.empty())
        text += "Could not remove: " + firstThree(recovery.failed) + ". Delete " +
                (recovery.failed.size() == 1 ? "it" : "them") + " by hand. ";
    if (!recovery.unreachable.empty()) {
        // Only the first unreachable path is named. A path with a trailing separator has no
        // filename, so its parent names the folder: "/media/Drive/" gives "Drive".
        std::filesystem::path folder = recovery.unreachable.front();
        if (!folder.has_filename()) folder = folder.parent_path();
        // With nothing removed and no partials, everything built so far is replaced by this
        // shorter opening before the reconnect sentence.
        if (removed == 0 && recovery.partials == 0) text = "A previous run was cut off. ";
        text += "Reconnect \"" + folder.filename().string() + "\" to clean up the files it left there.";
    }
    return text;
}

} // namespace Corvalen
