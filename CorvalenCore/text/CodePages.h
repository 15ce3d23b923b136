#pragma once

#include <array>
#include <cstdint>

namespace Corvalen::CodePages {

// Unicode scalars of the bytes 0x80 to 0xFF; 0 marks a byte the code page leaves undefined.
extern const std::array<char32_t, 128> windows1252High;
extern const std::array<char32_t, 128> macRomanHigh;

// The byte of `scalar` in the code page, or -1 when it has none.
int windows1252Byte(char32_t scalar);
int isoLatin1Byte(char32_t scalar);
int macRomanByte(char32_t scalar);

} // namespace Corvalen::CodePages
