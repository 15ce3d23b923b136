#pragma once

#include "package/XAttr.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvalen {

// A cell's f element: its text (entities decoded, no leading '=') and attributes.
struct CellFormula {
    std::string text;
    std::optional<std::string> type; // the t attribute; absent when missing or "normal"
    std::optional<std::string> ref;
    std::optional<std::string> si;
    std::vector<XAttr> other;        // every other attribute, names as written, in order

    friend bool operator==(const CellFormula&, const CellFormula&) = default;
};

} // namespace Corvalen
