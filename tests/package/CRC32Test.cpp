/*
 * Checks the CRC32 functions against a bit-by-bit reference. The tests cover the standard check
 * value and arbitrary splits into chunks. They also cover updateRaw, which carries a raw register
 * and advances a pointer, every length up to 300 at unaligned starts, and combine, which joins the
 * CRCs of two adjacent runs. update takes the previous finished CRC, starting from 0, so chunked
 * calls chain directly.
 */
#include "package/CRC32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace CRC32 = Corvalen::CRC32;

namespace {

// The plain bit-by-bit reflected CRC-32, as the reference.
std::uint32_t bitwiseCRC(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        reg ^= b;
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return ~reg;
}

} // namespace

TEST(CRC32, KnownValues) {
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value of the nine ASCII digits.
    EXPECT_EQ(CRC32::update(0, check.data(), check.size()), 0xCBF43926u);
    // The CRC of no bytes is 0, and a null pointer with zero length is accepted.
    EXPECT_EQ(CRC32::update(0, nullptr, 0), 0u);
    // A zero-length update returns the given CRC unchanged.
    EXPECT_EQ(CRC32::update(0x12345678u, check.data(), 0), 0x12345678u);
}

TEST(CRC32, AnySplitIntoChunksGivesTheSameValueAsOneCall) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(4099);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::uint32_t whole = CRC32::update(0, bytes.data(), bytes.size());
    EXPECT_EQ(whole, bitwiseCRC(bytes));
    for (std::size_t maxChunk : {1u, 3u, 7u, 8u, 9u, 64u, 1000u}) {
        std::uint32_t crc = 0;
        std::size_t at = 0;
        while (at < bytes.size()) {
            // Chunk lengths are drawn from 0 to maxChunk and clamped to what remains.
            const std::size_t n = std::min<std::size_t>(random() % (maxChunk + 1), bytes.size() - at);
            crc = CRC32::update(crc, bytes.data() + at, n); // zero-length chunks included
            at += n;
        }
        EXPECT_EQ(crc, whole) << maxChunk;
    }
}

TEST(CRC32, RawRegisterCarriedAcrossChunks) {
    std::vector<std::uint8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
    std::uint32_t reg = 0xFFFFFFFFu;
    const std::uint8_t* p = bytes.data();
    // updateRaw moves p to the given end and updates reg in place, without the final inversion;
    // reg starts at 0xFFFFFFFF.
    CRC32::updateRaw(CRC32::tables(), p, bytes.data() + 13, reg);
    EXPECT_EQ(p, bytes.data() + 13);
    CRC32::updateRaw(CRC32::tables(), p, bytes.data() + bytes.size(), reg);
    // Inverting the carried register gives the finished CRC of all 100 bytes.
    EXPECT_EQ(~reg, bitwiseCRC(bytes));
}

TEST(CRC32, EveryLengthAndAlignmentAgreesWithTheBitwiseCRC) {
    // Lengths around the 16- and 64-byte steps of the folding path, at unaligned starts.
    std::mt19937 random(11);
    std::vector<std::uint8_t> pool(1200);
    for (auto& b : pool) b = static_cast<std::uint8_t>(random());
    for (std::size_t offset : {0u, 1u, 5u, 15u}) {
        // Every length from 0 to 299, then steps of 97 up to 1,076, so every slice stays inside
        // the 1,200-byte pool even at offset 15.
        for (std::size_t length = 0; length <= 1100; length += (length < 300 ? 1 : 97)) {
            const std::vector<std::uint8_t> bytes(pool.begin() + offset, pool.begin() + offset + length);
            ASSERT_EQ(CRC32::update(0, bytes.data(), bytes.size()), bitwiseCRC(bytes))
                << "length " << length << " offset " << offset;
        }
    }
}

TEST(CRC32, CombiningTwoCRCsGivesTheCRCOfBothRuns) {
    std::mt19937 random(13);
    std::vector<std::uint8_t> bytes(5000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::uint32_t whole = CRC32::update(0, bytes.data(), bytes.size());
    // The splits include an empty first run (0) and an empty second run (5,000).
    for (std::size_t split : {0u, 1u, 7u, 8u, 255u, 256u, 4096u, 4999u, 5000u}) {
        const std::uint32_t a = CRC32::update(0, bytes.data(), split);
        const std::uint32_t b = CRC32::update(0, bytes.data() + split, bytes.size() - split);
        // combine needs the second run's length, not its bytes.
        EXPECT_EQ(CRC32::combine(a, b, bytes.size() - split), whole) << split;
    }
    // 513 MiB of zero bytes: a length of 2^29 bytes and more takes the powers of x round again.
    const std::uint64_t zeros = (std::uint64_t{1} << 29) + (std::uint64_t{1} << 20);
    std::vector<std::uint8_t> mebibyte(1 << 20, 0);
    // Reference: the CRC of one x followed by all the zeros, computed by streaming 513
    // one-mebibyte blocks.
    std::uint32_t reference = CRC32::update(0, "x", 1);
    for (std::uint64_t done = 0; done < zeros; done += mebibyte.size())
        reference = CRC32::update(reference, mebibyte.data(), mebibyte.size());
    std::uint32_t zerosCRC = 0;
    for (std::uint64_t done = 0; done < zeros; done += mebibyte.size())
        zerosCRC = CRC32::update(zerosCRC, mebibyte.data(), mebibyte.size());
    EXPECT_EQ(CRC32::combine(CRC32::update(0, "x", 1), zerosCRC, zeros), reference);
}
