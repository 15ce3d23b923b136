#pragma once

#include "sheet/NameTables.h"

#include <string>
#include <string_view>

namespace Corvalen {

inline constexpr std::size_t maxSheetNameUnits = 31; // UTF-16 code units

// A valid sheet name for any proposed one: none of []:*?/\ (each becomes "_"), no apostrophe or
// space at either end, never empty ("Sheet"), never "History" in any case ("History_"), at most
// 31 UTF-16 units, cut only between user-perceived characters. Unique names are the output
// workbook's business.
std::string sanitizedSheetName(std::string_view proposed);

namespace SheetNames {

// The longest prefix of `text` made of whole user-perceived characters whose UTF-16 length stays
// below `units`.
std::string_view prefixBelowUnits(std::string_view text, std::size_t units);

// `wanted` cleaned by sanitizedSheetName and made unique against `used` (case-insensitive keys)
// by " (2)", " (3)", ... with the name shortened to make room; the winner's key joins `used`.
// The output workbook and the merge preview both name sheets through this, so they agree.
std::string uniqueName(std::string_view wanted, NameSet& used);

} // namespace SheetNames

} // namespace Corvalen
