#pragma once

// The formula context and grid maps of the probe commands, read from JSON.

#include "sheet/FormulaContext.h"

#include <nlohmann/json.hpp>

namespace Corvalen::ProbeJson {

// The member of an object, or null.
const nlohmann::json& field(const nlohmann::json& object, const char* name);

// MAP: "identity", {"kept": [..], "base": N}, {"table": [[old, new], ...]}, {"deleted": [..]},
// {"offset": D, "from": F}. An absent map is the identity. Throws Probe::UsageError.
AxisMap axisMap(const nlohmann::json& map);

// {"gridMaps": {SHEET: {"rows": MAP, "cols": MAP}}, "renames": {..}, "unavailable": [..], ...}.
FormulaContext context(const nlohmann::json& c);

} // namespace Corvalen::ProbeJson
