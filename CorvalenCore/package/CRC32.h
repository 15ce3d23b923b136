#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Corvalen::CRC32 {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// The eight slicing tables, built once on first use.
const Tables& tables();

// Continues a finished CRC value (0 for no bytes) over `count` bytes.
std::uint32_t update(std::uint32_t crc, const void* bytes, std::size_t count);

// The CRC of A followed by B from the CRCs of A and B and the length of B, without their bytes.
std::uint32_t combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

// Advances the raw (inverted) register from `position` to `end`; leaves `position` at `end`.
void updateRaw(const Tables& tables, const std::uint8_t*& position, const std::uint8_t* end,
               std::uint32_t& reg);

} // namespace Corvalen::CRC32
