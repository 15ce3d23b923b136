#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Corvalen::NumFmt {

// What a number format makes of a cell's number.
enum class DateKind : std::uint8_t {
    none,     // a plain number or text
    date,     // a calendar date, possibly with a time
    time,     // a time of day
    duration, // elapsed hours, minutes or seconds
};

// The first custom number-format id; ids below it are built in.
inline constexpr std::int64_t firstCustomId = 164;

DateKind builtinDateKind(std::int64_t numFmtId);
// The kind of a format code, looking at all of its sections at once.
DateKind dateKind(std::string_view formatCode);
// The built-in id whose code is exactly `formatCode`.
std::optional<std::int64_t> builtinId(std::string_view formatCode);

} // namespace Corvalen::NumFmt
