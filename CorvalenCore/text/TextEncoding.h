#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Corvalen {

// The text encodings delimited files are read and written in. The order is the pickers' order.
enum class TextEncoding : std::uint8_t {
    utf8,
    utf8BOM,
    utf16LE,
    utf16BE,
    windows1252,
    isoLatin1,
    macRoman,
    utf32LE,
    utf32BE,
};

inline constexpr std::array<TextEncoding, 9> allTextEncodings = {
    TextEncoding::utf8,        TextEncoding::utf8BOM,   TextEncoding::utf16LE,
    TextEncoding::utf16BE,     TextEncoding::windows1252, TextEncoding::isoLatin1,
    TextEncoding::macRoman,    TextEncoding::utf32LE,   TextEncoding::utf32BE,
};

// The case name, as stored in settings ("utf8", "utf16LE", ...).
std::string_view rawValue(TextEncoding encoding);

// The name the user sees ("UTF-8", "UTF-16 LE", "Windows-1252", ...).
std::string_view displayName(TextEncoding encoding);

// The case whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<TextEncoding> textEncodingFromRawValue(std::string_view raw);

} // namespace Corvalen
