/*
 * Checks CRC32::update and the raw folding routine foldRaw against a bit-at-a-time reference, over
 * deterministic pseudo-random bytes. One test sweeps lengths around 64-byte multiples at every
 * start offset from 0 to 15, and also feeds chunks that cross between the folded and table paths.
 * The other test calls foldRaw directly, only where carry-less multiplication is available.
 */
#include "package/CRC32Folding.h"

#include "package/CRC32.h"

#include <gtest/gtest.h>

#include <vector>

namespace Corvalen {
namespace {

// Reference CRC-32 in reflected form with polynomial 0xEDB88320: the register starts at all ones
// and is inverted at the end.
std::uint32_t bitwiseCRC(const std::uint8_t* p, std::size_t n) {
    std::uint32_t r = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return ~r;
}

std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // Fixed seed for a xorshift32 generator (shifts 13, 17, 5), so every run sees the same bytes.
    std::uint32_t x = 2'463'534'242u;
    // Each byte is the low byte of the next state.
    for (auto& b : v) b = static_cast<std::uint8_t>((x ^= x << 13, x ^= x >> 17, x ^= x << 5));
    return v;
}

TEST(CRC32Folding, LongRunsGiveTheBitwiseCRCAtEveryLengthAndAlignment) {
    const auto data = noise(5'000);
    // Offsets 0 to 15 cover every alignment within 16 bytes. Lengths sit on and around 64, 256 and
    // 1,024, and near the buffer's end, where 15 + 4,980 = 4,995 stays inside 5,000.
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t length : {0u, 63u, 64u, 255u, 256u, 257u, 271u, 320u, 1'000u, 1'023u, 4'096u, 4'980u})
            EXPECT_EQ(CRC32::update(0, data.data() + offset, length), bitwiseCRC(data.data() + offset, length))
                << "offset " << offset << " length " << length;
    // Chunks that cross between the folded and the table paths continue the same CRC.
    std::uint32_t crc = 0;
    std::size_t at = 0;
    for (std::size_t chunk : {300u, 7u, 0u, 1'000u, 64u, 513u, 2'116u})
        crc = CRC32::update(crc, data.data() + at, chunk), at += chunk;
    EXPECT_EQ(crc, bitwiseCRC(data.data(), at));
}

TEST(CRC32Folding, FoldingFromSixtyFourBytesOnGivesTheBitwiseCRC) {
    if (!CRC32::foldingAvailable()) GTEST_SKIP() << "no carry-less multiplication here";
    const auto data = noise(4'096);
    // foldRaw takes and returns the raw register, started at 0xFFFFFFFF and inverted once at the
    // end. Here it is called only with lengths of at least 64 in steps of 16.
    for (std::size_t length = 64; length <= data.size(); length += 16)
        EXPECT_EQ(~CRC32::foldRaw(0xFFFFFFFFu, data.data(), length), bitwiseCRC(data.data(), length)) << length;
}

} // namespace
} // namespace Corvalen
