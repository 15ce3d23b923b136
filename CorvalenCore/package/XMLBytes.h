#pragma once
// Byte-level helpers shared by the XML readers' fast paths.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Corvalen {

inline bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

namespace XMLBytes {

// Eight bytes at a time: the lowest set bit of hasZero marks the first zero byte (a borrow only
// reaches the bytes above it), so words are read in address order on little-endian machines only.
static_assert(std::endian::native == std::endian::little);
inline constexpr std::uint64_t ones = 0x0101010101010101ull;
inline constexpr std::uint64_t highs = 0x8080808080808080ull;

inline std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline std::uint64_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint64_t hasZero(std::uint64_t w) { return (w - ones) & ~w & highs; }
inline std::uint64_t hasByte(std::uint64_t w, unsigned char c) { return hasZero(w ^ (ones * c)); }

} // namespace XMLBytes

// First `c` at or after `from`, or n. Cell values are short: look at a few bytes before memchr.
// Inline in the fast path, which calls it a few times per cell.
[[gnu::always_inline]] inline std::size_t findByte(const char* p, std::size_t from, std::size_t n, char c) {
    using namespace XMLBytes;
    const std::size_t near = std::min(n, from + 16);
    const std::uint64_t pattern = ones * static_cast<unsigned char>(c);
    std::size_t k = from;
    for (; k + 8 <= near; k += 8)
        if (const std::uint64_t hit = hasZero(load64(p + k) ^ pattern))
            return k + static_cast<std::size_t>(std::countr_zero(hit) >> 3);
    for (; k < near; ++k)
        if (p[k] == c) return k;
    if (near >= n) return n;
    const void* hit = std::memchr(p + near, c, n - near);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
}

// What a fast path makes of the bytes so far: read, cut short by their end, or not its shape.
enum class Step : std::uint8_t { ok, more, no };

// The literal must stand at b[p]: `more` while the bytes end inside a matching prefix.
template <std::size_t N>
inline Step expect(const char* b, std::size_t n, std::size_t p, const char (&literal)[N]) {
    constexpr std::size_t len = N - 1;
    // The usual case compares a constant length, which the compiler does inline.
    if (n - p >= len) return std::memcmp(b + p, literal, len) == 0 ? Step::ok : Step::no;
    const std::size_t have = n - p < len ? n - p : len;
    if (std::memcmp(b + p, literal, have) != 0) return Step::no;
    return have < len ? Step::more : Step::ok;
}

// Text that every decoding step leaves as it is: ASCII without CR or "&". Words of the text,
// the last ones overlapping, without an early exit: values are short.
inline bool isPlainText(std::string_view s) {
    using namespace XMLBytes;
    const auto special = [](std::uint64_t w) { return (w & highs) | hasByte(w, '\r') | hasByte(w, '&'); };
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t found = 0;
    if (n >= 8) {
        for (std::size_t i = 0; n - i > 8; i += 8) found |= special(load64(p + i));
        found |= special(load64(p + n - 8));
    } else if (n >= 4) {
        found = special(load32(p) | load32(p + n - 4) << 32);
    } else if (n > 0) {
        // Zero bytes pad the word: none of them is special.
        found = special(std::uint64_t{static_cast<unsigned char>(p[0])} |
                        std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                        std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    }
    return found == 0;
}

} // namespace Corvalen
