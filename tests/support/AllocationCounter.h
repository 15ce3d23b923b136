#pragma once

#include <cstddef>

namespace Corvalen::TestSupport {

// The number of operator new calls made on this thread so far (the test binary
// replaces the global allocation functions to count them).
std::size_t allocationCount();

} // namespace Corvalen::TestSupport
