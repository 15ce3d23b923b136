#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvalen::CRC32 {

// Carry-less-multiply folding of the same CRC for long runs, on x86-64 processors that have
// PCLMULQDQ and SSE4.1. Advances the raw register over `count` bytes, a multiple of 16 and at
// least 64; callers test `foldingAvailable` first and finish the tail with the tables.
bool foldingAvailable();
std::uint32_t foldRaw(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count);

} // namespace Corvalen::CRC32
