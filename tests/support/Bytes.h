#pragma once

// Raw bytes written as numbers, for inputs that are not valid text.

#include <initializer_list>
#include <string>

namespace Corvalen::TestSupport {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

} // namespace Corvalen::TestSupport
