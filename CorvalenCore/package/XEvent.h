#pragma once

#include "package/XAttr.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace Corvalen {

struct Cell; // sheet/Cell.h

// One parser event. Everything it refers to is lent for the duration of the handler call only.
struct XEvent {
    enum class Kind : std::uint8_t {
        start, // name, attrs, selfClosing
        end,   // name
        text,  // text: raw character data, entity references left as written
        other, // text: a whole comment or processing instruction, delimiters included
        cell,  // cell: a worksheet cell read whole by the fast path
    };

    Kind kind = Kind::text;
    bool selfClosing = false;
    std::string_view name;
    std::span<const XAttr> attrs;
    std::string_view text;
    const Cell* cell = nullptr;
};

} // namespace Corvalen
