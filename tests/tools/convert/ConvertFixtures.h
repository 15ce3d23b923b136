#pragma once

// Worksheet XML pieces the Convert tests build their sheets from.

#include <string>

namespace Corvalen::ConvertTesting {

inline std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }
// A number cell, with style index `style` when it is not 0.
inline std::string num(const std::string& ref, const std::string& v, int style = 0) {
    return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") + "><v>" + v + "</v></c>";
}
// An inline text cell.
inline std::string str(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

} // namespace Corvalen::ConvertTesting
