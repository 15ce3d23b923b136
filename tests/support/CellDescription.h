#pragma once

#include "package/Cell.h"

#include <string>

namespace Corvalen::TestSupport {

// A one-line description of every field of a cell, for exact comparisons in tests.
std::string describeCell(const Cell& cell);

} // namespace Corvalen::TestSupport
