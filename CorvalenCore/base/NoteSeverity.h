#pragma once

#include <optional>
#include <string_view>

namespace Corvalen {

// The kind of a report note (ReportNote::Severity); the readers of text decide it below the output
// layer.
enum class NoteSeverity { info, converted, dropped, warning };

// "info", "converted", "dropped" or "warning".
std::string_view rawValue(NoteSeverity severity);

// The severity of exactly one of the four lower-case raw values; anything else gives none.
std::optional<NoteSeverity> severityFromRawValue(std::string_view raw);

} // namespace Corvalen
