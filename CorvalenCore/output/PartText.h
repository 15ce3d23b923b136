#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvalen {
class XElement;
}

// Small text helpers shared by the rewriters of the parts that travel with a sheet.
namespace Corvalen::PartText {

// An optional "+" or "-" and one or more ASCII digits whose value fits a signed 64-bit integer;
// anything else (empty, a lone sign, other characters, overflow) is no number.
std::optional<std::int64_t> decimalInteger(std::string_view text);

// The text without leading and trailing spaces and tabs (line breaks stay).
std::string_view trimSpacesAndTabs(std::string_view text);

// A whole part: the XML declaration line (standalone) and the tree.
std::string partBytes(const XElement& root);

} // namespace Corvalen::PartText
