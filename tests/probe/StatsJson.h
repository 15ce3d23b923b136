#pragma once

// A sheet transform's statistics as the probe commands print them.

#include "sheet/SheetTransformStats.h"

#include <nlohmann/json.hpp>

namespace Corvalen::ProbeJson {

nlohmann::json stats(const SheetTransformStats& s);

} // namespace Corvalen::ProbeJson
