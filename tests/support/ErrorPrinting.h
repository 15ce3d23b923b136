#pragma once

// GoogleTest prints a thrown CorvalenError by the user's sentence it carries.

#include "base/CorvalenError.h"

#include <ostream>

namespace Corvalen {

inline void PrintTo(const CorvalenError& error, std::ostream* out) { *out << error.description(); }

} // namespace Corvalen
