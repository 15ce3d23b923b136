#pragma once
// Fixed values of the ZIP format that the reader and the writer share.
#include <cstdint>

namespace Corvalen::ZipFormat {

inline constexpr std::uint64_t localHeaderSize = 30;
inline constexpr std::uint16_t utf8Flag = 0x0800;
inline constexpr std::uint16_t descriptorFlags = 0x0808; // sizes in the data descriptor; UTF-8 name
inline constexpr std::uint16_t methodDeflate = 8;

} // namespace Corvalen::ZipFormat
