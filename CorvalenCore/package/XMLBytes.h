#pragma once
// Byte-level helpers shared by the XML readers' fast paths.
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Corvalen {

inline bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// First `c` at or after `from`, or n. Cell values are short: look at a few bytes before memchr.
inline std::size_t findByte(const char* p, std::size_t from, std::size_t n, char c) {
    const std::size_t near = std::min(n, from + 16);
    for (std::size_t k = from; k < near; ++k)
        if (p[k] == c) return k;
    if (near >= n) return n;
    const void* hit = std::memchr(p + near, c, n - near);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
}

} // namespace Corvalen
