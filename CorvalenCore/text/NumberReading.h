#pragma once

// The number reader's two halves, for the fuzz target that checks the shortcut between them.

#include "text/TextParsing.h"

namespace Corvalen::NumberReading {

// The full reading with its patterns, as parseNumber falls back to it.
std::optional<TextParsing::ParsedNumber> fullReading(std::string_view input, TextParsing::Decimal decimal,
                                                     const TextParsing::NumberRules& rules);

// True only for texts the full reading cannot take as a number.
bool cannotBeNumber(std::string_view text);

// mightBeNumber(text) && !cannotBeNumber(text), in one pass.
bool worthFullReading(std::string_view text);

} // namespace Corvalen::NumberReading
