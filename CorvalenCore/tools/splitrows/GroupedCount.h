#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvalen {

// A count written with the digit grouping of a region (an ICU locale id; "C" and "POSIX" read as
// en_US), or of the process's default region when none is given: 20000 gives "20,000" in en_US.
std::string groupedCount(std::int64_t count, std::string_view localeId = {});

} // namespace Corvalen
