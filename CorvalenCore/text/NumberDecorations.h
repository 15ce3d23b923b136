#pragma once

// The decoration stripper without allocation per value: the result views either the input or
// a per-thread scratch buffer, valid until the next call on the same thread.

#include <string_view>

namespace Corvalen::NumberDecorations {

struct Stripped {
    std::string_view text; // empty when spaces or apostrophes do not form valid groups
    bool percent = false;
    bool negative = false;
};

Stripped strip(std::string_view input);

} // namespace Corvalen::NumberDecorations
