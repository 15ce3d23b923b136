#include "model/ModelTexts.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace Corvalen {

std::string reportHeadline(const OperationReport& report) {
    std::string headline = report.summary.empty() ? "Done." : report.summary;
    std::int64_t toCheck = 0;
    for (const auto& note : report.notes)
        if (note.severity == NoteSeverity::dropped || note.severity == NoteSeverity::warning) ++toCheck;
    if (toCheck > 0) headline += " " + countedNoun(toCheck, "thing") + " to check below.";
    return headline;
}

bool findPatternCompiles(const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    return U_SUCCESS(status) && compiled != nullptr;
}

} // namespace Corvalen
