/*
 * Pure helpers that turn settings into panel text: a fixed list of date formats with example
 * labels, a tolerance check, and the Find panel's problem line. None of them keeps state apart
 * from the formats list, which is built once.
 */
#include "interface/panels/PanelTexts.h"

#include "model/ModelTexts.h"
#include "model/OptionRules.h"

#include <array>
#include <utility>

namespace Corvalen::Panels {

// The function-local static is built on first call and lives for the rest of the program, so the
// returned reference stays valid.
const std::vector<std::string>& cleanDateFormats() {
    static const std::vector<std::string> formats = {"yyyy-mm-dd", "dd/mm/yyyy", "mm/dd/yyyy", "dd.mm.yyyy",
                                                     "d mmm yyyy"};
    return formats;
}

std::string dateFormatLabel(const std::string& format) {
    static constexpr std::array<std::pair<const char*, const char*>, 5> examples = {{
        {"yyyy-mm-dd", "2026-10-31"},
        {"dd/mm/yyyy", "31/10/2026"},
        {"mm/dd/yyyy", "10/31/2026"},
        {"dd.mm.yyyy", "31.10.2026"},
        {"d mmm yyyy", "31 Oct 2026"},
    }};
    // Linear search over the five known formats; for example "dd.mm.yyyy" becomes "dd.mm.yyyy
    // (31.10.2026)".
    for (const auto& [known, example] : examples)
        if (format == known) return format + " (" + example + ")";
    return format;
}

bool toleranceIsValid(const std::string& tolerance) {
    // Valid exactly when readTolerance, trimming spaces and tabs, yields a value.
    return readTolerance(tolerance, ToleranceTrim::spacesAndTabs).has_value();
}

std::optional<std::string> findProblem(const FindSettings& settings) {
    // The checks run in order and the first that applies wins, so an empty search shows no problem
    // even when neither values nor formulas are chosen.
    if (settings.find.empty()) return std::nullopt;
    if (!settings.inValues && !settings.inFormulas) return "Choose values, formulas or both.";
    if (settings.regex && !findPatternCompiles(settings.find)) return "This is not a valid regular expression.";
    return std::nullopt;
}

} // namespace Corvalen::Panels
