/*
 * Maps each NoteSeverity to its lower-case text and back; the reverse tries the four values in
 * turn against rawValue, so the two functions stay each other's inverse.
 */
#include "base/NoteSeverity.h"

namespace Corvalen {

std::string_view rawValue(NoteSeverity severity) {
    switch (severity) {
    case NoteSeverity::info: return "info";
    case NoteSeverity::converted: return "converted";
    case NoteSeverity::dropped: return "dropped";
    case NoteSeverity::warning: return "warning";
    }
    // Reached only for a value outside the four enumerators, which then reads as "info".
    return "info";
}

std::optional<NoteSeverity> severityFromRawValue(std::string_view raw) {
    for (auto severity : {NoteSeverity::info, NoteSeverity::converted, NoteSeverity::dropped, NoteSeverity::warning})
        if (rawValue(severity) == raw) return severity;
    return std::nullopt;
}

} // namespace Corvalen
