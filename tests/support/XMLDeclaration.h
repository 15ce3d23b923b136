#pragma once

// The declaration line every part the engine writes starts with, spelled out as a reader expects it.

#include <string>

namespace Corvalen::TestSupport {

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace Corvalen::TestSupport
