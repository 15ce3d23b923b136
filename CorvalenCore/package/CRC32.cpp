#include "package/CRC32.h"

#include "package/CRC32Folding.h"

#include <cstring>

namespace Corvalen::CRC32 {

namespace {

Tables buildTables() {
    Tables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

std::uint32_t loadLE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

constexpr std::uint32_t polynomial = 0xEDB88320u;

// a times b modulo the polynomial, both reflected (bit 31 is x^0); a is never 0.
std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t m = 1u << 31;
    std::uint32_t product = 0;
    for (;;) {
        if (a & m) {
            product ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ polynomial : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial, for k = 0 ... 31.
std::array<std::uint32_t, 32> powersOfX() {
    std::array<std::uint32_t, 32> powers{};
    std::uint32_t p = 1u << 30; // x^1
    for (std::uint32_t& power : powers) {
        power = p;
        p = multiplyModP(p, p);
    }
    return powers;
}

} // namespace

std::uint32_t combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
    // Appending n bytes multiplies A's remainder by x^(8n); B's own remainder adds to it.
    static const std::array<std::uint32_t, 32> powers = powersOfX();
    std::uint32_t shift = 1u << 31; // x^0
    unsigned k = 3;                 // 2^3 bits per byte
    for (std::uint64_t n = lengthB; n != 0; n >>= 1, ++k)
        if (n & 1) shift = multiplyModP(powers[k & 31], shift);
    return multiplyModP(shift, crcA) ^ crcB;
}

const Tables& tables() {
    static const Tables instance = buildTables(); // thread-safe once-only initialisation
    return instance;
}

void updateRaw(const Tables& t, const std::uint8_t*& position, const std::uint8_t* end, std::uint32_t& reg) {
    const std::uint8_t* p = position;
    std::uint32_t r = reg;
    // Long runs fold 64 bytes per step with carry-less multiplication where the processor has it;
    // the same register results, and the tables finish the last bytes.
    if (end - p >= 256 && foldingAvailable()) {
        const std::size_t folded = static_cast<std::size_t>(end - p) & ~std::size_t{15};
        r = foldRaw(r, p, folded);
        p += folded;
    }
    // Slicing by eight: one step consumes eight bytes through eight table look-ups.
    while (end - p >= 8) {
        const std::uint32_t w = r ^ loadLE32(p);
        r = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][w >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
    }
    while (p < end) r = (r >> 8) ^ t[0][(r ^ *p++) & 0xFF];
    position = p;
    reg = r;
}

std::uint32_t update(std::uint32_t crc, const void* bytes, std::size_t count) {
    if (count == 0) return crc;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t reg = ~crc;
    updateRaw(tables(), p, p + count, reg);
    return ~reg;
}

} // namespace Corvalen::CRC32
