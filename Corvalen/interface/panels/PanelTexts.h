#pragma once
// The texts the option panels work out from the settings themselves: date format labels, the
// tolerance check of Compare and the settings problem of Find and Replace.
#include "model/FindSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvalen::Panels {

// The date formats the Clean panel offers, in order.
const std::vector<std::string>& cleanDateFormats();

// The format, " (" and its example date, 31 October 2026; an unknown format stays as it is.
std::string dateFormatLabel(const std::string& format);

// True when the tolerance text reads as a number of 0 or more, as the run blocker reads it.
bool toleranceIsValid(const std::string& tolerance);

// The problem line of the Find panel: none while the search text is empty or nothing is wrong.
std::optional<std::string> findProblem(const FindSettings& settings);

} // namespace Corvalen::Panels
