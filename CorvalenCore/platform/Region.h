#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The user's region as the engine sees it: ICU's default locale, with "C" and "POSIX" read as en_US.
namespace Corvalen::Region {

// The region's decimal separator, read once per process (or the pinned one).
std::string decimalSeparator();

// The decimal separator of an ICU locale id ("de_DE", "en_US"); "C" and "POSIX" read as en_US.
std::string decimalSeparatorOf(std::string_view localeId);

// Pins the region's decimal separator, so that tests do not depend on the machine's locale;
// no value returns to the process's own.
void pinDecimalSeparator(std::optional<std::string> separator);

// A whole number with the region's digit grouping ("20,000" in English).
std::string groupedDigits(std::int64_t value);
// The same for an ICU locale id; "C" and "POSIX" read as en_US.
std::string groupedDigitsOf(std::int64_t value, std::string_view localeId);
} // namespace Corvalen::Region
