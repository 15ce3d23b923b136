/*
 * Fixed int64 upper bounds on zip entries and sizes, compression ratio, XML depth and attributes,
 * cells and shared strings.
 */
#pragma once

#include <cstdint>

namespace Corvalen::CorvalenLimits {

inline constexpr std::int64_t maxZipEntries = 20'000;
// A shift by 20 multiplies by MiB and by 30 by GiB: 64 MiB here, then 2 GiB, 8 GiB and 512 MiB.
inline constexpr std::int64_t maxCentralDirectoryBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t maxPartBytes = std::int64_t{2} << 30;
inline constexpr std::int64_t maxTotalBytes = std::int64_t{8} << 30;
inline constexpr std::int64_t maxCompressionRatio = 250;
inline constexpr std::int64_t maxXMLDepth = 256;
inline constexpr std::int64_t maxXMLAttributes = 512;
inline constexpr std::int64_t maxCells = 10'000'000;
inline constexpr std::int64_t maxSharedStringBytes = std::int64_t{512} << 20;
inline constexpr std::int64_t maxSharedStrings = 20'000'000;

} // namespace Corvalen::CorvalenLimits
