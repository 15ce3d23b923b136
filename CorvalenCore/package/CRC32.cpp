#include "package/CRC32.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Carry-less multiplication folding (PCLMULQDQ): four 128-bit lanes fold 64 bytes per step, then
// fold into one lane and reduce to 32 bits with a Barrett reduction. Works on the raw register,
// as the tables do. Assumes `count` is a multiple of 16 and at least 64; the tables take the rest.
// The constants are powers of x modulo the reflected polynomial 0xEDB88320.
#define CORVALEN_CLMUL __attribute__((target("pclmul,sse4.1")))

CORVALEN_CLMUL inline __m128i load16(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x folded forward by the distance that `k` encodes, then XORed with the next block.
CORVALEN_CLMUL inline __m128i fold16(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

CORVALEN_CLMUL std::uint32_t foldRegister(std::uint32_t reg, const std::uint8_t* p,
                                                                     std::size_t count) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = load16(p + 16), x3 = load16(p + 32), x4 = load16(p + 48);
    p += 64;
    count -= 64;
    for (; count >= 64; count -= 64, p += 64) {
        x1 = fold16(x1, k1k2, load16(p));
        x2 = fold16(x2, k1k2, load16(p + 16));
        x3 = fold16(x3, k1k2, load16(p + 32));
        x4 = fold16(x4, k1k2, load16(p + 48));
    }
    x1 = fold16(x1, k3k4, x2);
    x1 = fold16(x1, k3k4, x3);
    x1 = fold16(x1, k3k4, x4);
    for (; count >= 16; count -= 16, p += 16) x1 = fold16(x1, k3k4, load16(p));

    // 128 -> 64 bits, then 64 -> 32 bits, then Barrett reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), t);
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasCarrylessMultiply() {
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}
#endif

} // namespace

const Tables& tables() {
    static const Tables instance = buildTables(); // thread-safe once-only initialisation
    return instance;
}

void updateRaw(const Tables& t, const std::uint8_t*& position, const std::uint8_t* end, std::uint32_t& reg) {
    const std::uint8_t* p = position;
    std::uint32_t r = reg;
#if defined(__x86_64__)
    if (end - p >= 64 && hasCarrylessMultiply()) {
        const std::size_t n = static_cast<std::size_t>(end - p) & ~std::size_t{15};
        r = foldRegister(r, p, n);
        p += n;
    }
#endif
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
